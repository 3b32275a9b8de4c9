// Request functions of the check before a player: the media-encryption
// switch read (handler thread) and the check task itself (executor).
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/device/ipc_device_player_auth_tasks.h"

int32_t IPCAPPCONTEXT::DevReqGetMediaEncryptSwitch(uint32_t* outId, const IPCDeviceId* id, int32_t sync,
                                                   int32_t statisticsEventId) {
  IPCDEVICE* device = nullptr;
  if (id == nullptr || HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  IPCDEVICE::Release(device);  // the task finds the device again when it runs
  IPCAPPDevGetMediaEncryptSwitchTask* task = new IPCAPPDevGetMediaEncryptSwitchTask(outId, this, *id);
  task->SetOutQueue(GetAppOutQueue(sync != 0 ? 1 : 0));
  // The phase belongs to the cloud reachability event of the caller.
  if (id->iListType == IPC_LIST_CLOUD && statisticsEventId != 0)
    task->SetStatisticsEvent(statisticsEventId, 0, "GetEncryptSwitch", 0);
  return PostTask(task, 0);
}

int32_t IPCAPPCONTEXT::DevReqAuthenticateForPlayer(uint32_t* outId, const IPCDeviceId* id, const char* user,
                                                   const char* password, int32_t reportFlag,
                                                   int32_t statisticsEventId) {
  IPCDEVICE* device = nullptr;
  if (id == nullptr || HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  // The task takes its own reference; the look-up's is dropped after.
  IPCAppAuthenticateForPlayerTask* task = new IPCAppAuthenticateForPlayerTask(outId, this, device, id->iListType);
  IPCDEVICE::Release(device);
  task->SetCheck(user, password, reportFlag, statisticsEventId);
  task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}
