// The context's keep-alive task is made here; its cleanup and the video-port
// request its walk sends are the context's (engine/context/ipc_app_context_keep_alive.cpp).
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/tasks/device/ipc_keep_alive_task.h"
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
