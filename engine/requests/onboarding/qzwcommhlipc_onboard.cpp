// A device's first contact and its accounts: the onboarding Wi-Fi scan and
// connect, the first password and password setting, the cloud unbinding,
// the share knock and the channel names a recorder shows; and their
// readers, with the root password, the user id and the bound account.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Sends the requests of a device's first contact and its accounts, and reads their replies by
// request id. Apart from ShareKnock they go through SendTableRequest as a constant row plus, where
// there are fields, a values array in the same order. Where section or field text depends on the
// call, the method changes a copy of the row. ShareKnock stores parallel lists under its own id
// and uses SendDeviceRequest. The readers copy values out of a reply into the caller's record or
// buffer.
const char kOnboarding[] = "onboarding";
const char kShareModule[] = "device_share";
const char kShareSection[] = "update_share_info";
// Names four lists that ShareKnock fills in step: position i in each belongs to the same share.
const char kShareSpec[] = "update_share_info ( share_id seq share_type mandatory )";
// A named list without values would go out empty: an unknown kind is left out whole.
const char kShareSpecNoType[] = "update_share_info ( share_id seq mandatory )";

const DevRequestSpec kScanSpec = {
    "ScanWifi",    QZWCOMM_METHOD_DO, kOnboarding, nullptr, "scan", QZWCOMMHLIPC_LONG_TIMEOUT_MS,
    DEV_NO_FIELDS, DEV_REQ_CHECKED};

// SendWifiInfo builds its eight values in this order. Its field text may name fewer of them, but
// the positions stay.
const DevRequestField kConnectFields[] = {
    {"ssid", DEV_FIELD_TEXT},   {"password", DEV_FIELD_TEXT}, {"bssid", DEV_FIELD_LONG},
    {"ipaddr", DEV_FIELD_INT},  {"gateway", DEV_FIELD_INT},   {"netmask", DEV_FIELD_INT},
    {"auth", DEV_FIELD_INT},    {"encryption", DEV_FIELD_INT}};
// The field text is null until SendWifiInfo chooses between the forms with and without a static
// address.
const DevRequestSpec kConnectSpec = {
    "SendWifiInfo",          QZWCOMM_METHOD_DO,          kOnboarding,    "connect", nullptr,
    QZWCOMMHLIPC_TIMEOUT_MS, DEV_FIELDS(kConnectFields), DEV_REQ_CHECKED};

// Lists the clear password and the cipher text side by side; SetPassword decides per call which of
// them gets a value.
const DevRequestField kSetPasswordFields[] = {{"username", DEV_FIELD_TEXT},
                                              {"password", DEV_FIELD_TEXT},
                                              {"ciphertext", DEV_FIELD_TEXT},
                                              {"reset_pwd_email", DEV_FIELD_TEXT}};
const DevRequestSpec kSetPasswordSpec = {"SetPassword",
                                         QZWCOMM_METHOD_DO,
                                         "set_password",
                                         "null",
                                         "null ( username password ciphertext reset_pwd_email )",
                                         QZWCOMMHLIPC_TIMEOUT_MS,
                                         DEV_FIELDS(kSetPasswordFields),
                                         DEV_REQ_CHECKED};

const DevRequestField kUnbindFields[] = {{"unbind", DEV_FIELD_TEXT}};
const DevRequestSpec kUnbindSpec = {"Unbind",
                                    QZWCOMM_METHOD_DO,
                                    "cloud_config",
                                    "null",
                                    nullptr,
                                    QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                                    DEV_FIELDS(kUnbindFields),
                                    DEV_REQ_CHECKED};

const DevRequestField kTextField[] = {{"text", DEV_FIELD_TEXT}};
// The section contains the channel number, so it stays null here and is set in a copy for each
// call.
const DevRequestSpec kNvrNameSpec = {
    "SetNVRChannelName",          QZWCOMM_METHOD_SET,     "OSD",          nullptr, nullptr,
    QZWCOMMHLIPC_LONG_TIMEOUT_MS, DEV_FIELDS(kTextField), DEV_REQ_CHECKED};
const DevRequestField kNameField[] = {{"name", DEV_FIELD_TEXT}};
const DevRequestSpec kChmNameSpec = {
    "SetChmChannelName",          QZWCOMM_METHOD_SET,     "chm",          nullptr, nullptr,
    QZWCOMMHLIPC_LONG_TIMEOUT_MS, DEV_FIELDS(kNameField), DEV_REQ_CHECKED};

// Text entries carry the size of their array, number entries 0. OnScanWifi passes the number of
// entries as a literal 5, so an entry added here needs a change there.
const DevReplyField kScanRow[] = {
    {"ssid", "ap_list", DEV_FIELD_TEXT, offsetof(QZWOnboardWifiInfo, ssid), sizeof(QZWOnboardWifiInfo::ssid)},
    {"auth", "ap_list", DEV_FIELD_INT, offsetof(QZWOnboardWifiInfo, auth), 0},
    {"encryption", "ap_list", DEV_FIELD_INT, offsetof(QZWOnboardWifiInfo, encryption), 0},
    {"rssi", "ap_list", DEV_FIELD_INT, offsetof(QZWOnboardWifiInfo, rssi), 0},
    {"bssid", "ap_list", DEV_FIELD_LONG, offsetof(QZWOnboardWifiInfo, bssid), 0}};
