// Request functions of the engine context that add devices and look for
// them: the add by address (to a local list or the cloud account), the
// cloud bind by QR code, and the LAN discovery.
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/ipc_device_discover_task.h"
#include "vms-libs/util/util_text_copy.h"

int32_t IPCAPPCONTEXT::DevReqDiscover(uint32_t* outId) {
  IPCAPPDEVDISCOVERTASK* task = new IPCAPPDEVDISCOVERTASK(outId, this);
  UtilCopyText(task->scope, sizeof(task->scope), GetIpAddress());
  return PostTask(task, 0);
}
