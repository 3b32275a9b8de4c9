// The service ports (web, RTSP, media), UPnP port mapping, the camera's own
// access point and the read of the media encryption switch.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/requests/system_storage/system_request_table.h"
#include "engine/requests/device_request_rows.h"

namespace {

using devreq::kShort;
using devreq::kLong;

// Both entries use the key "port", so the section alone tells them apart. SetCetPorts passes its
// values without names, in this order: RTSP first, then media.
const SysSectionField kCetFields[] = {{"rtsp", "port", DEV_FIELD_INT}, {"vhttpd", "port", DEV_FIELD_INT}};
// The closing 2 is the number of kCetFields entries and is written by hand. A port added to that
// table needs this count, the field text and the value array in SetCetPorts changed with it.
const SysSectionSpec kCetSet = {"SetCetPorts", QZWCOMM_METHOD_SET, "cet", " rtsp ( port ) vhttpd ( port ) ", kShort,
                                kCetFields, 2};

const DevRequestField kHttpField[] = {{"listen_http", DEV_FIELD_INT}};
const DevRequestField kHttpsField[] = {{"listen_https", DEV_FIELD_INT}};
const DevRequestField kExtPortField[] = {{"ext_port", DEV_FIELD_INT}};
const DevRequestField kUpnpInfoFields[] = {{"enabled", DEV_FIELD_INT}, {"mode", DEV_FIELD_INT}};
const DevRequestField kApStatusField[] = {{"status", DEV_FIELD_INT}};
const DevRequestField kApKeyField[] = {{"key", DEV_FIELD_TEXT}};

// kHttp and kHttps share the request name, module and section and differ only in the key they
// write, so one SetUhttpdPort call changes one listening port and leaves the other out of the
// request.
const DevRequestSpec kHttp = {"SetUhttpdPort", QZWCOMM_METHOD_SET,     "uhttpd",       "main", " main ( listen_http ) ",
                              kShort,          DEV_FIELDS(kHttpField), DEV_REQ_CHECKED};
const DevRequestSpec kHttps = {
    "SetUhttpdPort", QZWCOMM_METHOD_SET,      "uhttpd",       "main", " main ( listen_https ) ",
    kShort,          DEV_FIELDS(kHttpsField), DEV_REQ_CHECKED};
const DevRequestSpec kCetGet = {"GetCetPorts", QZWCOMM_METHOD_GET, "cet",          nullptr, "rtsp vhttpd",
                                kShort,        DEV_NO_FIELDS,      DEV_REQ_CHECKED};
const DevRequestSpec kUhttpdGet = {"GetUhttpdPort", QZWCOMM_METHOD_GET, "uhttpd",       nullptr, "main",
                                   kShort,          DEV_NO_FIELDS,      DEV_REQ_CHECKED};
const DevRequestSpec kUpnpInfoSet = {
    "SetUpnpcInfo", QZWCOMM_METHOD_SET,          "upnpc",        "upnpc_info", "upnpc_info ( enabled mode ) ",
    kShort,         DEV_FIELDS(kUpnpInfoFields), DEV_REQ_CHECKED};
// This asks for both groups, while kUpnpStatusGet asks for upnp_status alone. OnGetUpnpcInfo reads
// the upnpc_info group, so it needs the reply to this request and not the one to GetUpnpcStatus.
const DevRequestSpec kUpnpInfoGet = {"GetUpnpcInfo", QZWCOMM_METHOD_GET,       "upnpc",
                                     nullptr,        "upnp_status upnpc_info", kShort,
                                     DEV_NO_FIELDS,  DEV_REQ_CHECKED};
const DevRequestSpec kUpnpStatusGet = {"GetUpnpcStatus", QZWCOMM_METHOD_GET, "upnpc",        nullptr, "upnp_status",
                                       kShort,           DEV_NO_FIELDS,      DEV_REQ_CHECKED};
const DevRequestSpec kApGet = {"GetDefaultAp", QZWCOMM_METHOD_GET, "wlan",         nullptr, "default_ap",
                               kLong,          DEV_NO_FIELDS,      DEV_REQ_CHECKED};
const DevRequestSpec kApStatus = {
    "SetApStatus", QZWCOMM_METHOD_DO,          "wlan",         "set_ap_status", "set_ap_status ( status )",
    kLong,         DEV_FIELDS(kApStatusField), DEV_REQ_CHECKED};
const DevRequestSpec kApKey = {
    "SetDefaultApKey",       QZWCOMM_METHOD_SET, "wlan", "default_ap", "default_ap ( key )", kLong,
    DEV_FIELDS(kApKeyField), DEV_REQ_CHECKED};
// The two media encryption reads have the same request name and section but go to different
// modules. GetMediaEncrypt chooses between them, and OnGetMediaEncrypt has to repeat the choice to
// find the value.
const DevRequestSpec kEncryptCet = {"GetMediaEncrypt", QZWCOMM_METHOD_GET, "cet", nullptr, "media_encrypt", kLong,
                                    DEV_NO_FIELDS,     DEV_REQ_CHECKED};
const DevRequestSpec kEncryptMedia = {"GetMediaEncrypt", QZWCOMM_METHOD_GET,
                                      "media_server",    nullptr,
                                      "media_encrypt",   kLong,
                                      DEV_NO_FIELDS,     DEV_REQ_CHECKED | DEV_REQ_ALT_DEVICE_ID};

// The mapping kinds the device keeps: 0 web, 1 RTSP, 3 media; 2 is none.
const char* UpnpSection(int kind) {
  // The result serves as the section name and as the start of the field text in SetUpnpPort. Kind
  // 1 gives "rtsp" and so "rtsp ( ext_port )"; kind 2, a negative number or anything above 3 gives
  // nullptr, which the caller must check before formatting.
  switch (kind) {
    case 0:
      return "uhttpd";
    case 1:
      return "rtsp";
    case 3:
      return "vhttpd";
  }
  return nullptr;
}

}  // namespace

