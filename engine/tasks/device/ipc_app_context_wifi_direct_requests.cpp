// The request function that tells a device to leave its Wi-Fi direct mode;
// it posts the exit task (ipc_exit_wifi_direct_task.h) to the handler
// thread.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/device/ipc_exit_wifi_direct_task.h"

int32_t IPCAPPCONTEXT::DevReqExitWifiDirectMode(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_NO_DEVICE;
  // The task looks the device up again when it runs.
  IPCDEVICE* device = nullptr;
  const bool listed = HoldListedDevice(id, &device) == IPC_OK && device != nullptr;
  IPCDEVICE::Release(device);
  if (!listed) return IPC_ERR_NO_DEVICE;
  return PostTask(new IPCAPPEXITWIFIDIRECTMODETASK(outId, this, *id), 0);
}
