// The find-password request class: its frame, and its five requests as rows
// of one table that one builder walks.
#include "engine/requests/cloud_account/qzwcommhlipcfindpwd.h"

#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

// Runs the phone-number account requests on an engine that the constructor creates and sets up.
// Each public request picks a constant row of keys and hands its texts to one shared sender, which
// matches keys and texts by position, stores them under a new comm id and queues the call. The two
// reply getters take a comm id and share one reader that copies a text completely or fails. An
// object whose engine failed to initialize still exists, as the constructor can only log it.
QZWCOMMHLIPCFINDPWD::QZWCOMMHLIPCFINDPWD(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's secrets and pins no key, so
  // its servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "find-password request object: engine init failed\n");
  }
  pComm->SetProtocol(QZWCOMMHLIPCFINDPWD_PROTOCOL, 0);
}

// The base deletes the owned engine.
QZWCOMMHLIPCFINDPWD::~QZWCOMMHLIPCFINDPWD() = default;

// Initializes the existing engine again instead of creating a new one, so pComm stays the same
// pointer. The protocol is set again whatever Init returned, and each non-zero result is folded
// into -1.
int QZWCOMMHLIPCFINDPWD::Reinit(CommConfig* schema, const char* host, int port) {
  if (pComm == nullptr) return -1;
  int r = pComm->Init(schema, host, port, "");
  pComm->SetProtocol(QZWCOMMHLIPCFINDPWD_PROTOCOL, 0);
  return r == 0 ? 0 : -1;
}

namespace {

const int kFindPwdTimeoutMs = 5000;
// Sized for the longest row, the five registration keys. A longer row needs this raised; a full
// row has no null at its end, so the loop bound is what stops the walk.
const int kFpMaxValues = 5;

// A request: its comm, the keys its texts fill after the request time, and
// the entry list.
struct FindPwdRequest {
  const char* comm;
  const char* keys[kFpMaxValues];
  const char* entries;
};

// The key order must match the order in which Register lists the fields, since only the position
// ties a text to its key. In the shorter rows the unfilled keys are null and end the walk.
const FindPwdRequest kFpRegister = {"register", {"uPhone", "uName", "uCompany", "uAddress", "uType"},
                                  "uPhone uName uCompany uAddress uType"};
const FindPwdRequest kFpSendSms = {"sendSMS", {"uPhone"}, "uPhone"};
const FindPwdRequest kFpVerify = {"verify", {"uPhone", "vCode"}, "uPhone vCode"};
const FindPwdRequest kFpRequestReset = {"requestReset", {"uPhone"}, "uPhone"};
const FindPwdRequest kFpResetPass = {"resetPass", {"uPhone", "uSecurityCode"}, "uPhone uSecurityCode"};

// The array reference lets callers pass a short brace list; the remaining elements become null.
// The row, not the texts, decides how many values are sent, so a null argument under a used key
// goes out as an empty text.
int FpSend(QZWCOMMUNICATION* engine, const FindPwdRequest& req, const char* timespan,
         const char* const (&texts)[kFpMaxValues], RecordQueue* outQueue) {
  if (engine == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  // The request time first: the core signs the URL with it.
  int r = engine->SetValueChar(id, timespan != nullptr ? timespan : "", "timespan", req.comm);
  // For the "verify" row this sets uPhone and vCode, then stops at the null key at i = 2. A
  // negative code from any setter, the request time included, also ends it.
  for (int i = 0; r >= 0 && i < kFpMaxValues && req.keys[i] != nullptr; ++i) {
    r = engine->SetValueChar(id, texts[i] != nullptr ? texts[i] : "", req.keys[i], req.comm);
  }
  if (r < 0) {
    // Values set before the failure are already stored under this id, and no call will be queued
    // for it, so they are dropped here.
    engine->requestPage.RemoveComm(id);
    return r;
  }
  return engine->CallMethodTyped(QZWCOMM_METHOD_DO, req.entries, kFindPwdTimeoutMs, outQueue, req.comm, id);
}

// Empties the buffer first, so a failure leaves "" and not an older value. A text must be shorter
// than size: with 9 bytes, 8 characters fit and 9 give -1, because a shortened password would be
// useless to the caller.
int FpReadWhole(QZWCOMMUNICATION* engine, char* out, size_t size, const char* key, int commId) {
  if (engine == nullptr || out == nullptr || size == 0) return -1;
  out[0] = '\0';
  std::string text;
  if (engine->GetValueString(&text, key, commId, nullptr) != 0 || text.size() >= size) return -1;
  memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

}  // namespace

int QZWCOMMHLIPCFINDPWD::Register(const QZWFindPwdRegisterInfo_s* info, const char* timespan,
                                  RecordQueue* outQueue) {
  // Must come before the list below, which reads through info. The other requests need no such
  // check, since a null text is handled by the sender.
  if (info == nullptr) return -1;
  return FpSend(pComm, kFpRegister, timespan, {info->uPhone, info->uName, info->uCompany, info->uAddress, info->uType},
              outQueue);
}

int QZWCOMMHLIPCFINDPWD::SendSMS(const char* uPhone, const char* timespan, RecordQueue* outQueue) {
  return FpSend(pComm, kFpSendSms, timespan, {uPhone}, outQueue);
}

int QZWCOMMHLIPCFINDPWD::Verify(const char* uPhone, const char* vCode, const char* timespan, RecordQueue* outQueue) {
  return FpSend(pComm, kFpVerify, timespan, {uPhone, vCode}, outQueue);
}

int QZWCOMMHLIPCFINDPWD::RequestReset(const char* uPhone, const char* timespan, RecordQueue* outQueue) {
  return FpSend(pComm, kFpRequestReset, timespan, {uPhone}, outQueue);
}

int QZWCOMMHLIPCFINDPWD::ResetPass(const char* uPhone, const char* uSecurityCode, const char* timespan,
                                   RecordQueue* outQueue) {
  return FpSend(pComm, kFpResetPass, timespan, {uPhone, uSecurityCode}, outQueue);
}

int QZWCOMMHLIPCFINDPWD::GetTimespan(char* out, size_t size, int commId) {
  return FpReadWhole(pComm, out, size, "timespan", commId);
}

int QZWCOMMHLIPCFINDPWD::GetResetPassword(char* out, size_t size, int commId) {
  return FpReadWhole(pComm, out, size, "uPassword", commId);
}
