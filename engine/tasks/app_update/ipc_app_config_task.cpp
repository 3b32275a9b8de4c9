// The app-configuration request of the cloud-service family.
#include "engine/tasks/app_update/ipc_app_config_task.h"

#include <stdio.h>
#include <stdlib.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_cloud_calls.h"

// Sends one app-configuration request with the system's type and version and a number read from
// the context's extra text, then ends at the first response.
IPCAppGetAppConfigTask::IPCAppGetAppConfigTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, nullptr, -1) {}

int32_t IPCAppGetAppConfigTask::Send(int32_t step) {
  (void)step;
  char os[64];
  // Cut to 63 characters if longer.
  snprintf(os, sizeof(os), "%s %s", pContext->GetOsType(), pContext->GetOsVersion());
  // atoi gives 0 for text without a leading number.
  return IPCCloudCalls::RequestAppConfig(pContext->GetCloudServiceComm(), os, atoi(pContext->GetExtraText()),
                                         CommAnswerQueue());
}

int32_t IPCAppGetAppConfigTask::OnResponse(int32_t step) {
  (void)step;
  return SetStep(-1);
}
