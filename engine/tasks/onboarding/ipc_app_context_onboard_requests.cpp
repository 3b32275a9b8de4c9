// The onboarding request functions: each makes its task on the onboarding
// device (the modify-IP task on a listed device when asked) and posts it,
// the handler ones to the handler thread, the others to the executor.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <string>

#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/onboarding/ipc_onboard_executor_tasks.h"
#include "engine/tasks/onboarding/ipc_onboard_handler_tasks.h"

namespace {

// Turns onboarding calls into posted tasks, with any argument checks done before a task is made,
// so a refused call leaves nothing to clean up. PostTask's code is then the caller's result, and
// the outcome of the work itself comes later under the request id. Some calls also need shared
// state: the address change may hold a listed device, and the connection status takes its lifetime
// from the onboarding context. Adding the onboarding device makes no task here, but copies the
// device's data and goes on through the context's general add requests. A device held here is
// released before the function returns.
const int32_t kOnbRequestHandler = 0;
const int32_t kOnbRequestExecutor = 1;

}  // namespace

int32_t IPCAPPCONTEXT::DevReqOnboardGetWanStatus(uint32_t* outId) {
  return PostTask(new IPCAPPONBOARDGETWANSTATUSTASK(outId, this), kOnbRequestHandler);
}

int32_t IPCAPPCONTEXT::DevReqOnboardScanWifi(uint32_t* outId) {
  return PostTask(new IPCAPPONBOARDSCANWIFITASK(outId, this), kOnbRequestHandler);
}

int32_t IPCAPPCONTEXT::DevReqOnboardSendWifiInfo(uint32_t* outId, const QZWOnboardWifiInfo* entry) {
  // The entry is dereferenced to build the task, so null has to be turned away first.
  if (entry == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPONBOARDSENDWIFIINFOTASK(outId, this, *entry), kOnbRequestHandler);
}

int32_t IPCAPPCONTEXT::DevReqOnboardStopScan(uint32_t* outId) {
  return PostTask(new IPCAPPONBOARDSTOPSCANTASK(outId, this), kOnbRequestHandler);
}

int32_t IPCAPPCONTEXT::DevReqOnboardModifyDevName(uint32_t* outId, const char* name) {
  // A cut name would be another name.
  if (name == nullptr || strnlen(name, IPC_ONBOARD_NAME_BYTES) >= IPC_ONBOARD_NAME_BYTES) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPONBOARDMODIFYDEVNAMETASK(outId, this, name), kOnbRequestHandler);
}

int32_t IPCAPPCONTEXT::DevReqOnboardModifyDistance(uint32_t* outId, int32_t autoDistance, int32_t ackNumber) {
  return PostTask(new IPCAPPONBOARDMODIFYDISTANCETASK(outId, this, autoDistance, ackNumber), kOnbRequestHandler);
}

int32_t IPCAPPCONTEXT::DevReqOnboardConnectWifi(uint32_t* outId, const QZWOnboardWifiInfo* entry) {
  if (entry == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPONBOARDCONNECTWIFITASK(outId, this, *entry), kOnbRequestExecutor);
}

int32_t IPCAPPCONTEXT::DevReqOnboardLogin(uint32_t* outId, const char* user, const char* password,
                                          int32_t useDefault) {
  // The password matters only when the default is not asked for. Its limit includes the
  // terminator: 64 characters pass and 65 are refused, because a cut password would be a different
  // one.
  if (useDefault == 0 && (password == nullptr || strnlen(password, IPC_ONBOARD_PASSWORD_BYTES) >=
                                                      IPC_ONBOARD_PASSWORD_BYTES)) {
    return IPC_ERR_ARGUMENT;
  }
  // A null user is allowed, as the login task then uses the device's onboarding user name.
  if (user != nullptr && strnlen(user, IPC_ONBOARD_USER_BYTES) >= IPC_ONBOARD_USER_BYTES) return IPC_ERR_ARGUMENT;
  // No factory password is built in: asking for it needs the deployment's.
  char probe[IPC_ONBOARD_PASSWORD_BYTES] = {};
  // This copy only tests whether a default password can be had, so that a missing one fails the
  // call at once. The task is given the flag, not this text.
  if (useDefault != 0 && CopyOnboardDefaultPassword(probe, sizeof(probe)) != 0) return IPC_ERR_ARGUMENT;
  // The wipe goes through a volatile pointer because the compiler may drop plain writes to a
  // buffer that is not read again, leaving the password on the stack.
  volatile char* p = probe;
  for (size_t i = 0; i < sizeof(probe); ++i) p[i] = 0;
  return PostTask(new IPCAPPONBOARDLOGINTASK(outId, this, user, password, useDefault), kOnbRequestExecutor);
}

