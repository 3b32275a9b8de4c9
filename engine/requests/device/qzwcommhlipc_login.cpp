// Login, users and passwords: the device login and its challenge, the
// factory-password status, the user's check and change, the encryption
// info, the user id, the root user and the access point's password status.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Sends the login, user and password requests, reads their replies, and judges a Wi-Fi password
// without asking the device. A caller can fetch the encryption type, key and nonce through
// LoginRequestNonce or GetEncryptInfo and their On methods before it logs in. Both logins meet in
// LoginInternal, which picks the spec. LoginInternal and CheckUserInfo share state with later
// calls through pComm: once a request is queued they store its user name there, and its password
// too unless the login was the one without a password.
const char kLogin[] = "login";
const char kUsers[] = "user_management";
const char kData[] = "data";

// The text the device protocol wants in the password field of a login to a
// device that has no password yet; the device does not check it. It is no
// credential: it is sent under the key the schema does not check, never
// kept as the engine's password and never logged.
const char kNoPasswordLoginText[] = "pg_sxijkzwb";

const DevRequestField kLoginFields[] = {
    {"username", DEV_FIELD_TEXT}, {"encrypt_type", DEV_FIELD_INT}, {"password", DEV_FIELD_TEXT}};
// Same order and kinds as kLoginFields, so LoginInternal can fill one values array for either;
// only the key of the password differs.
const DevRequestField kLoginUncheckedFields[] = {
    {"username", DEV_FIELD_TEXT}, {"encrypt_type", DEV_FIELD_INT}, {"passwordNoCheck", DEV_FIELD_TEXT}};
const DevRequestSpec kLoginSpec = {
    "Login",        QZWCOMM_METHOD_DO, kLogin, "null", nullptr, QZWCOMMHLIPC_TIMEOUT_MS, DEV_FIELDS(kLoginFields),
    DEV_REQ_CHECKED};
const DevRequestSpec kLoginUncheckedSpec = {"LoginNoCheck",
                                            QZWCOMM_METHOD_DO,
                                            kLogin,
                                            "null",
                                            nullptr,
                                            QZWCOMMHLIPC_TIMEOUT_MS,
                                            DEV_FIELDS(kLoginUncheckedFields),
                                            DEV_REQ_CHECKED};
const DevRequestSpec kNonceSpec = {"LoginRequestNonce",     QZWCOMM_METHOD_DO, kLogin,         "null", nullptr,
                                   QZWCOMMHLIPC_TIMEOUT_MS, DEV_NO_FIELDS,     DEV_REQ_CHECKED};
const DevRequestSpec kPasswordStatusSpec = {
    "GetIPCPasswordStatus",  QZWCOMM_METHOD_POST, kLogin,         "null", nullptr,
    QZWCOMMHLIPC_TIMEOUT_MS, DEV_NO_FIELDS,       DEV_REQ_CHECKED};

// ChangeUserInfo lists its nine values in exactly this order. A field moved or added here must be
// moved or added there too, or values go out under the wrong keys.
const DevRequestField kChangeUserFields[] = {
    {"username", DEV_FIELD_TEXT},  {"old_passwd", DEV_FIELD_TEXT},      {"passwd", DEV_FIELD_TEXT},
    {"secname", DEV_FIELD_TEXT},   {"comment", DEV_FIELD_TEXT},         {"reset_pwd_email", DEV_FIELD_TEXT},
    {"ciphertext", DEV_FIELD_TEXT}, {"encrypt_type", DEV_FIELD_INT},    {"nonce", DEV_FIELD_TEXT}};
// The device takes what was set; its answer tells what it refused.
const DevRequestSpec kChangeUserSpec = {"ChangeUserInfo",
                                        QZWCOMM_METHOD_DO,
                                        kUsers,
                                        "change_user_info",
                                        nullptr,
                                        QZWCOMMHLIPC_TIMEOUT_MS,
                                        DEV_FIELDS(kChangeUserFields),
                                        DEV_REQ_UNCHECKED};

const DevRequestField kCheckUserFields[] = {{"username", DEV_FIELD_TEXT},
                                            {"encrypt_type", DEV_FIELD_INT},
                                            {"password", DEV_FIELD_TEXT},
                                            {"passwdType", DEV_FIELD_TEXT}};
