// The device login task: challenge, login by the strongest form the device
// offers, the user-group check, and the one result.
#include "engine/tasks/device/ipc_device_login_task.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "vms-libs/util/password_encoder.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/rsa_crypt.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kRootGroup[] = "root";
const int32_t kEncryptKeyed = 1;   // the keyed encoding of old firmware
const int32_t kEncryptSealed = 2;  // RSA under the device's key, with its nonce
const int32_t kSuccessText = 0;
const int32_t kFailureText = 538;
const int32_t kTimeoutText = 540;
const int32_t kResultKind = 1;

// The device-list lock around a read or write of the record; without a list
// (a record nobody else sees) there is nothing to lock.
class ListLock {
 public:
  explicit ListLock(IPCAPPCONTEXT* context)
      : list_(context != nullptr ? context->GetDeviceListContext() : nullptr) {
    if (list_ != nullptr && list_->Lock() != 0) list_ = nullptr;
  }
  ~ListLock() {
    if (list_ != nullptr) list_->Unlock();
  }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  IPCDeviceListContext* list_;
};

}  // namespace

IPCAPPDEVICELOGINTASK::IPCAPPDEVICELOGINTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                             int32_t listType, IPCDeviceLoginWire* wire)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType),
      pWire(wire != nullptr ? wire : IPCDeviceLoginWire::Shipped()) {
  memset(acUser, 0, sizeof(acUser));
  memset(acPassword, 0, sizeof(acPassword));
  memset(&challenge, 0, sizeof(challenge));
  challenge.encryptType = kEncryptKeyed;
  // No start state: the first pass sends. An empty password needs no
  // challenge, so the step follows the credentials.
  SetStep(kStepLogin);
}

IPCAPPDEVICELOGINTASK::~IPCAPPDEVICELOGINTASK() {
  explicit_bzero(acPassword, sizeof(acPassword));
  explicit_bzero(&challenge, sizeof(challenge));
}

void IPCAPPDEVICELOGINTASK::SetCredentials(const char* user, const char* password, int32_t prepared) {
  UtilCopyText(acUser, sizeof(acUser), user != nullptr ? user : "");
  UtilCopyText(acPassword, sizeof(acPassword), password != nullptr ? password : "");
  iPrepared = prepared != 0 ? 1 : 0;
  SetStep(acPassword[0] != '\0' ? kStepChallenge : kStepLogin);
}

int32_t IPCAPPDEVICELOGINTASK::Send(int32_t step) {
  // A send result is a comm code: "no device" would read as a certificate
  // failure there, so a task without one is a plain failed send.
  if (pDevice == nullptr) return IPC_ERR;
  // The login goes where the task's list reaches the device, to the device
  // itself.
  ListLock lock(pContext);
  QZWCOMMHL* comm = pDevice->GetComm();
  if (comm == nullptr) return IPC_ERR;
  DeviceRoute route = DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, -1);
  RecordQueue* replies = CommAnswerQueue();
  if (step == kStepChallenge) return pWire->LoginRequestNonce(comm, replies, route);
  return SendLogin(comm, route);
}

int32_t IPCAPPDEVICELOGINTASK::SealPassword(const char* encoded, char* out) {
  char plain[IPC_LOGIN_TEXT_BYTES + PASSWORD_ENCODER_KEY_MAX + IPC_LOGIN_NONCE_BYTES + 2];
  int n = snprintf(plain, sizeof(plain), "%s:%s", encoded, challenge.nonce);
  int32_t r = IPC_ERR;
  if (n > 0 && n <= RSA_PLAIN_MAX && RsaPublicEncrypt(challenge.key, plain, n, out) > 0) r = IPC_OK;
  explicit_bzero(plain, sizeof(plain));
  return r;
}

int32_t IPCAPPDEVICELOGINTASK::SendLogin(QZWCOMMHL* comm, DeviceRoute route) {
  RecordQueue* replies = CommAnswerQueue();
  if (acPassword[0] == '\0') {
    iSentEncryptType = kEncryptKeyed;
    return pWire->LoginNoPassword(comm, acUser, kEncryptKeyed, replies, route);
  }
  // The device's form of the password: as given when prepared, else the
  // keyed encoding.
  char encoded[IPC_LOGIN_TEXT_BYTES + PASSWORD_ENCODER_KEY_MAX];
  if (iPrepared != 0) {
    UtilCopyText(encoded, sizeof(encoded), acPassword);
  } else if (EncodePasswordText(acPassword, encoded) != 0) {
    return IPC_ERR;
  }
  int32_t id = IPC_ERR;
  if (challenge.encryptType >= kEncryptSealed) {
    char sealed[RSA_CIPHER_BASE64_MAX + 1] = {};
    if (SealPassword(encoded, sealed) == IPC_OK) {
      iSentEncryptType = kEncryptSealed;
      id = pWire->LoginSealed(comm, acUser, sealed, kEncryptSealed, replies, route);
    } else {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: dev login: the device key does not seal\n");
    }
    explicit_bzero(sealed, sizeof(sealed));
  } else {
    iSentEncryptType = kEncryptKeyed;
    id = pWire->Login(comm, acUser, encoded, kEncryptKeyed, replies, route);
  }
  explicit_bzero(encoded, sizeof(encoded));
  return id;
}