// OnSendWifiInfo passes the number of these entries as a literal 3, which has to follow a change
// here.
const DevReplyField kConnectReply[] = {
    {"connect_time", nullptr, DEV_FIELD_INT, offsetof(WifiConnectResult, connectTime), 0},
    {"support_ap", nullptr, DEV_FIELD_INT, offsetof(WifiConnectResult, supportAp), 0},
    {"mac", nullptr, DEV_FIELD_LONG, offsetof(WifiConnectResult, mac), 0}};

// A section of one number, refused rather than cut.
bool FormatSection(char* out, const char* format, int number) {
  // snprintf returns the length the whole text needs, so a result of QZWCOMMHLIPC_SECTION_SIZE or
  // more means it was cut. A cut number could name another channel, 12 ending as 1. out must have
  // that full size.
  int len = snprintf(out, QZWCOMMHLIPC_SECTION_SIZE, format, number);
  return len > 0 && len < QZWCOMMHLIPC_SECTION_SIZE;
}

}  // namespace

int QZWCOMMHLIPC::ScanWifi(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kScanSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::SendWifiInfo(const QZWOnboardWifiInfo* info, RecordQueue* replyQueue, DeviceRoute route) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  // The static address goes only as a whole: without an address, neither
  // gateway nor netmask is named.
  bool address = info->ipaddr != 0;
  // Same order as kConnectFields. The casts keep all 32 bits, so an address with its top bit set
  // goes out as a negative number: 0x80000001 becomes -2147483647.
  DevFieldValue values[] = {DevText(info->ssid),
                            DevText(info->password),
                            DevNumber(info->bssid),
                            address ? DevNumber((int32_t)info->ipaddr) : DevNone(),
                            address && info->gateway != 0 ? DevNumber((int32_t)info->gateway) : DevNone(),
                            address && info->netmask != 0 ? DevNumber((int32_t)info->netmask) : DevNone(),
                            DevNumber(info->auth),
                            DevNumber(info->encryption)};
  DevRequestSpec spec = kConnectSpec;
  // The three address names leave the text together, in step with the DevNone values above.
  spec.fieldSpec = address ? "connect ( ssid password bssid ipaddr gateway netmask auth encryption )"
                           : "connect ( ssid password bssid auth encryption )";
  return SendTableRequest(spec, values, replyQueue, route);
}

