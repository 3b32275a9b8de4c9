// The firmware check request functions of the app context: the check task
// of a record the caller holds, or of a listed device found by its id.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/device/ipc_fwcheck_tasks.h"

int32_t IPCAPPCONTEXT::DevReqCheckUpgrade(uint32_t* outId, int32_t channelIndex, IPCDEVICE* device, int32_t listType,
                                          int32_t sync) {
  if (device == nullptr || channelIndex < -1) return IPC_ERR_ARGUMENT;
  IPCDevCheckUpgradeTask* task = new IPCDevCheckUpgradeTask(outId, this, device, listType, channelIndex);
  task->SetOutQueue(GetAppOutQueue(sync == 1 ? 1 : 0));
  return PostTask(task, 1);
}

int32_t IPCAPPCONTEXT::DevReqCheckUpgradeById(uint32_t* outId, int32_t channelIndex, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  if (HoldListedDevice(id, &device) != IPC_OK || device == nullptr) return IPC_ERR_NO_DEVICE;
  // The task holds the record itself.
  int32_t r = DevReqCheckUpgrade(outId, channelIndex, device, id->iListType, 0);
  IPCDEVICE::Release(device);
  return r;
}
