// The request function of a VMS site's device list.
#include "engine/context/ipc_app_context.h"

#include <stdint.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/tasks/vms/ipc_vms_site_devices_task.h"

int32_t IPCAPPCONTEXT::VMSReqDeviceInSite(uint32_t* outId, const char* vmsId, int64_t siteId,
                                          std::vector<std::string>* deviceTypes) {
  std::vector<std::string> taken;
  if (deviceTypes != nullptr) taken.swap(*deviceTypes);
  if (vmsId == nullptr || vmsId[0] == '\0') return IPC_ERR_ARGUMENT;
  IPCAppVMSDeviceInSiteTask* task =
      new (std::nothrow) IPCAppVMSDeviceInSiteTask(outId, this, vmsId, siteId, std::move(taken));
  if (task == nullptr) return IPC_ERR;
  // The site device list is read by the engine's own callers.
  task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}
