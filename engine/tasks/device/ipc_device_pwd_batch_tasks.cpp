// The batch password and media-encryption tasks.
#include "engine/tasks/device/ipc_device_pwd_batch_tasks.h"

#include <string.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/device/ipc_device_password_seal.h"
#include "vms-libs/util/password_encoder.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Applies a password change or a media-encryption setting to a list of devices, one after the
// other, and posts one result for the whole list. Each Run limits the count, takes a counted
// reference to a device for its turn and adds the device's code to an IPCBatchOutcome; a failure
// does not stop the devices after it. The list lock is taken only around work on the record, not
// around the requests to the device. batchReport chooses the report: 0 posts the first error, any
// other value posts success, failure or partial.
const int32_t kBatchKindCamera = 0;

const int32_t kPwdSuccessText = 154;
const int32_t kPwdFailureText = 155;
const int32_t kPwdTimeoutText = 156;
const int32_t kGenericFailedText = 538;
const int32_t kBatchSuccessText = 160;
const int32_t kBatchFailureText = 161;
const int32_t kBatchTimeoutText = 162;
const int32_t kBatchPartialText = 163;

const int32_t kSwitchSuccessText = 537;
const int32_t kSwitchFailureText = 538;
const int32_t kSwitchTimeoutText = 540;
const int32_t kSwitchPartialText = 547;

// The device of ref held for the caller (Release after), or null.
IPCDEVICE* Hold(IPCAPPCONTEXT* context, const DeviceRef& ref) {
  IPCDEVICE* device = nullptr;
  if (context == nullptr || context->HoldListedDevice(&ref, &device) != IPC_OK) return nullptr;
  return device;
}

// The batch outcome's text: the partial result has a text of its own.
int32_t PostBatchText(IPCBaseHandlerTask* task, int32_t successId, int32_t failureId, int32_t timeoutId,
                      int32_t partialId) {
  char text[ENGINE_TEXT_BYTES] = {};
  IPCAPPCONTEXT* context = task->GetContext();
  // Without a context the text stays empty, but the result is still posted, so a waiting caller
  // gets its answer.
  if (context != nullptr) {
    if (task->iErrorCode == IPC_ERR_PARTIAL) {
      GetEngineMessage(text, partialId);
    } else {
      context->SetResultMessage(text, task->iErrorCode, task->iSubCode, successId, failureId, timeoutId, 0);
    }
  }
  return task->PostResult(text, -1, -1, -1, nullptr);
}

}  // namespace

// The first failure keeps its code and sub-code as a pair; later ones only raise the count. Codes
// 0, -10, -2 give succeeded 1, failed 2 and firstError -10.
void IPCBatchOutcome::Count(int32_t code, int32_t subCode) {
  if (code == IPC_OK) {
    ++succeeded;
    return;
  }
  ++failed;
  if (firstError == 0) {
    firstError = code;
    firstSubCode = subCode;
  }
}

// Success is tested first, so a batch that handled no device gives IPC_ERR, not IPC_OK. Two
// successes and one failure give IPC_ERR_PARTIAL; three failures give IPC_ERR.
int32_t IPCBatchOutcome::Summary() const {
  if (succeeded == 0) return IPC_ERR;
  return failed == 0 ? IPC_OK : IPC_ERR_PARTIAL;
}

// ---- passwords ----

IPCAPPDEVBATCHSETPWDTASK::IPCAPPDEVBATCHSETPWDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCBaseHandlerTask(outRequestId, context) {
  // Gives each slot a defined key of -1 values, so one the caller did not fill holds no random
  // memory.
  for (DeviceRef& d : devices) d = DeviceRef{-1, -1, -1};
}

// The struct holds both passwords in typed and encoded form, so it is wiped as a whole.
IPCAPPDEVBATCHSETPWDTASK::~IPCAPPDEVBATCHSETPWDTASK() { explicit_bzero(&credentials, sizeof(credentials)); }

