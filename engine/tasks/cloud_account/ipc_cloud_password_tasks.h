// The handler tasks of the account's password: sign-up, change and reset.
// Each has a Run of its own: it sends one request of the default cloud
// object, waits for it and reports; a change may sign the account out
// after it (two messages: code 102, then the logout's), a reset may sign in
// with the new password (code 103, then the login's messages).
//
// Passwords live in the task only until its request is queued: they are
// wiped then, and when the task is deleted unrun.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/tasks/cloud_account/ipc_cloud_account_tasks.h"

#define IPC_PASSWORD_TASK_TEXT_BYTES 64

class IPCAPPCLOUDREGISTERTASK : public IPCCloudAccountTaskBase {
 public:
  // email 64, password 63, country code 63 characters.
  IPCAPPCLOUDREGISTERTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* email, const char* password,
                          const char* countryCode, int32_t reportCode101);
  int32_t Run() override;

 private:
  char acCountryCode[IPC_PASSWORD_TASK_TEXT_BYTES] = {};
  int32_t iReportCode101;
};

class IPCAPPCLOUDMODIFYPWDTASK : public IPCCloudAccountTaskBase {
 public:
  IPCAPPCLOUDMODIFYPWDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account, const char* oldPassword,
                           const char* newPassword, int32_t logoutAfter);
  ~IPCAPPCLOUDMODIFYPWDTASK() override;
  int32_t Run() override;

 private:
  char acNewPassword[IPC_CLOUD_TASK_PASSWORD_BYTES] = {};
  int32_t iLogoutAfter;
};

class IPCAPPCLOUDRESETPWDTASK : public IPCCloudAccountTaskBase {
 public:
  IPCAPPCLOUDRESETPWDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account, const char* newPassword,
                          const char* veriCode, int32_t loginAfter);
  ~IPCAPPCLOUDRESETPWDTASK() override;
  int32_t Run() override;

 private:
  char acVeriCode[IPC_PASSWORD_TASK_TEXT_BYTES] = {};
  int32_t iLoginAfter;
};
