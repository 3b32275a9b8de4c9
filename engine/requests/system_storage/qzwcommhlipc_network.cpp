// The WAN side of a device: PPPoE, a static address or DHCP (with the
// follow-up address query and the release of the old address), PPPoE
// connect and disconnect, the live WAN state and the kind of uplink.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/requests/system_storage/system_request_table.h"
#include "engine/requests/device_request_rows.h"

namespace {

// Module of the stored WAN settings; kNetwork below is the module of the actions and the live
// state. A reader must name the module its request was sent to, or it looks for the values in the
// wrong place.
const char kProtocol[] = "protocol";
const char kNetwork[] = "network";
using devreq::kShort;
using devreq::kLong;

// Row i takes value i of the array SetWanPppoe builds, so the order here is binding. A new field
// needs three more edits: that array, the entry text in kPppoe and the count at its end.
const SysSectionField kPppoeFields[] = {{"wan", "wan_type", DEV_FIELD_INT},
                                        {"pppoe", "username", DEV_FIELD_TEXT},
                                        {"pppoe", "password", DEV_FIELD_TEXT},
                                        {"pppoe", "dial_mode", DEV_FIELD_INT},
                                        {"pppoe", "mtu", DEV_FIELD_INT}};
// Addresses and masks travel as 32-bit integers, not as dotted text. The MTU stands between the
// gateway and the two DNS servers, and SetWanStatic's values follow the same order.
const SysSectionField kStaticFields[] = {{"wan", "wan_type", DEV_FIELD_INT},    {"static", "ipaddr", DEV_FIELD_INT},
                                         {"static", "netmask", DEV_FIELD_INT},  {"static", "gateway", DEV_FIELD_INT},
                                         {"static", "mtu", DEV_FIELD_INT},      {"static", "pri_dns", DEV_FIELD_INT},
                                         {"static", "snd_dns", DEV_FIELD_INT}};
const SysSectionField kDhcpFields[] = {{"wan", "wan_type", DEV_FIELD_INT}, {"dhcp", "mtu", DEV_FIELD_INT}};
// A subset of kStaticFields: gateway, MTU and DNS servers are not part of this request.
const SysSectionField kModifyFields[] = {{"wan", "wan_type", DEV_FIELD_INT},
                                         {"static", "ipaddr", DEV_FIELD_INT},
                                         {"static", "netmask", DEV_FIELD_INT}};

// The last number is the row count of the field table, written by hand: 5 for the five rows of
// kPppoeFields. The specs built with DEV_FIELDS further down name just their table.
const SysSectionSpec kPppoe = {"SetWanPppoe", QZWCOMM_METHOD_SET, kProtocol,
                               "wan ( wan_type ) pppoe ( username password dial_mode mtu ) ", kShort, kPppoeFields, 5};
const SysSectionSpec kStatic = {"SetWanStatic", QZWCOMM_METHOD_SET, kProtocol,
                                "wan ( wan_type ) static ( ipaddr netmask gateway mtu pri_dns snd_dns ) ", kShort,
                                kStaticFields, 7};
const SysSectionSpec kDhcp = {"SetWanDhcp", QZWCOMM_METHOD_SET, kProtocol, "wan ( wan_type ) dhcp ( mtu ) ", kShort,
                              kDhcpFields, 2};
// Waits with kLong, while the full static setting in kStatic uses kShort.
const SysSectionSpec kModify = {"ModifyStaticIP", QZWCOMM_METHOD_SET, kProtocol,
                                "wan ( wan_type ) static ( ipaddr netmask )", kLong, kModifyFields, 3};

// In this and the next two tables the key itself is the command; its value is just the text
// "null".
const DevRequestField kDhcpIpField[] = {{"get_dhcp_ip", DEV_FIELD_TEXT}};
const DevRequestField kReleaseField[] = {{"release_static_ip", DEV_FIELD_TEXT}};
const DevRequestField kConnTypeField[] = {{"get_connection_type", DEV_FIELD_TEXT}};
const DevRequestField kWanStatusFields[] = {{"proto", DEV_FIELD_INT}, {"operate", DEV_FIELD_INT}};

// The section is literally called "null": the request carries get_dhcp_ip inside it, and the entry
// text has to name the same section and key.
const DevRequestSpec kDhcpIp = {"GetDhcpIp", QZWCOMM_METHOD_DO,        kNetwork,       "null", " null ( get_dhcp_ip ) ",
                                kShort,      DEV_FIELDS(kDhcpIpField), DEV_REQ_CHECKED};
const DevRequestSpec kRelease = {
    "ReleaseStaticIp",         QZWCOMM_METHOD_DO, kNetwork, "null", " null ( release_static_ip ) ", kShort,
    DEV_FIELDS(kReleaseField), DEV_REQ_CHECKED};
const DevRequestSpec kConnType = {
    "GetConnectionType",        QZWCOMM_METHOD_DO, kNetwork, "null", "null ( get_connection_type )", kLong,
    DEV_FIELDS(kConnTypeField), DEV_REQ_CHECKED};
const DevRequestSpec kChangeWan = {"ChangeWanStatus",
                                   QZWCOMM_METHOD_DO,
                                   kNetwork,
                                   "change_wan_status",
                                   " change_wan_status ( proto operate ) ",
                                   kShort,
                                   DEV_FIELDS(kWanStatusFields),
                                   DEV_REQ_CHECKED};
// A plain read: no section to write into and no fields, just the entry wanted. "wan_status" is
// also the section that the rows of kStatusReply read from.
const DevRequestSpec kWanStatus = {"GetWanStatus", QZWCOMM_METHOD_GET, kNetwork,       nullptr, "wan_status",
                                   kShort,         DEV_NO_FIELDS,      DEV_REQ_CHECKED};

// Each row names its own key, section and member, so unlike in the request tables the order has no
// meaning here. The struct in a row must be the type of the record handed to the reader, because
// the reader gets that record as a bare pointer.
const DevReplyField kPppoeReply[] = {
    DEV_REPLY_INT("ip_mode", "pppoe", QZWWanPppoe_s, ipMode),
    DEV_REPLY_TEXT("password", "pppoe", QZWWanPppoe_s, password),
    DEV_REPLY_TEXT("username", "pppoe", QZWWanPppoe_s, username),
    DEV_REPLY_INT("demand_idle", "pppoe", QZWWanPppoe_s, demandIdle),
    DEV_REPLY_INT("manual_idle", "pppoe", QZWWanPppoe_s, manualIdle),
    DEV_REPLY_INT("dial_mode", "pppoe", QZWWanPppoe_s, dialMode),
    DEV_REPLY_INT("dns_mode", "pppoe", QZWWanPppoe_s, dnsMode),
    DEV_REPLY_INT("proto", "pppoe", QZWWanPppoe_s, proto),
    DEV_REPLY_INT("wan_type", "pppoe", QZWWanPppoe_s, wanType),
    DEV_REPLY_INT("mtu", "pppoe", QZWWanPppoe_s, mtu),
    DEV_REPLY_INT("conn_mode", "pppoe", QZWWanPppoe_s, connMode),
};
const DevReplyField kStaticReply[] = {
    DEV_REPLY_INT("pri_dns", "static", QZWWanStatic_s, priDns),
    DEV_REPLY_INT("snd_dns", "static", QZWWanStatic_s, sndDns),
    DEV_REPLY_INT("mtu", "static", QZWWanStatic_s, mtu),
    DEV_REPLY_INT("ipaddr", "static", QZWWanStatic_s, ipaddr),
    DEV_REPLY_INT("proto", "static", QZWWanStatic_s, proto),
    DEV_REPLY_INT("wan_type", "static", QZWWanStatic_s, wanType),
    DEV_REPLY_INT("fac_ipaddr", "static", QZWWanStatic_s, facIpaddr),
    DEV_REPLY_INT("gateway", "static", QZWWanStatic_s, gateway),
    DEV_REPLY_INT("netmask", "static", QZWWanStatic_s, netmask),
};
const DevReplyField kDhcpReply[] = {
    DEV_REPLY_INT("mtu", "dhcp", QZWWanDhcp_s, mtu),
    DEV_REPLY_INT("dns_mode", "dhcp", QZWWanDhcp_s, dnsMode),
    DEV_REPLY_INT("enable_broadcast", "dhcp", QZWWanDhcp_s, enableBroadcast),
    DEV_REPLY_TEXT("hostname", "dhcp", QZWWanDhcp_s, hostname),
    DEV_REPLY_INT("proto", "dhcp", QZWWanDhcp_s, proto),
    DEV_REPLY_INT("wan_type", "dhcp", QZWWanDhcp_s, wanType),
};
// A MAC address has 48 bits and doesn't fit a 32-bit integer, hence the LONG rows for the two
// addresses.
const DevReplyField kPortReply[] = {
    DEV_REPLY_INT("wan_type", "wan", QZWWanPort_s, wanType),
    DEV_REPLY_INT("proto", "wan", QZWWanPort_s, proto),
    DEV_REPLY_INT("wan_rate", "wan", QZWWanPort_s, wanRate),
    DEV_REPLY_LONG("fac_macaddr", "wan", QZWWanPort_s, facMacaddr),
    DEV_REPLY_LONG("macaddr", "wan", QZWWanPort_s, macaddr),
};
// error_code is a field of the section like the others. OnGetWanStatus doesn't turn it into its
// return value, so the caller has to look at it in the record.
const DevReplyField kStatusReply[] = {
    DEV_REPLY_INT("error_code", "wan_status", QZWWanStatus_s, errorCode),
    DEV_REPLY_INT("down_speed", "wan_status", QZWWanStatus_s, downSpeed),
    DEV_REPLY_INT("up_speed", "wan_status", QZWWanStatus_s, upSpeed),
    DEV_REPLY_INT("proto", "wan_status", QZWWanStatus_s, proto),
    DEV_REPLY_INT("link_status", "wan_status", QZWWanStatus_s, linkStatus),
    DEV_REPLY_INT("pppoe_link_status", "wan_status", QZWWanStatus_s, pppoeLinkStatus),
    DEV_REPLY_LONG("macaddr", "wan_status", QZWWanStatus_s, macaddr),
    DEV_REPLY_INT("ipaddr", "wan_status", QZWWanStatus_s, ipaddr),
    DEV_REPLY_INT("netmask", "wan_status", QZWWanStatus_s, netmask),
    DEV_REPLY_INT("gateway", "wan_status", QZWWanStatus_s, gateway),
    DEV_REPLY_INT("pri_dns", "wan_status", QZWWanStatus_s, priDns),
    DEV_REPLY_INT("snd_dns", "wan_status", QZWWanStatus_s, sndDns),
    DEV_REPLY_INT("up_time", "wan_status", QZWWanStatus_s, upTime),
    DEV_REPLY_INT("phy_link_status", "wan_status", QZWWanStatus_s, phyLinkStatus),
};
// Fills the same struct as kDhcpReply but other members, result and ipv4 alone, so one record can
// take both replies without either overwriting the other. The null section means the keys stand at
// the top level of the reply.
const DevReplyField kDhcpQueryReply[] = {
    DEV_REPLY_INT("result", nullptr, QZWWanDhcp_s, result),
    DEV_REPLY_INT("ipv4", nullptr, QZWWanDhcp_s, ipv4),
};
const DevReplyField kConnReply[] = {
    DEV_REPLY_INT("link_type", nullptr, QZWConnectionInfo_s, linkType),
    DEV_REPLY_TEXT("ssid", nullptr, QZWConnectionInfo_s, ssid),
    DEV_REPLY_INT("rssi", nullptr, QZWConnectionInfo_s, rssi),
};

}  // namespace

