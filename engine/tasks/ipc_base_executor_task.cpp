// The shared part of the executor tasks: state changes, the send time and
// command time-out, answer look-ups, the device checks and the result posts.
#include "engine/tasks/ipc_base_executor_task.h"

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char* StateName(ExecutorTaskState s) {
  switch (s) {
    case EXECUTOR_TASK_FINISH: return "finish";
    case EXECUTOR_TASK_START: return "start";
    case EXECUTOR_TASK_LOGIN: return "login";
    case EXECUTOR_TASK_WAIT_LOGIN: return "wait-login";
    case EXECUTOR_TASK_BIZ_TOKEN: return "biz-token";
    case EXECUTOR_TASK_WAIT_BIZ_TOKEN: return "wait-biz-token";
    case EXECUTOR_TASK_SEND: return "send";
    case EXECUTOR_TASK_WAIT_ANSWER: return "wait-answer";
  }
  return "invalid";
}

// States whose pass needs nothing from outside: the pass that enters one
// is followed by the next without the executor's pause.
bool NeedsNoInput(ExecutorTaskState s) {
  return s != EXECUTOR_TASK_WAIT_LOGIN && s != EXECUTOR_TASK_WAIT_BIZ_TOKEN && s != EXECUTOR_TASK_WAIT_ANSWER;
}

}  // namespace

IPCBaseExecutorTask::IPCBaseExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                         int32_t listType)
    : IPCThreadTask(outRequestId, context),
      iListType(device != nullptr ? listType : -1),
      pDevice(device != nullptr ? IPCDEVICE::Retain(device) : nullptr),
      ullSendTimeMs(PlatClockMonotonicMs()) {}

IPCBaseExecutorTask::~IPCBaseExecutorTask() {
  if (pDevice != nullptr) IPCDEVICE::Release(pDevice);
}

void IPCBaseExecutorTask::SetState(ExecutorTaskState next) {
  if (next == eState) return;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "IPCAppExecutor:: task 0x%08x state %s -> %s\n", (unsigned)uiRequestID,
         StateName(eState), StateName(next));
  eState = next;
  // Only a change counts: a task that stays in a state without input (a
  // Send that sent nothing) keeps the executor's pacing.
  if (NeedsNoInput(next)) QZEXECUTORTHREAD::ContinueWithoutPause();
}

int32_t IPCBaseExecutorTask::SetStep(int32_t step) {
  iStep = step;
  if (step == -1) {
    iLoginRequestId = kNoRequest;
    iCommRequestId = kNoRequest;
    SetState(EXECUTOR_TASK_FINISH);
  } else {
    SetState(EXECUTOR_TASK_SEND);
  }
  return 0;
}

int32_t IPCBaseExecutorTask::AfterSend(int32_t commRequestId, ExecutorTaskState next) {
  if (commRequestId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: Failed to send command\n");
    // A builder that returned 0 sent nothing either: that must not read as
    // success.
    int32_t mapped = IPCUtils::MapCommError(commRequestId);
    iErrorCode = mapped != 0 ? mapped : -1;
    SetState(EXECUTOR_TASK_FINISH);
    return 0;
  }
  SetState(next);
  StampSendTime();
  return 0;
}

int32_t IPCBaseExecutorTask::FinishPass() {
  if (iStopped == 0) {
    iStopped = 1;
    OnStop();
  }
  return IPC_ERR;
}

void IPCBaseExecutorTask::AfterSendPass(int32_t sendResult) {
  iCommRequestId = sendResult;
  if (sendResult != kNoRequest) {
    AfterSend(sendResult, EXECUTOR_TASK_WAIT_ANSWER);
  } else if (iLoginRequestId != kNoRequest) {
    SetState(EXECUTOR_TASK_WAIT_ANSWER);  // a sub-task was posted
  }
}

int32_t IPCBaseExecutorTask::StampSendTime() {
  ullSendTimeMs = PlatClockMonotonicMs();
  return 0;
}

int32_t IPCBaseExecutorTask::CheckCommandTimeout(int32_t seconds) {
  uint64_t now = PlatClockMonotonicMs();
  // Whole seconds, so an answer at exactly the time-out is still taken.
  uint64_t elapsed = now >= ullSendTimeMs ? (now - ullSendTimeMs) / 1000 : UINT64_MAX;
  if (elapsed <= (uint64_t)(seconds < 0 ? 0 : seconds)) return 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
         "IPCAppExecutor:: Executor command timeout reqID = %d, commid = %d, uiReqID = %d\n", (int)uiRequestID,
         iCommRequestId, iLoginRequestId);
  iErrorCode = IPC_ERR_TIMEOUT;
  return 1;
}

