#include "engine/tasks/ipc_base_device_task.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_utils_results.h"

namespace {

const IPCDeviceAccess* AccessOf(IPCAPPCONTEXT* context) {
  return context != nullptr ? context->GetDeviceAccess() : nullptr;
}

}  // namespace

IPCBaseDeviceTask::IPCBaseDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCBaseHandlerTask(outRequestId, context), deviceRef(ref) {}

IPCBaseDeviceTask::~IPCBaseDeviceTask() { ReleaseDevice(); }

void IPCBaseDeviceTask::ReleaseDevice() {
  const IPCDeviceAccess* access = AccessOf(pContext);
  if (device != nullptr && access != nullptr && access->releaseDevice != nullptr) {
    access->releaseDevice(pContext, device);
  }
  device = nullptr;
}

int32_t IPCBaseDeviceTask::FindDevice() {
  ReleaseDevice();
  const IPCDeviceAccess* access = AccessOf(pContext);
  if (access == nullptr || access->findDevice == nullptr) return -6;
  IPCDEVICE* found = nullptr;
  if (access->findDevice(pContext, &deviceRef, &found) != 0 || found == nullptr) return -6;
  device = found;
  return 0;
}

int32_t IPCBaseDeviceTask::PostResult(const char* resultText, int32_t type, int32_t value, int64_t payload,
                                      const char* extraText) {
  const IPCDeviceAccess* access = AccessOf(pContext);
  // Marked before the message goes out, so the caller that reads the
  // message finds the device offline already.
  if (iSubCode == kSessionRefused && device != nullptr && access != nullptr && access->markOffline != nullptr) {
    access->markOffline(pContext, device, deviceRef.iListType);
  }
  return IPCBaseHandlerTask::PostResult(resultText, type, value, payload, extraText);
}

int32_t IPCBaseRemoteDeviceTask::SetReloginEnabled(int32_t flag) {
  reloginEnabled = flag;
  return 0;
}

int32_t IPCBaseRemoteDeviceTask::Relogin() {
  const IPCDeviceAccess* access = AccessOf(pContext);
  uint32_t loginId = 0;
  if (access == nullptr || access->requestLogin == nullptr ||
      access->requestLogin(pContext, device, deviceRef.iListType, &loginId) != 0 || loginId == 0) {
    return -1;  // no login asked: the expired-session result stands
  }
  QZMESSAGE login;
  int32_t r = IPCUtils::WaitForResult(loginId, IPC_HANDLER_WAIT_MS, &login, pContext->GetAppOutQueue(1));
  if (r == 0) {
    iErrorCode = login.iParam0;
    iSubCode = static_cast<int32_t>(login.llParam);
  } else {
    iErrorCode = r;
    iSubCode = 0;
  }
  return 0;
}

int32_t IPCBaseRemoteDeviceTask::Run() {
  QZMessageClear(&reply);
  if (iReloginCount < 1) iErrorCode = FindDevice();
  bool respond = false;
  while (iErrorCode == 0) {
    iCommRequestId = Send();
    if (iCommRequestId < 1) {
      iErrorCode = -1;
      break;
    }
    WaitForComm(iCommRequestId);
    if (iErrorCode == -10 && (iSubCode == kSessionRefused || iSubCode == kSessionExpired)) {
      if (!reloginEnabled || iReloginCount >= 1) break;
      if (Relogin() != 0) break;
      ++iReloginCount;
      if (iErrorCode != 0) break;
      continue;  // the device found before is used again
    }
    respond = true;
    break;
  }
  if (respond) OnResponse();
  ReportResult();
  return 0;
}

int32_t IPCBASELOCALDEVICETASK::Run() {
  iErrorCode = FindDevice();
  if (iErrorCode == 0) ApplyLocal();
  ReportResult();
  return 0;
}

int32_t IPCBASEREMOTEONBOARDDEVICETASK::FindDevice() {
  ReleaseDevice();
  const IPCDeviceAccess* access = AccessOf(pContext);
  if (access == nullptr || access->findOnboardDevice == nullptr) return -1;
  IPCDEVICE* found = nullptr;
  if (access->findOnboardDevice(pContext, &found) != 0 || found == nullptr) return -1;
  device = found;
  return 0;
}
