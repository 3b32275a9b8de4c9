// A wireless bridge's onboarding requests: the WDS link to its partner and
// its distance settings, the motorised antenna's scan and partner search,
// all forwarded to the far unit, and their readers; and the onboarding
// device's connection status.
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/device_request_rows.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/onboarding/qzwcommhlipc_cpe_records.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using devreq::kDo;
using devreq::kGet;
using devreq::kSet;

const char kWireless[] = "wireless";
const int kCpeTimeoutMs = 15000;
const int kConnectStatusTimeoutMs = 5000;

// A band choice's names, 2.4 GHz first, joined by one blank.
struct BandNames {
  const char* name2g;
  const char* name5g;
};
const BandNames kStartScan = {"wlan_motor_start_scan_2g", "wlan_motor_start_scan_5g"};
const BandNames kStopScan = {"wlan_motor_stop_scan_2g", "wlan_motor_stop_scan_5g"};
const BandNames kSearch = {"wlan_motor_search_2g", "wlan_motor_search_5g"};
const BandNames kMotorScan = {"wlan_motor_scan_2g", "wlan_motor_scan_5g"};
const BandNames kFreshScan = {"wlan_fresh_scanlist_2g", "wlan_fresh_scanlist_5g"};
const BandNames kSearchResult = {"motor_search_result_2g", "motor_search_result_5g"};

std::string JoinBands(const BandNames& names, int use2g, int use5g) {
  std::string spec;
  if (use2g != 0) spec += names.name2g;
  if (use5g != 0) {
    if (!spec.empty()) spec += " ";
    spec += names.name5g;
  }
  return spec;
}

// The "null ( a b )" list of a do request whose names carry the value "null".
std::string NullList(const BandNames& names, int use2g, int use5g) {
  std::string spec = "null ( ";
  if (use2g != 0) spec += std::string(names.name2g) + " ";
  if (use5g != 0) spec += std::string(names.name5g) + " ";
  return spec + " )";
}

const DevRequestField kWdsFields[] = {{"ssid", DEV_FIELD_TEXT},         {"key", DEV_FIELD_TEXT},
                                      {"encryption", DEV_FIELD_INT},    {"enable", DEV_FIELD_INT},
                                      {"locktoap", DEV_FIELD_INT},      {"auto_distance", DEV_FIELD_INT}};
const DevRequestSpec kWdsSpec = {"CPESetWdsConfig", kSet,        kWireless, nullptr, nullptr, kCpeTimeoutMs,
                                 DEV_FIELDS(kWdsFields), DEV_REQ_CHECKED | DEV_REQ_CPE};


#define SCAN_ROW(group)                                                                         \
  {DEV_REPLY_INT("encryption", group, QZWCPEScanEntry_s, encryption),                           \
   DEV_REPLY_INT("rssi", group, QZWCPEScanEntry_s, rssi),                                       \
   DEV_REPLY_LONG("bssid", group, QZWCPEScanEntry_s, bssid),                                    \
   DEV_REPLY_INT("snr", group, QZWCPEScanEntry_s, snr),                                         \
   DEV_REPLY_INT("noise", group, QZWCPEScanEntry_s, noise),                                     \
   DEV_REPLY_INT("signal", group, QZWCPEScanEntry_s, signal),                                   \
   DEV_REPLY_INT("tdma_enable", group, QZWCPEScanEntry_s, tdmaEnable),                          \
   DEV_REPLY_TEXT("device_name", group, QZWCPEScanEntry_s, deviceName)}
const DevReplyField kMotorScan2g[] = SCAN_ROW("wlan_motor_scan_2g");
const DevReplyField kMotorScan5g[] = SCAN_ROW("wlan_motor_scan_5g");
const DevReplyField kFreshScan2g[] = SCAN_ROW("wlan_fresh_scanlist_2g");
const DevReplyField kFreshScan5g[] = SCAN_ROW("wlan_fresh_scanlist_5g");
#undef SCAN_ROW
const int kScanRowFields = (int)(sizeof(kMotorScan2g) / sizeof(kMotorScan2g[0]));

