// Classic account requests of the cloud request class: registration, the
// verification codes, password reset and change, the account status, the
// terminal login log and the device local-password codes. Every member is a
// row of one table walked by one builder; the two replies that are read have
// their own parsers.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string.h>

#include <string>

#include "engine/comm/comm_value_check.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Sizes both the key list of a row and the value list handed to SendAccount, so the two can be
// walked with one index.
const int kMaxAccountValues = 3;

// One account request: its comm, the keys its text arguments fill in order,
// the entry list, and whether the first key is the account name whose kind
// becomes "accountType". plain queues by the comm's own schema type.
struct AccountRequest {
  // The reply parsers read this field too, so a reply is looked up under the same string its
  // request was sent with.
  const char* comm;
  // Slots a row leaves out are null, and the first null ends the walk, so keys must be filled from
  // the front without a gap. A row with three keys has no null and stops at kMaxAccountValues.
  const char* keys[kMaxAccountValues];
  // Space-separated key names, handed to the engine as written. A row with classify set must name
  // accountType here as well, because that value comes from SendAccount and not from keys.
  const char* entries;
  bool classify;
  bool plain;
};

const AccountRequest kRegister = {"register", {"email", "cloudPassword", "countryCode"},
                                  "email cloudPassword countryCode", false, false};
const AccountRequest kResendRegEmail = {"resendRegEmail", {"email"}, " email ", false, false};
// Three caller texts but four entries: accountType is worked out from cloudUserName while the
// request is built.
const AccountRequest kGetRegVeriCode = {"getRegVeriCode", {"cloudUserName", "appType", "terminalUUID"},
                                        "cloudUserName accountType appType terminalUUID", true, false};
const AccountRequest kCheckRegVeriCode = {"checkRegVeriCode", {"cloudUserName", "veriCode"},
                                          "cloudUserName veriCode", false, false};
const AccountRequest kGetResetPasswordVeriCode = {"getResetPasswordVeriCode",
                                                  {"cloudUserName", "appType", "terminalUUID"},
                                                  "cloudUserName accountType appType terminalUUID", true, false};
const AccountRequest kCheckResetPasswordVeriCode = {"checkResetPasswordVeriCode", {"cloudUserName", "veriCode"},
                                                    "cloudUserName veriCode", false, false};
// accountType stands last here although it is set straight after cloudUserName; the order of
// setting follows keys, not this list.
const AccountRequest kResetCloudPassword = {"resetCloudPassword", {"cloudUserName", "cloudPassword", "veriCode"},
                                            "cloudUserName cloudPassword veriCode accountType", true, false};
const AccountRequest kGetResetPasswordEmail = {"getResetPasswordEmail", {"email"}, " email ", false, false};
const AccountRequest kModifyCloudPassword = {"modifyCloudPassword",
                                             {"cloudUserName", "oldCloudPassword", "newCloudPassword"},
                                             " cloudUserName oldCloudPassword newCloudPassword ", false, false};
const AccountRequest kGetCloudAccountStatus = {"getCloudAccountStatus", {"cloudUserName"}, "cloudUserName", false,
                                               false};
// With no keys the setter loop never runs, so the request goes straight to the call. This is the
// one row that takes the plain route.
const AccountRequest kGetTerminalLoginLogs = {"getTerminalLoginLogs", {}, "", false, true};
const AccountRequest kGetResetDeviceLocalPwdVC = {"getResetDeviceLocalPwdVC",
                                                  {"secretCode", "encryptedEmail", "locale"},
                                                  "secretCode encryptedEmail locale", false, false};
// Also without keys, but sent through the typed call, so an empty row does not imply plain.
const AccountRequest kGetSpecDevConfVC = {"getSpecDevConfVC", {}, "", false, false};

// accountType of the account-name setter's classification.
const int kAccountTypeEmail = 0;
const int kAccountTypeMobile = 1;

