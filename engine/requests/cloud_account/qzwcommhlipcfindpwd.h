// QZWCOMMHLIPCFINDPWD: the request class of the phone-number account
// service (registration, SMS codes, password reset). Its bodies are
// {"method": <comm>, "params": {...}}; each request carries its time in the
// URL with a signature made from the token, which is why the context gives
// the object a built-in token at creation: it works before any login.
//
// This is the class frame: construction and re-pointing of the owned engine
// on the find-password schema. The requests are members added beside it.
//
// Threads: as every request class, the caller's; the engine guards itself.
#pragma once

#include <stddef.h>

#include "engine/comm/qzwcommhl.h"

class CommConfig;
struct RecordQueue;

#define QZW_FINDPWD_PHONE_SIZE 12
#define QZW_FINDPWD_NAME_SIZE 256
#define QZW_FINDPWD_FIELD_SIZE 50
// The password a reset gives: at most 8 characters.
#define QZW_FINDPWD_PASSWORD_SIZE 9
#define QZW_FINDPWD_TIMESPAN_SIZE 15

// The registration form of a phone number.
struct QZWFindPwdRegisterInfo_s {
  char uPhone[QZW_FINDPWD_PHONE_SIZE];    // up to 11 digits
  char uName[QZW_FINDPWD_NAME_SIZE];      // 1 to 50 characters
  char uCompany[QZW_FINDPWD_FIELD_SIZE];  // may be empty
  char uAddress[QZW_FINDPWD_FIELD_SIZE];
  char uType[QZW_FINDPWD_FIELD_SIZE];     // 1 to 50 characters
};

// Find-password calls over the HTTPS pool.
#define QZWCOMMHLIPCFINDPWD_PROTOCOL 0x40080

class QZWCOMMHLIPCFINDPWD : public QZWCOMMHL {
 public:
  QZWCOMMHLIPCFINDPWD(CommConfig* schema, const char* host, int port);
  ~QZWCOMMHLIPCFINDPWD() override;

  // Re-points the engine: 0, or -1 when the engine refuses.
  [[nodiscard]] int Reinit(CommConfig* schema, const char* host, int port);

  // Builders: each sends its request time (timespan, the milliseconds as
  // decimal text, which the core puts into the signed URL) and its values;
  // the comm id, or a negative code with nothing sent.
  int Register(const QZWFindPwdRegisterInfo_s* info, const char* timespan, RecordQueue* outQueue);
  int SendSMS(const char* uPhone, const char* timespan, RecordQueue* outQueue);
  // vCode: the 6 digits of the SMS.
  int Verify(const char* uPhone, const char* vCode, const char* timespan, RecordQueue* outQueue);
  int RequestReset(const char* uPhone, const char* timespan, RecordQueue* outQueue);
  // uSecurityCode: exactly 9 characters.
  int ResetPass(const char* uPhone, const char* uSecurityCode, const char* timespan, RecordQueue* outQueue);
  // The service's "timespan" of a reply (also of a refusal), whole or not
  // at all: 0, or -1.
  int GetTimespan(char* out, size_t size, int commId);
  // The password "resetPass" set for the account, whole or not at all. It
  // is the account's secret: the caller shows it once and keeps it nowhere.
  int GetResetPassword(char* out, size_t size, int commId);
};
