// IPCAPPLOGSERVICETASK: the executor task that owns the log-service context
// and steps it once per executor pass. It lives until it is cancelled or its
// thread ends; the executor thread frees it, and with it the context.
//
// Threads: Step on the executor thread; the context guards what producers
// on other threads hand it.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"

class IPCAppLogServiceContext;

class IPCAPPLOGSERVICETASK : public IPCBaseExecutorTask {
 public:
  explicit IPCAPPLOGSERVICETASK(IPCAPPCONTEXT* context);
  ~IPCAPPLOGSERVICETASK() override;
  // The context's Step; -1 (the task ends) without a context.
  int32_t Run() override;
  // A log task posts no result: the cancel only ends it.
  int32_t Cancel() override;
  IPCAppLogServiceContext* GetLogServiceContext() { return logContext; }

 private:
  IPCAppLogServiceContext* logContext;
};