void IPCAPPDEVICELOGINTASK::ReadGroup() {
  IPCLoginChallenge reply;
  memset(&reply, 0, sizeof(reply));
  {
    ListLock lock(pContext);
    QZWCOMMHL* comm = pDevice != nullptr ? pDevice->GetComm() : nullptr;
    if (comm != nullptr) pWire->ReadChallenge(comm, iCommRequestId, &reply);
  }
  reply.userGroup[sizeof(reply.userGroup) - 1] = '\0';
  iSubCode = 0;
  // Only the administrator may configure the device: any other group, a
  // group differing only in case, or none at all is refused.
  iErrorCode = strcmp(reply.userGroup, kRootGroup) == 0 ? IPC_OK : IPC_ERR_PERMISSION;
  explicit_bzero(&reply, sizeof(reply));
}

int32_t IPCAPPDEVICELOGINTASK::OnResponse(int32_t step) {
  if (step == kStepChallenge) {
    // A device answers the bare login with its challenge, as a reply or
    // beside a refusal; no answer, or no connection, ends the login here.
    if (iErrorCode != IPC_OK && iErrorCode != IPC_ERR_SERVER) return SetStep(-1);
    {
      ListLock lock(pContext);
      QZWCOMMHL* comm = pDevice != nullptr ? pDevice->GetComm() : nullptr;
      if (comm != nullptr) pWire->ReadChallenge(comm, iCommRequestId, &challenge);
    }
    // The reader gives the key as the device sent it (a bare Base64 key
    // with its '+' signs back).
    challenge.key[sizeof(challenge.key) - 1] = '\0';
    challenge.nonce[sizeof(challenge.nonce) - 1] = '\0';
    if (challenge.encryptType < kEncryptKeyed) challenge.encryptType = kEncryptKeyed;
    if (challenge.encryptType >= kEncryptSealed && (challenge.key[0] == '\0' || challenge.nonce[0] == '\0')) {
      // Stripping the key must not buy the weaker form.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
             "IPCAppExecutorDev:: dev login: the device offers encrypt type %d without its key or nonce\n",
             challenge.encryptType);
      iErrorCode = IPC_ERR;
      iSubCode = 0;
      return SetStep(-1);
    }
    iErrorCode = IPC_OK;
    iSubCode = 0;
    return SetStep(kStepLogin);
  }
  if (iErrorCode == IPC_OK) {
    ReadGroup();
  } else if (iSubCode == QZWCOMM_UNAUTHORIZED_VALUE) {
    // The device's own reason for the refusal.
    int32_t code = 0;
    {
      ListLock lock(pContext);
      QZWCOMMHL* comm = pDevice != nullptr ? pDevice->GetComm() : nullptr;
      if (comm != nullptr) code = pWire->ReadDataCode(comm, iCommRequestId);
    }
    if (code != 0) iSubCode = code;
  }
  return SetStep(-1);
}

void IPCAPPDEVICELOGINTASK::StorePassword() {
  if (pDevice == nullptr) return;
  ListLock lock(pContext);
  pDevice->SetPassword(acPassword);
}

int32_t IPCAPPDEVICELOGINTASK::OnStop() {
  int32_t hasPassword = 0;
  if (iErrorCode == IPC_ERR_SERVER) {
    if (iSubCode == QZWCOMM_UNAUTHORIZED_VALUE || iSubCode == kRefusedOtherwise) iSubCode = QZWCOMM_UNAUTHORIZED_VALUE;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppExecutorDev:: dev login failed! iRval: %d\n", iSubCode);
  } else if (iErrorCode != IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppExecutorDev:: dev login failed! iError: %d\n", iErrorCode);
  } else {
    hasPassword = acPassword[0] != '\0' ? 1 : 0;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: dev login success! bHasPwd: %d\n", hasPassword);
    // A prepared text is not the password the user typed: the record keeps
    // its own.
    if (hasPassword != 0 && iPrepared == 0) StorePassword();
  }
  return PostResultFormatted(kSuccessText, kFailureText, kTimeoutText, kResultKind, -1, hasPassword, nullptr);
}
