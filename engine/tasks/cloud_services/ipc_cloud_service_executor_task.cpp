// The step machine of the cloud-service executor tasks with the one
// business-token renewal.
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_cloud_calls.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// Takes a task through send, wait and answer, doing the work of one state per call of Run and
// keeping its place in eState and iStep between calls. The subclass builds the request in Send and
// picks what follows in OnResponse. An expired token is dealt with in between: the token request
// borrows iCommRequestId while iStep stays put, so the interrupted step is the one sent again.
IPCCloudServiceBaseExecutorTask::IPCCloudServiceBaseExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 const char* cloudDeviceId, int32_t channel)
    : IPCBaseExecutorTask(outRequestId, context, nullptr, -1), iChannel(channel) {
  iCommRequestId = kNoRequest;
  iLoginRequestId = kNoRequest;
  if (cloudDeviceId != nullptr) UtilCopyText(acCloudDeviceId, sizeof(acCloudDeviceId), cloudDeviceId);
}

// The cloud's code counts only together with IPC_ERR_SERVER: -81700 beside IPC_ERR is an ordinary
// failure and starts no renewal.
bool IPCCloudServiceBaseExecutorTask::IsBizTokenExpiry(int32_t errorCode, int32_t subCode) {
  return errorCode == IPC_ERR_SERVER &&
         (subCode == kBizTokenExpired || subCode == kBizTokenParameter || subCode == kBizTokenParameterName);
}

int32_t IPCCloudServiceBaseExecutorTask::SendBizTokenRequest() {
  QZWCOMMHL* service = pContext != nullptr ? pContext->GetCloudServiceComm() : nullptr;
  return IPCCloudCalls::RequestBizToken(service, CommAnswerQueue());
}

int32_t IPCCloudServiceBaseExecutorTask::StoreBizToken(int32_t commId) {
  QZWCOMMHL* service = pContext != nullptr ? pContext->GetCloudServiceComm() : nullptr;
  return IPCCloudCalls::StoreBizToken(service, commId);
}

int32_t IPCCloudServiceBaseExecutorTask::OnStop() {
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

void IPCCloudServiceBaseExecutorTask::WaitTokenPass() {
  if (PeekResponse(1) == 0) return;
  // The peek can itself have finished the task; going on would set the send state and revive it.
  if (eState == EXECUTOR_TASK_FINISH) return;
  if (iErrorCode != 0) {
    SetState(EXECUTOR_TASK_FINISH);
    return;
  }
  // On success this also replaces the expiry's code with 0, so the repeated step starts without
  // it.
  int32_t read = StoreBizToken(iCommRequestId);
  iSubCode = read;
  if (read != 0) {
    iErrorCode = IPC_ERR;
    SetState(EXECUTOR_TASK_FINISH);
    return;
  }
  SetState(EXECUTOR_TASK_SEND);
}

void IPCCloudServiceBaseExecutorTask::WaitAnswerPass() {
  // With neither id set there is no answer to wait for, and OnResponse runs in this same pass.
  bool pending = iCommRequestId != kNoRequest || iLoginRequestId != kNoRequest;
  if (pending) {
    if (PeekResponse(iCommRequestId != kNoRequest ? 1 : 0) == 0) return;
    if (eState == EXECUTOR_TASK_FINISH) return;
    // Tested before OnResponse, so a subclass is not handed an expiry; other failures do reach it,
    // with iErrorCode set.
    if (IsBizTokenExpiry(iErrorCode, iSubCode)) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutor:: #### Executor task biz token expired sendTime = %d.\n",
             iTokenRetryCount);
      // One renewal serves every later request; a second expiry is the
      // cloud's answer, reported as it came.
      SetState(iTokenRetryCount < 1 ? EXECUTOR_TASK_BIZ_TOKEN : EXECUTOR_TASK_FINISH);
      // Counted after the choice above: the first expiry sees 0 and renews, the second sees 1 and
      // finishes.
      ++iTokenRetryCount;
      return;
    }
  }
  OnResponse(iStep);
}

int32_t IPCCloudServiceBaseExecutorTask::Run() {
  // Placed before the switch so that a timed-out task reaches FinishPass in this very pass.
  if (eState != EXECUTOR_TASK_FINISH && iRunOnExecutor != 0 && CheckTimeout() != 0) SetState(EXECUTOR_TASK_FINISH);
  switch (eState) {
    case EXECUTOR_TASK_START:
      // OnStart cannot end a cloud-service task: the machine goes on to send.
      OnStart();
      SetState(EXECUTOR_TASK_SEND);
      return 0;
    case EXECUTOR_TASK_BIZ_TOKEN:
      iLoginRequestId = kNoRequest;
      iCommRequestId = SendBizTokenRequest();
      AfterSend(iCommRequestId, EXECUTOR_TASK_WAIT_BIZ_TOKEN);
      return 0;
    case EXECUTOR_TASK_WAIT_BIZ_TOKEN:
      WaitTokenPass();
      return 0;
    case EXECUTOR_TASK_SEND:
      // Both ids are cleared before Send, because one left from the previous step could be taken
      // for a request still pending.
      iLoginRequestId = kNoRequest;
      iCommRequestId = kNoRequest;
      AfterSendPass(Send(iStep));
      return 0;
    case EXECUTOR_TASK_WAIT_ANSWER:
      WaitAnswerPass();
      return 0;
    case EXECUTOR_TASK_FINISH:
      return FinishPass();
    default:
      iErrorCode = IPC_ERR;
      SetState(EXECUTOR_TASK_FINISH);
      return 0;
  }
}
