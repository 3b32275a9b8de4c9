// The IP filter: its switch and mode, and its black and white lists of at
// most QZW_FIREWALL_ENTRIES address ranges each. The device names each
// entry's section (blacklist_<n>, whitelist_<n>); a delete names entries by
// their places in the list as read.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/requests/system_storage/system_request_table.h"
#include "engine/requests/device_request_rows.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kFirewall[] = "firewall";
using devreq::kShort;
using devreq::kLong;
// "blacklist :" and a blank and an index for each entry.
const size_t kDeleteSpecSize = 512;

const DevRequestField kStatusFields[] = {{"enabled", DEV_FIELD_INT}, {"filter_mode", DEV_FIELD_INT}};
const DevRequestSpec kNetworkFirewallStatus = {
    "SetFirewallStatus",       QZWCOMM_METHOD_SET, kFirewall, "ipctrl", "ipctrl ( enabled filter_mode )", kShort,
    DEV_FIELDS(kStatusFields), DEV_REQ_CHECKED};
const DevRequestSpec kNetworkFirewallGet = {
    "GetFirewall", QZWCOMM_METHOD_GET, kFirewall,      nullptr, "ipctrl blacklist whitelist",
    kShort,        DEV_NO_FIELDS,      DEV_REQ_CHECKED};

const char* ListName(int list) {
  return list == QZW_FIREWALL_BLACK ? "blacklist" : list == QZW_FIREWALL_WHITE ? "whitelist" : nullptr;
}

// The group of an entry's section name "blacklist_<n>" / "whitelist_<n>"
// with n 1-16 and nothing after it, else null: the name goes into a field
// spec, where a blank or a parenthesis would name other sections.
const char* SectionList(const char* name) {
  for (const char* list : {"blacklist", "whitelist"}) {
    size_t n = strlen(list);
    if (strncmp(name, list, n) != 0 || name[n] != '_') continue;
    const char* digits = name + n + 1;
    size_t len = strlen(digits);
    if (len == 0 || len > 2 || digits[0] == '0') return nullptr;
    for (size_t i = 0; i < len; ++i)
      if (digits[i] < '0' || digits[i] > '9') return nullptr;
    int number = atoi(digits);
    return number >= 1 && number <= QZW_FIREWALL_ENTRIES ? list : nullptr;
  }
  return nullptr;
}

// The entry's three sent texts, each cut to its field (the record is the
// caller's).
struct EntryTexts {
  char startIp[QZW_FIREWALL_TEXT_SIZE];
  char endIp[QZW_FIREWALL_TEXT_SIZE];
  char desc[QZW_FIREWALL_TEXT_SIZE];
  explicit EntryTexts(const QZWFirewallEntry_s& e) {
    UtilCopyText(startIp, sizeof(startIp), e.startIp);
    UtilCopyText(endIp, sizeof(endIp), e.endIp);
    UtilCopyText(desc, sizeof(desc), e.desc);
  }
};

// Reads count rows of list into entries; the OR of the reads.
int NetworkFirewallReadList(QZWCOMMUNICATION* e, int commId, const char* list, int count, QZWFirewallEntry_s* entries) {
  int r = 0;
  for (int i = 0; i < count; ++i) {
    QZWFirewallEntry_s& out = entries[i];
    int suffix = -1;
    int s = e->GetInstanceSuffix(&suffix, i, "start_ip", list, commId, kFirewall);
    if (s == 0 && suffix > 0) snprintf(out.name, sizeof(out.name), "%s_%d", list, suffix);
    r |= s;
    r |= DevReadText(e, commId, kFirewall, "desc", list, i, out.desc, sizeof(out.desc));
    r |= DevReadText(e, commId, kFirewall, "start_ip", list, i, out.startIp, sizeof(out.startIp));
    r |= DevReadText(e, commId, kFirewall, "end_ip", list, i, out.endIp, sizeof(out.endIp));
  }
  return r;
}

int Clamped(int count) {
  if (count < 0) return 0;
  return count > QZW_FIREWALL_ENTRIES ? QZW_FIREWALL_ENTRIES : count;
}

}  // namespace

