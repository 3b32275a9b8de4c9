// The VMS request functions of the app context: each posts one VMS
// executor task.
#include "engine/context/ipc_app_context.h"

#include <stdint.h>

#include <new>
#include <utility>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/requests/vms/vms_records.h"
#include "engine/tasks/vms/ipc_vms_account_tasks.h"
#include "engine/tasks/vms/ipc_vms_alarm_tasks.h"
#include "engine/tasks/vms/ipc_vms_launch_task.h"
#include "engine/tasks/vms/ipc_vms_password_tasks.h"
#include "engine/tasks/vms/ipc_vms_site_tasks.h"

namespace {

// Turns each VMS call into one executor task: the arguments are checked, the task is built with a
// non-throwing new, and VmsPost hands it to PostTask. Calls that take a vmsId refuse a null or
// empty one with IPC_ERR_ARGUMENT before allocating anything. The return value tells only whether
// the task was accepted, not how the request went. Unlike the VMS device requests, these set no
// out queue on the task. The batch calls also take over the caller's id list.
bool VmsUsableId(const char* vmsId) { return vmsId != nullptr && vmsId[0] != '\0'; }

// A null task means the non-throwing new found no memory, which becomes IPC_ERR here so that the
// request functions need no check of their own.
int32_t VmsPost(IPCAPPCONTEXT* context, IPCThreadTask* task) {
  if (task == nullptr) return IPC_ERR;
  return context->PostTask(task, 1);
}

}  // namespace

int32_t IPCAPPCONTEXT::VMSReqStartLaunch(uint32_t* outId, const char* vmsId) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return VmsPost(this, new (std::nothrow) IPCAppVmsStartLaunchTask(outId, this, vmsId));
}

int32_t IPCAPPCONTEXT::VMSReqRootProjects(uint32_t* outId, const char* vmsId) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return VmsPost(this, new (std::nothrow) IPCAppVMSRootProjectsTask(outId, this, vmsId));
}

int32_t IPCAPPCONTEXT::VMSReqChildrenProjects(uint32_t* outId, const char* vmsId, int64_t parentSiteId) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return VmsPost(this, new (std::nothrow) IPCAppVMSChildrenProjectsTask(outId, this, vmsId, parentSiteId));
}

int32_t IPCAPPCONTEXT::VMSReqProjectForest(uint32_t* outId, const char* vmsId, const char* role) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  // The last argument tells the two forest requests apart: false goes with a role text, true with
  // a search text. Neither text is checked here, so null reaches the task's constructor.
  return VmsPost(this, new (std::nothrow) IPCAppVMSForestTask(outId, this, vmsId, role, false));
}

int32_t IPCAPPCONTEXT::VMSReqSiteForest(uint32_t* outId, const char* vmsId, const char* search) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return VmsPost(this, new (std::nothrow) IPCAppVMSForestTask(outId, this, vmsId, search, true));
}

int32_t IPCAPPCONTEXT::VMSReqRootRegions(uint32_t* outId, const char* vmsId, int32_t projectId) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  // Parent -1 marks a request for the root regions; the same task class serves the children
  // request with a real parent id.
  return VmsPost(this, new (std::nothrow) IPCAppVMSRegionsTask(outId, this, vmsId, projectId, -1));
}

int32_t IPCAPPCONTEXT::VMSReqChildrenRegions(uint32_t* outId, const char* vmsId, int32_t projectId,
                                              int32_t parentRegionId) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  // Without this check a parent of -1 would silently ask for the root regions. Parent 0 is let
  // through.
  if (parentRegionId < 0) return IPC_ERR_ARGUMENT;
  return VmsPost(this, new (std::nothrow) IPCAppVMSRegionsTask(outId, this, vmsId, projectId, parentRegionId));
}

int32_t IPCAPPCONTEXT::VMSReqGetEnterpriseInfoList(uint32_t* outId) {
  // There is no VMS id to check: the task hands a null id to its base class and sends its request
  // without one.
  return VmsPost(this, new (std::nothrow) IPCAppVMSGetEnterpriseInfoListTask(outId, this));
}