// Sends the account with the dial mode and the MTU. The wan_type sent is the fixed QZW_WAN_PPPOE;
// wanType and the other members of the record that are read from replies are ignored.
int QZWCOMMHLIPC::SetWanPppoe(const QZWWanPppoe_s* c, RecordQueue* replyQueue, DeviceRoute route) {
  if (c == nullptr) return QZWCOMMHLIPC_ERR;
  // Bounded copies of the caller's texts; the password copy is wiped.
  char user[QZW_NET_TEXT_SIZE];
  char password[QZW_NET_TEXT_SIZE];
  // Copies the whole field and doesn't look for an end, so a text without a terminator is no
  // problem here. Both source fields must be at least QZW_NET_TEXT_SIZE bytes long.
  memcpy(user, c->username, sizeof(user));
  memcpy(password, c->password, sizeof(password));
  // The last byte is given up for the terminator: a name that fills all QZW_NET_TEXT_SIZE bytes
  // loses its last character.
  user[sizeof(user) - 1] = '\0';
  password[sizeof(password) - 1] = '\0';
  DevFieldValue v[] = {DevNumber(QZW_WAN_PPPOE), DevText(user), DevText(password), DevNumber(c->dialMode),
                       DevNumber(c->mtu)};
  // The result is kept instead of returned at once, so that the wipe runs after a failed send too.
  // It can't run earlier, since v is built on the password buffer.
  int r = SysSendSections(this, kPppoe, v, replyQueue, route);
  // Through a volatile pointer the writes must be carried out; a plain memset on a buffer about to
  // go out of scope may be optimized away. The loop covers the full buffer, as bytes after the
  // terminator were copied as well.
  volatile char* wipe = password;
  for (size_t i = 0; i < sizeof(password); ++i) wipe[i] = 0;
  return r;
}

