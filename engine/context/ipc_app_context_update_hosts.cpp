// The update hosts a software-validation reply may move the device-API
// request object to. The update road's request functions are the task
// library's (engine/tasks/ipc_app_context_update_requests.cpp).
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_request_util.h"
#include "engine/requests/qzwcommhlcloud.h"

namespace {

const size_t kAllowListBytes = 512;

}  // namespace

int32_t IPCAPPCONTEXT::SetUpdateHostAllowList(const char* allowList) {
  if (allowList == nullptr || strlen(allowList) >= kAllowListBytes) return IPC_ERR;
  std::lock_guard<std::mutex> hold(updateHostsMutex);
  memcpy(acUpdateHosts, allowList, strlen(allowList) + 1);
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::GetUpdateHostAllowList(char* buffer) {
  if (buffer == nullptr) return IPC_ERR;
  {
    std::lock_guard<std::mutex> hold(updateHostsMutex);
    if (acUpdateHosts[0] != '\0') {
      memcpy(buffer, acUpdateHosts, strlen(acUpdateHosts) + 1);
      return IPC_OK;
    }
  }
  // Nothing set: a reply may keep the validation on the host it went to.
  QZWCOMMHLCLOUD* comm = GetDeviceApiComm();
  CloudCopyText(buffer, kAllowListBytes, comm != nullptr ? comm->GetHostName() : "");
  return IPC_OK;
}
