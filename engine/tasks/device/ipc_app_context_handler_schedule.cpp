// The handler thread's schedule task: the device cleanup task, set up and
// cleared by the app context. The task layer makes the task, so the pair
// lives here beside NewDeviceCleanupTask.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_thread_task.h"
#include "engine/context/ipc_worker_threads.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::SetupAppHandlerScheduleTask() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupAppHandlerScheduleTask ********\n");
  IPCThreadTask* task = NewDeviceCleanupTask();
  if (task == nullptr) return IPC_ERR;
  // Owned by the handler from here on: it frees the task when another one
  // replaces it or the schedule is cleared.
  if (handler.SetScheduleTask(task, 1) != 0) {
    delete task;  // refused: it stays ours
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CleanupAppHandlerScheduleTask() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupAppHandlerScheduleTask ########\n");
  return handler.SetScheduleTask(nullptr, 0) == 0 ? IPC_OK : IPC_ERR;
}
