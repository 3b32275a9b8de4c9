// Request functions of password recovery by phone: each posts its handler
// task to the handler thread; the new password of a reset is read from its
// reply by the comm id the reset's result carries.
#include "engine/context/ipc_app_context.h"

#include "engine/comm/qzwcommhl.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/requests/cloud_account/qzwcommhlipcfindpwd.h"
#include "engine/tasks/cloud_account/ipc_find_password_tasks.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Refuses a null or empty phone before a task is allocated, so a refused call posts nothing and
// leaves outId as it was. The other texts of the input are not checked here and may be null; each
// request below leaves the ones it does not use as nullptr.
int32_t PostFindPassword(IPCAPPCONTEXT* context, uint32_t* outId, FindPasswordStep step,
                         const FindPasswordInput& input) {
  if (input.phone == nullptr || input.phone[0] == '\0') return IPC_ERR_ARGUMENT;
  return context->PostTask(new IPCAppFindPasswordTask(outId, context, step, input), 0);
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqFindPasswordSendVerifyCode(uint32_t* outId, const char* phone) {
  return PostFindPassword(this, outId, FIND_PASSWORD_SEND_VERIFY_CODE,
                          {phone, nullptr, nullptr, nullptr, nullptr, nullptr});
}

// The code travels in the input's second text, the same slot that the reset below uses for its
// security code.
int32_t IPCAPPCONTEXT::CloudReqFindPasswordCheckVerifyCode(uint32_t* outId, const char* phone, const char* verifyCode) {
  return PostFindPassword(this, outId, FIND_PASSWORD_CHECK_VERIFY_CODE,
                          {phone, verifyCode, nullptr, nullptr, nullptr, nullptr});
}

int32_t IPCAPPCONTEXT::CloudReqFindPasswordRegister(uint32_t* outId, const char* phone, const char* name,
                                                    const char* address, const char* type, const char* company) {
  // The input takes name, company, address, type, while the parameters come as name, address,
  // type, company. All are plain text pointers, so the compiler would accept a swapped pair
  // without a word.
  return PostFindPassword(this, outId, FIND_PASSWORD_REGISTER, {phone, nullptr, name, company, address, type});
}

int32_t IPCAPPCONTEXT::CloudReqFindPasswordRequestReset(uint32_t* outId, const char* phone) {
  return PostFindPassword(this, outId, FIND_PASSWORD_REQUEST_RESET,
                          {phone, nullptr, nullptr, nullptr, nullptr, nullptr});
}

int32_t IPCAPPCONTEXT::CloudReqFindPasswordResetPassword(uint32_t* outId, const char* phone, const char* securityCode) {
  return PostFindPassword(this, outId, FIND_PASSWORD_RESET_PASSWORD,
                          {phone, securityCode, nullptr, nullptr, nullptr, nullptr});
}

// Posts no task: it reads a reply that the comm object already holds, on the caller's thread. The
// commId must be the one of the reset whose password is wanted.
int32_t IPCAPPCONTEXT::PeekFindPwdResetPassword(char* out, size_t size, int32_t commId) {
  QZWCOMMHLIPCFINDPWD* find = static_cast<QZWCOMMHLIPCFINDPWD*>(GetFindPwdComm());
  if (out == nullptr || size == 0 || find == nullptr) return IPC_ERR_ARGUMENT;
  return IPCUtils::MapCommError(find->GetResetPassword(out, size, commId));
}

// Runs the check at once and posts nothing. A null group is allowed and selects the check without
// a group; field, comm and value are required.
int32_t IPCAPPCONTEXT::FindPwdSanityCheck(const char* field, const char* comm, const char* group, const char* value,
                                          char* out, size_t size) {
  QZWCOMMHL* find = GetFindPwdComm();
  if (find == nullptr || field == nullptr || comm == nullptr || value == nullptr) return IPC_ERR_ARGUMENT;
  // The schema's check writes its text into a buffer of the comm layer's
  // text size; the caller gets it within its own.
  char text[ENGINE_TEXT_BYTES] = {};
  int32_t r = group != nullptr ? find->ValidateGroupChar(value, field, group, comm, text)
                               : find->ValidateChar(value, field, comm, text);
  // The text is handed over whatever the check returned. A caller that wants only the code may
  // pass a null out or a size of 0.
  if (out != nullptr && size > 0) UtilCopyText(out, size, text);
  // The check's own code goes back as it is, not mapped as in PeekFindPwdResetPassword.
  return r;
}
