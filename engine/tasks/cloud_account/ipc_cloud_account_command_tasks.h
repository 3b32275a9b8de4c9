// The cloud-account command tasks of the handler thread: the verification
// codes of registration and password reset, the account status, the e-mail
// requests, the device local-password codes, the feedback and a device's
// bind status by its QR or bar code, a listed device's QR code and the
// sharing platforms' keys. Each sends one request of the default
// cloud object, waits for its reply, reads what the operation needs and
// posts one result with its own texts.
//
// The operations are rows of one table (their request, texts and the form
// of their result); one class walks it.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_ACCOUNT_TASK_TEXT_BYTES 288
#define IPC_ACCOUNT_TASK_MSG_BYTES 1024
#define IPC_ACCOUNT_TASK_SHORT_BYTES 32
#define IPC_ACCOUNT_TASK_BLOCK_BYTES 256

enum CloudAccountCommand : int32_t {
  ACCOUNT_SEND_REGISTER_VERIFY_CODE = 0,
  ACCOUNT_SEND_RESET_PWD_VERIFY_CODE = 1,
  ACCOUNT_CHECK_REGISTER_VERIFY_CODE = 2,
  ACCOUNT_CHECK_RESET_PWD_VERIFY_CODE = 3,
  ACCOUNT_GET_STATUS = 4,
  ACCOUNT_GET_RESET_PASSWORD_EMAIL = 5,
  ACCOUNT_RESEND_EMAIL = 6,
  ACCOUNT_GET_RESET_DEVICE_LOCAL_PWD_VC = 7,
  ACCOUNT_SEND_MODIFY_DEV_PWD_VERIFY_CODE = 8,
  ACCOUNT_GET_DEVICE_STATUS = 9,
  ACCOUNT_UPLOAD_FEEDBACK = 10,
  ACCOUNT_GET_QRCODE_BY_DEVICE_ID = 11,
  ACCOUNT_GET_PLATFORM_INFO = 12,
};

// The texts of one command, by its row: the account or e-mail (first), a
// code (second), and the feedback's parts. Null texts are empty.
struct CloudAccountInput {
  const char* first;
  const char* second;
  const char* third;
  int32_t flag;  // the device status: 1 the code is a bar code
  // The feedback.
  const char* msg;
  const char* phoneNumber;
  const char* platform;
  const char* platformVer;
  const char* appVer;
};

class IPCAppCloudAccountCommandTask : public IPCBaseCloudCommandTask {
 public:
  IPCAppCloudAccountCommandTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, CloudAccountCommand command,
                                const CloudAccountInput& input);
  ~IPCAppCloudAccountCommandTask() override;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;

 private:
  CloudAccountCommand eCommand;
  char acFirst[IPC_ACCOUNT_TASK_TEXT_BYTES] = {};
  char acSecond[IPC_ACCOUNT_TASK_TEXT_BYTES] = {};
  char acThird[IPC_ACCOUNT_TASK_BLOCK_BYTES] = {};
  int32_t iFlag = 0;
  char acMsg[IPC_ACCOUNT_TASK_MSG_BYTES] = {};
  char acPhone[IPC_ACCOUNT_TASK_SHORT_BYTES] = {};
  char acPlatform[IPC_ACCOUNT_TASK_SHORT_BYTES] = {};
  char acPlatformVer[IPC_ACCOUNT_TASK_SHORT_BYTES] = {};
  char acAppVer[IPC_ACCOUNT_TASK_SHORT_BYTES] = {};
  int32_t iStatus = 0;
};
