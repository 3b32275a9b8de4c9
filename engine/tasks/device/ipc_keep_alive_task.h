// KeepDeviceAliveTask: one long-lived executor task per context that, about
// every half hour, sends a video-port request to every device online in the
// local or the direct list, so their sessions stay open.
//
// Ownership: the context makes it (SetupKeepDevAliveTask) and adds it to the
// executor thread without delete-when-done; the executor never frees it.
// The context's cleanup cancels it, waits until the executor has dropped it
// and frees it then.
//
// Threads: Run on the executor thread; the walk reads each record under the
// device-list lock and sends with the lock released.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"

class KeepDeviceAliveTask : public IPCBaseExecutorTask {
 public:
  static constexpr int64_t kPeriodSeconds = 1800;
  static constexpr int32_t kPeriodPasses = 1800000;

  KeepDeviceAliveTask();
  int32_t SetContext(IPCAPPCONTEXT* context);
  // Always 0: the task ends only by a cancel or with its thread.
  int32_t Run() override;
  // The cancel of a task that never posts: state finish, nothing else.
  int32_t Cancel() override;

  int32_t GetPassCount() const { return iPassCount; }
  int32_t GetWalkCount() const { return iWalks; }

 private:
  // Sends the requests of one walk; the number sent.
  int32_t Walk();

  int32_t iPassCount = 0;
  int64_t llLastWalkTime = 0;  // wall-clock seconds
  int32_t iWalks = 0;
};
