// The request functions of the VMS device conversion tasks.
#include "engine/context/ipc_app_context.h"

#include <stdint.h>
#include <string.h>

#include <new>

#include "engine/context/ipc_result.h"
#include "engine/tasks/vms/ipc_vms_device_tasks.h"

namespace {

// A VMS id the task's field holds whole.
bool VmsIdFits(const char* vmsId) {
  // The strnlen bound is the field size, so the scan never runs past that many bytes. The longest
  // id accepted has IPC_VMS_DEVICE_ID_BYTES - 1 characters, which leaves room for the terminator.
  return vmsId != nullptr && vmsId[0] != '\0' && strnlen(vmsId, IPC_VMS_DEVICE_ID_BYTES) < IPC_VMS_DEVICE_ID_BYTES;
}

// The composite tasks wait for these on internal-appout.
int32_t PostInternal(IPCAPPCONTEXT* context, IPCThreadTask* task) {
  if (task == nullptr) return IPC_ERR;
  // The queue is set before PostTask, so the task has it when the executor takes over.
  // IPCVmsCompositeTask::Await waits on this same queue 1; changing one side alone would leave the
  // wait without its result.
  task->SetOutQueue(context->GetAppOutQueue(1));
  return context->PostTask(task, 1);
}

}  // namespace

int32_t IPCAPPCONTEXT::VMSReqDeviceInRegion(uint32_t* outId, const char* vmsId, int32_t projectId,
                                            int32_t regionId) {
  if (!VmsIdFits(vmsId)) return IPC_ERR_ARGUMENT;
  return PostInternal(this, new (std::nothrow) IPCAppVMSDeviceInRegionTask(outId, this, vmsId, projectId, regionId));
}

int32_t IPCAPPCONTEXT::VMSReqDevicePassthrough(uint32_t* outId, const char* vmsId, int64_t siteId,
                                               int32_t pageNumber) {
  // Page 0 is accepted; a negative page is refused before a task is allocated.
  if (!VmsIdFits(vmsId) || pageNumber < 0) return IPC_ERR_ARGUMENT;
  return PostInternal(this,
                      new (std::nothrow) IPCAppVMSDevicePassthroughTask(outId, this, vmsId, siteId, pageNumber));
}

int32_t IPCAPPCONTEXT::VMSReqDeviceByDeviceId(uint32_t* outId, const char* vmsId, int64_t deviceId) {
  if (!VmsIdFits(vmsId)) return IPC_ERR_ARGUMENT;
  return PostInternal(this, new (std::nothrow) IPCAppVMSDeviceByDeviceIdTask(outId, this, vmsId, deviceId));
}