int32_t IPCAPPCONTEXT::VMSReqGetCurrentUserInfo(uint32_t* outId, const char* vmsId) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return VmsPost(this, new (std::nothrow) IPCAppVMSGetCurrentUserInfoTask(outId, this, vmsId));
}

int32_t IPCAPPCONTEXT::VMSReqGetTempkey(uint32_t* outId) {
  return VmsPost(this, new (std::nothrow) IPCAppVMSGetTempkeyTask(outId, this));
}

int32_t IPCAPPCONTEXT::VMSReqGetKorvatInfo(uint32_t* outId) {
  return VmsPost(this, new (std::nothrow) IPCAppVMSGetKorvatInfoTask(outId, this));
}

int32_t IPCAPPCONTEXT::VMSReqGetLatestSoftware(uint32_t* outId, const char* vmsId, int32_t kind) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  // The kind is not range-checked, because the task maps 0 to the plug-in and every other value to
  // the PC client.
  return VmsPost(this, new (std::nothrow) IPCAppVMSGetLatestSoftwareTask(outId, this, vmsId, kind));
}

int32_t IPCAPPCONTEXT::VMSReqGetRealtimeAlarmList(uint32_t* outId, const char* vmsId, int64_t startTime,
                                                   int64_t endTime) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  // The span is passed on as given; a start later than the end is not refused here.
  return VmsPost(this, new (std::nothrow) IPCAppVMSGetRealtimeAlarmListTask(outId, this, vmsId, startTime, endTime));
}

int32_t IPCAPPCONTEXT::VMSReqGetAlarmTypeList(uint32_t* outId, const char* vmsId) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return VmsPost(this, new (std::nothrow) IPCAppVMSGetAlarmTypeListTask(outId, this, vmsId));
}

int32_t IPCAPPCONTEXT::VMSReqGetUnreadAlarmNum(uint32_t* outId, const char* vmsId) {
  if (!VmsUsableId(vmsId)) return IPC_ERR_ARGUMENT;
  return VmsPost(this, new (std::nothrow) IPCAppVMSGetUnreadAlarmNumTask(outId, this, vmsId));
}

namespace {

// The ids are the task's from here on: the caller's list is left empty
// whatever happens.
int32_t VmsPostBatch(IPCAPPCONTEXT* context, uint32_t* outId, const char* vmsId, std::vector<int64_t>* ids,
                  bool markRead) {
  std::vector<int64_t> taken;
  // The swap comes before the checks, so the caller's vector is emptied even when the call is
  // refused. A null list counts as an empty batch.
  if (ids != nullptr) taken.swap(*ids);
  // Exactly QZW_VMS_ALARM_IDS_MAX ids still pass and one more is refused. An empty batch passes
  // too.
  if (!VmsUsableId(vmsId) || taken.size() > QZW_VMS_ALARM_IDS_MAX) return IPC_ERR_ARGUMENT;
  // Moving the ids spares a second copy; the task then owns them for as long as its request needs
  // them.
  return VmsPost(context, new (std::nothrow) IPCAppVMSBatchAlarmTask(outId, context, vmsId, std::move(taken), markRead));
}

}  // namespace

int32_t IPCAPPCONTEXT::VMSReqBatchDeleteAlarm(uint32_t* outId, const char* vmsId, std::vector<int64_t>* ids) {
  // The flag false selects deletion and true mark-read; the task uses it to choose the request,
  // the reader and the result record.
  return VmsPostBatch(this, outId, vmsId, ids, false);
}

int32_t IPCAPPCONTEXT::VMSReqBatchMarkReadAlarm(uint32_t* outId, const char* vmsId, std::vector<int64_t>* ids) {
  return VmsPostBatch(this, outId, vmsId, ids, true);
}

int32_t IPCAPPCONTEXT::VMSReqUpdateDevicePassword(uint32_t* outId, const char* vmsId, int64_t deviceId,
                                                   int64_t siteId, const char* password) {
  // Only a null password is refused; an empty one and any device or site id go on to the task.
  if (!VmsUsableId(vmsId) || password == nullptr) return IPC_ERR_ARGUMENT;
  return VmsPost(this, new (std::nothrow) IPCAppVMSUpdateDevicePasswordTask(outId, this, vmsId, deviceId, siteId, password));
}
