// Request functions of the cloud account road: each posts its handler task.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/cloud_account/ipc_cloud_account_tasks.h"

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

int32_t IPCAPPCONTEXT::CloudReqVerifyPwd(uint32_t* outId, const char* account, const char* password) {
  if (account == nullptr || account[0] == '\0') return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPCLOUDVERIFYPWD(outId, this, account, password), 0);
}
