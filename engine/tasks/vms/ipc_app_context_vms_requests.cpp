// The VMS request functions of the app context: each posts one VMS
// executor task.
#include <stdint.h>

#include <new>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/vms/ipc_vms_launch_task.h"

int32_t IPCAPPCONTEXT::VMSReqStartLaunch(uint32_t* outId, const char* vmsId) {
  if (vmsId == nullptr || vmsId[0] == '\0') return IPC_ERR_ARGUMENT;
  IPCAppVmsStartLaunchTask* task = new (std::nothrow) IPCAppVmsStartLaunchTask(outId, this, vmsId);
  if (task == nullptr) return IPC_ERR;
  return PostTask(task, 1);
}
