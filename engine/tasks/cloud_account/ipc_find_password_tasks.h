// The handler tasks of password recovery by phone: send the SMS code,
// check it, register the phone's details, ask for the reset and reset the
// password. Each sends one request of the find-password object with the
// base's time stamp (and its one resend with the server's time stamp on
// sub-code -5) and posts one result with its own three texts; the reset
// posts type 0 with its comm id as value, by which the caller reads the new
// password once (IPCAPPCONTEXT::PeekFindPwdResetPassword).
//
// The five are rows of one table (their request, texts and the form of
// their result); one class walks it.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_FINDPWD_PHONE_BYTES 32
#define IPC_FINDPWD_CODE_BYTES 288
#define IPC_FINDPWD_FIELD_BYTES 50

enum FindPasswordStep : int32_t {
  FIND_PASSWORD_SEND_VERIFY_CODE = 0,
  FIND_PASSWORD_CHECK_VERIFY_CODE = 1,
  FIND_PASSWORD_REGISTER = 2,
  FIND_PASSWORD_REQUEST_RESET = 3,
  FIND_PASSWORD_RESET_PASSWORD = 4,
};

// What a task is given: the phone and, by step, the code or the details.
struct FindPasswordInput {
  const char* phone;
  const char* code;  // verify code or security code
  const char* name;
  const char* company;
  const char* address;
  const char* type;
};

class IPCAppFindPasswordTask : public IPCBASEFINDPASSWORDTASK {
 public:
  // Texts are cut to their fields; null texts are empty.
  IPCAppFindPasswordTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, FindPasswordStep step,
                         const FindPasswordInput& input);
  ~IPCAppFindPasswordTask() override;
  int32_t Send() override;
  int32_t ReportResult() override;

 private:
  FindPasswordStep eStep;
  char acPhone[IPC_FINDPWD_PHONE_BYTES] = {};
  char acCode[IPC_FINDPWD_CODE_BYTES] = {};
  char acName[IPC_FINDPWD_FIELD_BYTES] = {};
  char acCompany[IPC_FINDPWD_FIELD_BYTES] = {};
  char acAddress[IPC_FINDPWD_FIELD_BYTES] = {};
  char acType[IPC_FINDPWD_FIELD_BYTES] = {};
};
