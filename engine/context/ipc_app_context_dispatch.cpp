// The out queues, task dispatch, cancellation and the task-progress list of
// the engine context. The request functions that make the tasks are the task
// library's (engine/tasks/ipc_app_context_*_requests.cpp).
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_thread_task.h"
#include "engine/context/ipc_utils_results.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::SetupQueueContext() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupQueueContext ********\n");
  outQueues = IPCOutQueuesCreate(&queueTable);
  return outQueues != nullptr ? IPC_OK : IPC_ERR;
}

int32_t IPCAPPCONTEXT::CleanupQueueContext() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupQueueContext ########\n");
  // The queue getters below look in queueTable and never at outQueues, so they do not notice that
  // the queues are gone. Their users have to be finished before this runs.
  if (outQueues != nullptr) IPCOutQueuesDestroy(outQueues, &queueTable);
  outQueues = nullptr;
  return IPC_OK;
}

RecordQueue* IPCAPPCONTEXT::GetAppOutQueue(int32_t waiting) { return IPCOutQueueGetApp(waiting, &queueTable); }

RecordQueue* IPCAPPCONTEXT::GetCommOutQueue(int32_t waiting) { return IPCOutQueueGetComm(waiting, &queueTable); }

RecordQueue* IPCAPPCONTEXT::GetInternalPushOutQueue() {
  return RecordQueueTableGet(IPC_OUTQ_INTERNAL_PUSHOUT, &queueTable);
}

RecordQueue* IPCAPPCONTEXT::GetDownloaderOutQueue() {
  return RecordQueueTableGet(IPC_OUTQ_DOWNLOADEROUT, &queueTable);
}

// A null task gives 0, so callers can pass a pointer they have not tested.
uint32_t IPCAPPCONTEXT::GetTaskRequestId(const IPCThreadTask* task) { return task ? task->uiRequestID : 0; }

// Sends the task to the executor when toExecutor is not 0, else to the handler. After a refusal
// the task is already deleted, so the caller must neither touch nor delete it, and must read its
// request id before posting if it needs the id in either case.
int32_t IPCAPPCONTEXT::PostTask(IPCThreadTask* task, int32_t toExecutor) {
  if (task == nullptr) return IPC_ERR;
  int32_t r = toExecutor ? executor.AddTask(task, 1, 1) : handler.PostTask(task, 1);
  // The queue's own code is mapped before the test below, so the decision to delete and the
  // returned value rest on the same result.
  r = IPCUtils::MapPostResult(r);
  // A refused task is gone here; the caller never sees a result for it.
  if (r != IPC_OK) delete task;
  return r;
}

int32_t IPCAPPCONTEXT::CancelHandlerTasks(const uint32_t* requestIds, int32_t count) {
  if (requestIds == nullptr || count < 0) return IPC_ERR;
  int32_t r = IPC_OK;
  // A failed cancel does not stop the rest. The codes are ORed together, so after several failures
  // the result may match no single code.
  for (int32_t i = 0; i < count; ++i) r |= handler.CancelTask(requestIds[i]);
  return r;
}

int32_t IPCAPPCONTEXT::CancelExecutorTask(uint32_t requestId) { return executor.CancelTaskById(requestId, 1); }

// Does the same as CancelExecutorTask and reaches the executor only; a task posted to the handler
// has to go through CancelHandlerTasks.
int32_t IPCAPPCONTEXT::CancelRequest(uint32_t requestId) { return executor.CancelTaskById(requestId, 1); }

// State 1 marks a record as over: an info with state 1 removes the matching record, while one with
// another state overwrites the match or is appended. Old records in state 1 are dropped on the
// way, whatever their keys.
int32_t IPCAPPCONTEXT::UpdateTaskInfo(const TASKINFO* info) {
  if (info == nullptr) return IPC_ERR;
  UtilMutexHold hold(&taskInfoLock);
  int32_t found = -1;
  // Walking from the end means RemoveAt shifts only records already visited. With a match
  // remembered at 4 and a finished record removed at 2, found becomes 3 and still names the same
  // record.
  for (int32_t i = taskInfos.Count() - 1; i >= 0; --i) {
    TASKINFO* t = taskInfos.Get(i);
    if (t->iState == 1) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: recycle task info in %d\n", i);
      taskInfos.RemoveAt(i);
      if (found > i) --found;  // the remembered record moved down by one
      continue;
    }
    if (found < 0 && t->iTaskKey == info->iTaskKey && t->llSubKey == info->llSubKey) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: found task info in %d for %d, %lld\n", i,
             info->iTaskKey, static_cast<long long>(info->llSubKey));
      found = i;
    }
  }
  if (info->iState != 1) {
    if (found < 0) {
      taskInfos.AppendCopy(*info);
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: append task info size %d\n", taskInfos.Count());
    } else {
      *taskInfos.Get(found) = *info;
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: update task info in %d\n", found);
    }
  } else if (found >= 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: remove task info in %d\n", found);
    taskInfos.RemoveAt(found);
  }
  return IPC_OK;
}

// Returns IPC_OK even when nothing matches, so the caller has to look at out->iState: it is set to
// 1 first and changes only when a live record is copied. The other fields of out are left as they
// were in that case.
int32_t IPCAPPCONTEXT::GetTaskInfo(int32_t taskKey, TASKINFO* out, int64_t subKey) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&taskInfoLock);
  out->iState = 1;
  for (int32_t i = taskInfos.Count() - 1; i >= 0; --i) {
    TASKINFO* t = taskInfos.Get(i);
    if (t->iState == 1) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: recycle task info in %d\n", i);
      taskInfos.RemoveAt(i);
      continue;
    }
    // A negative subKey accepts any sub key, so the matching record nearest the end wins; 0 and
    // above must match exactly.
    if (t->iTaskKey != taskKey || (subKey >= 0 && t->llSubKey != subKey)) continue;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: get task info in %d for %d, %lld\n", i, taskKey,
           static_cast<long long>(t->llSubKey));
    int32_t first = 0;
    // The first four bytes of the progress are read as an integer and must equal the task key, or
    // the progress is not copied and out keeps state 1.
    memcpy(&first, &t->progress, sizeof(first));
    if (first == taskKey) {
      out->iTaskKey = t->iTaskKey;
      out->iState = t->iState;
      out->progress = t->progress;
    }
    // The search ends at the first match even if its progress was not copied, so finished records
    // at lower indexes stay until a later call.
    break;
  }
  return IPC_OK;
}