const DevRequestSpec kCheckUserSpec = {"CheckUserInfo",
                                       QZWCOMM_METHOD_DO,
                                       kUsers,
                                       "check_user_info",
                                       "check_user_info ( username encrypt_type password passwdType )",
                                       QZWCOMMHLIPC_TIMEOUT_MS,
                                       DEV_FIELDS(kCheckUserFields),
                                       DEV_REQ_CHECKED | DEV_REQ_ALT_DEVICE_ID};

const DevRequestField kEncryptInfoFields[] = {{"get_encrypt_info", DEV_FIELD_TEXT}};
const DevRequestSpec kEncryptInfoSpec = {"GetEncryptInfo",
                                         QZWCOMM_METHOD_DO,
                                         kUsers,
                                         "null",
                                         nullptr,
                                         QZWCOMMHLIPC_TIMEOUT_MS,
                                         DEV_FIELDS(kEncryptInfoFields),
                                         DEV_REQ_CHECKED | DEV_REQ_ALT_DEVICE_ID};
const DevRequestField kUserIdFields[] = {{"get_user_id", DEV_FIELD_TEXT}};
const DevRequestSpec kUserIdSpec = {"GetUserId",
                                    QZWCOMM_METHOD_DO,
                                    "system",
                                    "null",
                                    nullptr,
                                    QZWCOMMHLIPC_TIMEOUT_MS,
                                    DEV_FIELDS(kUserIdFields),
                                    DEV_REQ_CHECKED | DEV_REQ_ALT_DEVICE_ID};
const DevRequestField kRootFields[] = {{"name", DEV_FIELD_TEXT}};
const DevRequestSpec kRootSpec = {
    "GetUserManagementRoot",      QZWCOMM_METHOD_GET,      kUsers,           nullptr, "name",
    QZWCOMMHLIPC_LONG_TIMEOUT_MS, DEV_FIELDS(kRootFields), DEV_REQ_UNCHECKED};
const DevRequestSpec kApPwdStatusSpec = {"GetApPwdStatus",    QZWCOMM_METHOD_DO,       "wlan",        nullptr,
                                         "get_ap_pwd_status", QZWCOMMHLIPC_TIMEOUT_MS, DEV_NO_FIELDS, DEV_REQ_CHECKED};

// Device reply texts are percent-decoded, which makes a '+' that a device
// sends as it is into a blank. A bare Base64 key has no blanks: they were
// '+'. A PEM text has blanks of its own in its header lines and is left.
void RestoreBase64(char* key) {
  if (strncmp(key, "-----", 5) == 0) return;
  // A key read as "ab cd" turns into "ab+cd". Each blank is swapped in place for one character, so
  // the length stays the same and no buffer size is needed.
  for (char* p = key; *p != '\0'; ++p) {
    if (*p == ' ') *p = '+';
  }
}

}  // namespace

