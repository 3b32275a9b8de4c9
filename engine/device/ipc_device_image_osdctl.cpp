// The screen-saver picture path a camera with a screen reports, kept in the
// text of its display record.
#include "engine/device/ipc_device.h"
#include "vms-libs/util/util_text_copy.h"

void IPCDEVICE::SetDisplaySaverPath(const char* path) {
  IPCDisplayWords& d = state.settings.display;
  UtilCopyText(d.text, sizeof(d.text), path != nullptr ? path : "");
}
