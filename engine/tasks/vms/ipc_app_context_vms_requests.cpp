// The VMS request functions of the app context: each posts one VMS
// executor task.
#include <stdint.h>

#include <new>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/vms/ipc_vms_launch_task.h"
#include "engine/tasks/vms/ipc_vms_site_tasks.h"

namespace {

bool UsableId(const char* vmsId) { return vmsId != nullptr && vmsId[0] != '\0'; }

int32_t Post(IPCAPPCONTEXT* context, IPCThreadTask* task) {
  if (task == nullptr) return IPC_ERR;
  return context->PostTask(task, 1);
}

}  // namespace

int32_t IPCAPPCONTEXT::VMSReqStartLaunch(uint32_t* outId, const char* vmsId) {
  if (!UsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return Post(this, new (std::nothrow) IPCAppVmsStartLaunchTask(outId, this, vmsId));
}

int32_t IPCAPPCONTEXT::VMSReqRootProjects(uint32_t* outId, const char* vmsId) {
  if (!UsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return Post(this, new (std::nothrow) IPCAppVMSRootProjectsTask(outId, this, vmsId));
}

int32_t IPCAPPCONTEXT::VMSReqChildrenProjects(uint32_t* outId, const char* vmsId, int64_t parentSiteId) {
  if (!UsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return Post(this, new (std::nothrow) IPCAppVMSChildrenProjectsTask(outId, this, vmsId, parentSiteId));
}

int32_t IPCAPPCONTEXT::VMSReqProjectForest(uint32_t* outId, const char* vmsId, const char* role) {
  if (!UsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return Post(this, new (std::nothrow) IPCAppVMSForestTask(outId, this, vmsId, role, false));
}

int32_t IPCAPPCONTEXT::VMSReqSiteForest(uint32_t* outId, const char* vmsId, const char* search) {
  if (!UsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return Post(this, new (std::nothrow) IPCAppVMSForestTask(outId, this, vmsId, search, true));
}

int32_t IPCAPPCONTEXT::VMSReqRootRegions(uint32_t* outId, const char* vmsId, int32_t projectId) {
  if (!UsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return Post(this, new (std::nothrow) IPCAppVMSRegionsTask(outId, this, vmsId, projectId, -1));
}

int32_t IPCAPPCONTEXT::VMSReqChildrenRegions(uint32_t* outId, const char* vmsId, int32_t projectId,
                                              int32_t parentRegionId) {
  if (!UsableId(vmsId)) return IPC_ERR_ARGUMENT;
  if (parentRegionId < 0) return IPC_ERR_ARGUMENT;
  return Post(this, new (std::nothrow) IPCAppVMSRegionsTask(outId, this, vmsId, projectId, parentRegionId));
}
