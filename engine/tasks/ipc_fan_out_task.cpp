// The fan-out base: slots of pending ids, their polling, and the withdrawal
// of what is still pending when the task ends.
#include "engine/tasks/ipc_fan_out_task.h"

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/ipc_worker_threads.h"
#include "engine/context/qz_message.h"
#include "vms-libs/util/qzwlog.h"

IPCFanOutExecutorTask::IPCFanOutExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, SlotKind kind)
    : IPCFanOutExecutorTask(outRequestId, context, nullptr, -1, kind) {}

IPCFanOutExecutorTask::IPCFanOutExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                             int32_t listType, SlotKind kind)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType), eKind(kind) {
  SetCommandTimeout(kind == kCommAnswers ? kCommBatchWaitSeconds : kSubTaskWaitSeconds);
}

void IPCWithdrawCommRequest(IPCAPPCONTEXT* context, QZWCOMMHL* object, int32_t commId) {
  if (commId <= 0) return;
  // The cancel posts the request's cancelled result at once (or the
  // request finished and its answer is there already): either is taken.
  if (object != nullptr) object->CancelMethod((int)commId);
  RecordQueue* queue = context != nullptr ? context->GetCommOutQueue(1) : nullptr;
  QZMESSAGE m;
  QZMessageClear(&m);
  if (queue != nullptr) IPCUtils::WaitForResult((uint32_t)commId, 0, &m, queue);
}

IPCFanOutExecutorTask::~IPCFanOutExecutorTask() {
  // OnStop withdraws; a task deleted without it (never run) has no slots.
  WithdrawPending();
}

int32_t IPCFanOutExecutorTask::OnStop() {
  WithdrawPending();
  return OnFinish();
}

size_t IPCFanOutExecutorTask::PendingCount() const {
  size_t n = 0;
  for (const Slot& s : slots) {
    if (s.id != 0) ++n;
  }
  return n;
}

void IPCFanOutExecutorTask::ResetSlots() {
  WithdrawPending();
  slots.clear();
}

void IPCFanOutExecutorTask::AddSlot(int32_t id, QZWCOMMHL* object) {
  slots.push_back(Slot{id > 0 ? (uint32_t)id : 0u, object});
}

int32_t IPCFanOutExecutorTask::BeginWait() {
  SetState(EXECUTOR_TASK_WAIT_ANSWER);
  StampSendTime();
  RestartTimer();
  SetTimeout(iCommandTimeout + kWaitMarginSeconds);
  return kNoRequest;
}

int32_t IPCFanOutExecutorTask::PollSlots(const std::function<void(size_t, const QZMESSAGE&)>& onAnswer) {
  if (PendingCount() > 0 && CheckCommandTimeout(iCommandTimeout) != 0) {
    iErrorCode = IPC_OK;  // the batch's code is kept below, not the task's yet
    WithdrawPending();
    KeepFirstFailure(IPC_ERR_TIMEOUT, 0);
    return 0;
  }
  RecordQueue* queue = eKind == kCommAnswers ? CommAnswerQueue() : SubTaskAnswerQueue();
  int32_t left = 0;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].id == 0) continue;
    QZMESSAGE m;
    QZMessageClear(&m);
    int32_t r = queue != nullptr ? IPCUtils::WaitForResult(slots[i].id, 0, &m, queue) : IPC_ERR;
    if (r == IPC_ERR_TIMEOUT) {
      ++left;  // not there yet
      continue;
    }
    slots[i].id = 0;
    if (r != 0) {
      // The queue failed for this id: nothing will come for it.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: Failed to get rsp, queue access error\n");
      KeepFirstFailure(r, 0);
      continue;
    }
    if (onAnswer) onAnswer(i, m);
  }
  return left;
}

void IPCFanOutExecutorTask::WithdrawSlot(Slot* slot) {
  uint32_t id = slot->id;
  slot->id = 0;
  if (pContext == nullptr) return;
  if (eKind == kCommAnswers) {
    IPCWithdrawCommRequest(pContext, slot->object, (int32_t)id);
    return;
  }
  WithdrawSubTask(id);
}

void IPCFanOutExecutorTask::WithdrawSubTask(uint32_t id) { IPCWithdrawSubTask(pContext, id, this); }

void IPCWithdrawSubTask(IPCAPPCONTEXT* context, uint32_t id, const IPCThreadTask* self) {
  if (context == nullptr || id == 0 || id == (uint32_t)IPCBaseExecutorTask::kNoRequest) return;
  // A sub-task still in the executor's table is ended now, on this thread
  // (the executor's own), so that its result is there to be taken; its
  // later pass only removes it. One that finished has posted already.
  IPCEXECUTORTHREAD* executor = context->GetExecutorThread();
  QZTHREADTASK* found = nullptr;
  if (executor != nullptr && executor->LockTasks() == 0) {
    found = executor->FindTask(id);
    executor->UnlockTasks();
  }
  IPCBaseExecutorTask* sub = dynamic_cast<IPCBaseExecutorTask*>(found);
  if (sub != nullptr && sub != self) {
    sub->Cancel();
  } else if (found != nullptr) {
    context->CancelExecutorTask(id);
  }
  QZMESSAGE m;
  QZMessageClear(&m);
  RecordQueue* queue = context->GetAppOutQueue(1);
  if (queue != nullptr) IPCUtils::WaitForResult(id, 0, &m, queue);
}

void IPCFanOutExecutorTask::WithdrawPending() {
  size_t withdrawn = 0;
  for (Slot& s : slots) {
    if (s.id == 0) continue;
    WithdrawSlot(&s);
    ++withdrawn;
  }
  if (withdrawn > 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutor:: task 0x%08x withdrew %d pending %s\n",
           (unsigned)uiRequestID, (int)withdrawn, eKind == kCommAnswers ? "requests" : "sub-tasks");
  }
}

void IPCFanOutExecutorTask::KeepFirstFailure(int32_t code, int32_t subCode) {
  if (code == 0 || iFirstFailure != 0) return;
  iFirstFailure = code;
  iFirstSubCode = subCode;
}

void IPCFanOutExecutorTask::ApplyFirstFailure() {
  if (iFirstFailure == 0 || iErrorCode != 0) return;
  iErrorCode = iFirstFailure;
  iSubCode = iFirstSubCode;
}
