// Request functions of the engine context that work on one device. The
// device login is the first: the re-login of the device tasks and the
// executor's login step post it.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::DevReqLogin(uint32_t* outId, IPCDEVICE* device, int32_t listType, const char* user,
                                   const char* password, int32_t sync, int32_t markOffline, int32_t prepared) {
  (void)outId;
  (void)user;
  (void)password;
  (void)sync;
  (void)markOffline;
  (void)prepared;
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  // The device login task is not part of this engine yet: nothing is
  // posted, and the caller keeps the result that asked for the login.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
         "IPCAppContext:: DevReqLogin: no device login task, device %lld (list %d) not logged in\n",
         static_cast<long long>(device->GetDeviceID()), listType);
  return IPC_ERR;
}