int32_t IPCAPPCONTEXT::DevReqOnboardModifyIp(uint32_t* outId, const char* address, const char* netmask,
                                             int32_t deviceFlag, const IPCDeviceId* id) {
  // Both texts must fit 48 bytes with their terminator, so 47 characters is the longest accepted.
  // Only null and length are checked here.
  if (address == nullptr || netmask == nullptr || strnlen(address, IPC_ONBOARD_IP_TEXT_BYTES) >= IPC_ONBOARD_IP_TEXT_BYTES ||
      strnlen(netmask, IPC_ONBOARD_IP_TEXT_BYTES) >= IPC_ONBOARD_IP_TEXT_BYTES) {
    return IPC_ERR_ARGUMENT;
  }
  // Without the device flag this stays null, and the task's base falls back to the onboarding
  // device.
  IPCDEVICE* device = nullptr;
  int32_t listType = IPC_LIST_LOCAL;
  if (deviceFlag != 0) {
    // The null test comes first because the id is read both by the lookup and for the list type
    // below.
    if (id == nullptr || HoldListedDevice(id, &device) != IPC_OK || device == nullptr) return IPC_ERR_NO_DEVICE;
    listType = id->iListType;
  }
  // The task holds the record itself.
  int32_t r = PostTask(
      new IPCAPPONBOARDMODIFYIPTASK(outId, this, device, listType, address, netmask, deviceFlag), kOnbRequestExecutor);
  // Drops this function's own hold, and only after the task was built, so the device cannot vanish
  // before the task has taken its own.
  IPCDEVICE::Release(device);
  return r;
}

int32_t IPCAPPCONTEXT::DevReqOnboardGetConnectStatus(uint32_t* outId) {
  IPCONBOARDCONTEXT* onboard = GetOnboardContext();
  IPCAPPONBOARDGETCONNECTSTATUSTASK* task = new IPCAPPONBOARDGETCONNECTSTATUSTASK(outId, this);
  // The device said how long it takes to join: the task lives that long.
  task->SetTimeout(
      IPCAPPONBOARDGETCONNECTSTATUSTASK::LifetimeFor(onboard != nullptr ? onboard->GetWaitSeconds() : 0));
  // Posted last, with the lifetime already set, because the executor may start the task as soon as
  // it has it.
  return PostTask(task, kOnbRequestExecutor);
}

int32_t IPCAPPCONTEXT::DevReqOnboardCpeScanWifi(uint32_t* outId) {
  return PostTask(new IPCAPPONBOARDCPESCANWIFITASK(outId, this), kOnbRequestExecutor);
}

int32_t IPCAPPCONTEXT::DevReqAddOnboardDevice(uint32_t* outId, int32_t listType, int32_t httpPort, const char* user,
                                              const char* password, int32_t option, int32_t trackEventId) {
  IPCDEVICE* device = nullptr;
  if (HoldOnboardDevice(&device) != IPC_OK) return IPC_ERR;
  // Copies: the add runs on the handler thread while onboarding goes on.
  const std::string qrCode = device->GetQRCode();
  const std::string address = device->GetIP();
  const int64_t deviceId = device->GetDeviceID();
  // The strings own their text, so the pointers passed on below stay valid after the device is
  // released.
  IPCDEVICE::Release(device);
  // For the cloud list the device is added by its QR code, and the HTTP port is not used. Other
  // lists add it by address and port, under an id that joins the onboarding device's id with the
  // requested list type.
  if (listType == IPC_LIST_CLOUD) {
    return DevReqAddDeviceByQRCode(outId, qrCode.c_str(), user, password, address.c_str(), option, trackEventId, 0);
  }
  const IPCDeviceId id{deviceId, listType, -1};
  return DevReqAddDevice(outId, address.c_str(), httpPort, user, password, &id, 0, option, 1, trackEventId);
}
