// The request functions of the router-settings fetch and the Wi-Fi
// strength check: each makes its task and posts it to the executor, with
// no out queue of its own, so the result goes to appout.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/tasks/onboarding/ipc_router_setting_task.h"
#include "engine/tasks/onboarding/ipc_wifi_strength_task.h"

namespace {

const int32_t kRouterRequestExecutor = 1;

}  // namespace

int32_t IPCAPPCONTEXT::AppReqFetchConnectedQzRouterSetting(uint32_t* outId, const char* routerMac,
                                                           const char* expectedSsid) {
  // A cut network name would be another network.
  if (routerMac == nullptr || expectedSsid == nullptr ||
      strnlen(expectedSsid, IPC_ROUTER_SSID_BYTES) >= IPC_ROUTER_SSID_BYTES) {
    return IPC_ERR_ARGUMENT;
  }
  return PostTask(new IPCAPPFETCHCONNECTEDQZROUTERSETTINGTASK(outId, this, routerMac, expectedSsid),
                  kRouterRequestExecutor);
}

int32_t IPCAPPCONTEXT::AppReqCheckWifiStrength(uint32_t* outId, int32_t durationSeconds) {
  if (durationSeconds < 1) return IPC_ERR_ARGUMENT;
  IPCCHECKWIFISTRENGTHTASK* task = new IPCCHECKWIFISTRENGTHTASK(outId, this);
  task->SetTimeout(durationSeconds);
  return PostTask(task, kRouterRequestExecutor);
}
