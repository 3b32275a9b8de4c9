// The app context's remaining query members: the unsupported resource
// downloads, the share stub text, and the copies that the list contexts
// make on the app context's behalf.
#include "engine/context/ipc_app_context.h"

#include <inttypes.h>
#include <stddef.h>

#include <vector>

#include "engine/context/alarm_list_contexts.h"
#include "engine/context/enterprise_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/project_list_context.h"
#include "engine/context/region_list_context.h"
#include "engine/tasks/device/ipc_app_context_model_access.h"
#include "vms-libs/util/qzwlog.h"

using ipcmodel::WithListedDevice;

// The result is IPC_ERR on every path; the lookup decides only whether the missing device is
// logged.
int32_t IPCAPPCONTEXT::DownloadResource(const IPCDeviceId* id) {
  const int32_t rc = WithListedDevice(this, id, [](IPCDEVICE*) { return static_cast<int32_t>(IPC_OK); });
  if (rc == IPC_ERR_NO_DEVICE) {
    // A null id is logged as device 0 rather than read.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "Download resource failed, device [%" PRId64 "] not found\n",
           id != nullptr ? id->llDeviceId : static_cast<int64_t>(0));
  }
  // Found or not, the download itself is not offered.
  return IPC_ERR;
}

int32_t IPCAPPCONTEXT::DownloadDeviceResource(const IPCDeviceId* id) {
  // The lookup's result is dropped, so unlike DownloadResource this one logs nothing for a missing
  // device.
  WithListedDevice(this, id, [](IPCDEVICE*) { return static_cast<int32_t>(IPC_OK); });
  return IPC_ERR;
}

// Succeeds with an empty text, and also when there is no buffer to empty.
int32_t IPCAPPCONTEXT::GetShareStubText(char* out, size_t size) {
  if (out != nullptr && size > 0) out[0] = '\0';
  return IPC_OK;
}

namespace {

// What copy returns for the context, 0 when the context is not set up.
template <typename Context, typename Copy>
int32_t QueryForwardCopy(Context* context, Copy copy) {
  // Without a context the copy never runs, so the caller's list keeps its old content and the 0
  // does not mean that it was emptied. The lambda is called at once and not stored, which lets the
  // members below capture their list argument by reference.
  return context != nullptr ? copy(context) : 0;
}

}  // namespace

int32_t IPCAPPCONTEXT::CopyChildrenProjects(std::vector<IPCAppProject_s>* list) {
  return QueryForwardCopy(projectListContext, [&](IPCProjectListContext* c) { return c->CopyChildrenProjects(list); });
}

int32_t IPCAPPCONTEXT::CopyRootProjects(std::vector<IPCAppProject_s>* list) {
  return QueryForwardCopy(projectListContext, [&](IPCProjectListContext* c) { return c->CopyRootProjects(list); });
}

// Takes an IPCPROJECTLIST where the two members above take a vector, but reads from the same
// project list context.
int32_t IPCAPPCONTEXT::CopyProjectForest(IPCPROJECTLIST* list) {
  return QueryForwardCopy(projectListContext, [&](IPCProjectListContext* c) { return c->CopyProjectForest(list); });
}

// Sites come from the project list context too and use the same list type as projects, so one
// missing context silences all four of these members.
int32_t IPCAPPCONTEXT::CopySiteForest(IPCPROJECTLIST* list) {
  return QueryForwardCopy(projectListContext, [&](IPCProjectListContext* c) { return c->CopySiteForest(list); });
}

// Regions have a context of their own, checked separately from the projects' one.
int32_t IPCAPPCONTEXT::CopyChildrenRegions(std::vector<IPCAppRegion_s>* list) {
  return QueryForwardCopy(regionListContext, [&](IPCRegionListContext* c) { return c->CopyChildrenRegions(list); });
}

int32_t IPCAPPCONTEXT::CopyRootRegions(std::vector<IPCAppRegion_s>* list) {
  return QueryForwardCopy(regionListContext, [&](IPCRegionListContext* c) { return c->CopyRootRegions(list); });
}

int32_t IPCAPPCONTEXT::CopyAlarms(std::vector<QZWAlarm_s>* list) {
  return QueryForwardCopy(alarmListContext, [&](AlarmListContext* c) { return c->CopyAlarms(list); });
}

// Shares alarmListContext with CopyAlarms; only the member called on it differs.
int32_t IPCAPPCONTEXT::CopyRealtimeAlarms(std::vector<QZWAlarm_s>* list) {
  return QueryForwardCopy(alarmListContext, [&](AlarmListContext* c) { return c->CopyRealtimeAlarms(list); });
}

// Overviews, alarm types and unread counts each have their own context, so one of them may give 0
// while the alarms themselves are copied.
int32_t IPCAPPCONTEXT::CopyAlarmOverviews(std::vector<IPCAppAlarmOverview_s>* list) {
  return QueryForwardCopy(alarmOverviewListContext,
                          [&](AlarmOverviewListContext* c) { return c->CopyOverviews(list); });
}

int32_t IPCAPPCONTEXT::CopyAlarmTypes(std::vector<QZWAlarmType_s>* list) {
  return QueryForwardCopy(alarmTypeListContext, [&](AlarmTypeListContext* c) { return c->CopyAlarmTypes(list); });
}

int32_t IPCAPPCONTEXT::CopyUnreadAlarmNums(std::vector<IPCAppUnreadAlarmNum_s>* list) {
  return QueryForwardCopy(unreadAlarmNumListContext,
                          [&](UnreadAlarmNumListContext* c) { return c->CopyUnreadAlarmNums(list); });
}

// The enterprise context is looked at on each call, so a call made before it is set up does no
// harm to a later one.
int32_t IPCAPPCONTEXT::CopyEnterpriseList(std::vector<IPCAppEnterprise_s>* list) {
  return QueryForwardCopy(enterpriseListContext,
                          [&](EnterpriseListContext* c) { return c->CopyEnterpriseList(list); });
}
