// The context's keep-alive task is made here (its cleanup is the context's,
// engine/context/ipc_app_context_keep_alive.cpp), and the video-port request
// its walk sends.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/tasks/ipc_keep_alive_task.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::SetupKeepDevAliveTask() {
  if (keepAliveTask != nullptr) return IPC_OK;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupKeepDevAliveTask ********\n");
  KeepDeviceAliveTask* task = new KeepDeviceAliveTask();
  task->SetContext(this);
  int32_t r = executor.AddTask(task, 0, 1);
  if (r != 0) {
    delete task;  // refused: it stays ours
    return IPCUtils::MapPostResult(r);
  }
  keepAliveTask = task;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::DevReqGetVideoPort(uint32_t* outId, const IPCDeviceId* id, const void* ports, int32_t count) {
  (void)ports;
  (void)count;
  if (outId != nullptr) *outId = 0;
  if (id == nullptr) return IPC_ERR_NO_DEVICE;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "IPCAppContext:: no video-port request in this engine\n");
  return IPC_ERR;
}
