// Replies of the system, time, log and network requests read back by the
// device request object's parsers on the built-in device schema: each row
// a request, the device's reply and what the parser makes of it.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Turns one request call into a capture-free lambda for a table row: the call runs on the device
// object d, may name the reply queue q, and its result is the request's id. A row then pairs this
// sender with a reply text and a check, and the check hands the same id to the matching reader and
// compares the record. Rows that must build a record before sending write the lambda out, since
// the macro holds a single expression.
#define SEND(call) [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->call; }

std::string SystemReadersRows(const char* list, int count) {
  std::string rows;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) rows += ",";
    rows += "{\"" + std::string(list) + "_" + std::to_string(i) + "\":{\"start_ip\":\"127.0.0." + std::to_string(i) +
            "\",\"end_ip\":\"127.0.1." + std::to_string(i) + "\",\"desc\":\"d" + std::to_string(i) + "\"}}";
  }
  return rows;
}

// Builds quoted log lines, for example "level>4[2026-01-02 10:00:04] event 4" for index 4. The
// level wraps after 7, and the seconds are a fixed 0 followed by the index, so the times stay well
// formed for up to ten lines.
std::string Lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    if (i > 0) lines += ",";
    lines += "\"level>" + std::to_string(i % 8) + "[2026-01-02 10:00:0" + std::to_string(i) + "] event " +
             std::to_string(i) + "\"";
  }
  return lines;
}

// A module document reply of the group's fields (a JSON object's inside).
std::string Spec(const std::string& fields) {
  // The argument is the inside of an object without its braces, so a row lists just the fields it
  // is about.
  return "{\"error_code\":0,\"function\":{\"module_spec\":{" + fields + "}}}";
}

// The numbers are written as JSON strings, as in ["1","2"], so the reader has to convert each one.
// Counting starts at 1, which makes the value at index 7 equal to 8.
std::string Numbers(int count) {
  std::string list;
  for (int i = 1; i <= count; ++i) list += (i > 1 ? ",\"" : "\"") + std::to_string(i) + "\"";
  return "[" + list + "]";
}

