// The handler tasks of the cloud account road: login, logout, account
// switch and password check. Each hands over to the context's operation of
// that name (engine/tasks/ipc_app_context_cloud_*.cpp); the login and the
// switch post their messages themselves, the others report one result.
//
// The password lives in the task only until its Run has handed it over:
// the task's copy is wiped then and when the task is deleted unrun.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_CLOUD_TASK_ACCOUNT_BYTES 65
#define IPC_CLOUD_TASK_PASSWORD_BYTES 64

class IPCCloudAccountTaskBase : public IPCBaseHandlerTask {
 public:
  // Texts are cut to their fields.
  IPCCloudAccountTaskBase(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account,
                          const char* password);
  ~IPCCloudAccountTaskBase() override;

 protected:
  void WipePassword();
  char acAccount[IPC_CLOUD_TASK_ACCOUNT_BYTES] = {};
  char acPassword[IPC_CLOUD_TASK_PASSWORD_BYTES] = {};
};

class IPCAPPCLOUDLOGINTASK : public IPCCloudAccountTaskBase {
 public:
  IPCAPPCLOUDLOGINTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account, const char* password,
                       int32_t optionA, int32_t progressFlag, int32_t synchronous, int32_t optionB);
  int32_t Run() override;

 private:
  int32_t iOptionA;
  int32_t iProgressFlag;
  int32_t iSynchronous;
  int32_t iOptionB;
};

class IPCAPPCLOUDLOGOUTTASK : public IPCBaseHandlerTask {
 public:
  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  int32_t Run() override;
};

class IPCAPPCLOUDSWITCHLOGINACCOUNTTASK : public IPCCloudAccountTaskBase {
 public:
  using IPCCloudAccountTaskBase::IPCCloudAccountTaskBase;
  int32_t Run() override;
};

class IPCAPPCLOUDVERIFYPWD : public IPCCloudAccountTaskBase {
 public:
  using IPCCloudAccountTaskBase::IPCCloudAccountTaskBase;
  int32_t Run() override;
};
