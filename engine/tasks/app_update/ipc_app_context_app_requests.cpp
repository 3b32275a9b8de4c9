// The app request functions of the engine context: start, stop, mode
// change, folder clean-up, the server checks and the broadcasts. Each makes
// its handler task and posts it; a refused task is deleted by PostTask and
// no result follows.
#include "engine/context/ipc_app_context.h"

#include <mutex>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/tasks/app_update/ipc_app_file_tasks.h"
#include "engine/tasks/app_update/ipc_app_local_tasks.h"
#include "engine/tasks/app_update/ipc_app_server_tasks.h"
#include "engine/tasks/app_update/ipc_app_tasks.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"

// Makes a heap task for each app request and posts it to the context. The AppReq functions go
// through PostAppRequest, which picks the answer queue and, if waiting is set, blocks until the
// result arrives or IPC_APP_WAIT_LIMIT_MS runs out, returning the result's first parameter or the
// wait's error. Broadcasts skip that step: they are posted without an answer queue or run at once.
int32_t IPCAPPCONTEXT::PostAppRequest(IPCThreadTask* task, int32_t waiting, const char* what) {
  if (task == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: no task for %s\n", what);
    return IPC_ERR;
  }
  // Read before posting, since the task may already be deleted when PostTask returns.
  uint32_t id = task->uiRequestID;
  task->SetOutQueue(GetAppOutQueue(waiting));
  int32_t r = PostTask(task, 0);
  if (r != IPC_OK || !waiting) return r;
  QZMESSAGE message;
  r = IPCUtils::WaitForResultOn(id, IPC_APP_WAIT_LIMIT_MS, &message, GetAppOutQueue(1), &appResultBell);
  return r == IPC_OK ? message.iParam0 : r;
}

int32_t IPCAPPCONTEXT::AppReqStart(uint32_t* outId, int32_t waiting, int32_t mode) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: app req start as %s mode\n",
         mode ? "background" : "foreground");
  // The keep-alive walk's video-port request is this layer's task.
  InstallVideoPortPoster(&IPCAPPCONTEXT::PostVideoPortRequest);
  // Posted after the poster is installed, so the start task cannot run without it.
  return PostAppRequest(new IPCAPPSTARTTASK(outId, this, mode), waiting, "start");
}

int32_t IPCAPPCONTEXT::AppReqStop(uint32_t* outId, int32_t waiting) {
  return PostAppRequest(new IPCAPPSTOPTASK(outId, this), waiting, "stop");
}

int32_t IPCAPPCONTEXT::AppReqChangeMode(uint32_t* outId, int32_t mode, int32_t waiting) {
  return PostAppRequest(new IPCAPPCHANGEMODETASK(outId, this, mode), waiting, "change mode");
}

int32_t IPCAPPCONTEXT::AppReqDeleteFilesInDirs(uint32_t* outId, const char* const* folders, int32_t count) {
  // A null folders is accepted only with a count of 0.
  if (count < 0 || (count > 0 && folders == nullptr)) return IPC_ERR;
  return PostAppRequest(new IPCAppDelFilesInDirTask(outId, this, folders, count), 0, "delete files");
}

int32_t IPCAPPCONTEXT::AppReqTestServer(uint32_t* outId) {
  return PostAppRequest(new IPCAPPTESTSERVERTASK(outId, this), 0, "test server");
}

int32_t IPCAPPCONTEXT::AppReqLocalMode(uint32_t* outId) {
  return PostAppRequest(new IPCAPPLOCALMODETASK(outId, this), 0, "local mode");
}

int32_t IPCAPPCONTEXT::AppReqCheckServerConnected(uint32_t* outId, const char* host, int32_t port) {
  if (host == nullptr) return IPC_ERR;
  return PostAppRequest(new IPCAPPCHECKSERVERCONNECTED(outId, this, host, port), 0, "check server");
}

int32_t IPCAPPCONTEXT::PostBroadcast(int32_t kind, int32_t parameter, int32_t runNow, int64_t value) {
  IPCThreadTask* task = new IPCAPPBROADCASTTASK(nullptr, this, kind, parameter, value);
  // Runs on the caller's thread and never reaches PostTask, so it must be deleted here.
  if (runNow) {
    int32_t r = task->Run();
    delete task;
    return r;
  }
  return PostTask(task, 0);
}

// The unsigned cast tests both codes at once: -20652 gives 0 and -20651 gives 1, while -20653
// wraps to a huge value. Returns 1 for an expired login even when the broadcast is held back.
int32_t IPCAPPCONTEXT::BroadcastSessionExpired(int32_t subCode) {
  // -20652 and -20651: the cloud no longer accepts the login.
  if (static_cast<uint32_t>(subCode + 20652) > 1u) return 0;
  {
    std::lock_guard<std::mutex> hold(broadcastMutex);
    uint64_t now = PlatClockMonotonicMs();
    // A held-back call does not move the time, so the pause counts from the last broadcast let
    // through.
    if (broadcastPosted && now - ullLastBroadcastMs <= IPC_BROADCAST_DEBOUNCE_MS) return 1;
    broadcastPosted = 1;
    ullLastBroadcastMs = now;
  }
  // Runs after the lock is released, so broadcastMutex is not held while posting.
  NoteSessionExpiry();
  PostBroadcast(1, 0, 0, 0);
  return 1;
}
