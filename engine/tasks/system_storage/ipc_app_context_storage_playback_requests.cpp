// The record-plan advance and playback request functions of the app
// context. Their handler tasks (ipc_storage_playback_tasks.h) report on
// appout and find their device when they run (IPC_ERR_NO_DEVICE then).
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/system_storage/ipc_storage_assistant_task.h"
#include "engine/tasks/system_storage/ipc_storage_playback_tasks.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"

int32_t IPCAPPCONTEXT::DevReqGetPlanAdvance(uint32_t* outId, const IPCDeviceId* id) {
  // The constructor argument *id is evaluated right here, so a null id has to be turned away
  // before the task is made.
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  // The task gets the id and not a device, so this call holds no device reference. An unlisted
  // device is therefore not noticed here but in the task's result.
  return IPCStoragePostHandler(this, new IPCAPPDEVGETPLANADVANCETASK(outId, this, *id));
}

int32_t IPCAPPCONTEXT::DevReqSetPlanAdvance(uint32_t* outId, const IPCDeviceId* id, int32_t preRecord,
                                            int32_t delayRecord) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  // Both record values go to the task as given; this function sets no range on them, so only a
  // null id is refused as an argument.
  return IPCStoragePostHandler(this, new IPCAPPDEVSETPLANADVANCETASK(outId, this, *id, preRecord, delayRecord));
}

int32_t IPCAPPCONTEXT::DevReqGetPlaybackScaleCapability(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  // Follows the same path as the plan requests: the id goes into a handler task, and the value
  // returned here concerns the posting, not the device's answer.
  return IPCStoragePostHandler(this, new IPCAPPGETPLAYBACKSCALECAPABILITYTASK(outId, this, *id));
}

int32_t IPCAPPCONTEXT::DevReqGetCondenseVideoInterval(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  return IPCStoragePostHandler(this, new IPCAppDevGetCondenseVideoIntervalTask(outId, this, *id));
}

int32_t IPCAPPCONTEXT::DevReqLoadStorageAssistantInfo(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  // The returned code is that of the posting helper; whatever is loaded is reported later through
  // the task.
  return IPCStoragePostHandler(this, new IPCAPPLOADSTORAGEASSISTANTINFOTASK(outId, this, *id));
}