// Sets each value under a new id, then queues the call with that id. Returns -1 without an engine,
// the first failure if a value is refused, and otherwise what the queuing call returns. For
// example, GetRegVeriCode with an email address sets cloudUserName, then accountType 0, then
// appType and terminalUUID, and queues the typed call.
int SendAccount(QZWCOMMUNICATION* engine, const AccountRequest& req, const char* const (&values)[kMaxAccountValues],
                RecordQueue* outQueue) {
  if (engine == nullptr) return -1;
  // The setters and the final call must share this id and the row's comm, which tie the values to
  // their request.
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  for (int i = 0; i < kMaxAccountValues && req.keys[i] != nullptr; ++i) {
    // A null text is sent as empty, which the key's rule judges.
    int r = engine->SetValueChar(id, values[i] != nullptr ? values[i] : "", req.keys[i], req.comm);
    result.Add(r);
    // The setter's non-negative result also tells what kind of name it accepted. A refused name
    // has a negative result and skips this step, so its own error is the one recorded.
    if (i == 0 && req.classify && r >= 0) {
      if (r == COMM_CHECK_EMAIL) {
        result.Add(engine->SetValueInt(id, kAccountTypeEmail, "accountType", req.comm));
      } else if (r == COMM_CHECK_PHONE) {
        result.Add(engine->SetValueInt(id, kAccountTypeMobile, "accountType", req.comm));
      } else {
        // The name was accepted but is neither an email address nor a phone number, so no
        // accountType can be set and this code is recorded instead.
        result.Add(COMM_CHECK_NOT_ACCOUNT);
      }
    }
    // Tested after every key, so a refused value stops the later ones from being set and nothing
    // is queued.
    if (result.Failed()) return result.First();
  }
  if (req.plain) {
    return engine->CallMethodPlain(req.entries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
  }
  return engine->CallMethodTyped(QZWCOMM_METHOD_DO, req.entries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
}

}  // namespace

// The braced values pair with the row's keys by position alone; reordering either side would send
// a text under the wrong key.
int QZWCOMMHLCLOUD::Register(const char* email, const char* cloudPassword, const char* countryCode,
                             RecordQueue* outQueue) {
  return SendAccount(pComm, kRegister, {email, cloudPassword, countryCode}, outQueue);
}

// The trailing nulls only fill the array: the row's second key is null, so they are never read. A
// null email, in contrast, has a key and is sent as empty.
int QZWCOMMHLCLOUD::ResendRegEmail(const char* email, RecordQueue* outQueue) {
  return SendAccount(pComm, kResendRegEmail, {email, nullptr, nullptr}, outQueue);
}

int QZWCOMMHLCLOUD::GetRegVeriCode(const char* cloudUserName, const char* appType, const char* terminalUUID,
                                   RecordQueue* outQueue) {
  return SendAccount(pComm, kGetRegVeriCode, {cloudUserName, appType, terminalUUID}, outQueue);
}

int QZWCOMMHLCLOUD::CheckRegVeriCode(const char* cloudUserName, const char* veriCode, RecordQueue* outQueue) {
  return SendAccount(pComm, kCheckRegVeriCode, {cloudUserName, veriCode, nullptr}, outQueue);
}

int QZWCOMMHLCLOUD::GetResetPasswordVeriCode(const char* cloudUserName, const char* appType,
                                             const char* terminalUUID, RecordQueue* outQueue) {
  return SendAccount(pComm, kGetResetPasswordVeriCode, {cloudUserName, appType, terminalUUID}, outQueue);
}

int QZWCOMMHLCLOUD::CheckResetPasswordVeriCode(const char* cloudUserName, const char* veriCode,
                                               RecordQueue* outQueue) {
  return SendAccount(pComm, kCheckResetPasswordVeriCode, {cloudUserName, veriCode, nullptr}, outQueue);
}

int QZWCOMMHLCLOUD::ResetCloudPassword(const char* cloudUserName, const char* cloudPassword, const char* veriCode,
                                       RecordQueue* outQueue) {
  return SendAccount(pComm, kResetCloudPassword, {cloudUserName, cloudPassword, veriCode}, outQueue);
}

int QZWCOMMHLCLOUD::GetResetPasswordEmail(const char* email, RecordQueue* outQueue) {
  return SendAccount(pComm, kGetResetPasswordEmail, {email, nullptr, nullptr}, outQueue);
}

int QZWCOMMHLCLOUD::ModifyCloudPassword(const char* cloudUserName, const char* oldCloudPassword,
                                        const char* newCloudPassword, RecordQueue* outQueue) {
  return SendAccount(pComm, kModifyCloudPassword, {cloudUserName, oldCloudPassword, newCloudPassword}, outQueue);
}

int QZWCOMMHLCLOUD::GetCloudAccountStatus(const char* cloudUserName, RecordQueue* outQueue) {
  return SendAccount(pComm, kGetCloudAccountStatus, {cloudUserName, nullptr, nullptr}, outQueue);
}

int QZWCOMMHLCLOUD::GetTerminalLoginLogs(RecordQueue* outQueue) {
  return SendAccount(pComm, kGetTerminalLoginLogs, {nullptr, nullptr, nullptr}, outQueue);
}

int QZWCOMMHLCLOUD::GetResetDeviceLocalPwdVC(const char* secretCode, const char* encryptedEmail, const char* locale,
                                             RecordQueue* outQueue) {
  return SendAccount(pComm, kGetResetDeviceLocalPwdVC, {secretCode, encryptedEmail, locale}, outQueue);
}

int QZWCOMMHLCLOUD::GetSpecDevConfVC(RecordQueue* outQueue) {
  return SendAccount(pComm, kGetSpecDevConfVC, {nullptr, nullptr, nullptr}, outQueue);
}

// Returns -1 only for a null status pointer or engine; 0 does not prove that the reply held a
// status.
int QZWCOMMHLCLOUD::OnGetCloudAccountStatus(int commId, int* status) {
  if (status == nullptr || pComm == nullptr) return -1;
  // A reply without a status leaves the caller's value as it was: callers
  // start from their own default and read only what the cloud said.
  (void)pComm->GetValueInt(status, "status", commId, kGetCloudAccountStatus.comm);
  return 0;
}

// No capacity is passed, so logs must have room for QZW_TERMINAL_LOGIN_LOG_MAX entries.
int QZWCOMMHLCLOUD::OnGetTerminalLoginLogs(QZWTerminalLoginLog_s* logs, int* count, int commId) {
  if (logs == nullptr || count == nullptr || pComm == nullptr) return -1;
  const char* comm = kGetTerminalLoginLogs.comm;
  // The number of entries is taken from the ip key and bounds the reading of all the other keys.
  int n = pComm->GetGroupValueCount("ip", "loginLogs", commId, comm);
  // Keeps the writes below inside the caller's array; a longer reply is cut to its first entries.
  // A negative count becomes 0 in the next step.
  if (n > QZW_TERMINAL_LOGIN_LOG_MAX) n = QZW_TERMINAL_LOGIN_LOG_MAX;
  *count = n > 0 ? n : 0;
  struct Field {
    const char* key;
    // Returns the start of the destination text within an entry. The lambdas capture nothing, so
    // they convert to this plain function pointer.
    char* (*at)(QZWTerminalLoginLog_s*);
  };
  static const Field kFields[] = {
      {"ip", [](QZWTerminalLoginLog_s* l) { return l->ip; }},
      {"loginAt", [](QZWTerminalLoginLog_s* l) { return l->loginAt; }},
      {"location", [](QZWTerminalLoginLog_s* l) { return l->location; }},
      {"model", [](QZWTerminalLoginLog_s* l) { return l->model; }},
      {"appType", [](QZWTerminalLoginLog_s* l) { return l->appType; }},
      {"terminalUUID", [](QZWTerminalLoginLog_s* l) { return l->terminalUUID; }},
  };
  for (int i = 0; i < *count; ++i) {
    for (const Field& f : kFields) {
      std::string text;
      // A key that cannot be read for this entry is skipped, leaving that field with whatever the
      // caller had in it.
      if (pComm->GetGroupValueStringAt(&text, i, f.key, "loginLogs", commId, comm) == 0) {
        // One size serves all six fields, so every destination must hold at least
        // QZW_LOGIN_LOG_TEXT_SIZE characters.
        UtilCopyText(f.at(&logs[i]), QZW_LOGIN_LOG_TEXT_SIZE, text.c_str());
      }
    }
  }
  // Also reached with no entries or with fields skipped; count tells how many entries to look at.
  return 0;
}
