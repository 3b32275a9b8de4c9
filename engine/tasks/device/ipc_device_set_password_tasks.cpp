// The set-password task of a device not yet listed, and the ONVIF tasks.
#include "engine/tasks/device/ipc_device_set_password_tasks.h"

#include <string.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/device/ipc_device_password_seal.h"
#include "vms-libs/util/password_encoder.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The same three ids stand in the header as constants of the set-password task, so a change of
// texts has to be made in both places to keep the two tasks alike.
const int32_t kOnvifSetSuccessText = 157;
const int32_t kOnvifSetFailureText = 158;
const int32_t kOnvifSetTimeoutText = 159;
const int32_t kVerifySuccessText = 146;
const int32_t kVerifyFailureText = 147;
const int32_t kVerifyTimeoutText = 148;          // no cloud account logged in
const int32_t kVerifyCloudTimeoutText = 149;     // the account is logged in

// The device's encryption offer for a user change.
struct EncryptOffer {
  // A value of IPCPasswordSeal::kSealed or above selects the sealed form, anything lower the keyed
  // form.
  int32_t type;
  char key[QZW_LOGIN_KEY_SIZE];
  char nonce[QZW_LOGIN_NONCE_SIZE];
};

}  // namespace

IPCAPPDEVICESETPASSWORDTASK::IPCAPPDEVICESETPASSWORDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCBaseHandlerTask(outRequestId, context) {}

IPCAPPDEVICESETPASSWORDTASK::~IPCAPPDEVICESETPASSWORDTASK() {
  // explicit_bzero is used because an optimiser may drop a plain memset of memory that is about to
  // die. A new field that holds a secret needs its own line here.
  explicit_bzero(oldPassword, sizeof(oldPassword));
  explicit_bzero(newPassword, sizeof(newPassword));
  explicit_bzero(oldPasswordEncoded, sizeof(oldPasswordEncoded));
  explicit_bzero(newPasswordEncoded, sizeof(newPasswordEncoded));
  explicit_bzero(token, sizeof(token));
}

// Makes two exchanges but waits only for the first: it asks for the encryption offer, waits for
// the answer, then queues the change and returns its id. Run does the second wait.
int32_t IPCAPPDEVICESETPASSWORDTASK::SendChange(IPCDEVICE* record, const char* cipher) {
  QZWCOMMHLIPC* comm = dynamic_cast<QZWCOMMHLIPC*>(record->GetComm());
  // The cast gives null both for a record without a request object and for one whose object is of
  // another class.
  if (comm == nullptr) return IPC_ERR;
  RecordQueue* replies = pContext->GetCommOutQueue(1);
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);
  // What the device offers decides the form of the old and new passwords:
  // the keyed form is as good as clear, so it goes only to a device that
  // offers nothing better.
  EncryptOffer offer;
  // Zeroed and preset to the keyed type, so an answer that cannot be read leaves defined values
  // and not stack contents.
  memset(&offer, 0, sizeof(offer));
  offer.type = IPCPasswordSeal::kKeyed;
  int32_t askId = comm->GetEncryptInfo(replies, route);
  // An id below 1 means the question was not queued, so there is no answer to wait for.
  int32_t asked = askId >= 1 ? WaitForComm(askId) : IPC_ERR;
  if (asked == IPC_OK) {
    int32_t type = IPCPasswordSeal::kKeyed;
    if (comm->OnGetEncryptInfo(askId, &type, offer.key, offer.nonce, nullptr) == 0) offer.type = type;
    // Both texts are tested and passed on as C strings below, so their last byte is forced to be
    // the terminator.
    offer.key[sizeof(offer.key) - 1] = '\0';
    offer.nonce[sizeof(offer.nonce) - 1] = '\0';
    // Sealing needs the key and the nonce together. An offer of type 2 with a key but no nonce
    // therefore becomes type 1.
    if (offer.type >= IPCPasswordSeal::kSealed && (offer.key[0] == '\0' || offer.nonce[0] == '\0')) offer.type = IPCPasswordSeal::kKeyed;
  } else if (record->GetOwnModuleSpec()->auth_encrypt != 0) {
    // A device that wants encrypted authentication and gave no offer: the
    // change cannot be made in its form.
    return IPC_ERR;
  }
  // Clears what the wait for the offer left behind: a device that gave no offer but does not
  // demand encrypted authentication still gets the change, and the failed question must not become
  // the result. Run also relies on this, since IPC_OK together with an id below 1 tells it that
  // the change itself was not queued.
  iErrorCode = IPC_OK;
  iSubCode = 0;
  int32_t id = IPC_ERR;
  if (offer.type >= IPCPasswordSeal::kSealed) {
    char sealedOld[IPC_DEVICE_CIPHER_BYTES] = {};
    char sealedNew[IPC_DEVICE_CIPHER_BYTES] = {};
    // The seal is made over the encoded passwords, and the nonce used for it is sent along with
    // them. When sealing fails, id stays IPC_ERR and nothing is sent; there is no fall back to the
    // keyed form.
    if (IPCPasswordSeal::SealChange(offer.key, offer.nonce, oldPasswordEncoded, newPasswordEncoded, sealedOld,
                                    sealedNew) == IPC_OK)
      id = comm->ChangeUserInfo(userName, sealedOld, sealedNew, nullptr, nullptr, cipher, offer.nonce,
                                IPCPasswordSeal::kSealed, 0, 0, verifyCode, replies, route);
  } else {
    id = comm->ChangeUserInfo(userName, oldPasswordEncoded, newPasswordEncoded, nullptr, nullptr, cipher, "",
                              IPCPasswordSeal::kKeyed, 0, 0, verifyCode, replies, route);
  }
  // The key and nonce are no longer needed once the change is queued, so they do not stay on the
  // stack.
  explicit_bzero(&offer, sizeof(offer));
  return id;
}

