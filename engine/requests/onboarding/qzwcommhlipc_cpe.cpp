// A wireless bridge's onboarding requests: the WDS link to its partner and
// its distance settings, the motorised antenna's scan and partner search,
// all forwarded to the far unit, and their readers; and the onboarding
// device's connection status.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/requests/device_request_rows.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/onboarding/qzwcommhlipc_cpe_records.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using devreq::kDo;
using devreq::kGet;
using devreq::kSet;

// Builds the bridge requests of the "wireless" module and reads their replies back by request id.
// Fixed sets of values go through SendTableRequest with a row filled in per call, the distance
// values are stored one by one before SendDeviceRequest, and requests that only name things go
// straight to SendDeviceRequest. The band flags choose which names enter the request text. Replies
// are grouped by those same names, so a reader needs the band and list choice of its request. The
// connection status at the end belongs to the "onboarding" module instead.
const char kCpeOnbWireless[] = "wireless";
const int kCpeOnbTimeoutMs = 15000;
const int kCpeOnbStatusTimeoutMs = 5000;

// A band choice's names, 2.4 GHz first, joined by one blank.
struct CpeOnbBands {
  const char* name2g;
  const char* name5g;
};
const CpeOnbBands kCpeOnbStartScan = {"wlan_motor_start_scan_2g", "wlan_motor_start_scan_5g"};
const CpeOnbBands kCpeOnbStopScan = {"wlan_motor_stop_scan_2g", "wlan_motor_stop_scan_5g"};
const CpeOnbBands kCpeOnbSearch = {"wlan_motor_search_2g", "wlan_motor_search_5g"};
const CpeOnbBands kCpeOnbMotorScan = {"wlan_motor_scan_2g", "wlan_motor_scan_5g"};
const CpeOnbBands kCpeOnbFreshScan = {"wlan_fresh_scanlist_2g", "wlan_fresh_scanlist_5g"};
const CpeOnbBands kCpeOnbSearchResult = {"motor_search_result_2g", "motor_search_result_5g"};

// Gives an empty string when neither band is chosen, which is why the callers check the flags
// first. Both flags with kCpeOnbMotorScan give "wlan_motor_scan_2g wlan_motor_scan_5g".
std::string CpeOnbJoinBands(const CpeOnbBands& names, int use2g, int use5g) {
  std::string spec;
  if (use2g != 0) spec += names.name2g;
  if (use5g != 0) {
    if (!spec.empty()) spec += " ";
    spec += names.name5g;
  }
  return spec;
}

// The "null ( a b )" list of a do request whose names carry the value "null".
std::string CpeOnbNullList(const CpeOnbBands& names, int use2g, int use5g) {
  // Each name brings its own blank, so 2.4 GHz alone gives "null ( wlan_motor_stop_scan_2g  )"
  // with two blanks before the bracket, and no band gives "null (  )".
  std::string spec = "null ( ";
  if (use2g != 0) spec += std::string(names.name2g) + " ";
  if (use5g != 0) spec += std::string(names.name5g) + " ";
  return spec + " )";
}

// The values array in CPESetWdsConfig follows this order position by position, so an entry moved
// here has to move there too.
const DevRequestField kCpeOnbWdsFields[] = {{"ssid", DEV_FIELD_TEXT},         {"key", DEV_FIELD_TEXT},
                                      {"encryption", DEV_FIELD_INT},    {"enable", DEV_FIELD_INT},
                                      {"locktoap", DEV_FIELD_INT},      {"auto_distance", DEV_FIELD_INT}};
// Section and field text are null here because they depend on band and key. CPESetWdsConfig sets
// them in a copy and leaves this row as it is.
const DevRequestSpec kCpeOnbWdsSpec = {"CPESetWdsConfig", kSet,        kCpeOnbWireless, nullptr, nullptr, kCpeOnbTimeoutMs,
                                 DEV_FIELDS(kCpeOnbWdsFields), DEV_REQ_CHECKED | DEV_REQ_CPE};