int QZWCOMMHLIPC::LoginInternal(const char* userName, const char* password, int encryptType, int checkPassword,
                                RecordQueue* replyQueue, DeviceRoute route) {
  if (userName == nullptr || password == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue values[] = {DevText(userName), DevNumber(encryptType), DevText(password)};
  int id = SendTableRequest(checkPassword != 0 ? kLoginSpec : kLoginUncheckedSpec, values, replyQueue, route);
  // A negative id means that nothing was queued; leaving here keeps the earlier user and password
  // in pComm.
  if (id < 0) return id;
  // The session's user (and, for a checked login, its password) for the
  // comm core's later logins.
  pComm->SetUserName(userName);
  // After a login without a password, pComm keeps whatever password it already had, while the user
  // name is the new one.
  if (checkPassword != 0) pComm->SetPassword(password);
  return id;
}

int QZWCOMMHLIPC::Login(const char* userName, const char* password, int encryptType, RecordQueue* replyQueue,
                        DeviceRoute route) {
  return LoginInternal(userName, password, encryptType, 1, replyQueue, route);
}

int QZWCOMMHLIPC::LoginNoPassword(const char* userName, int encryptType, RecordQueue* replyQueue, DeviceRoute route) {
  // The 0 selects the passwordNoCheck key and also keeps the fixed text out of SetPassword; one
  // argument decides both, so they cannot drift apart.
  return LoginInternal(userName, kNoPasswordLoginText, encryptType, 0, replyQueue, route);
}

int QZWCOMMHLIPC::LoginRequestNonce(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kNonceSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetIPCPasswordStatus(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kPasswordStatusSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::ChangeUserInfo(const char* userName, const char* oldPassword, const char* newPassword,
                                 const char* secName, const char* comment, const char* cipherText, const char* nonce,
                                 int encryptType, int /*unused1*/, int /*unused2*/, const char* resetEmail,
                                 RecordQueue* replyQueue, DeviceRoute route) {
  // Only the name and the two passwords are required. The credentials in pComm are not updated
  // here, so after a change they stay the old ones until Login or CheckUserInfo is called with the
  // new ones.
  if (userName == nullptr || oldPassword == nullptr || newPassword == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue values[] = {DevText(userName),
                            DevText(oldPassword),
                            DevText(newPassword),
                            DevText(secName != nullptr ? secName : "root"),
                            DevText(comment != nullptr ? comment : ""),
                            DevText(resetEmail),
                            DevText(cipherText),
                            DevNumber(encryptType),
                            DevText(nonce)};
  return SendTableRequest(kChangeUserSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::CheckUserInfo(const char* userName, const char* password, int encryptType, int* outPassthroughId,
                                int md5, RecordQueue* replyQueue, DeviceRoute route) {
  if (userName == nullptr || password == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // Any nonzero md5 names the password type. Otherwise DevNone keeps the fourth place, so the
  // array still lines up with the four fields of kCheckUserFields.
  DevFieldValue values[] = {DevText(userName), DevNumber(encryptType), DevText(password),
                            md5 != 0 ? DevText("md5") : DevNone()};
  int id = SendTableRequest(kCheckUserSpec, values, replyQueue, route, outPassthroughId);
  // As in LoginInternal, the credentials are stored when the request is queued, not when the
  // device has confirmed them, and are left alone if queueing fails.
  if (id < 0) return id;
  pComm->SetUserName(userName);
  pComm->SetPassword(password);
  return id;
}

int QZWCOMMHLIPC::GetEncryptInfo(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevText("null")};
  return SendTableRequest(kEncryptInfoSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetUserId(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevText("null")};
  return SendTableRequest(kUserIdSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetUserManagementRoot(RecordQueue* replyQueue, DeviceRoute /*route*/) {
  DevFieldValue values[] = {DevText("root")};
  // The caller's route is ignored: this request goes by DEVICE_ROUTE_VIA_CLOUD whatever was
  // passed.
  return SendTableRequest(kRootSpec, values, replyQueue, DeviceRouteOf(DEVICE_ROUTE_VIA_CLOUD, -1, -1));
}

int QZWCOMMHLIPC::GetApPwdStatus(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kApPwdStatusSpec, nullptr, replyQueue, route);
}

// ---- Parsers ----

int QZWCOMMHLIPC::OnGetIPCPasswordStatus(int commId, int* status) {
  // The status is the reply's data code itself, not a named value. The 0 returned only means that
  // status was written, so a caller has to judge *status.
  if (status == nullptr) return QZWCOMMHLIPC_ERR;
  *status = GetDataCode(commId);
  return 0;
}

int QZWCOMMHLIPC::OnGetEncryptInfo(int commId, int* encryptType, char* key, char* nonce, uint8_t* passwdType) {
  // key must have room for QZW_LOGIN_KEY_SIZE bytes and nonce for QZW_LOGIN_NONCE_SIZE; passwdType
  // may be null. A missing key or nonce does not change the result of 0, so a caller checks the
  // texts themselves.
  if (encryptType == nullptr || key == nullptr || nonce == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // A device that lists 1 and 2 takes the password encrypted with its key.
  *encryptType = DevReadHighest(pComm, commId, nullptr, "encrypt_type", nullptr, 1);
  char type[QZW_LOGIN_GROUP_SIZE];
  // Only the presence of passwdType counts, not its text. The byte is set to 1 and never to 0
  // here, so the caller must clear it beforehand.
  if (DevReadText(pComm, commId, nullptr, "passwdType", nullptr, -1, type, sizeof(type)) == 0 && passwdType != nullptr) {
    *passwdType = 1;
  }
  if (DevReadText(pComm, commId, nullptr, "key", nullptr, -1, key, QZW_LOGIN_KEY_SIZE, true) == 0) RestoreBase64(key);
  DevReadText(pComm, commId, nullptr, "nonce", nullptr, -1, nonce, QZW_LOGIN_NONCE_SIZE, true);
  return 0;
}

int QZWCOMMHLIPC::OnGetApPwdStatus(int commId, int* status) {
  if (status == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetValueInt(status, "pwd_status", commId, nullptr);
}

int QZWCOMMHLIPC::OnLoginRequestNonce(int commId, char* userGroup, int* encryptType, char* key, char* nonce,
                                      int* secLeft) {
  // Each output may be null and is then skipped. The result is 0 even without pComm, when nothing
  // is written, so a caller presets its outputs to tell a missing value from a read one.
  if (pComm == nullptr) return 0;
  if (userGroup != nullptr) {
    DevReadText(pComm, commId, nullptr, "user_group", nullptr, -1, userGroup, QZW_LOGIN_GROUP_SIZE, true);
  }
  // The key, the nonce and encrypt_type are read from the "data" group here, whereas
  // OnGetEncryptInfo reads the same keys without a group, as user_group is read above.
  if (key != nullptr && DevReadText(pComm, commId, nullptr, "key", kData, -1, key, QZW_LOGIN_KEY_SIZE, true) == 0) {
    RestoreBase64(key);
  }
  if (encryptType != nullptr) *encryptType = DevReadHighest(pComm, commId, nullptr, "encrypt_type", kData, 1);
  if (nonce != nullptr) DevReadText(pComm, commId, nullptr, "nonce", kData, -1, nonce, QZW_LOGIN_NONCE_SIZE, true);
  if (secLeft != nullptr) {
    // Read through a local, so that *secLeft keeps the caller's value when the reply has no
    // sec_left.
    int32_t v = 0;
    if (pComm->GetGroupValueInt(&v, "sec_left", kData, commId, nullptr) == 0) *secLeft = v;
  }
  return 0;
}

int QZWCOMMHLIPC::CheckConnectPassword(const QZWOnboardWifiInfo* record, char* messageOut) {
  if (record == nullptr) return QZWCOMMHLIPC_ERR;
  const char* password = record->password;
  // The count is bounded by the array, so a password that fills it without a terminator is not
  // read past its end.
  size_t len = strnlen(password, sizeof(record->password));
  switch (record->encryption) {
    // An open network is left to the schema's own rule for the password, and the code of that
    // check is returned as it is.
    case QZW_CONNECT_KIND_OPEN:
      return pComm != nullptr ? pComm->ValidateGroupChar(password, "password", "connect", "onboarding", messageOut)
                              : QZWCOMMHLIPC_ERR;
    case QZW_CONNECT_KIND_WEP:
      // WEP keys are taken as hex text: 10 digits for a 40-bit key, 26 for a 104-bit one. A key
      // typed as 5 or 13 plain characters gives -11. messageOut is not filled for this kind.
      if (len != 10 && len != 26) return -11;
      for (size_t i = 0; i < len; ++i) {
        char c = password[i];
        // Hex letters must be capitals: 012345678A passes, 012345678a returns -12.
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return -12;
      }
      return 0;
    case QZW_CONNECT_KIND_WPA:
    case QZW_CONNECT_KIND_WPA2:
    case QZW_CONNECT_KIND_WPA_MIXED: {
      // Passphrases of 8 to 63 characters pass: 7 gives -9, 8 and 63 give 0, 64 gives -10. The
      // message is looked up only for a failure and only if the caller wants it.
      int code = len < 8 ? -9 : (len >= 64 ? -10 : 0);
      if (code != 0 && messageOut != nullptr) {
        GetGroupPropertyErrorMessage(code, "password", "connect", "onboarding", messageOut);
      }
      return code;
    }
    default:
      // An encryption kind not listed above is accepted without a look at the password.
      return 0;
  }
}
