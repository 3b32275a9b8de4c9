// The cleanup of the context's keep-alive task: the executor thread runs it
// without owning it, so the context frees it, but only once the executor
// has dropped it. The take of the log-service task, which the executor owns,
// and the video-port request the keep-alive walk sends.
#include "engine/context/ipc_app_context.h"

#include <mutex>

#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_thread_task.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The executor drops a cancelled task at its next pass; this bounds the
// wait for that pass (its pause is 100 ms at most in background mode).
constexpr int32_t kKeepAliveGoneWaitMs = 5000;

}  // namespace

int32_t IPCAPPCONTEXT::CleanupKeepDevAliveTask() {
  IPCThreadTask* task = keepAliveTask;
  if (task == nullptr) return IPC_OK;
  keepAliveTask = nullptr;
  uint32_t id = GetTaskRequestId(task);
  executor.CancelTaskById(id, 1);
  // The executor holds the pointer until its next pass removes the slot;
  // a stopped executor dropped every task when its thread ended.
  if (executor.WaitTaskGone(id, 1, 1, kKeepAliveGoneWaitMs) != 0) {
    // Still held: freeing it would let the executor run a freed task.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: keep-alive task still held, not freed\n");
    return IPC_ERR;
  }
  delete task;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::DevReqGetVideoPort(uint32_t* outId, const IPCDeviceId* id, const void* ports, int32_t count) {
  if (videoPortPoster != nullptr) return (this->*videoPortPoster)(outId, id, ports, count);
  // An engine never started through its start request has no task layer.
  if (outId != nullptr) *outId = 0;
  if (id == nullptr) return IPC_ERR_NO_DEVICE;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "IPCAppContext:: no video-port request in this engine\n");
  return IPC_ERR;
}

int32_t IPCAPPCONTEXT::TakeLogServiceTask() {
  IPCThreadTask* task;
  {
    std::lock_guard<std::mutex> hold(logTaskMutex);
    task = logServiceTask;
    logServiceTask = nullptr;
    // Nothing reaches the context any more once the executor may free it.
    AttachLogServiceContext(nullptr);
  }
  if (task == nullptr) return IPC_ERR;
  return executor.CancelTaskById(GetTaskRequestId(task), 1);
}

void IPCAPPCONTEXT::ForgetLogServiceTask(const IPCThreadTask* task) {
  std::lock_guard<std::mutex> hold(logTaskMutex);
  if (logServiceTask != task) return;
  logServiceTask = nullptr;
  AttachLogServiceContext(nullptr);
}