// Replies assembled from helper strings are built when the table is initialised, before any test
// runs. Every check gets the device object and the id of its own row's request, so no row depends
// on another.
const ipckit::CheckCase kSystemReadersReaders[] = {
    {"sys, alias only", SEND(GetSysSection(q, kDirect)),
     "{\"error_code\":0,\"system\":{\"sys\":{\"dev_alias\":\"Gate\",\"is_factory\":\"1\",\"hostname\":\"cam\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWDeviceSys_s s;
       // Filling each byte with 7 makes an untouched int read 0x07070707, which tells "not
       // written" apart from a real 0 or 1. The host name is emptied separately so that it is a
       // terminated string to compare.
       memset(&s, 0x7, sizeof(s));
       s.hostname[0] = '\0';
       // With 0 as the last argument only the alias is taken: the reply also carries is_factory
       // and hostname, yet both fields keep what the caller had.
       EXPECT_EQ(0, d->OnGetSystemSys(id, &s, 0));
       EXPECT_STREQ("Gate", s.alias);
       EXPECT_EQ(0x07070707, s.isFactory);
       EXPECT_STREQ("", s.hostname);
     }},
    {"sys, all fields", SEND(GetSysSection(q, kDirect)),
     "{\"error_code\":0,\"system\":{\"sys\":{\"dev_alias\":\"Gate\",\"is_factory\":\"1\",\"quickset_done\":\"0\","
     "\"hostname\":\"cam\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWDeviceSys_s s = {};
       // With 1 as the last argument the other fields are read as well, their text digits turned
       // into numbers.
       EXPECT_EQ(0, d->OnGetSystemSys(id, &s, 1));
       EXPECT_EQ(1, s.isFactory);
       EXPECT_EQ(0, s.quicksetDone);
       EXPECT_STREQ("cam", s.hostname);
     }},
    {"clock info", SEND(GetClockInfo(q, kDirect)),
     "{\"error_code\":0,\"system\":{\"clock_status\":{\"seconds_from_1970\":\"1767225600\",\"local_time\":"
     "\"2026-01-01 01:00:00\"},\"basic\":{\"timing_mode\":\"manual\",\"zone_id\":\"Europe/Paris\",\"timezone\":"
     "\"UTC%2b01%3a00\"},\"ntp\":{\"server\":\"pool.example\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWClockInfo_s c = {};
       // One read gathers three sections: the time from clock_status, the mode and zone from
       // basic, and the server from ntp. The word "manual" becomes 1.
       EXPECT_EQ(0, d->OnGetClockInfo(id, &c));
       EXPECT_EQ(1, c.timingMode);
       EXPECT_EQ(1767225600, c.secondsFrom1970);
       EXPECT_STREQ("Europe/Paris", c.zoneId);
       // The device sends this text percent-encoded, and the reader decodes it: %2b becomes the
       // plus sign and %3a the colon. The sample agrees with itself, since 1767225600 is midnight
       // UTC on 2026-01-01 and the local time is one hour later.
       EXPECT_STREQ("UTC+01:00", c.timezone);
       EXPECT_STREQ("pool.example", c.server);
       EXPECT_STREQ("2026-01-01 01:00:00", c.localTime);
     }},
    {"clock status", SEND(GetClockStatus(q, kDirect)),
     "{\"error_code\":0,\"system\":{\"clock_status\":{\"seconds_from_1970\":\"99\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       int seconds = 0;
       EXPECT_EQ(0, d->OnGetClockStatus(id, &seconds));
       EXPECT_EQ(99, seconds);
       // The null check holds even with a good answer waiting under this id.
       EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetClockStatus(id, nullptr));
     }},
    {"daylight saving", SEND(GetDSTInfo(q, kDirect)),
     "{\"error_code\":0,\"system\":{\"dst_manual\":{\"enabled\":\"on\",\"dst_savings\":\"60\",\"start_month\":\"3\","
     "\"start_week\":\"5\",\"start_day\":\"0\",\"start_hour\":\"2\",\"end_month\":\"10\",\"end_week\":\"5\","
     "\"end_day\":\"6\",\"end_hour\":\"3\",\"synced\":\"1\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWDstConfig_s c = {};
       // The switch comes as the word "on" and is stored as 1, while the other values are digits
       // in text form and are stored unchanged.
       EXPECT_EQ(0, d->OnGetDSTInfo(id, &c));
       EXPECT_EQ(1, c.enabled);
       EXPECT_EQ(60, c.savings);
       EXPECT_EQ(3, c.startMonth);
       EXPECT_EQ(5, c.startWeek);
       EXPECT_EQ(0, c.startDay);
       EXPECT_EQ(6, c.endDay);
       EXPECT_EQ(3, c.endHour);
       EXPECT_EQ(1, c.synced);
     }},
    {"timed reboot", SEND(GetTimingReboot(q, kDirect)),
     "{\"error_code\":0,\"timing_reboot\":{\"reboot\":{\"enabled\":\"on\",\"day\":\"7\",\"time\":\"03:30\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWTimingReboot_s p = {};
       EXPECT_EQ(0, d->OnGetTimingReboot(id, &p));
       EXPECT_EQ(1, p.enabled);
       EXPECT_EQ(7, p.day);
       EXPECT_STREQ("03:30", p.time);
     }},
    {"login lock", SEND(GetUnusualDetection(q, kDirect)),
     "{\"error_code\":0,\"unusual_detection\":{\"login_error\":{\"enabled\":\"on\",\"max_num_err\":\"6\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWLoginLock_s l = {};
       EXPECT_EQ(0, d->OnGetUnusualDetection(id, &l));
       EXPECT_EQ(1, l.enabled);
       EXPECT_EQ(6, l.maxErrors);
     }},
    {"platform binding whose enable is 2 keeps the caller's byte", SEND(GetPlatformBound(1, q, kDirect)),
     "{\"error_code\":0,\"qums_config\":{\"qums_info\":{\"enable\":\"2\",\"server\":\"p.example\",\"port\":\"7000\","
     "\"mfrs_id\":\"m\",\"comment\":\"c\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWPlatformBind_s b = {};
       // The enable field starts at 1 so that a write would show. The value 2 is neither on nor
       // off for the reader, so the 1 stays while the server and port from the same section are
       // still taken.
       b.enable = 1;
       EXPECT_EQ(0, d->OnGetPlatformBound(id, &b, 1));
       EXPECT_EQ(1, b.enable);
       EXPECT_STREQ("p.example", b.server);
       EXPECT_EQ(7000, b.port);
     }},
    {"platform binding in cloud config", SEND(GetPlatformBound(0, q, kDirect)),
     "{\"error_code\":0,\"cloud_config\":{\"qums_info\":{\"enable\":\"off\",\"server\":\"p.example\",\"port\":\"7000\","
     "\"mfrs_id\":\"m\",\"comment\":\"c\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWPlatformBind_s b = {};
       b.enable = 1;
       // The last argument selects the module the section is looked up in, cloud_config for 0 and
       // qums_config for 1, so it has to match the one given to the request. Here "off" is
       // understood and replaces the caller's 1 with 0.
       EXPECT_EQ(0, d->OnGetPlatformBound(id, &b, 0));
       EXPECT_EQ(0, b.enable);
       EXPECT_STREQ("m", b.mfrsId);
     }},
    {"log download address", SEND(DownloadLogs(1, 2, 0, q, kDirect)),
     "{\"error_code\":0,\"system\":{\"url\":\"/tmp/syslog.tar\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The reader is told no length, so the buffer has to have the full QZW_LOG_URL_SIZE.
       char url[QZW_LOG_URL_SIZE] = "";
       EXPECT_EQ(0, d->OnGetDownloadUrl(id, url));
       EXPECT_STREQ("/tmp/syslog.tar", url);
     }},
    {"log page 2 of 13 lines reads 5", SEND(CleanSyslog(q, kDirect)),
     "{\"error_code\":0,\"system\":{\"total\":\"13\",\"syslog\":[" + Lines(5) + "]}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWLogPage_s page;
       memset(&page, 0, sizeof(page));
       // A marker just behind the five expected lines: if the reader wrote a sixth entry, the 77
       // would be gone.
       page.entries[5].level = 77;
       // The reader goes by the answer stored under the id and not by the kind of request, which
       // is why a reply with log lines can be read after a clean request. The last argument is the
       // page number, counted from 1.
       EXPECT_EQ(0, d->OnReadLogs(id, &page, 2));
       EXPECT_EQ(13, page.total);
       EXPECT_EQ(4, page.entries[4].level);
       // Everything after the closing bracket is kept, including the space in front of "event".
       EXPECT_STREQ(" event 4", page.entries[4].text);
       EXPECT_EQ(77, page.entries[5].level);
     }},
    {"log page past the last", SEND(CleanSyslog(q, kDirect)),
     "{\"error_code\":0,\"system\":{\"total\":\"13\",\"syslog\":[" + Lines(2) + "]}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWLogPage_s page;
       memset(&page, 0, sizeof(page));
       // A page beyond the total is no error: the call returns 0 and reports the total of 13, but
       // the two lines in the reply are not copied.
       EXPECT_EQ(0, d->OnReadLogs(id, &page, 3));
       EXPECT_EQ(13, page.total);
       EXPECT_STREQ("", page.entries[0].text);
     }},
    {"log lines without a level, and one longer than the text", SEND(CleanSyslog(q, kDirect)),
     "{\"error_code\":0,\"system\":{\"total\":\"2\",\"syslog\":[\"no level] plain\\\"}\",\"level>3[x]" +
         std::string(190, 't') + "\"]}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWLogPage_s page;
       memset(&page, 0, sizeof(page));
       // The first line has no "level>" mark, so its level is 0, and its text is what follows the
       // bracket with the trailing quote and brace taken off. The second has 190 characters of
       // text, of which 127 are kept.
       EXPECT_EQ(0, d->OnReadLogs(id, &page, 1));
       EXPECT_EQ(0, page.entries[0].level);
       EXPECT_STREQ(" plain", page.entries[0].text);
       EXPECT_EQ(3, page.entries[1].level);
       EXPECT_EQ(std::string(127, 't'), page.entries[1].text);
     }},
    // WAN
    {"wan status", SEND(GetWanStatus(q, kDirect)),
     "{\"error_code\":0,\"network\":{\"wan_status\":{\"error_code\":\"0\",\"proto\":\"pppoe\",\"link_status\":\"1\","
     "\"macaddr\":\"00-11-22-33-44-55\",\"ipaddr\":\"127.0.0.10\",\"netmask\":\"255.255.255.0\","
     "\"gateway\":\"127.0.0.1\",\"up_time\":\"300\",\"phy_link_status\":\"1\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWWanStatus_s s = {};
       EXPECT_EQ(0, d->OnGetWanStatus(id, &s));
       EXPECT_EQ(2, s.proto);
       EXPECT_EQ(1, s.linkStatus);
       EXPECT_EQ(0x001122334455LL, s.macaddr);
       EXPECT_EQ(0x7F00000Au, s.ipaddr);
       EXPECT_EQ(0xFFFFFF00u, s.netmask);
       EXPECT_EQ(300, s.upTime);
       EXPECT_EQ(1, s.phyLinkStatus);
     }},
    {"wan type static", SEND(GetWanType(QZW_WAN_STATIC, q, kDirect)),
     "{\"error_code\":0,\"protocol\":{\"static\":{\"ipaddr\":\"127.0.0.10\",\"netmask\":\"255.255.0.0\","
     "\"gateway\":\"127.0.0.1\",\"mtu\":\"1500\",\"wan_type\":\"static\",\"fac_ipaddr\":\"127.0.0.64\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWWanStatic_s s = {};
       // The type argument decides which record the reader fills: the static one here, the PPPoE
       // one or the common port record in the next rows. The record passed has to be the one that
       // belongs to the type, and the type the one the request was made with.
       EXPECT_EQ(0, d->OnGetWanType(id, QZW_WAN_STATIC, &s));
       EXPECT_EQ(0x7F00000Au, s.ipaddr);
       EXPECT_EQ(0xFFFF0000u, s.netmask);
       EXPECT_EQ(1500, s.mtu);
       EXPECT_EQ(1, s.wanType);
       EXPECT_EQ(0x7F000040u, s.facIpaddr);
     }},
    {"wan type pppoe", SEND(GetWanType(QZW_WAN_PPPOE, q, kDirect)),
     "{\"error_code\":0,\"protocol\":{\"pppoe\":{\"username\":\"isp-user\",\"password\":\"isp-pass\","
     "\"dial_mode\":\"special2\",\"mtu\":\"1480\",\"conn_mode\":\"demand\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWWanPppoe_s p = {};
       EXPECT_EQ(0, d->OnGetWanType(id, QZW_WAN_PPPOE, &p));
       EXPECT_STREQ("isp-user", p.username);
       EXPECT_STREQ("isp-pass", p.password);
       // Words map to fixed numbers the callers rely on: "special2" is 3 for the dial mode and
       // "demand" is 2 for the connection mode.
       EXPECT_EQ(3, p.dialMode);
       EXPECT_EQ(1480, p.mtu);
       EXPECT_EQ(2, p.connMode);
     }},
    {"wan common section", SEND(GetWanType(7, q, kDirect)),
     "{\"error_code\":0,\"protocol\":{\"wan\":{\"wan_type\":\"dhcp\",\"wan_rate\":\"100F\",\"macaddr\":"
     "\"0A-0B-0C-0D-0E-0F\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWWanPort_s p = {};
       // A type of 7 reads the common wan section, where "dhcp" becomes 2 and "100F" becomes 3.
       // The reply has no factory MAC address, so that field keeps its 0.
       EXPECT_EQ(0, d->OnGetWanType(id, 7, &p));
       EXPECT_EQ(2, p.wanType);
       EXPECT_EQ(3, p.wanRate);
       EXPECT_EQ(0x0a0b0c0d0e0fLL, p.macaddr);
       EXPECT_EQ(0, p.facMacaddr);
     }},
    {"dhcp address query done", SEND(GetDhcpIp(q, kDirect)),
     "{\"error_code\":0,\"network\":{\"result\":\"success\",\"ipv4\":\"127.0.0.77\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWWanDhcp_s c = {};
       // The answer to the address query is read with OnSetWanDhcp. The word "success" becomes 1,
       // and the address arrives packed like the other addresses.
       EXPECT_EQ(0, d->OnSetWanDhcp(id, &c));
       EXPECT_EQ(1, c.result);
       EXPECT_EQ(0x7F00004Du, c.ipv4);
     }},
    {"connection type", SEND(GetConnectionType(q, kDirect)),
     "{\"error_code\":0,\"network\":{\"link_type\":\"wifi\",\"ssid\":\"home\",\"rssi\":\"3\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWConnectionInfo_s c = {};
       EXPECT_EQ(0, d->OnGetConnectionType(id, &c));
       EXPECT_EQ(1, c.linkType);
       EXPECT_STREQ("home", c.ssid);
       EXPECT_EQ(3, c.rssi);
     }},
    // ports, UPnP, access point, media encryption
    {"stream ports", SEND(GetCetPorts(q, kDirect)),
     "{\"error_code\":0,\"cet\":{\"rtsp\":{\"port\":\"554\"},\"vhttpd\":{\"port\":\"8000\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWDevicePorts_s p = {};
       // The two ports come from separate sections: the stream port from rtsp and the media port
       // from vhttpd.
       EXPECT_EQ(0, d->OnGetCetPorts(id, &p));
       EXPECT_EQ(554, p.rtspPort);
       EXPECT_EQ(8000, p.mediaPort);
     }},
    {"web port without tls support reads listen_http", SEND(GetUhttpdPort(q, kDirect)),
     "{\"error_code\":0,\"uhttpd\":{\"main\":{\"listen_http\":\"80\",\"listen_https\":\"443\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWDevicePorts_s p = {};
       // The reply names an HTTPS port but no https_support, so the HTTP port 80 is the one
       // reported and the support flag stays 0.
       EXPECT_EQ(0, d->OnGetUhttpdPort(id, &p));
       EXPECT_EQ(80, p.webPort);
       EXPECT_EQ(0, p.httpsSupport);
     }},
    {"web port over tls", SEND(GetUhttpdPort(q, kDirect)),
     "{\"error_code\":0,\"uhttpd\":{\"main\":{\"listen_http\":\"80\",\"listen_https\":\"443\","
     "\"https_support\":\"1\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWDevicePorts_s p = {};
       // The same two ports with https_support set to 1 give 443, so this flag alone decides which
       // of them becomes webPort.
       EXPECT_EQ(0, d->OnGetUhttpdPort(id, &p));
       EXPECT_EQ(443, p.webPort);
       EXPECT_EQ(1, p.httpsSupport);
     }},
    {"the stream ports set's answer carries nothing to read",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       const QZWDevicePorts_s p = {80, 554, 8000, 0};
       return d->SetCetPorts(&p, q, kDirect);
     },
     "{\"error_code\":0}", [](QZWCOMMHLIPC* d, int id) { EXPECT_EQ(0, d->OnSetCetPorts(id)); }},
    {"the web port set's answer carries nothing to read",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       const QZWDevicePorts_s p = {443, 0, 0, 1};
       return d->SetUhttpdPort(&p, q, kDirect);
     },
     "{\"error_code\":0}", [](QZWCOMMHLIPC* d, int id) { EXPECT_EQ(0, d->OnSetUhttpdPort(id)); }},
    {"upnp info", SEND(GetUpnpcInfo(q, kDirect)),
     "{\"error_code\":0,\"upnpc\":{\"upnpc_info\":{\"enabled\":\"on\",\"mode\":\"manual\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWUpnpcInfo_s u = {};
       EXPECT_EQ(0, d->OnGetUpnpcInfo(id, &u));
       EXPECT_EQ(1, u.enabled);
       EXPECT_EQ(1, u.mode);
     }},
    {"upnp status of four mappings fills the third entry from the fourth", SEND(GetUpnpcStatus(q, kDirect)),
     "{\"error_code\":0,\"upnpc\":{\"upnp_status\":[{\"inner_port\":\"80\",\"ext_port\":\"8080\",\"ipaddr\":"
     "\"127.0.0.10\",\"status\":\"on\"},{\"inner_port\":\"554\",\"ext_port\":\"10554\",\"status\":\"on\"},"
     "{\"inner_port\":\"1\",\"ext_port\":\"2\",\"status\":\"on\"},{\"inner_port\":\"8000\",\"ext_port\":\"18000\","
     "\"status\":\"off\"}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWUpnpStatus_s s = {};
       // Four mappings go into three entries. The first two keep their places, and the third entry
       // ends up with the fourth mapping's ports, 8000 and 18000, and its "off" state, not with
       // the 1 and 2 of the third mapping.
       d->OnGetUpnpcStatus(id, &s);
       EXPECT_EQ(8080, s.mappings[0].extPort);
       EXPECT_EQ(0x7F00000Au, s.mappings[0].ipaddr);
       EXPECT_EQ(10554, s.mappings[1].extPort);
       EXPECT_EQ(8000, s.mappings[2].innerPort);
       EXPECT_EQ(18000, s.mappings[2].extPort);
       EXPECT_EQ(0, s.mappings[2].status);
     }},
    {"access point", SEND(GetDefaultAp(q, kDirect)),
     "{\"error_code\":0,\"wlan\":{\"default_ap\":{\"ssid\":\"cam-ap\",\"status\":\"on\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWWlanDefaultAp_s a = {};
       EXPECT_EQ(0, d->OnGetDefaultAp(id, &a));
       EXPECT_STREQ("cam-ap", a.ssid);
       EXPECT_EQ(1, a.status);
     }},
    {"router networks, both sections", SEND(GetWlanHost(0, 1, q, kDirect)),
     "{\"error_code\":0,\"wireless\":{\"wlan_host_2g\":{\"enable\":\"1\",\"ssid\":\"home-24\",\"encryption\":"
     "\"1\",\"key\":\"k-2g-secret\"},\"wlan_bs\":{\"bs_enable\":\"1\",\"wifi_enable\":\"1\",\"ssid\":\"home\","
     "\"encryption\":\"1\",\"key\":\"k-bs-secret\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWWlanHost_s h = {};
       QZWWlanBandSteer_s b = {};
       // One call fills two records from two sections, and each section has its own key names:
       // enable for the host network, but bs_enable and wifi_enable for band steering.
       EXPECT_EQ(0, d->OnGetWlanHost(id, &h, &b));
       EXPECT_EQ(1, h.enabled);
       EXPECT_STREQ("home-24", h.ssid);
       EXPECT_EQ(1, h.encryption);
       EXPECT_STREQ("k-2g-secret", h.key);
       EXPECT_EQ(1, b.bsEnabled);
       EXPECT_EQ(1, b.wifiEnabled);
       EXPECT_STREQ("home", b.ssid);
       EXPECT_STREQ("k-bs-secret", b.key);
       // The host record is required, even if the caller is only after the other one.
       EXPECT_EQ(-1, d->OnGetWlanHost(id, nullptr, &b));
     }},
    {"router networks, the host section only", SEND(GetWlanHost(1, 0, q, kDirect)),
     "{\"error_code\":0,\"wireless\":{\"wlan_host_2g\":{\"enable\":\"1\",\"ssid\":\"home-24\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWWlanHost_s h = {};
       QZWWlanBandSteer_s b = {};
       // One of the two sections is enough for success, and the record of the absent one is left
       // as it was.
       EXPECT_EQ(0, d->OnGetWlanHost(id, &h, &b));
       EXPECT_STREQ("home-24", h.ssid);
       EXPECT_EQ(0, b.bsEnabled);
     }},
    {"router networks, nothing read", SEND(GetWlanHost(1, 0, q, kDirect)), "{\"error_code\":0,\"wireless\":{}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZWWlanHost_s h = {};
       QZWWlanBandSteer_s b = {};
       // With neither section in the reply the result is an error, although the device itself
       // reported error code 0.
       EXPECT_NE(0, d->OnGetWlanHost(id, &h, &b));
     }},
    {"media encryption", SEND(GetMediaEncrypt(q, kDirect, nullptr)),
     "{\"error_code\":0,\"cet\":{\"media_encrypt\":{\"enabled\":\"on\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       int enabled = 0;
       EXPECT_EQ(0, d->OnGetMediaEncrypt(id, &enabled));
       EXPECT_EQ(1, enabled);
     }},
    // firewall
    {"firewall of 3 black and 0 white entries", SEND(GetFirewall(q, kDirect)),
     "{\"error_code\":0,\"firewall\":{\"ipctrl\":{\"enabled\":\"on\",\"filter_mode\":\"blacklist\"},\"blacklist\":[" +
         SystemReadersRows("blacklist", 3) + "],\"whitelist\":[]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The record is static and so keeps its contents between calls, which is why it has to be
       // cleared before each read.
       static QZWFirewallConfig_s c;
       memset(&c, 0, sizeof(c));
       EXPECT_EQ(0, d->OnGetFirewall(id, &c));
       EXPECT_EQ(1, c.enabled);
       EXPECT_EQ(0, c.filterMode);
       // The counts come from the lengths of the lists, and each entry's name comes from the key
       // of its object. Entry 2 is therefore blacklist_3, and the entry behind it stays empty.
       EXPECT_EQ(3, c.blacklistCount);
       EXPECT_EQ(0, c.whitelistCount);
       EXPECT_STREQ("127.0.0.3", c.blacklist[2].startIp);
       EXPECT_STREQ("127.0.1.3", c.blacklist[2].endIp);
       EXPECT_STREQ("blacklist_3", c.blacklist[2].name);
       EXPECT_STREQ("d3", c.blacklist[2].desc);
       EXPECT_STREQ("", c.blacklist[3].startIp);
     }},
    {"firewall of 20 white entries is cut to 16", SEND(GetFirewall(q, kDirect)),
     "{\"error_code\":0,\"firewall\":{\"whitelist\":[" + SystemReadersRows("whitelist", 20) + "]}}",
     [](QZWCOMMHLIPC* d, int id) {
       static QZWFirewallConfig_s c;
       memset(&c, 0, sizeof(c));
       d->OnGetFirewall(id, &c);
       // The list is cut from the end: the first 16 of 20 entries are kept in order, and the count
       // tells the kept ones, so it can be used as a loop bound over the array.
       EXPECT_EQ(16, c.whitelistCount);
       EXPECT_STREQ("whitelist_16", c.whitelist[15].name);
       EXPECT_EQ(0, c.blacklistCount);
     }},
    // module document
    {"module document lists into bits and flags", SEND(GetModuleSpec(q, kDirect)),
     Spec("\"app_version\":\"2.1.0\",\"led\":\"1\",\"max_channels\":\"4\",\"storage_api_version\":\"2.0\","
          "\"network\":[\"ethernet\",\"wifi\"],\"video_codec\":[\"h265\"],\"events\":[\"tamper\"],"
          "\"download\":[\"video\",\"thumbnail\",\"hologram\"],\"device_share\":[\"voice\",\"cloud_storage\"],"
          "\"ai_enhance_range\":[\"face_enhance\",\"people_gallery\"],\"streaming_support_versions\":[\"1.0\",\"2.0\"],"
          "\"personalized_audio_alarm\":\"1\",\"flicker_support_version\":\"3\""),
     [](QZWCOMMHLIPC* d, int id) {
       static ModuleSpecInfo s;
       // The record is filled with sevens to show that, with 1 as the last argument, fields the
       // reply lacks are reset: motor and exstreams_count are expected to be 0, not the old bytes.
       memset(&s, 0x7, sizeof(s));
       EXPECT_EQ(0, d->OnGetModuleSpec(id, &s, "module_spec", -1, 1));
       EXPECT_STREQ("2.1.0", s.app_version);
       EXPECT_EQ(1, s.led);
       EXPECT_EQ(4, s.max_channels);
       EXPECT_STREQ("2.0", s.storage_api_version);
       // Lists of words become bits in one number, so "ethernet" and "wifi" together give 3.
       EXPECT_EQ(3, s.network);
       EXPECT_EQ(2, s.video_codec);
       // Other lists become one flag per word: a word that is not listed reads 0, as motion does
       // here beside tamper.
       EXPECT_EQ(0, s.events_motion);
       EXPECT_EQ(1, s.events_tamper);
       // Three words are listed, but only the two bits 0x01 and 0x20 are set. A word without a bit
       // does not make the read fail.
       EXPECT_EQ(0x21, s.download);
       EXPECT_EQ(DEVICE_SHARE_VOICE | DEVICE_SHARE_CLOUD_STORAGE, s.device_share);
       EXPECT_EQ(0, s.ai_enhance_traditional);
       EXPECT_EQ(1, s.ai_enhance_face);
       EXPECT_EQ(1, s.ai_enhance_people_gallery);
       EXPECT_EQ(2, s.streaming_count);
       EXPECT_STREQ("2.0", s.streaming_support_versions[1]);
       EXPECT_EQ(1, s.personalized_audio_alarm);
       EXPECT_EQ(3, s.flicker_support_version);
       EXPECT_EQ(0, s.motor);
       EXPECT_EQ(0, s.exstreams_count);
     }},
    {"module document of ten exstreams keeps eight", SEND(GetModuleSpec(q, kDirect)),
     Spec("\"app_version\":\"1\",\"exstreams\":" + Numbers(10) + ",\"support_get_by_page\":" + Numbers(9) +
          ",\"relay_support_versions\":[\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\"]"),
     [](QZWCOMMHLIPC* d, int id) {
       static ModuleSpecInfo s;
       memset(&s, 0, sizeof(s));
       EXPECT_EQ(0, d->OnGetModuleSpec(id, &s, "module_spec", -1, 0));
       // Every list has eight places. Ten streams, nine page entries and nine relay versions are
       // all cut to eight without an error, and the last one kept is the eighth of its list.
       EXPECT_EQ(8, s.exstreams_count);
       EXPECT_EQ(8, s.exstreams[7]);
       EXPECT_EQ(8, s.support_get_by_page[7]);
       EXPECT_EQ(8, s.relay_count);
       EXPECT_STREQ("h", s.relay_support_versions[7]);
     }},
    {"module document texts are cut to their slots", SEND(GetModuleSpec(q, kDirect)),
     Spec("\"app_version\":\"" + std::string(40, 'v') + "\",\"p2p_support_versions\":[\"" + std::string(20, 'p') +
          "\"]"),
     [](QZWCOMMHLIPC* d, int id) {
       static ModuleSpecInfo s;
       memset(&s, 0, sizeof(s));
       EXPECT_EQ(0, d->OnGetModuleSpec(id, &s, "module_spec", -1, 1));
       // One byte of each slot is for the terminator, so a text keeps at most
       // MODULE_SPEC_TEXT_SIZE - 1 characters. The second sample has 20 characters and would have
       // to grow if the slot ever held more than that.
       EXPECT_EQ(std::string(MODULE_SPEC_TEXT_SIZE - 1, 'v'), s.app_version);
       EXPECT_EQ(std::string(MODULE_SPEC_TEXT_SIZE - 1, 'p'), s.p2p_support_versions[0]);
       EXPECT_EQ(1, s.p2p_count);
     }},
    {"module document without its version keeps what it lacks", SEND(GetModuleSpec(q, kDirect)),
     Spec("\"motor\":\"1\""),
     [](QZWCOMMHLIPC* d, int id) {
       static ModuleSpecInfo s;
       memset(&s, 0, sizeof(s));
       s.led = 1;
       s.flicker_support_version = 5;
       // The version is what makes a document complete: without it the result is an error, yet
       // motor has already been taken from the reply. With 0 as the last argument led keeps the
       // caller's 1, but flicker_support_version is cleared from 5 to 0 all the same. Callers
       // therefore can't treat a failed read as one that changed nothing.
       EXPECT_NE(0, d->OnGetModuleSpec(id, &s, "module_spec", -1, 0));
       EXPECT_EQ(1, s.led);
       EXPECT_EQ(1, s.motor);
       EXPECT_EQ(0, s.flicker_support_version);
       EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetModuleSpec(id, nullptr, "module_spec", -1, 1));
     }},
    // an IoT hub's sub-device and the clients
    {"iot sub-device texts asked for", SEND(GetIotDeviceInfo(q, kDirect)),
     "{\"error_code\":0,\"iot_control\":{\"iot_device_info\":{\"type\":\"sensor\",\"uuid\":\"u-1\","
     "\"qr_code\":\"" + std::string(300, 'q') + "\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       char type[QZW_IOT_TEXT_SIZE] = "", uuid[QZW_IOT_TEXT_SIZE] = "", alias[QZW_IOT_TEXT_SIZE] = "before";
       static char qr[QZW_IOT_TEXT_SIZE];
       memset(qr, 0, sizeof(qr));
       // Each output is optional: a null pointer means the text is not wanted, and it does not
       // count against the result.
       EXPECT_EQ(0, d->OnGetIotDeviceInfo(id, type, uuid, nullptr, nullptr, nullptr, nullptr, nullptr));
       EXPECT_STREQ("sensor", type);
       EXPECT_STREQ("u-1", uuid);
       // An output that is asked for but absent from the reply makes the call fail, and its buffer
       // keeps the old text. Here that is the alias.
       EXPECT_NE(0, d->OnGetIotDeviceInfo(id, nullptr, nullptr, alias, nullptr, nullptr, nullptr, qr));
       EXPECT_STREQ("before", alias);
     }},
    {"client number", SEND(GetClientNum(q, kDirect)), "{\"error_code\":0,\"client_info\":{\"client_num\":\"3\"}}",
     [](QZWCOMMHLIPC* d, int id) {
       int n = 0;
       EXPECT_EQ(0, d->OnGetClientNum(id, &n));
       EXPECT_EQ(3, n);
       EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetClientNum(id, nullptr));
     }},
};
#undef SEND

