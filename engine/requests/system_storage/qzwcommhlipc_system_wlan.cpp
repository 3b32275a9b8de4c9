// A connected router's host networks: the 2.4 GHz network and, on a router
// that steers between its bands, the band-steering network.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>

#include "engine/requests/device_request_rows.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"

namespace {

// This spec and kHostAndSteer share a request name, module and timeout, and differ only in the
// groups they ask for.
const DevRequestSpec kHostOnly = {"GetWlanHost",  QZWCOMM_METHOD_GET, "wireless",    nullptr,
                                  "wlan_host_2g", devreq::kShort,     DEV_NO_FIELDS, DEV_REQ_CHECKED};
const DevRequestSpec kHostAndSteer = {"GetWlanHost",          QZWCOMM_METHOD_GET, "wireless",    nullptr,
                                      "wlan_bs wlan_host_2g", devreq::kShort,     DEV_NO_FIELDS, DEV_REQ_CHECKED};

// The keys ssid, encryption and key also occur in kSteerFields. Only the group name keeps the two
// networks apart, so a row copied between the tables needs its group and its record type changed.
const DevReplyField kHostFields[] = {
    DEV_REPLY_INT("enable", "wlan_host_2g", QZWWlanHost_s, enabled),
    DEV_REPLY_TEXT("ssid", "wlan_host_2g", QZWWlanHost_s, ssid),
    DEV_REPLY_INT("encryption", "wlan_host_2g", QZWWlanHost_s, encryption),
    DEV_REPLY_TEXT("key", "wlan_host_2g", QZWWlanHost_s, key),
};
const DevReplyField kSteerFields[] = {
    DEV_REPLY_INT("bs_enable", "wlan_bs", QZWWlanBandSteer_s, bsEnabled),
    DEV_REPLY_INT("wifi_enable", "wlan_bs", QZWWlanBandSteer_s, wifiEnabled),
    DEV_REPLY_TEXT("ssid", "wlan_bs", QZWWlanBandSteer_s, ssid),
    DEV_REPLY_INT("encryption", "wlan_bs", QZWWlanBandSteer_s, encryption),
    DEV_REPLY_TEXT("key", "wlan_bs", QZWWlanBandSteer_s, key),
};

// Each value on its own, the codes ANDed: the result stays negative only
// while nothing at all was read.
int ReadEach(QZWCOMMUNICATION* comm, int commId, const DevReplyField* fields, int count, void* record) {
  // All bits start set, so the first code passes through unchanged. With codes -1, 0, -1 the
  // result goes -1, 0, 0: one successful read clears the sign for good. With a count of 0 it stays
  // -1.
  int r = -1;
  // Passing one row at a time keeps a missing key from affecting the reads of the others.
  for (int i = 0; i < count; ++i) r &= DevReadReply(comm, commId, "wireless", &fields[i], 1, record);
  return r;
}

}  // namespace

// The steering group is requested only when kind is 0 and bandSteering is nonzero. Kind 0 with
// bandSteering 1 picks kHostAndSteer; kind 1 with bandSteering 1 picks kHostOnly.
int QZWCOMMHLIPC::GetWlanHost(int kind, int bandSteering, RecordQueue* q, DeviceRoute route) {
  return SendTableRequest(kind == 0 && bandSteering != 0 ? kHostAndSteer : kHostOnly, nullptr, q, route);
}

// Both records are required even if the request asked for the host network alone.
int QZWCOMMHLIPC::OnGetWlanHost(int commId, QZWWlanHost_s* host, QZWWlanBandSteer_s* bandSteer) {
  if (host == nullptr || bandSteer == nullptr) return QZWCOMMHLIPC_ERR;
  int r = ReadEach(pComm, commId, kHostFields, sizeof(kHostFields) / sizeof(kHostFields[0]), host);
  // The same AND joins the two groups, so the result is negative only if both are. A host-only
  // reply giving 0 for the host and -1 for steering yields 0, which means success does not show
  // that bandSteer was filled.
  return r & ReadEach(pComm, commId, kSteerFields, sizeof(kSteerFields) / sizeof(kSteerFields[0]), bandSteer);
}
