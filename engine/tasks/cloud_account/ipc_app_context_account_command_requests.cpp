// Request functions of the cloud-account commands: each posts one command
// task to the handler thread (engine/tasks/cloud_account/
// ipc_cloud_account_command_tasks.h).
#include "engine/context/ipc_app_context.h"

#include <mutex>

#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_account/ipc_cloud_account_command_tasks.h"
#include "engine/tasks/cloud_account/ipc_cloud_secret.h"

namespace {

// Turns each account request into one command task. The caller's texts are packed into a
// CloudAccountInput, paired with a command code and given to PostAccountCommand, which hands a new
// task to PostTask. What comes back is PostTask's own result, so it tells how the posting went and
// not what the cloud answered. The request functions pass their texts on unchecked, null included.
// The three functions at the end post nothing: they copy, replace and wipe the platformInfo
// record, and platformInfoMutex keeps them apart.
int32_t PostAccountCommand(IPCAPPCONTEXT* context, uint32_t* outId, CloudAccountCommand command,
                           const CloudAccountInput& input) {
  return context->PostTask(new IPCAppCloudAccountCommandTask(outId, context, command, input), 0);
}

// The input is filled by position: up to three texts, a zero, then five nulls. A change in the
// member order of CloudAccountInput has to be followed here and in CloudReqUploadFeedback.
CloudAccountInput AccountTexts(const char* first, const char* second = nullptr, const char* third = nullptr) {
  return {first, second, third, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqSendRegisterVerifyCode(uint32_t* outId, const char* cloudUserName) {
  return PostAccountCommand(this, outId, ACCOUNT_SEND_REGISTER_VERIFY_CODE, AccountTexts(cloudUserName));
}

int32_t IPCAPPCONTEXT::CloudReqCheckRegisterVerifyCode(uint32_t* outId, const char* cloudUserName,
                                                       const char* veriCode) {
  return PostAccountCommand(this, outId, ACCOUNT_CHECK_REGISTER_VERIFY_CODE, AccountTexts(cloudUserName, veriCode));
}

int32_t IPCAPPCONTEXT::CloudReqSendResetPwdVerifyCode(uint32_t* outId, const char* cloudUserName) {
  return PostAccountCommand(this, outId, ACCOUNT_SEND_RESET_PWD_VERIFY_CODE, AccountTexts(cloudUserName));
}

int32_t IPCAPPCONTEXT::CloudReqCheckResetPwdVerifyCode(uint32_t* outId, const char* cloudUserName,
                                                       const char* veriCode) {
  return PostAccountCommand(this, outId, ACCOUNT_CHECK_RESET_PWD_VERIFY_CODE, AccountTexts(cloudUserName, veriCode));
}

int32_t IPCAPPCONTEXT::CloudReqGetAccountStatus(uint32_t* outId, const char* cloudUserName) {
  return PostAccountCommand(this, outId, ACCOUNT_GET_STATUS, AccountTexts(cloudUserName));
}

int32_t IPCAPPCONTEXT::CloudReqGetResetPasswordEmail(uint32_t* outId, const char* email) {
  return PostAccountCommand(this, outId, ACCOUNT_GET_RESET_PASSWORD_EMAIL, AccountTexts(email));
}

int32_t IPCAPPCONTEXT::CloudReqResendEmail(uint32_t* outId, const char* email) {
  return PostAccountCommand(this, outId, ACCOUNT_RESEND_EMAIL, AccountTexts(email));
}

int32_t IPCAPPCONTEXT::CloudReqGetResetDeviceLocalPwdVC(uint32_t* outId, const char* secretCode,
                                                        const char* encryptedEmail, const char* locale) {
  // The task gets these texts by position only. All three are plain char pointers, so a swapped
  // pair would still compile.
  return PostAccountCommand(this, outId, ACCOUNT_GET_RESET_DEVICE_LOCAL_PWD_VC,
                            AccountTexts(secretCode, encryptedEmail, locale));
}

int32_t IPCAPPCONTEXT::CloudReqSendModifyDevPwdVerifyCode(uint32_t* outId) {
  // The two defaulted texts are null as well, so this command goes out with no text at all.
  return PostAccountCommand(this, outId, ACCOUNT_SEND_MODIFY_DEV_PWD_VERIFY_CODE, AccountTexts(nullptr));
}

int32_t IPCAPPCONTEXT::CloudReqGetDeviceStatus(uint32_t* outId, const char* code, int32_t isBarcode) {
  CloudAccountInput input = AccountTexts(code);
  // Any nonzero value is brought down to 1: isBarcode 5 gives flag 1, and 0 stays 0.
  input.flag = isBarcode != 0 ? 1 : 0;
  return PostAccountCommand(this, outId, ACCOUNT_GET_DEVICE_STATUS, input);
}

int32_t IPCAPPCONTEXT::CloudReqUploadFeedback(uint32_t* outId, const char* appName, const char* msg,
                                              const char* phoneNumber, const char* platform, const char* platformVer,
                                              const char* appVer) {
  // Bypasses AccountTexts because that helper sets the last five slots to null, and this command
  // needs them. The second and third texts stay null.
  return PostAccountCommand(this, outId, ACCOUNT_UPLOAD_FEEDBACK,
                            {appName, nullptr, nullptr, 0, msg, phoneNumber, platform, platformVer, appVer});
}

int32_t IPCAPPCONTEXT::CloudReqGetQrcodeByDeviceID(uint32_t* outId, const char* deviceId) {
  return PostAccountCommand(this, outId, ACCOUNT_GET_QRCODE_BY_DEVICE_ID, AccountTexts(deviceId));
}

int32_t IPCAPPCONTEXT::CloudReqGetPlatformInfo(uint32_t* outId, const char* deviceId) {
  return PostAccountCommand(this, outId, ACCOUNT_GET_PLATFORM_INFO, AccountTexts(deviceId));
}

// The copy is made under the mutex, so the caller gets one whole record and never half of an
// update. IPC_OK does not mean that a record was ever set, as that is not checked.
int32_t IPCAPPCONTEXT::GetPlatformInfo(QZWPlatformInfo_s* out) {
  if (out == nullptr) return IPC_ERR_ARGUMENT;
  std::lock_guard<std::mutex> hold(platformInfoMutex);
  *out = platformInfo;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::SetPlatformInfo(const QZWPlatformInfo_s& info) {
  std::lock_guard<std::mutex> hold(platformInfoMutex);
  platformInfo = info;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::WipePlatformInfo() {
  std::lock_guard<std::mutex> hold(platformInfoMutex);
  // Overwrites the raw bytes of the record, so the struct has to stay plain data: a member that
  // owns memory would be destroyed by this.
  IPCWipeSecret(&platformInfo, sizeof(platformInfo));
  return IPC_OK;
}
