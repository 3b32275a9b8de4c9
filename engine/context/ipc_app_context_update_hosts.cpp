// The update hosts a software-validation reply may move the device-API
// request object to. The update road's request functions are the task
// library's (engine/tasks/ipc_app_context_update_requests.cpp).
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

namespace {

}  // namespace

int32_t IPCAPPCONTEXT::SetUpdateHostAllowList(const char* allowList) {
  if (allowList == nullptr || strlen(allowList) >= IPC_UPDATE_ALLOW_LIST_BYTES) return IPC_ERR;
  std::lock_guard<std::mutex> hold(updateHostsMutex);
  memcpy(acUpdateHosts, allowList, strlen(allowList) + 1);
  return IPC_OK;
}