int32_t IPCAPPDEVICESETPASSWORDTASK::Send(IPCDEVICE* record, const char* cipher) {
  // A session token means the device already has a user to change; without one this is the first
  // password.
  if (token[0] != '\0') return SendChange(record, cipher);
  QZWCOMMHLIPC* comm = dynamic_cast<QZWCOMMHLIPC*>(record->GetComm());
  if (comm == nullptr) return IPC_ERR;
  // With the cipher text the request object sends no clear copy.
  return comm->SetPassword(userName, newPassword, resetEmail, cipher, pContext->GetCommOutQueue(1),
                           DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1));
}

int32_t IPCAPPDEVICESETPASSWORDTASK::Run() {
  QZMessageClear(&reply);
  // Failure is the starting value, so a missing list, a failed bind or a failed seal needs no code
  // of its own.
  iErrorCode = IPC_ERR;
  iSubCode = 0;
  // SendChange reads only the encoded fields, so they have to be filled before Send.
  EncodePasswordText(oldPassword, oldPasswordEncoded);
  EncodePasswordText(newPassword, newPasswordEncoded);
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  IPCDEVICE* record = list != nullptr ? new IPCDEVICE() : nullptr;
  if (record != nullptr) {
    DeviceConnectInfo info;
    memset(&info, 0, sizeof(info));
    info.httpPort = httpPort;
    info.httpsSupport = httpsSupport;
    UtilCopyText(info.ip, sizeof(info.ip), address);
    UtilCopyText(info.username, sizeof(info.username), userName);
    // The record gets the new password even for a change; the old one reaches the device only
    // through SendChange.
    UtilCopyText(info.password, sizeof(info.password), newPassword);
    const IPCDeviceId unlisted{0, 0, -1};
    int32_t bound = list->BindNewDevice(record, &info, &unlisted);
    // info holds the new password in clear, so it is wiped as soon as the bind has used it,
    // whether or not the bind worked.
    explicit_bzero(&info, sizeof(info));
    if (bound == 0 && record->GetComm() != nullptr) {
      // The token must be on the request object before Send queues anything through it.
      record->GetComm()->SetToken(token);
      char cipher[IPC_DEVICE_CIPHER_BYTES] = {};
      int32_t length = (int32_t)strlen(newPassword);
      // An empty password is not handed to the encryption: length 0 gives sealed -1, the test
      // below logs it, and the task ends with the IPC_ERR set at the start.
      int32_t sealed = length < 1 ? -1
                       : useSecondKey != 0 ? IPCUtils::RsaEncryptWithDeviceKey2(newPassword, length, cipher)
                                           : IPCUtils::RsaEncryptWithDeviceKey(newPassword, length, cipher);
      if (sealed < 1) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: set password: no sealed password, nothing sent\n");
      } else {
        // Nothing queued is a failure; a refused encryption offer keeps
        // the code of its own wait.
        iCommRequestId = Send(record, cipher);
        if (iCommRequestId >= 1) {
          WaitForComm(iCommRequestId);
        } else if (iErrorCode == IPC_OK) {
          iErrorCode = IPC_ERR;
        }
      }
    }
  }
  // Released only after the wait, because the request object that carries the exchange belongs to
  // this record.
  IPCDEVICE::Release(record);
  char text[ENGINE_TEXT_BYTES] = {};
  pContext->SetResultMessage(text, iErrorCode, iSubCode, kSuccessText, kFailureText, kTimeoutText, 0);
  return PostResult(text, -1, -1, -1, nullptr);
}

// ---- ONVIF ----

IPCAPPDEVICESETPASSWORDBYONVIFTASK::IPCAPPDEVICESETPASSWORDBYONVIFTASK(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context)
    : IPCBaseHandlerTask(outRequestId, context) {
  // Nothing is sent, so nothing was set: not a success.
  iErrorCode = IPC_ERR;
}

// Posts the code the task already holds, IPC_ERR from the constructor unless it was replaced
// before the run. Without a context the text stays empty, but the result is still posted.
int32_t IPCAPPDEVICESETPASSWORDBYONVIFTASK::Run() {
  char text[ENGINE_TEXT_BYTES] = {};
  if (pContext != nullptr)
    pContext->SetResultMessage(text, iErrorCode, iSubCode, kOnvifSetSuccessText, kOnvifSetFailureText,
                               kOnvifSetTimeoutText, 0);
  return PostResult(text, -1, -1, -1, nullptr);
}

IPCAPPDEVVERIFYDEVICEBYONVIFTASK::IPCAPPDEVVERIFYDEVICEBYONVIFTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCBaseHandlerTask(outRequestId, context) {
  // The check is never made, so it never passed.
  iErrorCode = IPC_ERR;
}

int32_t IPCAPPDEVVERIFYDEVICEBYONVIFTASK::Run() {
  char text[ENGINE_TEXT_BYTES] = {};
  if (pContext != nullptr) {
    // Only the time-out text depends on the cloud login: 149 with an account logged in, 148
    // without.
    int32_t timeoutText = pContext->IsCloudLoggedIn() != 0 ? kVerifyCloudTimeoutText : kVerifyTimeoutText;
    pContext->SetResultMessage(text, iErrorCode, iSubCode, kVerifySuccessText, kVerifyFailureText, timeoutText, 0);
  }
  return PostResult(text, -1, -1, -1, nullptr);
}
