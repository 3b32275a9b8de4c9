// The exit from Wi-Fi direct mode (ipc_exit_wifi_direct_task.h).
#include "engine/tasks/device/ipc_exit_wifi_direct_task.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

const IPCSystemTexts kExitTexts = {537, 538, 540};
// The access point's switch: off.
const int32_t kApOff = 0;

// The answers after which the device has left the mode: it took the switch,
// or it was gone before it could answer.
bool LeftTheMode(int32_t code) { return code == IPC_OK || code == IPC_ERR_TIMEOUT || code == IPC_ERR_NETWORK; }

}  // namespace

IPCAPPEXITWIFIDIRECTMODETASK::IPCAPPEXITWIFIDIRECTMODETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kExitTexts) {}

int32_t IPCAPPEXITWIFIDIRECTMODETASK::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetApStatus(kApOff, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAPPEXITWIFIDIRECTMODETASK::OnResponse() {
  if (!LeftTheMode(iErrorCode)) return 0;
  UnderListLock([this] {
    device->SetListOnline(-1, IPC_LIST_DIRECT);
    pContext->GetDeviceListContext()->SaveDevice(device);
  });
  return 0;
}