// The group name is part of each entry, so each pair of list and band needs its own table. "ssid"
// is left out because OnCPEGetScanList reads it separately.
#define CPE_ONB_SCAN_ROW(group)                                                                         \
  {DEV_REPLY_INT("encryption", group, QZWCPEScanEntry_s, encryption),                           \
   DEV_REPLY_INT("rssi", group, QZWCPEScanEntry_s, rssi),                                       \
   DEV_REPLY_LONG("bssid", group, QZWCPEScanEntry_s, bssid),                                    \
   DEV_REPLY_INT("snr", group, QZWCPEScanEntry_s, snr),                                         \
   DEV_REPLY_INT("noise", group, QZWCPEScanEntry_s, noise),                                     \
   DEV_REPLY_INT("signal", group, QZWCPEScanEntry_s, signal),                                   \
   DEV_REPLY_INT("tdma_enable", group, QZWCPEScanEntry_s, tdmaEnable),                          \
   DEV_REPLY_TEXT("device_name", group, QZWCPEScanEntry_s, deviceName)}
const DevReplyField kCpeOnbMotorScan2g[] = CPE_ONB_SCAN_ROW("wlan_motor_scan_2g");
const DevReplyField kCpeOnbMotorScan5g[] = CPE_ONB_SCAN_ROW("wlan_motor_scan_5g");
const DevReplyField kCpeOnbFreshScan2g[] = CPE_ONB_SCAN_ROW("wlan_fresh_scanlist_2g");
const DevReplyField kCpeOnbFreshScan5g[] = CPE_ONB_SCAN_ROW("wlan_fresh_scanlist_5g");
#undef CPE_ONB_SCAN_ROW
// Counted on one table and used for all four, which holds as long as they come from the same
// macro.
const int kCpeOnbScanRowFields = (int)(sizeof(kCpeOnbMotorScan2g) / sizeof(kCpeOnbMotorScan2g[0]));

// The choice made here must agree with the table picked in OnCPEGetScanList, whose entries carry
// the same group names.
const char* CpeOnbScanGroup(int motorScan, int is2g) {
  const CpeOnbBands& names = motorScan != 0 ? kCpeOnbMotorScan : kCpeOnbFreshScan;
  return is2g != 0 ? names.name2g : names.name5g;
}

}  // namespace

// Sends ssid and key with fixed settings: enable 1, locktoap 0, auto_distance 1. "encryption"
// follows from the key, 1 with one and 0 without. A call covers one band, 2.4 GHz when use5g is 0.
int QZWCOMMHLIPC::CPESetWdsConfig(const QZWCPEWdsSettings_s* settings, int use5g, RecordQueue* replyQueue,
                                  DeviceRoute route) {
  if (settings == nullptr) return QZWCOMMHLIPC_ERR;
  const char* section = use5g != 0 ? "wlan_wds_5g" : "wlan_wds_2g";
  // An empty key is an open link: "encryption" 0 and no "key" named.
  const bool keyed = settings->key[0] != '\0';
  char spec[QZWCOMMHLIPC_SPEC_SIZE];
  // 5 GHz with a key gives "wlan_wds_5g ( key ssid encryption enable locktoap auto_distance )";
  // without a key only that name drops out.
  snprintf(spec, sizeof(spec), "%s%sssid encryption enable locktoap auto_distance )", section,
           keyed ? " ( key " : " ( ");
  DevRequestSpec row = kCpeOnbWdsSpec;
  row.section = section;
  // The row points into the local buffer, so it must not be kept beyond this call.
  row.fieldSpec = spec;
  DevFieldValue values[] = {DevText(settings->ssid), keyed ? DevText(settings->key) : DevNone(),
                            DevNumber(keyed ? 1 : 0), DevNumber(1), DevNumber(0), DevNumber(1)};
  return SendTableRequest(row, values, replyQueue, route);
}

// Stores the same two numbers in the section of each chosen band and sends them in one request.
// ackNumber goes out whatever autoDistance is.
int QZWCOMMHLIPC::CPESetWdsDistance(int autoDistance, int ackNumber, int use2g, int use5g, RecordQueue* replyQueue,
                                    DeviceRoute route) {
  if (pComm == nullptr || (use2g == 0 && use5g == 0)) return QZWCOMMHLIPC_ERR;
  int id = QZWCOMMUNICATION::GenCommID();
  int result = 0;
  std::string spec;
  // A band that was not chosen leaves a null slot, which the loop skips.
  const char* sections[2] = {use2g != 0 ? "wlan_wds_2g" : nullptr, use5g != 0 ? "wlan_wds_5g" : nullptr};
  for (const char* section : sections) {
    if (section == nullptr) continue;
    int r = pComm->SetGroupValueInt(id, autoDistance, "auto_distance", section, kCpeOnbWireless);
    // An OR of negative numbers stays negative, but different codes can mix: -2 | -3 gives -1.
    // Callers should go by the sign.
    if (r < 0) result |= r;
    r = pComm->SetGroupValueInt(id, ackNumber, "ack_number", section, kCpeOnbWireless);
    if (r < 0) result |= r;
    // Both bands give "wlan_wds_2g ( auto_distance ack_number ) wlan_wds_5g ( auto_distance
    // ack_number )".
    if (!spec.empty()) spec += " ";
    spec += std::string(section) + " ( auto_distance ack_number )";
  }
  if (result < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request CPESetWdsDistance: a value was refused (%d)\n", result);
    // No send follows that would use the values already stored under id, so they are dropped here.
    pComm->requestPage.RemoveComm(id);
    return result;
  }
  return SendDeviceRequest(kSet, spec.c_str(), kCpeOnbTimeoutMs, kCpeOnbWireless, replyQueue, id, route,
                           DevSendOptions().ToCpe());
}