// Asks for the device's offer, changes the password, saves the record and then turns media
// encryption on where it is supported and off. The order matters for the result: when
// IPC_ERR_MEDIA_ENCRYPT comes back, the password has already been changed. Run must have filled
// the encoded texts before.
int32_t IPCAPPDEVBATCHSETPWDTASK::ChangeOne(const DeviceRef& ref, int32_t* subCode) {
  *subCode = 0;
  IPCDEVICE* device = Hold(pContext, ref);
  if (device == nullptr) return IPC_ERR;
  IPCDeviceListContext* list = pContext->GetDeviceListContext();
  int32_t kind = -1;
  if (list->Lock() == 0) {
    kind = device->GetDeviceType();
    list->Unlock();
  }
  // The device's offer is asked of every device: the keyed form is as good
  // as clear and goes only where the sealed one is not offered. A failed
  // ask leaves the keyed form; the change then decides the outcome.
  int32_t type = IPCPasswordSeal::kKeyed;
  char key[QZW_LOGIN_KEY_SIZE] = {};
  char nonce[QZW_LOGIN_NONCE_SIZE] = {};
  int32_t status = 0;
  if (pContext->DoGetEncryptInfo(&status, &type, key, nonce, device, ref) != IPC_OK) type = IPCPasswordSeal::kKeyed;
  const Credentials& c = credentials;
  char cipher[IPC_DEVICE_CIPHER_BYTES] = {};
  char sealedOld[IPC_DEVICE_CIPHER_BYTES] = {};
  char sealedNew[IPC_DEVICE_CIPHER_BYTES] = {};
  const char* oldText = c.oldPasswordEncoded;
  const char* newText = c.newPasswordEncoded;
  const char* nonceText = "";
  int32_t sentType = IPCPasswordSeal::kKeyed;
  if (kind == kBatchKindCamera) {
    int32_t length = (int32_t)strlen(c.newPassword);
    // This ciphertext is made with RsaEncryptWithDeviceKey, not with the key the device just gave,
    // and travels beside the old and new texts.
    if (length > 0) IPCUtils::RsaEncryptWithDeviceKey(c.newPassword, length, cipher);
    if (type >= IPCPasswordSeal::kSealed && key[0] != '\0' && nonce[0] != '\0' &&
        IPCPasswordSeal::SealChange(key, nonce, c.oldPasswordEncoded, c.newPasswordEncoded, sealedOld, sealedNew) ==
            IPC_OK) {
      // The two texts, the nonce and the type switch over together, and only after both seals
      // succeeded. The request therefore never announces type 2 with keyed texts or without its
      // nonce.
      oldText = sealedOld;
      newText = sealedNew;
      nonceText = nonce;
      sentType = IPCPasswordSeal::kSealed;
    }
  }
  int32_t changeSub = 0;
  int32_t changed = pContext->DoChangeUserInfo(&changeSub, device, &ref, c.userName, c.newPassword, oldText, newText,
                                               nullptr, nullptr, cipher, nonceText, sentType, changeFlag,
                                               c.resetEmail);
  explicit_bzero(key, sizeof(key));
  // After a refused change nothing is saved and the encryption switch is not touched.
  if (changed != IPC_OK) {
    *subCode = changeSub;
    IPCDEVICE::Release(device);
    return changed;
  }
  int32_t code = IPC_OK;
  // Both stay 0 when the lock is not taken, which skips the encryption step below.
  int32_t supportsSwitch = 0;
  int32_t switchOn = 0;
  if (list->Lock() == 0) {
    // A failed save is logged but does not change the code, because the device has accepted the
    // new password by then.
    if (list->SaveDevice(device) != 0)
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: set password update datebase error\n");
    // For a multi-sensor device the spec at index 0 decides for the whole device. A missing spec
    // counts as no support.
    ModuleSpecInfo* spec = device->IsMultiSensor() != 0 ? device->GetModuleSpec(0) : device->GetOwnModuleSpec();
    supportsSwitch = spec != nullptr ? spec->media_encrypt : 0;
    switchOn = device->GetMediaEncryptSwitch();
    list->Unlock();
  }
  // A password change thus also turns media encryption on, but only where the spec supports it and
  // the record shows it off.
  if (supportsSwitch != 0 && switchOn == 0) {
    if (pContext->DoSetMediaEncryptSwitch(&status, 1, device, ref) != IPC_OK) {
      // A code of its own lets Run tell this case from a refused password change.
      code = IPC_ERR_MEDIA_ENCRYPT;
      *subCode = status;
    }
  }
  IPCDEVICE::Release(device);
  return code;
}