const char* ScanGroup(int motorScan, int is2g) {
  const BandNames& names = motorScan != 0 ? kMotorScan : kFreshScan;
  return is2g != 0 ? names.name2g : names.name5g;
}

}  // namespace

int QZWCOMMHLIPC::CPESetWdsConfig(const QZWCPEWdsSettings_s* settings, int use5g, RecordQueue* replyQueue,
                                  DeviceRoute route) {
  if (settings == nullptr) return QZWCOMMHLIPC_ERR;
  const char* section = use5g != 0 ? "wlan_wds_5g" : "wlan_wds_2g";
  // An empty key is an open link: "encryption" 0 and no "key" named.
  const bool keyed = settings->key[0] != '\0';
  char spec[QZWCOMMHLIPC_SPEC_SIZE];
  snprintf(spec, sizeof(spec), "%s%sssid encryption enable locktoap auto_distance )", section,
           keyed ? " ( key " : " ( ");
  DevRequestSpec row = kWdsSpec;
  row.section = section;
  row.fieldSpec = spec;
  DevFieldValue values[] = {DevText(settings->ssid), keyed ? DevText(settings->key) : DevNone(),
                            DevNumber(keyed ? 1 : 0), DevNumber(1), DevNumber(0), DevNumber(1)};
  return SendTableRequest(row, values, replyQueue, route);
}

int QZWCOMMHLIPC::CPESetWdsDistance(int autoDistance, int ackNumber, int use2g, int use5g, RecordQueue* replyQueue,
                                    DeviceRoute route) {
  if (pComm == nullptr || (use2g == 0 && use5g == 0)) return QZWCOMMHLIPC_ERR;
  int id = QZWCOMMUNICATION::GenCommID();
  int result = 0;
  std::string spec;
  const char* sections[2] = {use2g != 0 ? "wlan_wds_2g" : nullptr, use5g != 0 ? "wlan_wds_5g" : nullptr};
  for (const char* section : sections) {
    if (section == nullptr) continue;
    int r = pComm->SetGroupValueInt(id, autoDistance, "auto_distance", section, kWireless);
    if (r < 0) result |= r;
    r = pComm->SetGroupValueInt(id, ackNumber, "ack_number", section, kWireless);
    if (r < 0) result |= r;
    if (!spec.empty()) spec += " ";
    spec += std::string(section) + " ( auto_distance ack_number )";
  }
  if (result < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request CPESetWdsDistance: a value was refused (%d)\n", result);
    pComm->requestPage.RemoveComm(id);
    return result;
  }
  return SendDeviceRequest(kSet, spec.c_str(), kCpeTimeoutMs, kWireless, replyQueue, id, route,
                           DevSendOptions().ToCpe());
}

int QZWCOMMHLIPC::CPEStartMotorScan(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  if (use2g == 0 && use5g == 0) return QZWCOMMHLIPC_ERR;
  std::string spec = JoinBands(kStartScan, use2g, use5g);
  return SendDeviceRequest(kDo, spec.c_str(), kCpeTimeoutMs, kWireless, replyQueue, -1, route,
                           DevSendOptions().ToCpe());
}

namespace {

// The do requests whose chosen names each carry "null".
DevRequestSpec NullListRow(const char* name, const std::string& spec) {
  return DevRequestSpec{name,           kDo, kWireless, "null", spec.c_str(), kCpeTimeoutMs, nullptr, 0,
                        DEV_REQ_CHECKED | DEV_REQ_CPE};
}

}  // namespace

int QZWCOMMHLIPC::CPEStopMotorScan(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  if (use2g == 0 && use5g == 0) return QZWCOMMHLIPC_ERR;
  std::string spec = NullList(kStopScan, use2g, use5g);
  DevRequestField fields[] = {{kStopScan.name2g, DEV_FIELD_TEXT}, {kStopScan.name5g, DEV_FIELD_TEXT}};
  DevRequestSpec row = NullListRow("CPEStopMotorScan", spec);
  row.fields = fields;
  row.fieldCount = DevFieldCount(fields);
  DevFieldValue values[] = {use2g != 0 ? DevText("null") : DevNone(), use5g != 0 ? DevText("null") : DevNone()};
  return SendTableRequest(row, values, replyQueue, route);
}