int QZWCOMMHLIPC::CPEStartMotorScan(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  if (use2g == 0 && use5g == 0) return QZWCOMMHLIPC_ERR;
  std::string spec = CpeOnbJoinBands(kCpeOnbStartScan, use2g, use5g);
  // The request only names its actions. No values were stored beforehand, so -1 stands where
  // CPESetWdsDistance passes its id.
  return SendDeviceRequest(kDo, spec.c_str(), kCpeOnbTimeoutMs, kCpeOnbWireless, replyQueue, -1, route,
                           DevSendOptions().ToCpe());
}

namespace {

// The do requests whose chosen names each carry "null".
DevRequestSpec CpeOnbNullListRow(const char* name, const std::string& spec) {
  // The row keeps the pointer from spec.c_str(), not a copy, so the caller's string must live
  // until SendTableRequest returns. The field list stays empty until the caller sets it.
  return DevRequestSpec{name,           kDo, kCpeOnbWireless, "null", spec.c_str(), kCpeOnbTimeoutMs, nullptr, 0,
                        DEV_REQ_CHECKED | DEV_REQ_CPE};
}

}  // namespace

int QZWCOMMHLIPC::CPEStopMotorScan(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  if (use2g == 0 && use5g == 0) return QZWCOMMHLIPC_ERR;
  std::string spec = CpeOnbNullList(kCpeOnbStopScan, use2g, use5g);
  DevRequestField fields[] = {{kCpeOnbStopScan.name2g, DEV_FIELD_TEXT}, {kCpeOnbStopScan.name5g, DEV_FIELD_TEXT}};
  DevRequestSpec row = CpeOnbNullListRow("CPEStopMotorScan", spec);
  row.fields = fields;
  row.fieldCount = DevFieldCount(fields);
  // Both names stay in the field list, 2.4 GHz first. The band not chosen gets DevNone, in step
  // with its absence from spec.
  DevFieldValue values[] = {use2g != 0 ? DevText("null") : DevNone(), use5g != 0 ? DevText("null") : DevNone()};
  return SendTableRequest(row, values, replyQueue, route);
}

int QZWCOMMHLIPC::CPEMotorSearch(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  // Neither band still sends its empty list.
  std::string spec = CpeOnbNullList(kCpeOnbSearch, use2g, use5g);
  DevRequestField fields[] = {{kCpeOnbSearch.name2g, DEV_FIELD_TEXT}, {kCpeOnbSearch.name5g, DEV_FIELD_TEXT}};
  DevRequestSpec row = CpeOnbNullListRow("CPEMotorSearch", spec);
  row.fields = fields;
  row.fieldCount = DevFieldCount(fields);
  DevFieldValue values[] = {use2g != 0 ? DevText("null") : DevNone(), use5g != 0 ? DevText("null") : DevNone()};
  return SendTableRequest(row, values, replyQueue, route);
}

namespace {

// Shared by the three result requests, which differ only in their names. The names sent here are
// the groups in which the readers later look.
int CpeOnbGetBands(QZWCOMMHLIPC* ipc, const CpeOnbBands& names, int use2g, int use5g, RecordQueue* replyQueue,
             DeviceRoute route) {
  if (use2g == 0 && use5g == 0) return QZWCOMMHLIPC_ERR;
  std::string spec = CpeOnbJoinBands(names, use2g, use5g);
  return ipc->SendDeviceRequest(kGet, spec.c_str(), kCpeOnbTimeoutMs, kCpeOnbWireless, replyQueue, -1, route,
                                DevSendOptions().ToCpe());
}

}  // namespace

