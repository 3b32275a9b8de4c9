// The log-service executor task and its set-up on the app context.
#include "engine/tasks/app_update/ipc_log_service_task.h"

#include "engine/context/app_log_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_cloud_address.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "vms-libs/util/qzwlog.h"

IPCAPPLOGSERVICETASK::IPCAPPLOGSERVICETASK(IPCAPPCONTEXT* context)
    : IPCBaseExecutorTask(nullptr, context, nullptr, -1), logContext(new IPCAppLogServiceContext(context)) {
  iRunOnExecutor = 0;  // no lifetime: it runs as long as the session
}

IPCAPPLOGSERVICETASK::~IPCAPPLOGSERVICETASK() {
  // The app context must not hand the context out once it is gone.
  if (pContext != nullptr) pContext->ForgetLogServiceTask(this);
  // Signed out on the thread that frees it: nothing else steps it now.
  logContext->SetLoggedIn(0);
  logContext->Deinit();
  delete logContext;
}

int32_t IPCAPPLOGSERVICETASK::Run() {
  if (eState == EXECUTOR_TASK_FINISH || logContext == nullptr) return IPC_ERR;
  return logContext->Step() < 0 ? IPC_ERR : IPC_OK;
}

int32_t IPCAPPLOGSERVICETASK::Cancel() {
  SetState(EXECUTOR_TASK_FINISH);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::SetupIPCAppLogServiceTask(int32_t loggedIn) {
  std::unique_lock<std::mutex> hold(logTaskMutex);
  if (logServiceTask != nullptr) return IPC_OK;
  char host[IPC_SERVICE_HOST_BYTES] = {};
  int32_t port = 0;
  if (GetLogServerUrl()[0] == '\0' || IPCSplitCloudAddress(GetLogServerUrl(), host, sizeof(host), &port) != 0) {
    return IPC_ERR;
  }
  IPCAPPLOGSERVICETASK* task = new IPCAPPLOGSERVICETASK(this);
  int32_t r = task->GetLogServiceContext()->SetupLogComm(host, port) < 0 ? IPC_ERR : IPC_OK;
  if (r == IPC_OK) {
    logServiceTask = task;
    AttachLogServiceContext(task->GetLogServiceContext());
    // The context is filled in before the executor steps it: once the task
    // is added, only the executor thread touches it. The token goes first:
    // the client-info query is the first request its comm object sends.
    if (loggedIn != 0) task->GetLogServiceContext()->SetLoggedIn(1);
    PassClientInfo(task->GetLogServiceContext());
    int32_t added = executor.AddTask(task, 1, 1);
    if (added != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: FATAL: SetupIPCAppLogServiceTask failed.\n");
      logServiceTask = nullptr;
      AttachLogServiceContext(nullptr);
      r = IPCUtils::MapPostResult(added);
    }
  }
  hold.unlock();
  // A refused task is still ours; its destructor takes the lock.
  if (r != IPC_OK) {
    delete task;
    return r;
  }
  return IPC_OK;
}
