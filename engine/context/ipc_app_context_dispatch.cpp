// The out queues, task dispatch, the app request functions, broadcasts,
// cancellation and the task-progress list of the engine context.
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_thread_task.h"
#include "engine/context/ipc_utils_results.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::SetupQueueContext() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupQueueContext ********\n");
  outQueues = IPCOutQueuesCreate(&queueTable);
  return outQueues != nullptr ? 0 : -1;
}

int32_t IPCAPPCONTEXT::CleanupQueueContext() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupQueueContext ########\n");
  if (outQueues != nullptr) IPCOutQueuesDestroy(outQueues, &queueTable);
  outQueues = nullptr;
  return 0;
}

RecordQueue* IPCAPPCONTEXT::GetAppOutQueue(int32_t waiting) { return IPCOutQueueGetApp(waiting, &queueTable); }

RecordQueue* IPCAPPCONTEXT::GetCommOutQueue(int32_t waiting) { return IPCOutQueueGetComm(waiting, &queueTable); }

RecordQueue* IPCAPPCONTEXT::GetInternalPushOutQueue() {
  return RecordQueueTableGet(IPC_OUTQ_INTERNAL_PUSHOUT, &queueTable);
}

RecordQueue* IPCAPPCONTEXT::GetDownloaderOutQueue() {
  return RecordQueueTableGet(IPC_OUTQ_DOWNLOADEROUT, &queueTable);
}

uint32_t IPCAPPCONTEXT::GetTaskRequestId(const IPCThreadTask* task) { return task ? task->uiRequestID : 0; }

int32_t IPCAPPCONTEXT::PostTask(IPCThreadTask* task, int32_t toExecutor) {
  if (task == nullptr) return -1;
  int32_t r = toExecutor ? executor.AddTask(task, 1, 1) : handler.PostTask(task, 1);
  r = IPCUtils::MapPostResult(r);
  // A refused task is gone here; the caller never sees a result for it.
  if (r != 0) delete task;
  return r;
}

int32_t IPCAPPCONTEXT::PostAppRequest(IPCThreadTask* task, int32_t waiting, const char* what) {
  if (task == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: no task for %s\n", what);
    return -1;
  }
  uint32_t id = task->uiRequestID;
  task->SetOutQueue(GetAppOutQueue(waiting));
  int32_t r = PostTask(task, 0);
  if (r != 0 || !waiting) return r;
  QZMESSAGE message;
  r = IPCUtils::WaitForResultOn(id, IPC_APP_WAIT_LIMIT_MS, &message, GetAppOutQueue(1), &appResultBell);
  return r == 0 ? message.iParam0 : r;
}

int32_t IPCAPPCONTEXT::AppReqStart(uint32_t* outId, int32_t waiting, int32_t mode) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: app req start as %s mode\n",
         mode ? "background" : "foreground");
  const IPCAppTaskFactory* f = GetTaskFactory();
  IPCThreadTask* task = f && f->newStartTask ? f->newStartTask(outId, this, mode) : nullptr;
  return PostAppRequest(task, waiting, "start");
}

int32_t IPCAPPCONTEXT::AppReqStop(uint32_t* outId, int32_t waiting) {
  const IPCAppTaskFactory* f = GetTaskFactory();
  IPCThreadTask* task = f && f->newStopTask ? f->newStopTask(outId, this) : nullptr;
  return PostAppRequest(task, waiting, "stop");
}

int32_t IPCAPPCONTEXT::AppReqChangeMode(uint32_t* outId, int32_t mode, int32_t waiting) {
  const IPCAppTaskFactory* f = GetTaskFactory();
  IPCThreadTask* task = f && f->newChangeModeTask ? f->newChangeModeTask(outId, this, mode) : nullptr;
  return PostAppRequest(task, waiting, "change mode");
}

int32_t IPCAPPCONTEXT::AppReqDeleteFilesInDirs(uint32_t* outId, const char* const* folders, int32_t count) {
  if (count < 0 || (count > 0 && folders == nullptr)) return -1;
  const IPCAppTaskFactory* f = GetTaskFactory();
  IPCThreadTask* task = f && f->newDeleteFilesTask ? f->newDeleteFilesTask(outId, this, folders, count) : nullptr;
  return PostAppRequest(task, 0, "delete files");
}

