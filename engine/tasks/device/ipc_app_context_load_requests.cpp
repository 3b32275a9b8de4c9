// The settings load's request function: the listed device, looked up and
// held under the device-list lock, gets one load task on the executor.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/device/ipc_load_settings_tasks.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::DevReqLoadSettings(uint32_t* outId, const IPCDeviceId* id) {
  IPCDEVICE* device = nullptr;
  if (id == nullptr || HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  // The task takes its own reference; the look-up's is dropped after.
  IPCLoadSettingsTask* task = new IPCLoadSettingsTask(outId, this, device, id->iListType, id->iChannel);
  IPCDEVICE::Release(device);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: DevReqLoadSettings device %lld (list %d, channel %d)\n",
         static_cast<long long>(id->llDeviceId), id->iListType, id->iChannel);
  return PostTask(task, 1);
}