int QZWCOMMHLIPC::CPEMotorSearch(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  // Neither band still sends its empty list.
  std::string spec = NullList(kSearch, use2g, use5g);
  DevRequestField fields[] = {{kSearch.name2g, DEV_FIELD_TEXT}, {kSearch.name5g, DEV_FIELD_TEXT}};
  DevRequestSpec row = NullListRow("CPEMotorSearch", spec);
  row.fields = fields;
  row.fieldCount = DevFieldCount(fields);
  DevFieldValue values[] = {use2g != 0 ? DevText("null") : DevNone(), use5g != 0 ? DevText("null") : DevNone()};
  return SendTableRequest(row, values, replyQueue, route);
}

namespace {

int GetBands(QZWCOMMHLIPC* ipc, const BandNames& names, int use2g, int use5g, RecordQueue* replyQueue,
             DeviceRoute route) {
  if (use2g == 0 && use5g == 0) return QZWCOMMHLIPC_ERR;
  std::string spec = JoinBands(names, use2g, use5g);
  return ipc->SendDeviceRequest(kGet, spec.c_str(), kCpeTimeoutMs, kWireless, replyQueue, -1, route,
                                DevSendOptions().ToCpe());
}

}  // namespace

int QZWCOMMHLIPC::CPEGetMotorScanResult(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  return GetBands(this, kMotorScan, use2g, use5g, replyQueue, route);
}

int QZWCOMMHLIPC::CPEGetFreshScanList(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  return GetBands(this, kFreshScan, use2g, use5g, replyQueue, route);
}

int QZWCOMMHLIPC::CPEGetMotorSearchResult(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  return GetBands(this, kSearchResult, use2g, use5g, replyQueue, route);
}

// ---- readers ----

int QZWCOMMHLIPC::CPEScanListCount(int commId, int motorScan, int is2g) {
  if (pComm == nullptr) return 0;
  int n = pComm->GetGroupValueCount("bssid", ScanGroup(motorScan, is2g), commId, kWireless);
  return n > 0 ? n : 0;
}

int QZWCOMMHLIPC::OnCPEGetScanList(QZWCPEScanEntry_s* entries, int count, int motorScan, int is2g, int commId) {
  if (entries == nullptr || count < 0 || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  const DevReplyField* row = motorScan != 0 ? (is2g != 0 ? kMotorScan2g : kMotorScan5g)
                                            : (is2g != 0 ? kFreshScan2g : kFreshScan5g);
  const char* group = ScanGroup(motorScan, is2g);
  int result = 0;
  for (int i = 0; i < count; ++i) {
    // A hidden network has no name: its "ssid" read does not count.
    DevReadText(pComm, commId, kWireless, "ssid", group, i, entries[i].ssid, sizeof(entries[i].ssid));
    result |= DevReadReply(pComm, commId, kWireless, row, kScanRowFields, &entries[i], i);
  }
  return result;
}

int QZWCOMMHLIPC::OnCPEGetMotorSearchResult(int* value, int is5g, int commId) {
  if (value == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(value, "monitor_search_res", is5g != 0 ? kSearchResult.name5g : kSearchResult.name2g,
                                 commId, kWireless);
}

int QZWCOMMHLIPC::OnCPEWaitTime(int* seconds, int commId) {
  if (seconds == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetValueInt(seconds, "wait_time", commId, kWireless);
}

int QZWCOMMHLIPC::OnCPEConnectWaitTime(int* seconds, int commId) { return OnCPEWaitTime(seconds, commId); }

int QZWCOMMHLIPC::OnCPEScanWaitTime(int* seconds, int commId) { return OnCPEWaitTime(seconds, commId); }

// ---- the onboarding device's connection status ----

int QZWCOMMHLIPC::GetConnectStatus(RecordQueue* replyQueue, DeviceRoute route) {
  return SendDeviceRequest(kDo, "get_connect_status", kConnectStatusTimeoutMs, "onboarding", replyQueue, -1, route);
}

int QZWCOMMHLIPC::OnGetConnectStatus(int commId, int* status) {
  if (status == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetValueInt(status, "status", commId, "onboarding");
}