int32_t IPCAPPCONTEXT::AppReqTestServer(uint32_t* outId) {
  const IPCAppTaskFactory* f = GetTaskFactory();
  IPCThreadTask* task = f && f->newTestServerTask ? f->newTestServerTask(outId, this) : nullptr;
  return PostAppRequest(task, 0, "test server");
}

int32_t IPCAPPCONTEXT::AppReqCheckServerConnected(uint32_t* outId, const char* host, int32_t port) {
  if (host == nullptr) return -1;
  const IPCAppTaskFactory* f = GetTaskFactory();
  IPCThreadTask* task = f && f->newCheckServerTask ? f->newCheckServerTask(outId, this, host, port) : nullptr;
  return PostAppRequest(task, 0, "check server");
}

int32_t IPCAPPCONTEXT::PostBroadcast(int32_t kind, int32_t parameter, int32_t runNow, int64_t value) {
  const IPCAppTaskFactory* f = GetTaskFactory();
  IPCThreadTask* task = f && f->newBroadcastTask ? f->newBroadcastTask(nullptr, this, kind, parameter, value)
                                                 : nullptr;
  if (task == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: no task for broadcast\n");
    return -1;
  }
  if (runNow) {
    int32_t r = task->Run();
    delete task;
    return r;
  }
  return PostTask(task, 0);
}

int32_t IPCAPPCONTEXT::BroadcastSessionExpired(int32_t subCode) {
  // -20652 and -20651: the cloud no longer accepts the login.
  if (static_cast<uint32_t>(subCode + 20652) > 1u) return 0;
  {
    std::lock_guard<std::mutex> hold(broadcastMutex);
    uint64_t now = PlatClockMonotonicMs();
    if (broadcastPosted && now - ullLastBroadcastMs <= IPC_BROADCAST_DEBOUNCE_MS) return 1;
    broadcastPosted = 1;
    ullLastBroadcastMs = now;
  }
  PostBroadcast(1, 0, 0, 0);
  return 1;
}

int32_t IPCAPPCONTEXT::CancelHandlerTasks(const uint32_t* requestIds, int32_t count) {
  if (requestIds == nullptr || count < 0) return -1;
  int32_t r = 0;
  for (int32_t i = 0; i < count; ++i) r |= handler.CancelTask(requestIds[i]);
  return r;
}

int32_t IPCAPPCONTEXT::CancelExecutorTask(uint32_t requestId) { return executor.CancelTaskById(requestId, 1); }

int32_t IPCAPPCONTEXT::CancelRequest(uint32_t requestId) { return executor.CancelTaskById(requestId, 1); }

int32_t IPCAPPCONTEXT::UpdateTaskInfo(const TASKINFO* info) {
  if (info == nullptr) return -1;
  UtilMutexHold hold(&taskInfoLock);
  int32_t found = -1;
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
  return 0;
}

int32_t IPCAPPCONTEXT::GetTaskInfo(int32_t taskKey, TASKINFO* out, int64_t subKey) {
  if (out == nullptr) return -1;
  UtilMutexHold hold(&taskInfoLock);
  out->iState = 1;
  for (int32_t i = taskInfos.Count() - 1; i >= 0; --i) {
    TASKINFO* t = taskInfos.Get(i);
    if (t->iState == 1) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: recycle task info in %d\n", i);
      taskInfos.RemoveAt(i);
      continue;
    }
    if (t->iTaskKey != taskKey || (subKey >= 0 && t->llSubKey != subKey)) continue;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: get task info in %d for %d, %lld\n", i, taskKey,
           static_cast<long long>(t->llSubKey));
    int32_t first = 0;
    memcpy(&first, &t->progress, sizeof(first));
    if (first == taskKey) {
      out->iTaskKey = t->iTaskKey;
      out->iState = t->iState;
      out->progress = t->progress;
    }
    break;
  }
  return 0;
}
