// Fuzz target: the system and network replies the device request object
// takes apart itself: a log page (its total, the page's line count and each
// line split by width-limited scans into level and text) and the firewall's
// two lists (counts, row names from the device's section names, four texts
// per entry), and the module document (name lists into bits and flags, version
// lists and number lists into eight slots each). The device request object sends through a comm engine of the
// built-in device schema whose executor never runs: each input is put in as
// the reply of the request made and parsed there. No list count passes its
// room, every text read lands terminated within its field, a log line's
// text never holds the quote or brace that ends it, and a bare line split
// on its own obeys the same bounds; a module document's counts stay within
// their slots and its bits within the names it knows.
//
// Input: one byte choosing the reply (log page, firewall, module document), one the page
// number, then the reply text (or, for the log, also a bare line).
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/requests/system_storage/system_log_line.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_device_rig.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

fuzz::RequestRig<QZWCOMMHLIPC>* g_rig = nullptr;

void CheckEntry(const QZWLogEntry_s& e) {
  fuzz::Terminated(e.text, sizeof(e.text));
  if (strchr(e.text, '"') != nullptr || strchr(e.text, '}') != nullptr) abort();
}

void CheckLogPage(QZWCOMMHLIPC* device, int commId, int pageNum) {
  static QZWLogPage_s page;
  memset(&page, 'x', sizeof(page));
  page.total = 0;
  for (QZWLogEntry_s& e : page.entries) e.text[sizeof(e.text) - 1] = '\0';
  device->OnReadLogs(commId, &page, pageNum);
  int lines = SystemLogLinesOnPage(page.total, pageNum);
  if (lines < 0 || lines > QZW_LOG_LINES_PER_PAGE) abort();
  // The entries not read keep their 'x' filler, which holds neither end.
  for (const QZWLogEntry_s& e : page.entries) CheckEntry(e);
}

void CheckFirewall(QZWCOMMHLIPC* device, int commId) {
  static QZWFirewallConfig_s fw;
  memset(&fw, 0, sizeof(fw));
  device->OnGetFirewall(commId, &fw);
  if (fw.blacklistCount < 0 || fw.blacklistCount > QZW_FIREWALL_ENTRIES) abort();
  if (fw.whitelistCount < 0 || fw.whitelistCount > QZW_FIREWALL_ENTRIES) abort();
  for (const QZWFirewallEntry_s* list : {fw.blacklist, fw.whitelist}) {
    for (int i = 0; i < QZW_FIREWALL_ENTRIES; ++i) {
      fuzz::Terminated(list[i].startIp, sizeof(list[i].startIp));
      fuzz::Terminated(list[i].endIp, sizeof(list[i].endIp));
      fuzz::Terminated(list[i].name, sizeof(list[i].name));
      fuzz::Terminated(list[i].desc, sizeof(list[i].desc));
    }
  }
}

void CheckModuleSpec(QZWCOMMHLIPC* device, int commId) {
  static ModuleSpecInfo spec;
  memset(&spec, 0, sizeof(spec));
  device->OnGetModuleSpec(commId, &spec, "module_spec", -1, 1);
  for (int32_t count : {spec.streaming_count, spec.relay_count, spec.p2p_count, spec.exstreams_count}) {
    if (count < 0 || count > MODULE_SPEC_VERSION_SLOTS) abort();
  }
  for (int i = 0; i < MODULE_SPEC_VERSION_SLOTS; ++i) {
    fuzz::Terminated(spec.streaming_support_versions[i], MODULE_SPEC_TEXT_SIZE);
    fuzz::Terminated(spec.relay_support_versions[i], MODULE_SPEC_TEXT_SIZE);
    fuzz::Terminated(spec.p2p_support_versions[i], MODULE_SPEC_TEXT_SIZE);
  }
  fuzz::Terminated(spec.app_version, sizeof(spec.app_version));
  fuzz::Terminated(spec.timing_reboot_version, sizeof(spec.timing_reboot_version));
  if ((spec.network & ~3) != 0 || (spec.download & ~0x3F) != 0 || (spec.preview & ~0xF) != 0) abort();
  if ((spec.image_list & ~0x1F) != 0 || (spec.device_share & ~0x3F) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_rig = fuzz::StartDeviceRig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(3);
  const int pageNum = static_cast<int>(in.Below(6)) - 1;  // -1 .. 4
  const std::string reply = fuzz::Text(in.Rest());

  QZWCOMMHLIPC* device = g_rig->request;
  const int firstId = QZWCOMMUNICATION::GenCommID();
  const DeviceRoute route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, -1);
  if (kind == 0) {
    QZWLogQuery_s q = {0, 0, pageNum > 0 ? pageNum : 1, 8, 0};
    int commId = device->ReadLogs(&q, &g_rig->q.out, route);
    fuzz::ParseAsReply(device->GetComm(), commId, reply);
    CheckLogPage(device, commId, pageNum);
    QZWLogEntry_s bare;
    SystemLogParseLine(reply.c_str(), &bare);
    CheckEntry(bare);
  } else if (kind == 1) {
    int commId = device->GetFirewall(&g_rig->q.out, route);
    fuzz::ParseAsReply(device->GetComm(), commId, reply);
    CheckFirewall(device, commId);
  } else {
    int commId = device->GetModuleSpec(&g_rig->q.out, route);
    fuzz::ParseAsReply(device->GetComm(), commId, reply);
    CheckModuleSpec(device, commId);
  }
  // Nothing of this input stays: its values and its messages.
  g_rig->q.Forget(device->GetComm(), firstId);
  return 0;
}
