// Request functions of the cloud account road: each posts its handler task.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_account/ipc_cloud_account_tasks.h"
#include "engine/tasks/cloud_account/ipc_cloud_password_tasks.h"

// Wraps each account operation in a task of its own and posts it, returning PostTask's result, not
// the outcome of the operation. Login, account switch and password check refuse a null or empty
// account with IPC_ERR_ARGUMENT before a task is made, so no id is given out for them. The other
// requests leave all checking to their tasks.
int32_t IPCAPPCONTEXT::CloudReqLogin(uint32_t* outId, const char* account, const char* password, int32_t optionA,
                                     int32_t progressFlag, int32_t synchronous, int32_t optionB) {
  if (account == nullptr || account[0] == '\0') return IPC_ERR_ARGUMENT;
  return PostTask(
      new IPCAPPCLOUDLOGINTASK(outId, this, account, password, optionA, progressFlag, synchronous, optionB), 0);
}

int32_t IPCAPPCONTEXT::CloudReqLogout(uint32_t* outId) { return PostTask(new IPCAPPCLOUDLOGOUTTASK(outId, this), 0); }

int32_t IPCAPPCONTEXT::CloudReqSwitchLoginAccount(uint32_t* outId, const char* account, const char* password) {
  if (account == nullptr || account[0] == '\0') return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPCLOUDSWITCHLOGINACCOUNTTASK(outId, this, account, password), 0);
}

// Only the account is tested here; a null or empty password goes on to the task.
int32_t IPCAPPCONTEXT::CloudReqVerifyPwd(uint32_t* outId, const char* account, const char* password) {
  if (account == nullptr || account[0] == '\0') return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPCLOUDVERIFYPWD(outId, this, account, password), 0);
}

int32_t IPCAPPCONTEXT::CloudReqRegister(uint32_t* outId, const char* email, const char* cloudPassword,
                                       const char* countryCode, int32_t reportCode101) {
  return PostTask(new IPCAPPCLOUDREGISTERTASK(outId, this, email, cloudPassword, countryCode, reportCode101), 0);
}

// The name and both passwords are plain char pointers told apart by position alone, so the old
// password must stay ahead of the new one. logoutAfter is handed on unread.
int32_t IPCAPPCONTEXT::CloudReqModifyPwd(uint32_t* outId, const char* cloudUserName, const char* oldCloudPassword,
                                        const char* newCloudPassword, int32_t logoutAfter) {
  return PostTask(
      new IPCAPPCLOUDMODIFYPWDTASK(outId, this, cloudUserName, oldCloudPassword, newCloudPassword, logoutAfter), 0);
}

// veriCode and loginAfter go to the task as they came; an empty code is not refused here.
int32_t IPCAPPCONTEXT::CloudReqResetPwd(uint32_t* outId, const char* cloudUserName, const char* cloudPassword,
                                       const char* veriCode, int32_t loginAfter) {
  return PostTask(new IPCAPPCLOUDRESETPWDTASK(outId, this, cloudUserName, cloudPassword, veriCode, loginAfter), 0);
}
