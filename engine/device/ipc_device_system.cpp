// The device model's system and network blocks that have no setter of the
// general block list.
#include "engine/device/ipc_device.h"

#include <string.h>

void IPCDEVICE::SetWlanApInfo(const void* record) {
  if (record == nullptr) return;
  memcpy(state.settings.wlanApInfo, record, sizeof(state.settings.wlanApInfo));
  // The SSID is a text of the first 256 bytes, whatever the record held.
  state.settings.wlanApInfo[255] = 0;
}
