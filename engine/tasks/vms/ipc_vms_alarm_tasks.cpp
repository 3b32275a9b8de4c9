// The VMS alarm tasks' requests and stores.
#include "engine/tasks/vms/ipc_vms_alarm_tasks.h"

#include <vector>

#include "engine/context/alarm_list_contexts.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_records.h"

// Fetches alarm lists and counts and runs batch changes on alarm messages, each as one request
// whose reply Store files in a context of its own. Each store changes its context between Lock()
// and Unlock(). Alarms and types are parsed straight into the shared list under the lock, while
// unread counts and batch outcomes are read into locals first.
int32_t IPCAppVMSGetRealtimeAlarmListTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetRealtimeAlarmList(acVmsId, llStartTime, llEndTime, CommAnswerQueue());
}

void IPCAppVMSGetRealtimeAlarmListTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  AlarmListContext* context = pContext->GetAlarmListContext();
  if (context == nullptr) return ReadFailed(IPC_ERR);
  // The reply goes straight into the list; what a failed read left is dropped.
  context->Lock();
  context->ClearRealtimeAlarms(false);
  int32_t read = object != nullptr ? object->OnGetRealtimeAlarmList(commId, context->GetRealtimeAlarmList(), acVmsId)
                                   : IPC_ERR;
  // A reader that fails midway may have added some entries; clearing again keeps a partial list
  // from passing for a full one.
  if (read != 0) context->ClearRealtimeAlarms(false);
  context->Unlock();
  ReadFailed(read);
}

int32_t IPCAppVMSGetAlarmTypeListTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetAlarmEventTypes(acVmsId, CommAnswerQueue());
}

void IPCAppVMSGetAlarmTypeListTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  AlarmTypeListContext* context = pContext->GetAlarmTypeListContext();
  if (context == nullptr) return;
  context->Lock();
  context->Clear(false);
  int32_t read = object != nullptr ? object->OnGetAlarmEventTypes(commId, context->GetList()) : IPC_ERR;
  if (read != 0) context->Clear(false);
  context->Unlock();
  ReadFailed(read);
}

int32_t IPCAppVMSGetUnreadAlarmNumTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetUnreadAlarmNum(acVmsId, CommAnswerQueue());
}

void IPCAppVMSGetUnreadAlarmNumTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  QZArrayList<QZWUnreadAlarmNum_s> counts;
  // The reader's code is not tested; a request that failed stores nothing.
  if (object != nullptr && Answered()) object->OnGetUnreadAlarmNum(commId, &counts);
  UnreadAlarmNumListContext* context = pContext->GetUnreadAlarmNumListContext();
  if (context == nullptr) return;
  context->Lock();
  context->Clear(false);
  for (int32_t i = 0; i < counts.Count(); ++i) {
    if (context->GetList()->AppendCopy(IPCAppUnreadAlarmNum_s{counts.Get(i)->count}) != 0) break;
  }
  context->Unlock();
}

int32_t IPCAppVMSBatchAlarmTask::SendRequest(QZWCOMMHLCLOUD* object) {
  // bMarkRead must choose alike here and in Store: the request sent, the reader of its reply and
  // the result record all belong to one operation.
  if (bMarkRead) return object->BatchMarkReadAlarmMessages(acVmsId, vIds, CommAnswerQueue());
  return object->BatchDeleteAlarmMessages(acVmsId, vIds, CommAnswerQueue());
}

void IPCAppVMSBatchAlarmTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  QZWVMSResult_s status{};
  int32_t read = IPC_ERR;
  if (object != nullptr) {
    read = bMarkRead ? object->OnBatchMarkReadAlarmMessages(commId, &status, acVmsId)
                     : object->OnBatchDeleteAlarmMessages(commId, &status, acVmsId);
  }
  AlarmMessageListContext* context = pContext->GetAlarmMessageListContext();
  // Without a context the outcome has nowhere to go, so the task fails even if the reply was read.
  if (context == nullptr) return ReadFailed(IPC_ERR);
  context->Lock();
  // Deletion and mark-read have separate records, so the outcome of one does not overwrite that of
  // the other.
  IPCVmsBatchResult* result = bMarkRead ? context->GetBatchMarkReadResult() : context->GetBatchDeleteResult();
  if (read != 0) {
    AlarmMessageListContext::SetRequestErrorDefault(result);
  } else {
    AlarmMessageListContext::ResetRequestError(result);
    result->message = status.message;
    result->code = status.errorCode;
  }
  context->Unlock();
  // Only the read code reaches the task's result; a code sent by the service stays in the record.
  ReadFailed(read);
}