int QZWCOMMHLIPC::SetWanStatic(const QZWWanStatic_s* c, RecordQueue* replyQueue, DeviceRoute route) {
  if (c == nullptr) return QZWCOMMHLIPC_ERR;
  // Same order as kStaticFields. The wan_type is fixed to QZW_WAN_STATIC, whatever c->wanType
  // holds.
  DevFieldValue v[] = {DevNumber(QZW_WAN_STATIC),       DevNumber((int32_t)c->ipaddr), DevNumber((int32_t)c->netmask),
                       DevNumber((int32_t)c->gateway),   DevNumber(c->mtu),            DevNumber((int32_t)c->priDns),
                       DevNumber((int32_t)c->sndDns)};
  return SysSendSections(this, kStatic, v, replyQueue, route);
}

// Only the MTU is taken from the record. The address the device obtains is asked for separately,
// with GetDhcpIp.
int QZWCOMMHLIPC::SetWanDhcp(const QZWWanDhcp_s* c, RecordQueue* replyQueue, DeviceRoute route) {
  if (c == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevNumber(QZW_WAN_DHCP), DevNumber(c->mtu)};
  return SysSendSections(this, kDhcp, v, replyQueue, route);
}

// Unlike the three setters above, this one sends the caller's wanType instead of a fixed kind.
int QZWCOMMHLIPC::ModifyStaticIP(int wanType, uint32_t ipaddr, uint32_t netmask, RecordQueue* replyQueue,
                                 DeviceRoute route) {
  // The cast changes the sign but keeps the 32 bits: a netmask of 0xFFFFFF00 is sent as -256 and
  // is the same mask again once read as unsigned.
  DevFieldValue v[] = {DevNumber(wanType), DevNumber((int32_t)ipaddr), DevNumber((int32_t)netmask)};
  return SysSendSections(this, kModify, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetDhcpIp(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevText("null")};
  return SendTableRequest(kDhcpIp, v, replyQueue, route);
}

int QZWCOMMHLIPC::ReleaseStaticIp(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevText("null")};
  return SendTableRequest(kRelease, v, replyQueue, route);
}