// A cipher text that is not empty takes the place of the clear password. password is required
// either way, because it is still checked.
int QZWCOMMHLIPC::SetPassword(const char* userName, const char* password, const char* resetEmail,
                              const char* cipherText, RecordQueue* replyQueue, DeviceRoute route) {
  if (userName == nullptr || password == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // An empty cipher text counts as none, and the clear password is then sent.
  bool cipher = cipherText != nullptr && cipherText[0] != '\0';
  if (cipher) {
    // The device decrypts the cipher text: a clear copy beside it would
    // undo the encryption. The password is still held to the device's rule.
    int r = pComm->ValidateGroupChar(password, "password", "null", "set_password", nullptr);
    if (r < 0) {
      // The log gives the field name and the code, not the refused password.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request SetPassword: value of [password] refused (%d)\n", r);
      return r;
    }
  }
  // Same order as kSetPasswordFields. Beside a cipher text the clear password becomes DevNone and
  // is no longer among the values, which is why its rule is run by hand above.
  DevFieldValue values[] = {DevText(userName), cipher ? DevNone() : DevText(password), DevText(cipherText),
                            DevText(resetEmail)};
  return SendTableRequest(kSetPasswordSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::Unbind(RecordQueue* replyQueue, DeviceRoute route) {
  // The field "unbind" carries the literal text "null" as its value.
  DevFieldValue values[] = {DevText("null")};
  return SendTableRequest(kUnbindSpec, values, replyQueue, route);
}

// Sends count shares as parallel lists in one request. shareType and mandatory hold for the whole
// call and are repeated for each entry, so the lists stay equally long. A refused value stops the
// send, and its code is returned.
int QZWCOMMHLIPC::ShareKnock(const QZWShareEntry_s* entries, int count, int shareType, int mandatory,
                             RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId) {
  if (pComm == nullptr || count < 0 || (count > 0 && entries == nullptr)) return QZWCOMMHLIPC_ERR;
  int id = QZWCOMMUNICATION::GenCommID();
  // An unknown kind leaves type null. That skips "share_type" in the loop and also picks the spec
  // without it; the two must go together.
  const char* type = shareType == QZW_SHARE_KIND_ACCOUNT ? "korvatId"
                     : shareType == QZW_SHARE_KIND_SOCIAL ? "social"
                                                          : nullptr;
  int first = 0;
  for (int i = 0; i < count; ++i) {
    // Braces evaluate from left to right, so within an entry share_id is set first, then seq,
    // mandatory and share_type.
    int r[4] = {pComm->SetGroupValueCharAt(id, entries[i].shareId, i, "share_id", kShareSection, kShareModule),
                pComm->SetGroupValueIntAt(id, entries[i].seq, i, "seq", kShareSection, kShareModule),
                pComm->SetGroupValueIntAt(id, mandatory, i, "mandatory", kShareSection, kShareModule),
                type != nullptr ? pComm->SetGroupValueCharAt(id, type, i, "share_type", kShareSection, kShareModule)
                                : 0};
    for (int k = 0; k < 4; ++k) {
      // Keeps the earliest refusal: -5 from entry 0 and -7 from entry 2 return -5. The remaining
      // entries are still set, though nothing will be sent.
      if (r[k] < 0 && first == 0) first = r[k];
    }
  }
  if (first < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request ShareKnock: a share entry was refused (%d)\n", first);
    // Drops the values already stored under id, since no request will pick them up.
    pComm->requestPage.RemoveComm(id);
    return first;
  }
  return SendDeviceRequest(QZWCOMM_METHOD_DO, type != nullptr ? kShareSpec : kShareSpecNoType, QZWCOMMHLIPC_TIMEOUT_MS,
                           kShareModule, replyQueue, id, route, DevSendOptions().Passthrough(outPassthroughId));
}

// The channel parameter goes into the section name: 3 gives "chn3_label_info_1". A name that does
// not fit is an error, and nothing is sent.
int QZWCOMMHLIPC::SetNVRChannelName(const char* name, int channel, RecordQueue* replyQueue, DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (name == nullptr || !FormatSection(section, "chn%d_label_info_1", channel)) return QZWCOMMHLIPC_ERR;
  DevRequestSpec spec = kNvrNameSpec;
  // Points at the local array, so the row must not be used after this call.
  spec.section = section;
  DevFieldValue values[] = {DevText(name)};
  return SendTableRequest(spec, values, replyQueue, route);
}

// Takes the channel from route, unlike SetNVRChannelName: route.channel 3 gives "chn_info_3".
int QZWCOMMHLIPC::SetChmChannelName(const char* name, RecordQueue* replyQueue, DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (name == nullptr || !FormatSection(section, "chn_info_%d", route.channel)) return QZWCOMMHLIPC_ERR;
  DevRequestSpec spec = kChmNameSpec;
  spec.section = section;
  DevFieldValue values[] = {DevText(name)};
  return SendTableRequest(spec, values, replyQueue, route);
}

// ---- Parsers ----

int QZWCOMMHLIPC::OnScanWifi(int commId, int capacity, int* count, QZWOnboardWifiInfo* array) {
  if (count == nullptr || array == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int n = pComm->GetGroupValueCount("ssid", "ap_list", commId, nullptr);
  // The order of the two limits matters: 12 networks with capacity 8 give 8, while a negative
  // capacity makes n negative and the next line raises it to 0.
  if (n > capacity) n = capacity;
  if (n < 0) n = 0;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    // A failed row does not end the loop, and *count still becomes n. The caller needs both the
    // count and the result to judge the array.
    result |= DevReadReply(pComm, commId, nullptr, kScanRow, 5, &array[i], i);
  }
  *count = n;
  return result;
}

int QZWCOMMHLIPC::OnSendWifiInfo(int commId, WifiConnectResult* result) {
  if (result == nullptr) return QZWCOMMHLIPC_ERR;
  // The reply is one record and not a list, so no row index is passed.
  return DevReadReply(pComm, commId, nullptr, kConnectReply, 3, result);
}

int QZWCOMMHLIPC::OnGetUserId(int commId, int* userId) {
  if (userId == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetValueInt(userId, "user_id", commId, nullptr);
}

// out must hold QZW_ROOT_PASSWORD_SIZE bytes. The result of the read is not passed on: 0 says only
// that out was not null.
int QZWCOMMHLIPC::OnGetRootPassword(int commId, char* out) {
  if (out == nullptr) return QZWCOMMHLIPC_ERR;
  // Index -1 stands where OnScanWifi passes a row number, because "root" is read as a single
  // group.
  DevReadText(pComm, commId, nullptr, "passwd", "root", -1, out, QZW_ROOT_PASSWORD_SIZE);
  return 0;
}

// out must hold QZW_BIND_USER_SIZE bytes. Unlike OnGetRootPassword, this returns the result of the
// read.
int QZWCOMMHLIPC::OnGetBindUsername(int commId, char* out) {
  if (out == nullptr) return QZWCOMMHLIPC_ERR;
  return DevReadText(pComm, commId, nullptr, "username", "bind", -1, out, QZW_BIND_USER_SIZE);
}