int QZWCOMMHLIPC::SetCetPorts(const QZWDevicePorts_s* ports, RecordQueue* replyQueue, DeviceRoute route) {
  if (ports == nullptr) return QZWCOMMHLIPC_ERR;
  // The order must match kCetFields. Swapped values would still be two valid numbers, so the RTSP
  // port would land in vhttpd without an error here.
  DevFieldValue v[] = {DevNumber(ports->rtspPort), DevNumber(ports->mediaPort)};
  return SysSendSections(this, kCetSet, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetUhttpdPort(const QZWDevicePorts_s* ports, RecordQueue* replyQueue, DeviceRoute route) {
  if (ports == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevNumber(ports->webPort)};
  // Only the value 1 selects listen_https. OnGetUhttpdPort fills httpsSupport in the same struct,
  // so a caller that reads the ports first carries the device's own setting into this choice.
  return SendTableRequest(ports->httpsSupport == 1 ? kHttps : kHttp, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetCetPorts(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kCetGet, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetUhttpdPort(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kUhttpdGet, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetCetPorts(int commId, QZWDevicePorts_s* ports) {
  if (ports == nullptr) return QZWCOMMHLIPC_ERR;
  // The single | makes both reads run, where || would skip the media port once the RTSP read
  // returned nonzero. The result is 0 only when both reads return 0; one 0 and one -1 give -1.
  return pComm->GetGroupValueInt(&ports->rtspPort, "port", "rtsp", commId, "cet") |
         pComm->GetGroupValueInt(&ports->mediaPort, "port", "vhttpd", commId, "cet");
}

int QZWCOMMHLIPC::OnGetUhttpdPort(int commId, QZWDevicePorts_s* ports) {
  if (ports == nullptr) return QZWCOMMHLIPC_ERR;
  // A device that does not report https_support is read as plain HTTP. The port read alone decides
  // the return value, so the missing flag is no error.
  int https = 0;
  bool tls = pComm->GetGroupValueInt(&https, "https_support", "main", commId, "uhttpd") == 0;
  // Without a reported flag the caller's httpsSupport stays as it was, so a caller that tests it
  // afterwards should set it beforehand.
  if (tls) ports->httpsSupport = https;
  // With https_support 1 the port comes from listen_https; with 0, or with no such value, it comes
  // from listen_http. Both end up in webPort.
  const char* key = tls && https != 0 ? "listen_https" : "listen_http";
  return pComm->GetGroupValueInt(&ports->webPort, key, "main", commId, "uhttpd");
}

// The reply is not looked at, so this 0 does not tell whether the device took the ports. The same
// holds for OnSetUhttpdPort.
int QZWCOMMHLIPC::OnSetCetPorts(int) { return 0; }

int QZWCOMMHLIPC::OnSetUhttpdPort(int) { return 0; }

int QZWCOMMHLIPC::SetUpnpPort(int extPort, int kind, RecordQueue* replyQueue, DeviceRoute route) {
  const char* section = UpnpSection(kind);
  if (section == nullptr) return QZWCOMMHLIPC_ERR;  // nothing sent: no id to wait on
  // The section depends on the kind, so the field text and the spec are built for each call. The
  // spec points into this local buffer, so it is good only until the method returns and cannot
  // become a static table like those above.
  char fieldSpec[QZWCOMMHLIPC_SECTION_SIZE];
  snprintf(fieldSpec, sizeof(fieldSpec), "%s ( ext_port )", section);
  const DevRequestSpec spec = {"SetUpnpPort", QZWCOMM_METHOD_SET,        "upnpc",        section, fieldSpec,
                               kShort,        DEV_FIELDS(kExtPortField), DEV_REQ_CHECKED};
  DevFieldValue v[] = {DevNumber(extPort)};
  return SendTableRequest(spec, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetUpnpcInfo(QZWUpnpcInfo_s info, RecordQueue* replyQueue, DeviceRoute route) {
  // The order follows kUpnpInfoFields: enabled, then mode.
  DevFieldValue v[] = {DevNumber(info.enabled), DevNumber(info.mode)};
  return SendTableRequest(kUpnpInfoSet, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetUpnpcInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kUpnpInfoGet, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetUpnpcStatus(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kUpnpStatusGet, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetUpnpcInfo(int commId, QZWUpnpcInfo_s* info) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(&info->enabled, "enabled", "upnpc_info", commId, "upnpc") |
         pComm->GetGroupValueInt(&info->mode, "mode", "upnpc_info", commId, "upnpc");
}

int QZWCOMMHLIPC::OnGetUpnpcStatus(int commId, QZWUpnpStatus_s* status) {
  if (status == nullptr) return QZWCOMMHLIPC_ERR;
  // One table serves all the mappings, and the row number passed to DevReadReply picks the
  // device's row. The 4 in that call is the number of entries here and must grow with them.
  static const DevReplyField kMapping[] = {
      DEV_REPLY_INT("inner_port", "upnp_status", QZWUpnpMapping_s, innerPort),
      DEV_REPLY_INT("ext_port", "upnp_status", QZWUpnpMapping_s, extPort),
      DEV_REPLY_INT("ipaddr", "upnp_status", QZWUpnpMapping_s, ipaddr),
      DEV_REPLY_INT("status", "upnp_status", QZWUpnpMapping_s, status),
  };
  // The device's mapping rows 0, 1 and 3; row 2 is a kind it does not map.
  static const int kRows[QZW_UPNP_MAPPINGS] = {0, 1, 3};
  // The results are ORed together, so a row that fails does not stop the later ones, but it does
  // make the whole read return nonzero.
  int r = 0;
  // The caller's slot and the device's row differ: slots 0, 1 and 2 take rows 0, 1 and 3, so the
  // media mapping is in mappings[2]. Were QZW_UPNP_MAPPINGS raised without a new entry in kRows,
  // the added slot would get a zero there and read row 0 again.
  for (int i = 0; i < QZW_UPNP_MAPPINGS; ++i)
    r |= DevReadReply(pComm, commId, "upnpc", kMapping, 4, &status->mappings[i], kRows[i]);
  return r;
}

int QZWCOMMHLIPC::GetDefaultAp(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kApGet, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::SetApStatus(int status, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue v[] = {DevNumber(status)};
  return SendTableRequest(kApStatus, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetDefaultApKey(const char* key, RecordQueue* replyQueue, DeviceRoute route) {
  // Only a null key is refused here; an empty text or one of any length is passed on to
  // SendTableRequest.
  if (key == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue v[] = {DevText(key)};
  return SendTableRequest(kApKey, v, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetDefaultAp(int commId, QZWWlanDefaultAp_s* ap) {
  if (ap == nullptr) return QZWCOMMHLIPC_ERR;
  // The -1 stands where the row readers pass a row number, because default_ap is read as a single
  // section. Both reads run, so status is still fetched when the ssid read fails, and the key is
  // not read back.
  return DevReadText(pComm, commId, "wlan", "ssid", "default_ap", -1, ap->ssid, sizeof(ap->ssid)) |
         pComm->GetGroupValueInt(&ap->status, "status", "default_ap", commId, "wlan");
}

int QZWCOMMHLIPC::GetMediaEncrypt(RecordQueue* replyQueue, DeviceRoute route, int* outPassthroughId) {
  // An alternative device id of 1 or more selects the media_server request; 0 or a negative id
  // selects the cet one.
  return SendTableRequest(GetAltVmsDeviceId() >= 1 ? kEncryptMedia : kEncryptCet, nullptr, replyQueue, route,
                          outPassthroughId);
}

int QZWCOMMHLIPC::OnGetMediaEncrypt(int commId, int* enabled) {
  if (enabled == nullptr) return QZWCOMMHLIPC_ERR;
  // The module is worked out again from the current id and not taken from the reply. If the id
  // crossed 1 between request and reply, the value would be looked up in a module that the request
  // did not name.
  const char* module = GetAltVmsDeviceId() >= 1 ? "media_server" : "cet";
  return pComm->GetGroupValueInt(enabled, "enabled", "media_encrypt", commId, module);
}
