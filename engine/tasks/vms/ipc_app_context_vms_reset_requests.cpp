// The request function of the VMS device password reset.
#include "engine/context/ipc_app_context.h"

#include <stdint.h>

#include <new>

#include "engine/context/ipc_result.h"
#include "engine/tasks/vms/ipc_vms_reset_password_task.h"

// Posts one password-reset task for a device id: a null password is refused, an empty one passes,
// and a failed allocation returns IPC_ERR before anything is posted.
int32_t IPCAPPCONTEXT::VMSReqResetDevicePassword(uint32_t* outId, int64_t deviceId, const char* password) {
  if (password == nullptr) return IPC_ERR_ARGUMENT;
  IPCAppVMSResetDevicePasswordTask* task =
      new (std::nothrow) IPCAppVMSResetDevicePasswordTask(outId, this, deviceId, password);
  if (task == nullptr) return IPC_ERR;
  return PostTask(task, 1);
}
