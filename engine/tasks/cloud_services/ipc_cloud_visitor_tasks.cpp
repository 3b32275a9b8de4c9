// The comparison-list visitors of the cloud-service family, and the request
// function that posts their task.
#include "engine/tasks/cloud_services/ipc_cloud_visitor_tasks.h"

#include <string.h>

#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_cloud_calls.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// The cursor acSequenceId is not set here and keeps its default "0", so the first request asks for
// the start of the list. Later pages differ from it only in that cursor.
IPCAppCloudGetVisitorListForTypeTask::IPCAppCloudGetVisitorListForTypeTask(uint32_t* outRequestId,
                                                                           IPCAPPCONTEXT* context,
                                                                           const char* cloudDeviceId,
                                                                           int32_t channel, int32_t comparisonType,
                                                                           int32_t selector)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, cloudDeviceId, channel),
      iComparisonType(comparisonType),
      iSelector(selector) {}

int32_t IPCAppCloudGetVisitorListForTypeTask::OnStart() {
  CloudServiceContext* store = pContext != nullptr ? pContext->GetCloudServiceContext() : nullptr;
  // The last argument tells the context how to treat the list: 1 here empties it, 0 in OnResponse
  // appends. Without this call, a second run for the same type would add its visitors behind those
  // of the first.
  if (store != nullptr) store->SetVisitorListForType(iComparisonType, nullptr, 0, 1);
  return IPC_OK;
}

int32_t IPCAppCloudGetVisitorListForTypeTask::Send(int32_t step) {
  (void)step;
  // The step plays no part, because each page is the same request with another acSequenceId. The
  // page limit sent here is also the size of the buffer OnResponse reads into, so the two must
  // change together.
  return IPCCloudCalls::RequestVisitorPageOfType(pContext->GetCloudServiceComm(), iSelector, iComparisonType,
                                                 acSequenceId, IPC_VISITOR_TYPE_PAGE_LIMIT, acCloudDeviceId,
                                                 iChannel, CommAnswerQueue());
}

int32_t IPCAppCloudGetVisitorListForTypeTask::OnResponse(int32_t step) {
  // A failed request ends the paging with its error code kept. Pages stored before it stay in the
  // context, so the list may then be incomplete.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  std::vector<QZWVisitor_s> page(IPC_VISITOR_TYPE_PAGE_LIMIT);
  char next[QZW_VISITOR_SEQUENCE_ID_BYTES] = {};
  int32_t count = 0;
  int32_t read = IPCCloudCalls::ReadVisitorPageOfType(pContext->GetCloudServiceComm(), iCommRequestId, next,
                                                      page.data(), IPC_VISITOR_TYPE_PAGE_LIMIT, &count);
  if (read != IPC_OK) {
    // An unreadable page names no next page to ask for: asking again with
    // what was not read would only repeat the same request until the task
    // ran out of time.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: visitor page of list %d unreadable\n",
           iComparisonType);
    // The request itself succeeded, so iErrorCode still says IPC_OK here. It has to be set by
    // hand, or the task would end as a success.
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (store != nullptr) store->SetVisitorListForType(iComparisonType, page.data(), count, 0);
  // The page is stored before this test, so the last page is kept too. "0" must not be copied into
  // acSequenceId: it is also the starting cursor, and the next request would read the list from
  // its beginning again.
  if (strcmp(next, "0") == 0) return SetStep(-1);
  UtilCopyText(acSequenceId, sizeof(acSequenceId), next);
  return SetStep(step);
}

int32_t IPCAPPCONTEXT::CloudReqGetVisitorListForType(uint32_t* outId, int32_t comparisonType,
                                                     const char* cloudDeviceId, int32_t channel, int32_t selector,
                                                     int32_t internalQueue) {
  // Refused before a task exists, so nothing is posted and outId is not written here.
  if (cloudDeviceId == nullptr || comparisonType < 0 || comparisonType >= IPC_VISITOR_COMPARISON_TYPES) {
    return IPC_ERR_ARGUMENT;
  }
  IPCAppCloudGetVisitorListForTypeTask* task = new IPCAppCloudGetVisitorListForTypeTask(
      outId, this, cloudDeviceId, channel < 0 ? 0 : channel, comparisonType, selector);
  // The queue has to be chosen before PostTask, since the task may already be running once it is
  // posted.
  if (internalQueue != 0) task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}