int QZWCOMMHLIPC::ChangeWanStatus(int operate, RecordQueue* replyQueue, DeviceRoute route) {
  // proto is always sent as 0; operate alone tells the device what to do and goes out as given.
  DevFieldValue v[] = {DevNumber(0), DevNumber(operate)};
  return SendTableRequest(kChangeWan, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetWanStatus(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kWanStatus, nullptr, replyQueue, route);
}

// Kinds 0 to 2 ask for the section of that setup; any other asks for the general "wan" section: 1
// gives "static", 7 and -1 give "wan". Pass the same kind to OnGetWanType, or it will look for a
// section that wasn't requested.
int QZWCOMMHLIPC::GetWanType(int kind, RecordQueue* replyQueue, DeviceRoute route) {
  // Indexed by kind, so the order has to agree with QZW_WAN_PPPOE, QZW_WAN_STATIC and
  // QZW_WAN_DHCP, by which OnGetWanType chooses its table.
  static const char* const kSections[] = {"pppoe", "static", "dhcp"};
  const char* section = kind >= 0 && kind <= 2 ? kSections[kind] : "wan";
  // Built on each call because the entry depends on kind, while the other specs are constants.
  const DevRequestSpec spec = {"GetWanType", QZWCOMM_METHOD_GET, kProtocol,      nullptr, section,
                               kShort,       DEV_NO_FIELDS,      DEV_REQ_CHECKED};
  return SendTableRequest(spec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetConnectionType(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevText("null")};
  return SendTableRequest(kConnType, v, replyQueue, route);
}

// kind also fixes what record must point to: QZWWanPppoe_s, QZWWanStatic_s, QZWWanDhcp_s or, for
// any other kind, QZWWanPort_s. The compiler can't check this through the void pointer, and a
// wrong type would have values written at the wrong offsets.
int QZWCOMMHLIPC::OnGetWanType(int commId, int kind, void* record) {
  if (record == nullptr) return QZWCOMMHLIPC_ERR;
  // What the reply lacks stays as the caller set it; a missing value is
  // no failure of the read.
  switch (kind) {
    case QZW_WAN_PPPOE:
      DevReadReply(pComm, commId, kProtocol, kPppoeReply, CountOf(kPppoeReply), record);
      break;
    case QZW_WAN_STATIC:
      DevReadReply(pComm, commId, kProtocol, kStaticReply, CountOf(kStaticReply), record);
      break;
    case QZW_WAN_DHCP:
      DevReadReply(pComm, commId, kProtocol, kDhcpReply, CountOf(kDhcpReply), record);
      break;
    // Counterpart of the "wan" fallback in GetWanType: both treat every kind outside the three as
    // a question about the port.
    default:
      DevReadReply(pComm, commId, kProtocol, kPortReply, CountOf(kPortReply), record);
      break;
  }
  return 0;
}

// Returns 0 even if the reply held none of the fields, so preset the record to tell a missing
// value from a real one.
int QZWCOMMHLIPC::OnGetWanStatus(int commId, QZWWanStatus_s* status) {
  if (status == nullptr) return QZWCOMMHLIPC_ERR;
  DevReadReply(pComm, commId, kNetwork, kStatusReply, CountOf(kStatusReply), status);
  return 0;
}

// Reads from kNetwork, the module GetDhcpIp sends to; SetWanDhcp itself goes to kProtocol. commId
// therefore has to be that of the address query.
int QZWCOMMHLIPC::OnSetWanDhcp(int commId, QZWWanDhcp_s* config) {
  if (config == nullptr) return QZWCOMMHLIPC_ERR;
  DevReadReply(pComm, commId, kNetwork, kDhcpQueryReply, CountOf(kDhcpQueryReply), config);
  return 0;
}

// All three keys are read from the top level of the reply, and a missing one doesn't change the
// return of 0.
int QZWCOMMHLIPC::OnGetConnectionType(int commId, QZWConnectionInfo_s* info) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  DevReadReply(pComm, commId, kNetwork, kConnReply, CountOf(kConnReply), info);
  return 0;
}