// Adds nothing to the parameter base class; it only gives the table's rows a suite to run in. Each
// check builds its own records, so no setup is shared.
class SystemReaders : public ::testing::TestWithParam<ipckit::CheckCase> {};

TEST_P(SystemReaders, RecordFromTheReply) {
  ipckit::RunCheckCase(GetParam());
}

// Makes one test of every row, so a new row needs no other change. The prefix puts these tests in
// the suite Replies/SystemReaders, which keeps them apart from the plain test below that uses the
// bare name.
INSTANTIATE_TEST_SUITE_P(Replies, SystemReaders, ::testing::ValuesIn(kSystemReadersReaders), ipckit::CaseName());

// No request is sent here, so the id 1 stands for nothing. Each reader has to return the error
// code for a null record instead of writing through it.
TEST(SystemReaders, NullRecordsAreRefused) {
  ipckit::Objects o(false, false);
  QZWCOMMHLIPC* d = o.device.get();
  EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetFirewall(1, nullptr));
  EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnReadLogs(1, nullptr, 1));
  EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetWanType(1, 0, nullptr));
  EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetPlatformBound(1, nullptr, 0));
  EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetDownloadUrl(1, nullptr));
  EXPECT_EQ(QZWCOMMHLIPC_ERR, d->OnGetUpnpcStatus(1, nullptr));
}

}  // namespace
