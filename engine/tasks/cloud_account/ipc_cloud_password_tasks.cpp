/*
 * Runs the cloud sign-up, the password change and the password reset, each as one blocking task. A
 * Run sends its request, wipes the secrets it no longer needs, waits for the reply by its comm id
 * and posts a result. The change can then log the account out and the reset can log it in; an
 * intermediate result with a code of its own goes out before that second step. The secrets sit in
 * the task's fields, so each exit from a Run has to leave them wiped.
 */
#include "engine/tasks/cloud_account/ipc_cloud_password_tasks.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/cloud_account/ipc_cloud_secret.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Codes that tell the caller a second step follows.
const int32_t kPasswordCodeRegistered = 101;
const int32_t kPasswordCodeChangedThenLogout = 102;
const int32_t kPasswordCodeResetThenLogin = 103;
// A sign-up without the flag reports its code shifted by this.
const int32_t kPasswordRegisterShift = 200;
// The cloud's code of a wrong old password.
const int32_t kPasswordWrongOld = -20601;

// A null return is handled by the callers: each turns it into IPC_ERR, the same way as a request
// that could not be sent.
QZWCOMMHLCLOUD* PasswordTaskCloud(IPCAPPCONTEXT* context) {
  return context != nullptr ? static_cast<QZWCOMMHLCLOUD*>(context->GetDefaultCloudComm()) : nullptr;
}

}  // namespace

// The email takes the base's account field and is cut to that field's size.
IPCAPPCLOUDREGISTERTASK::IPCAPPCLOUDREGISTERTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* email,
                                                 const char* password, const char* countryCode, int32_t reportCode101)
    : IPCCloudAccountTaskBase(outRequestId, context, email, password), iReportCode101(reportCode101) {
  UtilCopyText(acCountryCode, sizeof(acCountryCode), countryCode != nullptr ? countryCode : "");
}

int32_t IPCAPPCLOUDREGISTERTASK::Run() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandlerCloud:: HandleRegister\n");
  QZWCOMMHLCLOUD* cloud = PasswordTaskCloud(pContext);
  int32_t commId =
      cloud != nullptr ? cloud->Register(acAccount, acPassword, acCountryCode, pContext->GetCommOutQueue(1)) : IPC_ERR;
  WipePassword();
  // Only ids from 1 up name a request; 0 counts as a failure just like a negative code, and then
  // there is nothing to wait for.
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandlerCloud:: Failed to Register\n");
    iErrorCode = IPC_ERR;
  } else {
    iCommRequestId = commId;
    // Blocks until the request is finished; the codes read below come from this wait.
    WaitForComm(commId);
    FetchPeerIp(cloud, commId);
  }
  char text[QZMESSAGE::kTextBytes] = {};
  pContext->SetResultMessage(text, iErrorCode, iSubCode, 25, 26, 27, 0);
  // The message above has to be built first, as it needs the unshifted code. With the flag set,
  // success gives 101. Without it, success gives 0 - 200 = -200. A failure is shifted in both
  // cases, so -3 would become -203.
  iErrorCode = iReportCode101 != 0 && iErrorCode == 0 ? kPasswordCodeRegistered : iErrorCode - kPasswordRegisterShift;
  return PostResult(text, 2, -1, -1, acCloudIp);
}

// The old password goes into the base's password field and is wiped with it; the new one needs the
// field and the destructor of this class.
IPCAPPCLOUDMODIFYPWDTASK::IPCAPPCLOUDMODIFYPWDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account,
                                                   const char* oldPassword, const char* newPassword,
                                                   int32_t logoutAfter)
    : IPCCloudAccountTaskBase(outRequestId, context, account, oldPassword), iLogoutAfter(logoutAfter) {
  UtilCopyText(acNewPassword, sizeof(acNewPassword), newPassword != nullptr ? newPassword : "");
}

IPCAPPCLOUDMODIFYPWDTASK::~IPCAPPCLOUDMODIFYPWDTASK() { IPCWipeSecret(acNewPassword, sizeof(acNewPassword)); }

