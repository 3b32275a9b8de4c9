// Device operations that send one device request and wait for it on the
// handler thread: the user name and password change (with the login again
// that follows it) and the firmware check.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int32_t kDeviceStepWaitMs = 15000;
// The device's code of a session it no longer accepts.

DeviceRoute RouteOf(const IPCDEVICE* device, const DeviceRef* ref) {
  DeviceRoute route;
  device->MakeRoute(&route, DeviceKey{ref->llDeviceId, ref->iListType, -1});
  return route;
}

// The firmware check request ("cloud_config" "check_fw_version"): a comm
// id, or a code below 1.
int32_t RequestFirmwareCheck(QZWCOMMHLIPC* comm, RecordQueue* answers, DeviceRoute route) {
  return comm->CheckFwVersion(answers, route);
}

}  // namespace

int32_t IPCAPPCONTEXT::DoChangeUserInfo(int32_t* outSubCode, IPCDEVICE* device, const DeviceRef* ref,
                                        const char* userName, const char* password, const char* oldPassword,
                                        const char* newPassword, const char* secName, const char* comment,
                                        const char* cipherText, const char* nonce, int32_t encryptType,
                                        int32_t unused, const char* resetEmail) {
  (void)unused;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: DoChangeUserInfo\n");
  int32_t sub = 0;
  if (device == nullptr || ref == nullptr || password == nullptr || newPassword == nullptr) {
    if (outSubCode != nullptr) *outSubCode = sub;
    return IPC_ERR;
  }
  IPCDeviceListContext* list = GetDeviceListContext();
  const int32_t listType = ref->iListType;
  QZWCOMMHLIPC* comm = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  // Beside its cipher text the new password goes only in the device's own
  // form: the clear password in that field would hand it out as it is.
  const bool clearBesideCipher =
      cipherText != nullptr && cipherText[0] != '\0' && password[0] != '\0' && strcmp(newPassword, password) == 0;
  int32_t commId = IPC_ERR;
  if (comm != nullptr && !clearBesideCipher) {
    commId = comm->ChangeUserInfo(userName, oldPassword, newPassword, secName, comment, cipherText, nonce,
                                  encryptType, 0, 0, resetEmail, GetCommOutQueue(1), RouteOf(device, ref));
  }
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to change userinfo\n");
    if (outSubCode != nullptr) *outSubCode = sub;
    return IPC_ERR;
  }
  QZMESSAGE m;
  int32_t result = IPCUtils::WaitForTaskResult(&sub, (uint32_t)commId, kDeviceStepWaitMs, &m, GetCommOutQueue(1));
  if (result == IPC_OK && list != nullptr && list->Lock() == 0) {
    device->SetPassword(password);
    device->SetListOnline(listType == IPC_LIST_CLOUD ? 1 : 0, listType);
    list->Unlock();
  }
  int32_t reachable = 0;
  if (list != nullptr && list->Lock() == 0) {
    reachable = device->GetLocallyReachable();
    list->Unlock();
  }
  if (result == IPC_OK && (listType != IPC_LIST_CLOUD || reachable != 0)) {
    // The change ended the device's sessions: log in again with the new
    // password. A failed login does not undo the change.
    uint32_t loginId = 0;
    const IPCDeviceId id{device->GetDeviceID(), listType, -1};
    if (DevReqLoginById(&loginId, &id, userName, password, 1, 1) == IPC_OK && loginId != 0) {
      QZMESSAGE login;
      QZMessageClear(&login);
      const int32_t waited = IPCUtils::WaitForResult(loginId, kDeviceStepWaitMs, &login, GetAppOutQueue(1));
      if (list != nullptr && list->Lock() == 0) {
        if (waited == IPC_OK) {
          result = login.iParam0;
          sub = (int32_t)(uint32_t)(login.llParam & 0xffffffffu);
          if (result == IPC_OK) sub = 0;  // the payload of a success is the has-password flag
          device->SetListOnline(result == IPC_OK ? 1 : 0, listType);
          if (result != IPC_OK)
            QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: change userinfo reconnect error\n");
        }
        list->Unlock();
      }
    }
  }
  if (sub == QZWCOMM_UNAUTHORIZED_VALUE) {
    if (list != nullptr && list->Lock() == 0) {
      device->SetListOnline(0, listType);
      list->Unlock();
    }
    result = IPC_ERR_SERVER;
  }
  if (outSubCode != nullptr) *outSubCode = sub;
  return result;
}

int32_t IPCAPPCONTEXT::DoCheckFwVersion(int32_t* outSubCode, IPCDEVICE* device, const DeviceRef* ref) {
  int32_t sub = 0;
  int32_t result = IPC_ERR;
  QZWCOMMHLIPC* comm = device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
  int32_t commId = comm != nullptr && ref != nullptr ? RequestFirmwareCheck(comm, GetCommOutQueue(1), RouteOf(device, ref))
                                                     : IPC_ERR;
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to check firmware version\n");
  } else {
    QZMESSAGE m;
    result = IPCUtils::WaitForTaskResult(&sub, (uint32_t)commId, kDeviceStepWaitMs, &m, GetCommOutQueue(1));
  }
  if (outSubCode != nullptr) *outSubCode = sub;
  return result;
}