int32_t IPCAPPDEVBATCHSETPWDTASK::Run() {
  // Encoded once for the whole batch, before the loop, since ChangeOne reads the encoded texts for
  // each device.
  EncodePasswordText(credentials.oldPassword, credentials.oldPasswordEncoded);
  EncodePasswordText(credentials.newPassword, credentials.newPasswordEncoded);
  IPCBatchOutcome outcome;
  // Keeps the index within the device limit whatever count holds: -1 gives no pass, and a count
  // above the limit is cut to it.
  int32_t n = count < 0 ? 0 : count > IPC_LIST_DEVICE_LIMIT ? IPC_LIST_DEVICE_LIMIT : count;
  for (int32_t i = 0; i < n && pContext != nullptr; ++i) {
    int32_t subCode = 0;
    int32_t code = ChangeOne(devices[i], &subCode);
    outcome.Count(code, subCode);
  }
  if (batchReport == 0) {
    iErrorCode = outcome.firstError;
    iSubCode = outcome.firstSubCode;
    // After IPC_ERR_MEDIA_ENCRYPT the password itself was changed, so the text for a failed
    // password change would be wrong.
    int32_t failureId = iErrorCode == IPC_ERR_MEDIA_ENCRYPT ? kGenericFailedText : kPwdFailureText;
    return PostResultFormatted(kPwdSuccessText, failureId, kPwdTimeoutText, -1, -1, -1, nullptr);
  }
  iErrorCode = outcome.Summary();
  // A partial result carries no sub-code, as one device's reason would not describe the batch.
  iSubCode = iErrorCode == IPC_ERR ? outcome.firstSubCode : 0;
  return PostBatchText(this, kBatchSuccessText, kBatchFailureText, kBatchTimeoutText, kBatchPartialText);
}

// ---- media encryption ----

IPCAPPDevSetMediaEncryptSwitchTask::IPCAPPDevSetMediaEncryptSwitchTask(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context)
    : IPCBaseHandlerTask(outRequestId, context) {
  for (DeviceRef& d : devices) d = DeviceRef{-1, -1, -1};
}

int32_t IPCAPPDevSetMediaEncryptSwitchTask::Run() {
  IPCBatchOutcome outcome;
  int32_t n = count < 0 ? 0 : count > IPC_LIST_DEVICE_LIMIT ? IPC_LIST_DEVICE_LIMIT : count;
  for (int32_t i = 0; i < n && pContext != nullptr; ++i) {
    IPCDEVICE* device = Hold(pContext, devices[i]);
    if (device == nullptr) {
      // A device that cannot be held counts as a failure without a sub-code, and the loop goes on
      // with the next.
      outcome.Count(IPC_ERR, 0);
      continue;
    }
    int32_t status = 0;
    int32_t code = pContext->DoSetMediaEncryptSwitch(&status, enabled, device, devices[i]);
    // When the device refused the password, the one kept in the record is emptied. Only the held
    // record changes here; this task does not call SaveDevice. The lock guards the write, and
    // without it the password stays as it was.
    if (code != IPC_OK && status == kPasswordRefused) {
      IPCDeviceListContext* list = pContext->GetDeviceListContext();
      if (list != nullptr && list->Lock() == 0) {
        device->SetPassword("");
        list->Unlock();
      }
    }
    outcome.Count(code, code == IPC_OK ? 0 : status);
    // Comes after the last use of the device in this pass; the reference taken by Hold must be
    // given back once per pass.
    IPCDEVICE::Release(device);
  }
  if (batchReport == 0) {
    iErrorCode = outcome.firstError;
    iSubCode = outcome.firstSubCode;
    return PostResultFormatted(kSwitchSuccessText, kSwitchFailureText, kSwitchTimeoutText, -1, -1, -1, nullptr);
  }
  // With three devices and one refusal this gives IPC_ERR_PARTIAL, sub-code 0 and text 547; with
  // all three refused it gives IPC_ERR and the first device's status.
  iErrorCode = outcome.Summary();
  iSubCode = iErrorCode == IPC_ERR ? outcome.firstSubCode : 0;
  return PostBatchText(this, kSwitchSuccessText, kSwitchFailureText, kSwitchTimeoutText, kSwitchPartialText);
}
