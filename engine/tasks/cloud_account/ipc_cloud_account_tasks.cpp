// The cloud account handler tasks (see the header).
#include "engine/tasks/cloud_account/ipc_cloud_account_tasks.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_account/ipc_cloud_secret.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// A null text leaves its field empty, as the fields are zeroed by their initializers.
IPCCloudAccountTaskBase::IPCCloudAccountTaskBase(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                 const char* account, const char* password)
    : IPCBaseHandlerTask(outRequestId, context) {
  if (account != nullptr) UtilCopyText(acAccount, sizeof(acAccount), account);
  if (password != nullptr) UtilCopyText(acPassword, sizeof(acPassword), password);
}

// Covers a task that is deleted without having run; after a Run that has wiped already, it only
// repeats the wipe.
IPCCloudAccountTaskBase::~IPCCloudAccountTaskBase() { WipePassword(); }

void IPCCloudAccountTaskBase::WipePassword() { IPCWipeSecret(acPassword, sizeof(acPassword)); }

IPCAPPCLOUDLOGINTASK::IPCAPPCLOUDLOGINTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account,
                                           const char* password, int32_t optionA, int32_t progressFlag,
                                           int32_t synchronous, int32_t optionB)
    : IPCCloudAccountTaskBase(outRequestId, context, account, password),
      iOptionA(optionA),
      iProgressFlag(progressFlag),
      iSynchronous(synchronous),
      iOptionB(optionB) {}

int32_t IPCAPPCLOUDLOGINTASK::Run() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandlerCloud:: Handle login\n");
  // The call's order differs from the constructor's: option B comes directly after option A here,
  // but last there. All four are int32_t, so a mix-up would compile.
  pContext->CloudLogin(uiRequestID, acAccount, acPassword, iOptionA, iOptionB, iProgressFlag, iSynchronous);
  WipePassword();
  // Tells only that the task ran. Whether the login succeeded is in the messages CloudLogin posts
  // under this request id.
  return IPC_OK;
}

int32_t IPCAPPCLOUDLOGOUTTASK::Run() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandlerCloud:: Handle logout\n");
  char text[QZMESSAGE::kTextBytes] = {};
  // The logout writes both the sub code and the message text, so the text goes into the result
  // without SetResultMessage.
  iErrorCode = pContext->CloudLogoutInternal(&iSubCode, text, 1, 1);
  return PostResult(text, -1, 0, 0, nullptr);
}

int32_t IPCAPPCLOUDSWITCHLOGINACCOUNTTASK::Run() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandlerCloud:: Handle new account login\n");
  pContext->PostLoginResult(uiRequestID, acAccount, acPassword);
  WipePassword();
  return IPC_OK;
}

int32_t IPCAPPCLOUDVERIFYPWD::Run() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandlerCloud:: Handle cloud pwd verify\n");
  char text[QZMESSAGE::kTextBytes] = {};
  iErrorCode = pContext->VerifyCloudPassword(&iSubCode, acAccount, acPassword, nullptr);
  // The check has returned by now, and neither the message nor the result needs the password.
  WipePassword();
  // Turns the outcome into text by way of the message numbers 12, 13 and 14; it must follow the
  // check, which sets both codes.
  pContext->SetResultMessage(text, iErrorCode, iSubCode, 12, 13, 14, 0);
  return PostResult(text, -1, 0, 0, nullptr);
}
