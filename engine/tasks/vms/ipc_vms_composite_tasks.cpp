// The VMS composite handler tasks.
#include "engine/tasks/vms/ipc_vms_composite_tasks.h"

#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Twice the awaited tasks' lifetimes (the executor ends each by then).
constexpr int32_t kDeviceWaitMs = 2 * IPCThreadTask::kDefaultTimeoutSeconds * 1000;
// The timeout is in seconds and the wait in milliseconds: a 10 s timeout would give 2 * 10 * 1000
// = 20000 ms.
constexpr int32_t kPageWaitMs = 2 * IPC_VMS_PAGE_TIMEOUT_S * 1000;

}  // namespace

IPCVmsCompositeTask::IPCVmsCompositeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCThreadTask(outRequestId, context) {}

void IPCVmsCompositeTask::SetVmsId(const char* vmsId) {
  UtilCopyText(acVmsId, sizeof(acVmsId), vmsId != nullptr ? vmsId : "");
}

void IPCVmsCompositeTask::Fail(int32_t code) {
  // The first failure wins: codes 0, -1, -5 in turn leave iErrorCode at -1.
  if (iErrorCode == 0 && code != 0) iErrorCode = code;
}

void IPCVmsCompositeTask::Await(uint32_t requestId, int32_t posted, int32_t limitMs) {
  // A request that was not posted will send no result, so waiting for it would only use up the
  // limit.
  if (posted != IPC_OK) return Fail(posted);
  QZMESSAGE m;
  int32_t r = IPCUtils::WaitForResult(requestId, limitMs, &m, pContext->GetAppOutQueue(1));
  // The message is looked at only when the wait returned 0; its iParam0 is then the awaited task's
  // own result code.
  Fail(r != 0 ? r : m.iParam0);
}

int32_t VMSDeviceByDeviceIdTASK::SetDevices(const int64_t* ids, int32_t count) {
  // The bound protects the fixed array. Null ids are fine with count 0, and a refused call leaves
  // the earlier list as it was.
  if (count < 0 || count > IPC_VMS_COMPOSITE_IDS || (ids == nullptr && count > 0)) return IPC_ERR_ARGUMENT;
  if (count > 0) memcpy(allDeviceIds, ids, sizeof(ids[0]) * (size_t)count);
  iDeviceCount = count;
  return IPC_OK;
}

int32_t VMSDeviceByDeviceIdTASK::Run() {
  // A single id of 1 or more takes precedence over the list. With neither, nothing is requested
  // and the result is posted at once.
  if (llDeviceId >= 1) {
    uint32_t id = 0;
    int32_t posted = pContext->VMSReqDeviceByDeviceId(&id, acVmsId, llDeviceId);
    Await(id, posted, kDeviceWaitMs);
  } else if (iDeviceCount >= 1) {
    // All posted first, so that the executor runs them side by side.
    uint32_t ids[IPC_VMS_COMPOSITE_IDS] = {};
    int32_t posted[IPC_VMS_COMPOSITE_IDS] = {};
    for (int32_t i = 0; i < iDeviceCount; ++i) {
      posted[i] = pContext->VMSReqDeviceByDeviceId(&ids[i], acVmsId, allDeviceIds[i]);
    }
    // Every id is awaited even after a failure, so no posted request is left unattended.
    for (int32_t i = 0; i < iDeviceCount; ++i) Await(ids[i], posted[i], kDeviceWaitMs);
  }
  // Only the low 32 bits of the id fit this parameter: 0x100000005 is posted as 5.
  PostResult("", 0, static_cast<int32_t>(llDeviceId & 0xffffffff), -1, nullptr);
  return 0;
}

int32_t VMSDeviceInRegionBatchPassthroughTASK::Run() {
  uint32_t id = 0;
  int32_t posted = pContext->VMSReqDevicePassthrough(&id, acVmsId, llSiteId, iPageNumber);
  Await(id, posted, kPageWaitMs);
  PostResult("", 1, -1, llSiteId, nullptr);
  return 0;
}

void VMSOnlyDeviceInRegionTASK::FetchRegion() {
  // Without a positive region id there is nothing to fetch; the callers still post their result.
  if (iRegionId <= 0) return;
  uint32_t id = 0;
  int32_t posted = pContext->VMSReqDeviceInRegion(&id, acVmsId, iProjectId, iRegionId);
  Await(id, posted, kDeviceWaitMs);
}

int32_t VMSOnlyDeviceInRegionTASK::Run() {
  FetchRegion();
  PostResult("", 0, iRegionId, -1, nullptr);
  return 0;
}

int32_t VMSDeviceInRegionBatchTASK::Run() {
  FetchRegion();
  uint32_t id = 0;
  // The update runs even if the region fetch failed, and the fetch's code is then the one kept.
  int32_t posted = pContext->DevReqUpdateDeviceList(&id, IPC_LIST_CLOUD, iStatEventId);
  // The update has no lifetime of its own to double: the longest wait.
  Await(id, posted, -1);
  PostResult("", 0, iRegionId, -1, nullptr);
  return 0;
}

int32_t VMSDeviceInSiteTASK::Run() {
  if (acVmsId[0] != '\0') {
    uint32_t id = 0;
    // VMSReqDeviceInSite empties the vector it is given, so it gets a copy and deviceTypes_ stays
    // intact.
    std::vector<std::string> kinds = deviceTypes_;
    int32_t posted = pContext->VMSReqDeviceInSite(&id, acVmsId, llSiteId, &kinds);
    Await(id, posted, kDeviceWaitMs);
  }
  PostResult("", 0, -1, -1, nullptr);
  return 0;
}
