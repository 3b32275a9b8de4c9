// Request functions of the engine context that set device passwords: the
// first password or a change for a device in no list yet, the ONVIF forms,
// and the batch runs over listed devices (passwords, media encryption).
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/tasks/device/ipc_device_pwd_batch_tasks.h"
#include "engine/tasks/device/ipc_device_set_password_tasks.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A credential that does not fit its field is refused rather than cut: a
// cut password or token is another one. Null is the empty text.
bool PasswordTextFits(const char* text, size_t size) { return text == nullptr || strlen(text) < size; }

// The batch requests copy count entries into their task with memcpy and make no other test of the
// number, so this bound must stay within the size of the tasks' device arrays. A count of 0 is
// refused, and exactly IPC_LIST_DEVICE_LIMIT is accepted.
bool BatchCountFits(const IPCDeviceId* ids, int32_t count) {
  return ids != nullptr && count >= 1 && count <= IPC_LIST_DEVICE_LIMIT;
}

}  // namespace

// Only the address and the new password are required. The user, old password, verify code and
// token may be null, since PasswordTextFits lets null pass. The device is not looked up in a list:
// the address and port given here are what the task gets to reach it.
int32_t IPCAPPCONTEXT::DevReqSetPassword(uint32_t* outId, int32_t useSecondKey, const char* ip, int32_t httpPort,
                                         const char* user, const char* oldPassword, const char* newPassword,
                                         const char* verifyCode, int32_t reserved, const char* resetEmail,
                                         int32_t httpsSupport, const char* token) {
  if (ip == nullptr || ip[0] == '\0' || newPassword == nullptr || newPassword[0] == '\0') return IPC_ERR_ARGUMENT;
  // Checked before the task is made, so a refusal hands out no request id.
  if (!PasswordTextFits(user, IPC_SET_PASSWORD_TEXT_BYTES) || !PasswordTextFits(oldPassword, IPC_SET_PASSWORD_TEXT_BYTES) ||
      !PasswordTextFits(newPassword, IPC_SET_PASSWORD_TEXT_BYTES) || !PasswordTextFits(verifyCode, IPC_SET_PASSWORD_VERIFY_BYTES) ||
      !PasswordTextFits(token, IPC_SET_PASSWORD_TEXT_BYTES)) {
    // A text as long as its field lands here too, because the terminator needs the last byte. The
    // message names no field and prints no credential.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: DevReqSetPassword: a credential is too long\n");
    return IPC_ERR_ARGUMENT;
  }
  IPCAPPDEVICESETPASSWORDTASK* task = new IPCAPPDEVICESETPASSWORDTASK(outId, this);
  task->useSecondKey = useSecondKey;
  task->httpPort = httpPort;
  task->httpsSupport = httpsSupport;
  task->reserved = reserved;
  // The texts are copied into the task's own fields because it runs later on the handler thread,
  // when the caller's strings may be gone.
  UtilCopyText(task->address, sizeof(task->address), ip);
  UtilCopyText(task->resetEmail, sizeof(task->resetEmail), resetEmail);
  UtilCopyText(task->userName, sizeof(task->userName), user);
  UtilCopyText(task->oldPassword, sizeof(task->oldPassword), oldPassword);
  UtilCopyText(task->newPassword, sizeof(task->newPassword), newPassword);
  UtilCopyText(task->verifyCode, sizeof(task->verifyCode), verifyCode);
  UtilCopyText(task->token, sizeof(task->token), token);
  return PostTask(task, 0);
}

int32_t IPCAPPCONTEXT::DevReqSetPasswordByOnvif(uint32_t* outId, int32_t option, const char* address,
                                                const char* user, const char* oldPassword, const char* newPassword) {
  // Nothing of the arguments is used: the task reports that it did nothing.
  (void)option;
  (void)address;
  (void)user;
  (void)oldPassword;
  (void)newPassword;
  return PostTask(new IPCAPPDEVICESETPASSWORDBYONVIFTASK(outId, this), 0);
}

// The arguments are neither checked nor handed to the task, so IPC_OK from here says only that the
// task was queued, not that a device was verified.
int32_t IPCAPPCONTEXT::DevReqVerifyDeviceByOnvif(uint32_t* outId, const char* address, const char* user,
                                                 const char* password) {
  (void)address;
  (void)user;
  (void)password;
  return PostTask(new IPCAPPDEVVERIFYDEVICEBYONVIFTASK(outId, this), 0);
}

// One set of credentials serves the whole batch, so a single text that is too long refuses the
// request for every device. The old password may be null, but the new one must hold text.
int32_t IPCAPPCONTEXT::DevReqBatchSetPwd(uint32_t* outId, const IPCDeviceId* ids, int32_t count, const char* user,
                                         const char* oldPassword, const char* newPassword, const char* resetEmail,
                                         int32_t changeFlag, int32_t batchReport) {
  if (!BatchCountFits(ids, count) || newPassword == nullptr || newPassword[0] == '\0') return IPC_ERR_ARGUMENT;
  if (!PasswordTextFits(user, IPC_BATCH_TEXT_BYTES) || !PasswordTextFits(oldPassword, IPC_BATCH_TEXT_BYTES) ||
      !PasswordTextFits(newPassword, IPC_BATCH_TEXT_BYTES)) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: DevReqBatchSetPwd: a credential is too long\n");
    return IPC_ERR_ARGUMENT;
  }
  IPCAPPDEVBATCHSETPWDTASK* task = new IPCAPPDEVBATCHSETPWDTASK(outId, this);
  // Copies the ids as they come, in the caller's order and with duplicates kept; with a count of
  // 3, just the first three entries of the task's array are written. The caller may free its array
  // once this function returns.
  memcpy(task->devices, ids, sizeof(IPCDeviceId) * (size_t)count);
  task->count = count;
  UtilCopyText(task->credentials.userName, sizeof(task->credentials.userName), user);
  UtilCopyText(task->credentials.oldPassword, sizeof(task->credentials.oldPassword), oldPassword);
  UtilCopyText(task->credentials.newPassword, sizeof(task->credentials.newPassword), newPassword);
  UtilCopyText(task->credentials.resetEmail, sizeof(task->credentials.resetEmail), resetEmail);
  task->changeFlag = changeFlag;
  task->batchReport = batchReport;
  return PostTask(task, 0);
}

// Here enabled stands before count, while DevReqBatchSetPwd takes count right after the ids. Both
// are int32_t, so swapped arguments compile without complaint: a call meant to switch 5 devices on
// would pass 5 as enabled and 1 as count, and reach only the first device.
int32_t IPCAPPCONTEXT::DevReqSetMediaEncryptSwitch(uint32_t* outId, const IPCDeviceId* ids, int32_t enabled,
                                                   int32_t count, int32_t batchReport) {
  if (!BatchCountFits(ids, count)) return IPC_ERR_ARGUMENT;
  IPCAPPDevSetMediaEncryptSwitchTask* task = new IPCAPPDevSetMediaEncryptSwitchTask(outId, this);
  memcpy(task->devices, ids, sizeof(IPCDeviceId) * (size_t)count);
  // Passed on as given, not reduced to 0 or 1, and the same for all devices of the batch.
  task->enabled = enabled;
  task->count = count;
  task->batchReport = batchReport;
  return PostTask(task, 0);
}
