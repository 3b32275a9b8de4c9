// A wireless bridge's link reads: the WDS link of a band with the LAN side
// (forwarded to the far unit through the near one), and the WAN and system
// state of the unit the route addresses. Each is one combined get; the
// readers take their own sections of the one answer.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <string.h>

#include <string>

#include "engine/requests/device_request_rows.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_cpe_records.h"

namespace {

const char kWireless[] = "wireless";
const char kCpeNetworkModule[] = "network";
const char kWds2g[] = "wlan_wds_2g";
const char kWds5g[] = "wlan_wds_5g";
const char kWdsStatus2g[] = "wlan_wds_2g_status";
const char kWdsStatus5g[] = "wlan_wds_5g_status";
const int kCpeTimeoutMs = 15000;

#define WDS_CONFIG(group)                                            \
  {DEV_REPLY_TEXT("ssid", group, QZWCPEWdsConfig_s, ssid),           \
   DEV_REPLY_LONG("bssid", group, QZWCPEWdsConfig_s, bssid)}
const DevReplyField kConfig2g[] = WDS_CONFIG(kWds2g);
const DevReplyField kConfig5g[] = WDS_CONFIG(kWds5g);
#undef WDS_CONFIG

#define WDS_STATUS(group)                                                                                           \
  {DEV_REPLY_INT("connect_status", group, QZWCPEWdsStatus_s, connectStatus),                                       \
   DEV_REPLY_INT("signal", group, QZWCPEWdsStatus_s, signal),                                                      \
   DEV_REPLY_INT("noise", group, QZWCPEWdsStatus_s, noise),                                                        \
   DEV_REPLY_INT("ccq", group, QZWCPEWdsStatus_s, ccq),                                                            \
   DEV_REPLY_INT("tx_rate", group, QZWCPEWdsStatus_s, txRate),                                                     \
   DEV_REPLY_INT("rx_rate", group, QZWCPEWdsStatus_s, rxRate),                                                     \
   DEV_REPLY_INT("ack_number", group, QZWCPEWdsStatus_s, ackNumber),                                               \
   DEV_REPLY_TEXT("conn_time", group, QZWCPEWdsStatus_s, connTime)}
const DevReplyField kStatus2g[] = WDS_STATUS(kWdsStatus2g);
const DevReplyField kStatus5g[] = WDS_STATUS(kWdsStatus5g);
#undef WDS_STATUS

const DevReplyField kLanReply[] = {
    DEV_REPLY_INT("ip_mode", "lan", QZWCPELanInfo_s, ipMode),
    DEV_REPLY_LONG("macaddr", "lan", QZWCPELanInfo_s, macaddr),
    DEV_REPLY_INT("ipaddr", "lan", QZWCPELanInfo_s, ipaddr),
    DEV_REPLY_INT("netmask", "lan", QZWCPELanInfo_s, netmask),
};

template <size_t N>
int ReadAll(QZWCOMMUNICATION* comm, int commId, const char* module, const DevReplyField (&fields)[N], void* record) {
  return DevReadReply(comm, commId, module, fields, (int)N, record);
}

}  // namespace

int QZWCOMMHLIPC::CPEGetWdsStatus(int use2g, int use5g, RecordQueue* replyQueue, DeviceRoute route) {
  // The 2.4 GHz pair first; the LAN side is always asked, so a call with
  // neither band still reads it.
  std::string spec;
  if (use2g != 0) spec += "[wireless wlan_wds_2g wlan_wds_2g_status ";
  if (use5g != 0) spec += use2g != 0 ? "wlan_wds_5g wlan_wds_5g_status " : "[wireless wlan_wds_5g wlan_wds_5g_status ";
  spec += "[network lan ";
  return SendDeviceRequest(QZWCOMM_METHOD_GET, spec.c_str(), kCpeTimeoutMs, nullptr, replyQueue, -1, route,
                           DevSendOptions().ToCpe());
}

int QZWCOMMHLIPC::CPEGetNetworkStatus(RecordQueue* replyQueue, DeviceRoute route) {
  // Asked of the unit the route names itself: no bridge forward.
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "[network wan_status [system  sys ", kCpeTimeoutMs, nullptr, replyQueue,
                           -1, route);
}

int QZWCOMMHLIPC::OnCPEGetWdsConfig(QZWCPEWdsConfig_s* config, int is5g, int commId) {
  if (config == nullptr) return QZWCOMMHLIPC_ERR;
  return is5g != 0 ? ReadAll(pComm, commId, kWireless, kConfig5g, config)
                   : ReadAll(pComm, commId, kWireless, kConfig2g, config);
}

int QZWCOMMHLIPC::OnCPEGetWdsStatus(QZWCPEWdsStatus_s* status, int is5g, int commId) {
  if (status == nullptr) return QZWCOMMHLIPC_ERR;
  return is5g != 0 ? ReadAll(pComm, commId, kWireless, kStatus5g, status)
                   : ReadAll(pComm, commId, kWireless, kStatus2g, status);
}

int QZWCOMMHLIPC::OnCPEGetLanInfo(QZWCPELanInfo_s* lan, int commId) {
  if (lan == nullptr) return QZWCOMMHLIPC_ERR;
  return ReadAll(pComm, commId, kCpeNetworkModule, kLanReply, lan);
}
