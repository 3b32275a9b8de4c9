// The context's device readers that send their own request: one request to
// the device, a bounded wait for its answer, then the read into the record
// or the caller's outputs. The add, password and media encryption tasks
// call them inside their run for a second request. And the QR-code reader
// of the cloud's answer that the QR-code tasks wait for themselves.
//
// The device-list lock guards the record and its request object: it is
// taken to send and to read, never across the wait, so a device that does
// not answer holds no other task.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_devices/cloud_device_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ipc_reader_wait.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The device refuses the session: its login no longer holds.
const int32_t kReaderEncryptKeyed = 1;
const int32_t kReaderEncryptSealed = 2;

using devreader::ReaderListLock;
using devreader::ReaderRequestObject;
using devreader::ReaderSendAndWait;

}  // namespace

int32_t IPCAPPCONTEXT::DoGetApPwdStatus(int32_t* status, IPCDEVICE* device, const DeviceRef& ref) {
  int32_t work = IPC_ERR;
  int32_t commId = 0;
  int32_t result = ReaderSendAndWait(
      this, device, ref, [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetApPwdStatus(q, r); },
      &commId, &work);
  if (result == IPC_OK) {
    ReaderListLock lock(this);
    QZWCOMMHLIPC* ipc = ReaderRequestObject(device);
    int32_t pwdStatus = 0;
    if (ipc != nullptr && ipc->OnGetApPwdStatus(commId, &pwdStatus) == 0) {
      device->SetApPasswordStatus(pwdStatus);
    } else {
      result = IPC_ERR;
    }
  }
  if (commId < 1 || result == IPC_ERR) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to get ap password status\n");
  }
  if (status != nullptr) *status = work;
  return result;
}

int32_t IPCAPPCONTEXT::DoGetEncryptInfo(int32_t* status, int32_t* encryptType, char* key, char* nonce,
                                        IPCDEVICE* device, const DeviceRef& ref) {
  if (encryptType == nullptr || key == nullptr || nonce == nullptr) return IPC_ERR;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: DoGetEncryptInfo\n");
  int32_t work = IPC_ERR;
  int32_t commId = 0;
  int32_t result = ReaderSendAndWait(
      this, device, ref, [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetEncryptInfo(q, r); },
      &commId, &work);
  if (result == IPC_OK) {
    int32_t type = kReaderEncryptKeyed;
    int32_t read = IPC_ERR;
    // What the caller's buffers held must not pass for the device's key.
    key[0] = '\0';
    nonce[0] = '\0';
    {
      ReaderListLock lock(this);
      QZWCOMMHLIPC* ipc = ReaderRequestObject(device);
      if (ipc != nullptr) read = ipc->OnGetEncryptInfo(commId, &type, key, nonce, nullptr);
    }
    key[QZW_LOGIN_KEY_SIZE - 1] = '\0';
    nonce[QZW_LOGIN_NONCE_SIZE - 1] = '\0';
    *encryptType = type;
    result = read == 0 ? IPC_OK : IPC_ERR;
    if (result == IPC_OK && type >= kReaderEncryptSealed && (key[0] == '\0' || nonce[0] == '\0')) {
      // A device that offers the sealed form sends its key and nonce with
      // it. Without them the answer was cut on its way: taking the keyed
      // form instead would let whoever cut it choose the weaker one.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
             "IPCAppContext:: DoGetEncryptInfo: the device offers encrypt type %d without its key or nonce\n", type);
      key[0] = '\0';
      nonce[0] = '\0';
      result = IPC_ERR;
    }
  }
  // The device no longer takes the session: it is offline in that list
  // until a login succeeds again.
  if (work == QZWCOMM_UNAUTHORIZED_VALUE) MarkListedDeviceOffline(device, ref.iListType);
  if (status != nullptr) *status = work;
  return result;
}

int32_t IPCAPPCONTEXT::DoSetMediaEncryptSwitch(int32_t* status, int32_t enabled, IPCDEVICE* device,
                                               const DeviceRef& ref) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: DoSetMediaEncryptSwitch\n");
  const int32_t sent = enabled != 0 ? 1 : 0;
  int32_t work = IPC_ERR;
  int32_t commId = 0;
  int32_t result = ReaderSendAndWait(
      this, device, ref,
      [sent](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->SetMediaEncrypt(sent, q, r); }, &commId,
      &work);
  if (commId < 1) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to set media encrypt switch\n");
  if (result == IPC_OK) {
    ReaderListLock lock(this);
    device->SetMediaEncryptSwitch(sent);
  }
  if (status != nullptr) *status = work;
  return result;
}

int32_t IPCAPPCONTEXT::DoGetDeviceBasicInfo(int32_t* status, QZWDeviceBasicInfo_s* info, IPCDEVICE* device,
                                            const DeviceRef& ref) {
  if (info == nullptr) return IPC_ERR;
  memset(info, 0, sizeof(*info));
  int32_t work = IPC_ERR;
  int32_t commId = 0;
  int32_t result = ReaderSendAndWait(
      this, device, ref,
      [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetDeviceBasicInfo(nullptr, 0, nullptr, q, r); },
      &commId, &work);
  if (result == IPC_OK) {
    ReaderListLock lock(this);
    QZWCOMMHLIPC* ipc = ReaderRequestObject(device);
    if (ipc == nullptr || ipc->OnGetDeviceBasicInfo(commId, info) != 0) result = IPC_ERR;
  }
  if (result != IPC_OK)
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to get basic info (%d)\n", result);
  if (status != nullptr) *status = work;
  return result;
}

int32_t IPCAPPCONTEXT::DoGetDeviceQrcode(int32_t* status, const char* deviceIdText, int32_t commId) {
  int32_t result = IPC_OK;
  IPCDeviceListContext* list = GetDeviceListContext();
  if (deviceIdText != nullptr && list != nullptr && list->Lock() == 0) {
    IPCDEVICE* device = list->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, deviceIdText);
    if (device != nullptr && IPCUtils::CheckOnboardCode(device->GetQRCode()) != 0) {
      QZWCOMMHLCLOUD* cloud = GetCloudCommForDevice(device);
      char code[QZW_CLOUD_QR_CODE_SIZE] = "";
      if (cloud == nullptr || cloud->OnGetQRCodeByDeviceId(code, commId) != 0) {
        result = IPC_ERR;
      } else {
        char onboard[IPC_ONBOARD_CODE_BYTES] = "";
        // A code the builder refuses would not be an onboarding code either:
        // the stored one stays.
        if (MakeOnboardCode(onboard, code) == 0) device->SetQRCode(onboard);
      }
    }
    list->Unlock();
  }
  if (status != nullptr) *status = result;
  return result;
}
