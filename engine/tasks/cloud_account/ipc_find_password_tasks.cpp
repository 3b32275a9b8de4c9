/*
 * Runs one step of password recovery by phone, chosen by the FindPasswordStep given at
 * construction. The constructor copies the caller's texts into the task, Send picks the matching
 * request of the context's find-password object, and ReportResult posts the outcome. A table row
 * per step supplies the log line and result texts, while the request itself is chosen by the
 * switch in Send, so a new step needs both.
 */
#include "engine/tasks/cloud_account/ipc_find_password_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/requests/cloud_account/qzwcommhlipcfindpwd.h"
#include "engine/tasks/cloud_account/ipc_cloud_secret.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// One step: its log line, its texts (success, failure, time-out), and
// whether its result carries the comm id (the reset's new password).
struct FindPasswordRow {
  FindPasswordStep step;
  const char* log;
  // Indexed in the order ReportResult passes them: 0 success, 1 failure, 2 time-out.
  int32_t texts[3];
  bool carriesCommId;
};

// For example, a password reset that succeeds posts text 403, a failed one 404 and a timed-out one
// 405.
const FindPasswordRow kFindPasswordRows[] = {
    {FIND_PASSWORD_SEND_VERIFY_CODE, "IPCAppHandlerService:: Send FindPwdSendSMS\n", {394, 395, 396}, false},
    {FIND_PASSWORD_CHECK_VERIFY_CODE, "IPCAppHandlerService:: Send FindPwdVerify\n", {397, 398, 399}, false},
    {FIND_PASSWORD_REGISTER, "IPCAppHandlerService:: Send FindPwdRegister\n", {400, 401, 402}, false},
    {FIND_PASSWORD_REQUEST_RESET, "IPCAppHandlerService:: Send FindPwdRequestReset\n", {391, 392, 393}, false},
    {FIND_PASSWORD_RESET_PASSWORD, "IPCAppHandlerService:: Send FindResetPassword\n", {403, 404, 405}, true},
};

const FindPasswordRow& FindPasswordRowOf(FindPasswordStep step) {
  for (const FindPasswordRow& r : kFindPasswordRows) {
    if (r.step == step) return r;
  }
  // A step without a row gets the first row, so callers always have a valid reference. Send still
  // refuses such a step, but its log line and result texts are those of the SMS step.
  return kFindPasswordRows[0];
}

void FindPasswordCopy(char* field, size_t size, const char* text) {
  UtilCopyText(field, size, text != nullptr ? text : "");
}

}  // namespace

IPCAppFindPasswordTask::IPCAppFindPasswordTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, FindPasswordStep step,
                                               const FindPasswordInput& input)
    : IPCBASEFINDPASSWORDTASK(outRequestId, context), eStep(step) {
  // Copied because the task runs later, when the caller's strings may be gone. Steps ignore the
  // fields they do not use.
  FindPasswordCopy(acPhone, sizeof(acPhone), input.phone);
  FindPasswordCopy(acCode, sizeof(acCode), input.code);
  FindPasswordCopy(acName, sizeof(acName), input.name);
  FindPasswordCopy(acCompany, sizeof(acCompany), input.company);
  FindPasswordCopy(acAddress, sizeof(acAddress), input.address);
  FindPasswordCopy(acType, sizeof(acType), input.type);
}

// The codes prove the account: none stays in memory past the task.
IPCAppFindPasswordTask::~IPCAppFindPasswordTask() { IPCWipeSecret(acCode, sizeof(acCode)); }

int32_t IPCAppFindPasswordTask::Send() {
  // A missing context and a missing find-password object both end in IPC_ERR before anything is
  // logged or queued.
  QZWCOMMHLIPCFINDPWD* find =
      pContext != nullptr ? static_cast<QZWCOMMHLIPCFINDPWD*>(pContext->GetFindPwdComm()) : nullptr;
  if (find == nullptr) return IPC_ERR;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "%s", FindPasswordRowOf(eStep).log);
  RecordQueue* out = pContext->GetCommOutQueue(1);
  switch (eStep) {
    case FIND_PASSWORD_SEND_VERIFY_CODE:
      // The time stamp is read from the base's field at each call, so a resend carries whatever
      // value the field holds by then.
      return find->SendSMS(acPhone, timeStamp, out);
    case FIND_PASSWORD_CHECK_VERIFY_CODE:
      return find->Verify(acPhone, acCode, timeStamp, out);
    case FIND_PASSWORD_REGISTER: {
      QZWFindPwdRegisterInfo_s info;
      // Cleared so that bytes behind the copied texts are zero and not stack contents.
      memset(&info, 0, sizeof(info));
      // The service's phone field holds 11 digits.
      UtilCopyText(info.uPhone, sizeof(info.uPhone), acPhone);
      UtilCopyText(info.uName, sizeof(info.uName), acName);
      UtilCopyText(info.uCompany, sizeof(info.uCompany), acCompany);
      UtilCopyText(info.uAddress, sizeof(info.uAddress), acAddress);
      UtilCopyText(info.uType, sizeof(info.uType), acType);
      return find->Register(&info, timeStamp, out);
    }
    case FIND_PASSWORD_REQUEST_RESET:
      return find->RequestReset(acPhone, timeStamp, out);
    case FIND_PASSWORD_RESET_PASSWORD:
      return find->ResetPass(acPhone, acCode, timeStamp, out);
  }
  // Reached only by a value outside the enum, as each named step returns from the switch.
  return IPC_ERR;
}

int32_t IPCAppFindPasswordTask::ReportResult() {
  const FindPasswordRow& row = FindPasswordRowOf(eStep);
  if (row.carriesCommId) {
    // The comm id identifies the reply from which the caller later fetches the new password; the
    // other steps pass -1 in both places because they have nothing to hand over.
    return PostResultFormatted(row.texts[0], row.texts[1], row.texts[2], 0, iCommRequestId, -1, nullptr);
  }
  return PostResultFormatted(row.texts[0], row.texts[1], row.texts[2], -1, -1, -1, nullptr);
}
