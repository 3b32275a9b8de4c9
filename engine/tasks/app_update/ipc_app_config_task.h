// IPCAppGetAppConfigTask: one cloud-service request for the app
// configuration; its answer is not read (the client shows no mall), the
// request keeps the cloud's view of the client's version current.
#pragma once
#include <stdint.h>

#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

class IPCAppGetAppConfigTask : public IPCCloudServiceBaseExecutorTask {
 public:
  IPCAppGetAppConfigTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
};