int QZWCOMMHLIPC::GetFirewall(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kNetworkFirewallGet, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::SetFirewallStatus(int enabled, int filterMode, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(enabled), DevNumber(filterMode)};
  return SendTableRequest(kNetworkFirewallStatus, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetFirewallEntry(const QZWFirewallEntry_s* entry, RecordQueue* replyQueue, DeviceRoute route) {
  if (entry == nullptr) return QZWCOMMHLIPC_ERR;
  char name[QZW_FIREWALL_TEXT_SIZE];
  UtilCopyText(name, sizeof(name), entry->name);
  const char* list = SectionList(name);
  if (list == nullptr) return QZWCOMMHLIPC_ERR;
  char fieldSpec[QZWCOMMHLIPC_SECTION_SIZE];
  // The list's group at the section's row: the body names the section.
  snprintf(fieldSpec, sizeof(fieldSpec), "%s ( start_ip end_ip desc ) ", list);
  // The row of the named section: the device keeps sections 1-16.
  int row = atoi(name + strlen(list) + 1);
  const SysSectionField fields[] = {
      {list, "start_ip", DEV_FIELD_TEXT}, {list, "end_ip", DEV_FIELD_TEXT}, {list, "desc", DEV_FIELD_TEXT}};
  const SysSectionSpec spec = {"SetFirewallEntry", QZWCOMM_METHOD_SET, kFirewall, fieldSpec, kShort, fields, 3};
  EntryTexts t(*entry);
  DevFieldValue v[] = {DevText(t.startIp), DevText(t.endIp), DevText(t.desc)};
  return SysSendSections(this, spec, v, replyQueue, route, row);
}

int QZWCOMMHLIPC::AddFirewallEntry(int list, int index, const QZWFirewallEntry_s* entry, RecordQueue* replyQueue,
                                   DeviceRoute route) {
  const char* name = ListName(list);
  // A refused argument or value is a negative code, never an id that no
  // reply would answer.
  if (name == nullptr || entry == nullptr || index < 0 || index >= QZW_FIREWALL_ENTRIES) return QZWCOMMHLIPC_ERR;
  char fieldSpec[QZWCOMMHLIPC_SECTION_SIZE];
  snprintf(fieldSpec, sizeof(fieldSpec), "%s ( start_ip end_ip desc )", name);
  const SysSectionField fields[] = {
      {name, "start_ip", DEV_FIELD_TEXT}, {name, "end_ip", DEV_FIELD_TEXT}, {name, "desc", DEV_FIELD_TEXT}};
  const SysSectionSpec spec = {"AddFirewallEntry", QZWCOMM_METHOD_ADD, kFirewall, fieldSpec, kLong, fields, 3};
  EntryTexts t(*entry);
  DevFieldValue v[] = {DevText(t.startIp), DevText(t.endIp), DevText(t.desc)};
  return SysSendSections(this, spec, v, replyQueue, route, index);
}

int QZWCOMMHLIPC::DeleteFirewallEntries(const int* indexes, int list, int count, RecordQueue* replyQueue,
                                        DeviceRoute route) {
  const char* name = ListName(list);
  if (indexes == nullptr || name == nullptr || count <= 0 || count > QZW_FIREWALL_ENTRIES) return QZWCOMMHLIPC_ERR;
  char fieldSpec[kDeleteSpecSize];
  int at = snprintf(fieldSpec, sizeof(fieldSpec), "%s :", name);
  for (int i = 0; i < count; ++i) {
    if (indexes[i] < 0 || indexes[i] >= QZW_FIREWALL_ENTRIES) return QZWCOMMHLIPC_ERR;
    at += snprintf(fieldSpec + at, sizeof(fieldSpec) - (size_t)at, " %d", indexes[i]);
  }
  return SendDeviceRequest(QZWCOMM_METHOD_DELETE, fieldSpec, kLong, kFirewall, replyQueue,
                           QZWCOMMUNICATION::GenCommID(), route);
}

int QZWCOMMHLIPC::OnGetFirewall(int commId, QZWFirewallConfig_s* config) {
  if (config == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The record holds QZW_FIREWALL_ENTRIES per list, the device's own limit:
  // a reply past it is cut there, never written beyond it.
  config->blacklistCount = Clamped(pComm->GetGroupValueCount("start_ip", "blacklist", commId, kFirewall));
  config->whitelistCount = Clamped(pComm->GetGroupValueCount("start_ip", "whitelist", commId, kFirewall));
  pComm->GetGroupValueInt(&config->enabled, "enabled", "ipctrl", commId, kFirewall);
  pComm->GetGroupValueInt(&config->filterMode, "filter_mode", "ipctrl", commId, kFirewall);
  return NetworkFirewallReadList(pComm, commId, "blacklist", config->blacklistCount, config->blacklist) |
         NetworkFirewallReadList(pComm, commId, "whitelist", config->whitelistCount, config->whitelist);
}
