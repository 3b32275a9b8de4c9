// The bridge link watch's request function: the bridge is looked up in the
// list its id names, and the watch runs on its own list type.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/system_storage/ipc_system_cpe_info_task.h"

int32_t IPCAPPCONTEXT::DevReqGetCPEInfo(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  if (HoldListedDevice(id, &device) != IPC_OK || device == nullptr) return IPC_ERR_NO_DEVICE;
  // The task holds the record itself.
  int32_t r = PostTask(new IPCAPPDEVGETCPEINFOTASK(outId, this, device), 1);
  IPCDEVICE::Release(device);
  return r;
}
