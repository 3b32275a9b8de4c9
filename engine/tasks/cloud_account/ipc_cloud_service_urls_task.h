// The executor task that fetches the cloud's service addresses ("all") on
// the default cloud object and, once they are read, puts them in place of
// the context's default table and stores them in dev.db (ServiceURL). A
// failed request or read changes neither.
//
// Threads: the executor thread.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"

class IPCCloudGetServiceURLsTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCCloudGetServiceURLsTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
};