int QZWCOMMHLIPC::CPEGetMotorScanResult(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  // The reply is read by CPEScanListCount and OnCPEGetScanList with a nonzero motorScan.
  return CpeOnbGetBands(this, kCpeOnbMotorScan, use2g, use5g, replyQueue, route);
}

int QZWCOMMHLIPC::CPEGetFreshScanList(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  // The reply is read by the same two readers with motorScan 0.
  return CpeOnbGetBands(this, kCpeOnbFreshScan, use2g, use5g, replyQueue, route);
}

int QZWCOMMHLIPC::CPEGetMotorSearchResult(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  return CpeOnbGetBands(this, kCpeOnbSearchResult, use2g, use5g, replyQueue, route);
}

// ---- readers ----

int QZWCOMMHLIPC::CPEScanListCount(int commId, int motorScan, int is2g) {
  if (pComm == nullptr) return 0;
  // Counted by "bssid" rather than "ssid", because a hidden network has no name to count. A
  // negative count is reported as 0, just like a missing engine.
  int n = pComm->GetGroupValueCount("bssid", CpeOnbScanGroup(motorScan, is2g), commId, kCpeOnbWireless);
  return n > 0 ? n : 0;
}

// Reads as many rows as count says, without comparing it to the reply. Take count from
// CPEScanListCount with the same commId, motorScan and is2g, and provide at least that many
// entries.
int QZWCOMMHLIPC::OnCPEGetScanList(QZWCPEScanEntry_s* entries, int count, int motorScan, int is2g, int commId) {
  if (entries == nullptr || count < 0 || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  const DevReplyField* row = motorScan != 0 ? (is2g != 0 ? kCpeOnbMotorScan2g : kCpeOnbMotorScan5g)
                                            : (is2g != 0 ? kCpeOnbFreshScan2g : kCpeOnbFreshScan5g);
  const char* group = CpeOnbScanGroup(motorScan, is2g);
  int result = 0;
  for (int i = 0; i < count; ++i) {
    // A hidden network has no name: its "ssid" read does not count.
    DevReadText(pComm, commId, kCpeOnbWireless, "ssid", group, i, entries[i].ssid, sizeof(entries[i].ssid));
    // A failed row does not end the loop: later entries are still read, and the OR carries the
    // failure into the result.
    result |= DevReadReply(pComm, commId, kCpeOnbWireless, row, kCpeOnbScanRowFields, &entries[i], i);
  }
  return result;
}

// The band flag is reversed against the scan readers: nonzero means 5 GHz here. The search status
// lands in *value, where QZW_CPE_SEARCH_RUNNING marks a search still under way; the return value
// is the result of the read itself.
int QZWCOMMHLIPC::OnCPEGetMotorSearchResult(int* value, int is5g, int commId) {
  if (value == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(value, "monitor_search_res", is5g != 0 ? kCpeOnbSearchResult.name5g : kCpeOnbSearchResult.name2g,
                                 commId, kCpeOnbWireless);
}

// "wait_time" sits at the top level of the reply, outside the band groups, so no band is asked
// for.
int QZWCOMMHLIPC::OnCPEWaitTime(int* seconds, int commId) {
  if (seconds == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetValueInt(seconds, "wait_time", commId, kCpeOnbWireless);
}

// The connect and scan variants read the same key; commId alone decides whose reply it is.
int QZWCOMMHLIPC::OnCPEConnectWaitTime(int* seconds, int commId) { return OnCPEWaitTime(seconds, commId); }

int QZWCOMMHLIPC::OnCPEScanWaitTime(int* seconds, int commId) { return OnCPEWaitTime(seconds, commId); }

// ---- the onboarding device's connection status ----

int QZWCOMMHLIPC::GetConnectStatus(RecordQueue* replyQueue, DeviceRoute route) {
  // Unlike the bridge requests this one goes without the ToCpe option, and its timeout is 5
  // seconds instead of 15.
  return SendDeviceRequest(kDo, "get_connect_status", kCpeOnbStatusTimeoutMs, "onboarding", replyQueue, -1, route);
}

// Has to name the module of its request, "onboarding", and not the "wireless" of the readers
// above.
int QZWCOMMHLIPC::OnGetConnectStatus(int commId, int* status) {
  if (status == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetValueInt(status, "status", commId, "onboarding");
}
