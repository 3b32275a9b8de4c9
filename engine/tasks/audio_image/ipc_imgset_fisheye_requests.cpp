// The share capability request: the caller names the device record itself
// (it holds it), so no list is searched.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/audio_image/ipc_imgset_fisheye_tasks.h"

int32_t IPCAPPCONTEXT::DevReqGetShareCapability(uint32_t* outId, IPCDEVICE* device, int32_t listType, int32_t channel,
                                                int32_t sync) {
  if (device == nullptr || channel < -1) return IPC_ERR_ARGUMENT;
  IPCAPPDevGetShareCapabilityTask* task = new IPCAPPDevGetShareCapabilityTask(outId, this, device, listType, channel);
  task->SetOutQueue(GetAppOutQueue(sync != 0 ? 1 : 0));
  return PostTask(task, 1);
}