int32_t IPCBaseExecutorTask::SetCommandTimeout(int32_t seconds) {
  iCommandTimeout = seconds;
  return 0;
}

RecordQueue* IPCBaseExecutorTask::CommAnswerQueue() const {
  return pContext != nullptr ? pContext->GetCommOutQueue(1) : nullptr;
}

RecordQueue* IPCBaseExecutorTask::SubTaskAnswerQueue() const {
  return pContext != nullptr ? pContext->GetAppOutQueue(1) : nullptr;
}

int32_t IPCBaseExecutorTask::TakeAnswer(uint32_t id, RecordQueue* queue, QZMESSAGE* message) {
  int32_t r = queue != nullptr ? IPCUtils::WaitForResult(id, 0, message, queue) : -1;
  if (r == 0) return 1;
  if (r == IPC_ERR_TIMEOUT) return 0;  // not there yet
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: Failed to get rsp, queue access error\n");
  iErrorCode = r;
  SetState(EXECUTOR_TASK_FINISH);
  return IPC_ERR;
}

int32_t IPCBaseExecutorTask::PeekResponse(int32_t fromComm) {
  if (fromComm != 0 && CheckCommandTimeout(iCommandTimeout) != 0) return 1;
  QZMESSAGE m;
  uint32_t id = (uint32_t)(fromComm != 0 ? iCommRequestId : iLoginRequestId);
  int32_t r = TakeAnswer(id, fromComm != 0 ? CommAnswerQueue() : SubTaskAnswerQueue(), &m);
  if (r == 0) return 0;
  if (r < 0) return 1;
  if (fromComm != 0) {
    iErrorCode = IPCUtils::MapCommError(m.iParam0);
    iSubCode = m.iParam1;
    if (iErrorCode == 0 && iSubCode != 0) iErrorCode = IPC_ERR_SERVER;
  } else {
    iErrorCode = m.iParam0;
    iSubCode = (int32_t)(uint32_t)(m.llParam & 0xffffffffu);
  }
  return 1;
}

int32_t IPCBaseExecutorTask::IsDeviceOnline() const {
  return pDevice != nullptr ? pDevice->IsOnline(iListType) : 0;
}

int32_t IPCBaseExecutorTask::CheckDevice() {
  if (pDevice == nullptr) return 0;
  // The list state is written by other threads under the device-list lock:
  // read it under the same lock.
  int32_t state = -1;
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  if (list != nullptr && list->Lock() == 0) {
    state = pDevice->GetListOnline(iListType);
    list->Unlock();
  } else {
    state = pDevice->GetListOnline(iListType);  // a record no list shares
  }
  if (state == -1) {
    iErrorCode = IPC_ERR_CANCELLED;
    SetState(EXECUTOR_TASK_FINISH);
    return 0;
  }
  return 1;
}

int32_t IPCBaseExecutorTask::MarkDeviceOffline() {
  if (iSubCode != QZWCOMM_UNAUTHORIZED_VALUE || pDevice == nullptr || iReportFlag == 0) return IPC_OK;
  // The context takes the device-list lock around the change.
  if (pContext != nullptr) pContext->MarkListedDeviceOffline(pDevice, iListType);
  return IPC_OK;
}

int32_t IPCBaseExecutorTask::PostResult(const char* resultText, int32_t type, int32_t value, int64_t payload,
                                        const char* extraText) {
  MarkDeviceOffline();
  if (iErrorCode == IPC_ERR_SERVER && pContext != nullptr) pContext->BroadcastSessionExpired(iSubCode);
  return IPCThreadTask::PostResult(resultText, type, value, payload, extraText);
}

int32_t IPCBaseExecutorTask::PostResultFormatted(int32_t successTextId, int32_t failureTextId,
                                                 int32_t timeoutTextId, int32_t type, int32_t value,
                                                 int64_t payload, const char* extraText) {
  // The base's formatted post ends in PostResult, which marks the device.
  return IPCThreadTask::PostResultFormatted(successTextId, failureTextId, timeoutTextId, type, value, payload,
                                            extraText);
}

int32_t IPCBaseExecutorTask::Cancel() {
  // A task whose OnStop already ran has posted its one result.
  if (iStopped != 0) return 0;
  SetState(EXECUTOR_TASK_FINISH);
  iErrorCode = IPC_ERR_CANCELLED;
  Run();
  return 0;
}
