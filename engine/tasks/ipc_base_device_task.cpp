/*
 * Carries a device-bound task from look-up to result. Run finds and holds the device, does the
 * remote or local work, and reports once at its end, also when the look-up failed. The steps share
 * iErrorCode and iSubCode: each leaves its outcome there, and the next one decides by it.
 */
#include "engine/tasks/ipc_base_device_task.h"

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/qzwlog.h"

IPCBaseDeviceTask::IPCBaseDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCBaseHandlerTask(outRequestId, context), deviceRef(ref) {}

IPCBaseDeviceTask::~IPCBaseDeviceTask() { ReleaseDevice(); }

void IPCBaseDeviceTask::ReleaseDevice() {
  IPCDEVICE::Release(device);
  // Cleared because the destructor releases too: after a failed new look-up, a stale pointer would
  // be released twice.
  device = nullptr;
}

int32_t IPCBaseDeviceTask::FindDevice() {
  ReleaseDevice();
  if (pContext == nullptr) return IPC_ERR_NO_DEVICE;
  IPCDEVICE* found = nullptr;
  if (pContext->HoldListedDevice(&deviceRef, &found) != IPC_OK || found == nullptr) return IPC_ERR_NO_DEVICE;
  device = found;
  return IPC_OK;
}

int32_t IPCBaseDeviceTask::PostResult(const char* resultText, int32_t type, int32_t value, int64_t payload,
                                      const char* extraText) {
  // Marked before the message goes out, so the caller that reads the
  // message finds the device offline already.
  if (iSubCode == QZWCOMM_UNAUTHORIZED_VALUE && device != nullptr && pContext != nullptr) {
    pContext->MarkListedDeviceOffline(device, deviceRef.iListType);
  }
  return IPCBaseHandlerTask::PostResult(resultText, type, value, payload, extraText);
}

int32_t IPCBaseRemoteDeviceTask::SetReloginEnabled(int32_t flag) {
  reloginEnabled = flag;
  return IPC_OK;
}

// IPC_OK means only that a login was posted; Run must still read iErrorCode to learn whether it
// succeeded. A failed wait puts its own code there with sub-code 0.
int32_t IPCBaseRemoteDeviceTask::Relogin() {
  uint32_t loginId = 0;
  if (pContext == nullptr || device == nullptr ||
      pContext->DevReqLogin(&loginId, device, deviceRef.iListType, device->GetUsername(), device->GetPassword(), 1,
                            1, 0) != IPC_OK ||
      loginId == 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: re-login of task 0x%08x not posted\n",
           (unsigned)uiRequestID);
    return IPC_ERR;  // no login asked: the expired-session result stands
  }
  QZMESSAGE login;
  int32_t r = IPCUtils::WaitForResult(loginId, IPC_HANDLER_WAIT_MS, &login, pContext->GetAppOutQueue(1));
  if (r == IPC_OK) {
    iErrorCode = login.iParam0;
    iSubCode = static_cast<int32_t>(login.llParam);
  } else {
    iErrorCode = r;
    iSubCode = 0;
  }
  return IPC_OK;
}

int32_t IPCBaseRemoteDeviceTask::Run() {
  QZMessageClear(&reply);
  if (iReloginCount < 1) iErrorCode = FindDevice();
  bool respond = false;
  while (iErrorCode == IPC_OK) {
    iCommRequestId = Send();
    // Valid request ids start at 1, so 0 or a negative value ends the task without waiting for an
    // answer.
    if (iCommRequestId < 1) {
      iErrorCode = IPC_ERR;
      break;
    }
    WaitForComm(iCommRequestId);
    // Example: the first answer is -10 with -40209, the login sets iErrorCode to 0 and the count
    // becomes 1, so the loop sends again. A second -40209 stops at the count check and is reported
    // as it is.
    if (iErrorCode == IPC_ERR_SERVER &&
        (iSubCode == QZWCOMM_UNAUTHORIZED_VALUE || iSubCode == QZWCOMM_SESSION_EXPIRED_VALUE)) {
      if (!reloginEnabled || iReloginCount >= 1) break;
      if (Relogin() != IPC_OK) break;
      ++iReloginCount;
      if (iErrorCode != IPC_OK) break;
      continue;  // the device found before is used again
    }
    // Server errors with other sub-codes get here too, so OnResponse has to look at iErrorCode
    // before using the reply.
    respond = true;
    break;
  }
  if (respond) OnResponse();
  ReportResult();
  return IPC_OK;
}

int32_t IPCBASELOCALDEVICETASK::Run() {
  iErrorCode = FindDevice();
  if (iErrorCode == IPC_OK) ApplyLocal();
  ReportResult();
  return IPC_OK;
}

// The look-up ignores deviceRef, but its list type still matters: Relogin and PostResult pass it
// on.
int32_t IPCBASEREMOTEONBOARDDEVICETASK::FindDevice() {
  ReleaseDevice();
  if (pContext == nullptr) return IPC_ERR;
  IPCDEVICE* found = nullptr;
  if (pContext->HoldOnboardDevice(&found) != IPC_OK || found == nullptr) return IPC_ERR;
  device = found;
  return IPC_OK;
}