int32_t IPCAPPCLOUDMODIFYPWDTASK::Run() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandlerCloud:: HandleModifyCloudPassword\n");
  QZWCOMMHLCLOUD* cloud = PasswordTaskCloud(pContext);
  int32_t commId = cloud != nullptr
                       ? cloud->ModifyCloudPassword(acAccount, acPassword, acNewPassword, pContext->GetCommOutQueue(1))
                       : IPC_ERR;
  // Both passwords are wiped before the wait, so they do not stay in memory while the reply is
  // outstanding.
  WipePassword();
  IPCWipeSecret(acNewPassword, sizeof(acNewPassword));
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandlerCloud:: Failed to ModifyCloudPassword cloud\n");
    iErrorCode = IPC_ERR;
  } else {
    iCommRequestId = commId;
    WaitForComm(commId);
  }
  char text[QZMESSAGE::kTextBytes] = {};
  // A wrong old password has a text of its own, not the cloud's.
  if (iErrorCode == IPC_ERR_SERVER && iSubCode == kPasswordWrongOld) {
    // Message 43 takes the place of 41. The codes passed here shape only the text: the result
    // still carries the server error and its sub code.
    pContext->SetResultMessage(text, IPC_ERR, 0, 40, 43, 42, 0);
  } else {
    pContext->SetResultMessage(text, iErrorCode, iSubCode, 40, 41, 42, 0);
  }
  // Success is posted as 102 first, and then the logout overwrites both code and text for a second
  // result under the same request. If the first post fails, the logout is not done.
  if (iLogoutAfter != 0 && iErrorCode == 0) {
    iErrorCode = kPasswordCodeChangedThenLogout;
    if (PostResult(text, -1, -1, -1, nullptr) != 0) return IPC_ERR;
    iErrorCode = pContext->CloudLogoutInternal(&iSubCode, text, 0, 1);
  }
  return PostResult(text, -1, -1, -1, nullptr);
}

// Here the base's password field holds the new password, since a reset has no old one.
IPCAPPCLOUDRESETPWDTASK::IPCAPPCLOUDRESETPWDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account,
                                                 const char* newPassword, const char* veriCode, int32_t loginAfter)
    : IPCCloudAccountTaskBase(outRequestId, context, account, newPassword), iLoginAfter(loginAfter) {
  UtilCopyText(acVeriCode, sizeof(acVeriCode), veriCode != nullptr ? veriCode : "");
}

IPCAPPCLOUDRESETPWDTASK::~IPCAPPCLOUDRESETPWDTASK() { IPCWipeSecret(acVeriCode, sizeof(acVeriCode)); }

int32_t IPCAPPCLOUDRESETPWDTASK::Run() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandlerCloud:: HandleCloudReqResetPassword\n");
  QZWCOMMHLCLOUD* cloud = PasswordTaskCloud(pContext);
  int32_t commId = cloud != nullptr
                       ? cloud->ResetCloudPassword(acAccount, acPassword, acVeriCode, pContext->GetCommOutQueue(1))
                       : IPC_ERR;
  // Only the code is wiped at this point. The password is still needed for the login that may
  // follow, so each return below wipes it itself.
  IPCWipeSecret(acVeriCode, sizeof(acVeriCode));
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandlerCloud:: Failed to set password\n");
    iErrorCode = IPC_ERR;
  } else {
    iCommRequestId = commId;
    WaitForComm(commId);
  }
  // A failed reset never goes on to the login; its one result is posted here.
  if (iLoginAfter == 0 || iErrorCode != 0) {
    WipePassword();
    return PostResultFormatted(28, 29, 30, -1, -1, -1, nullptr);
  }
  // Replaces the 0 of success with 103, so the receiver knows that login messages follow. The
  // value of iLoginAfter also serves as the login's progress flag, so it matters beyond being
  // non-zero.
  iErrorCode = kPasswordCodeResetThenLogin;
  if (PostResultFormatted(28, 29, 30, -1, -1, -1, nullptr) != 0) {
    WipePassword();
    return IPC_ERR;
  }
  // The login posts its own messages under this task's request id.
  pContext->CloudLogin(uiRequestID, acAccount, acPassword, 1, 1, iLoginAfter, 0);
  WipePassword();
  // Says only that the login was started from here; its outcome is in the login's own messages.
  return IPC_OK;
}
