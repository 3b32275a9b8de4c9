// The system, time, log and network builders of the device request object:
// each row a builder's arguments and the body the device would receive, or
// the refusal (a negative code, nothing queued).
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
// Wraps a call as a lambda without captures, so the call text can use the names d, q and r. The
// call runs in the test and not while the table is constructed, and a temporary such as
// std::string(32, 'n') lives until the call has returned. In WITH, rec is a local of the lambda
// and is gone after it returns, so a builder must take what it needs from the record during the
// call.
#define B(call) [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->call; }
// A builder given a record made by make, named rec.
#define WITH(make, call)                                \
  [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { \
    auto rec = make;                                    \
    return d->call;                                     \
  }

// Makes a daylight-saving rule that varies in its start month and start day alone, so that the row
// with month 13 differs from the valid one in what is being refused.
QZWDstConfig_s Dst(int startMonth, int startDay) {
  // The values go in by position: switch, minutes saved, then month, week, day and hour of the
  // start and the same four of the end. With Dst(3, 3) that gives start 3, 2, 3, 2 and end 11, 1,
  // 0, 3. The last 0 has no key in the expected body. Reordering the struct's fields would shift
  // these values without a compile error, as they are plain numbers.
  QZWDstConfig_s d = {1, 60, startMonth, 2, startDay, 2, 11, 1, 0, 3, 0};
  return d;
}

// Makes a firewall entry. SetFirewallEntry uses name as the section it writes, so "whitelist_2"
// becomes the key of the body, and a name with extra words or the number 17 is refused. The rows
// for AddFirewallEntry leave name empty, because that builder forms "blacklist_0" from its list
// and index arguments.
QZWFirewallEntry_s Entry(const char* start, const char* end, const char* name, const char* desc) {
  QZWFirewallEntry_s e;
  // Clears the whole record first; the copies below rely on it for their closing zero.
  memset(&e, 0, sizeof(e));
  // strncpy writes no closing zero when the source fills the space it is given. Copying at most
  // one byte less than the field leaves the last byte at the zero set above, so even the
  // 40-character address gives a terminated text.
  strncpy(e.startIp, start, sizeof(e.startIp) - 1);
  strncpy(e.endIp, end, sizeof(e.endIp) - 1);
  strncpy(e.name, name, sizeof(e.name) - 1);
  strncpy(e.desc, desc, sizeof(e.desc) - 1);
  return e;
}

// Makes a static address record whose addresses are numbers with the first octet in the top byte:
// 0xC000020A has the bytes 192, 0, 2 and 10, in the order they are written. The rows vary the mask
// and the mtu: 0xFFFFFF00 is accepted as a solid run of ones, 0xFF00FF00 is refused because zeros
// stand between its ones, and an mtu of 575 is refused where 1500 passes.
QZWWanStatic_s Static(uint32_t ip, uint32_t mask, int mtu) {
  QZWWanStatic_s s;
  memset(&s, 0, sizeof(s));
  s.ipaddr = ip;
  s.netmask = mask;
  // The gateway shares its first three octets with the address the rows use, so under the 24-bit
  // mask both lie in the same network.
  s.gateway = 0xC0000201u;
  s.mtu = mtu;
  s.priDns = 0xC0000235u;
  // A second name server of 0 is not left out: the body carries snd_dns as four zero octets.
  s.sndDns = 0;
  return s;
}

// Makes a dial-up record. The mtu limit is lower here than for a static address: PPPoE takes 8
// bytes of each 1500-byte Ethernet payload, which leaves 1492. So 1492 is accepted and 1500 is
// refused. A dialMode of 1 is sent as the word "normal".
QZWWanPppoe_s Pppoe(int dialMode, int mtu) {
  QZWWanPppoe_s p;
  memset(&p, 0, sizeof(p));
  // The unbounded copies are given short literals; a longer text here would need to be checked
  // against the field's size.
  strcpy(p.username, "isp-user");
  strcpy(p.password, "isp-pass");
  p.dialMode = dialMode;
  p.mtu = mtu;
  return p;
}

// Of this record the expected body shows just the mtu, so the other fields stay zero. The WAN type
// does not come from the record: the builder itself adds "dhcp" to the wan section.
QZWWanDhcp_s Dhcp(int mtu) {
  QZWWanDhcp_s c;
  memset(&c, 0, sizeof(c));
  c.mtu = mtu;
  return c;
}

// One record serves two builders, and each reads its own part. SetCetPorts sends rtsp and media,
// the latter under vhttpd, and ignores web. SetUhttpdPort sends web, and https picks the key: 1
// gives listen_https, while 0 or another value such as 2 means the plain one. That is why the rows
// can leave the unused ports at 0, although a stream port of 0 is refused where it is read.
QZWDevicePorts_s Ports(int web, int rtsp, int media, int https) { return QZWDevicePorts_s{web, rtsp, media, https}; }

// Makes a platform binding that varies in its port, as 7000 is accepted and 1024 is refused. The
// record does not say which module it goes to: the flag beside it in the call chooses qums_config
// for 1 and cloud_config for 0, with the same qums_info section inside.
QZWPlatformBind_s Bind(int port) {
  QZWPlatformBind_s b;
  memset(&b, 0, sizeof(b));
  // Switches are numbers in the record and words in the body: 1 travels as "on".
  b.enable = 1;
  strcpy(b.server, "platform.example");
  b.port = port;
  strcpy(b.mfrsId, "m-7");
  strcpy(b.comment, "site");
  return b;
}

// Two entries, matching the count of 2 in the rows. Each index is joined to the list's name, so 3
// and 7 with list 1 become whitelist_3 and whitelist_7, in this order.
const int kIndexes[] = {3, 7};
// The first index is good and the second is past the list. The expected result is a refusal of the
// whole request, not a deletion of the entry that exists, so the indexes have to be checked before
// anything is queued.
const int kBadIndexes[] = {3, 16};

// The route r to a camera's channel (not forwarded by a recorder).
DeviceRoute OnChannel(DeviceRoute r, int channel) {
  // r is a copy, so the change stays within this row and the caller's route is untouched. The
  // channel number shows up in the section names: 3 gives chn3_capability, while the row that uses
  // the route as it comes expects chn1_msg_push_info.
  r.channel = channel;
  r.nvrForward = 0;
  return r;
}

// A module document of zeros with what fill sets.
ModuleSpecInfo SpecWith(void (*fill)(ModuleSpecInfo*)) {
  // fill is a plain function pointer, which a lambda converts to as long as it captures nothing;
  // the rows therefore set fields with constants inside the lambda.
  ModuleSpecInfo s;
  // A zero field means the device does not offer that feature, so a row lists just what it turns
  // on. With motor and ptz set, the body has those two modules and no others, and with nothing set
  // there is nothing to ask for and the request is refused.
  memset(&s, 0, sizeof(s));
  fill(&s);
  return s;
}

// Braced records stand in their own parentheses, since the preprocessor would otherwise split them
// at their commas. Numbers travel as quoted text, and special characters in texts are escaped:
// "UTC+01:00" becomes "UTC%2b01%3a00". Out-of-range arguments do not share one rule: config
// recovery 0 and 9 fall back to the image and WAN type 5 to the common section, but name kind 2,
// UPnP kind 2 and firewall list 2 are refused. A client page that starts at -1 leaves out
// start_index.
const ipckit::BuilderCase kSystemBuildersBuilders[] = {
    // system
    {"reboot", B(Reboot(q, r)), "{\"method\":\"do\",\"system\":{\"reboot\":\"null\"}}"},
    {"factory reset", B(Reset(q, r)), "{\"method\":\"do\",\"system\":{\"reset\":\"null\"}}"},
    {"config recovery of the firewall", B(RecoverConfig(5, q, r)), "{\"method\":\"do\",\"system\":{\"config_recovery\":{\"config_name\":\"firewall\"}}}"},
    {"config recovery 0 is the image", B(RecoverConfig(0, q, r)), "{\"method\":\"do\",\"system\":{\"config_recovery\":{\"config_name\":\"image\"}}}"},
    {"config recovery 9 is the image", B(RecoverConfig(9, q, r)), "{\"method\":\"do\",\"system\":{\"config_recovery\":{\"config_name\":\"image\"}}}"},
    {"alias in sys", B(SetDeviceAlias(0, "Gate", q, r)), "{\"method\":\"set\",\"system\":{\"sys\":{\"dev_alias\":\"Gate\"}}}"},
    {"name in basic", B(SetDeviceAlias(1, "Gate", q, r)), "{\"method\":\"set\",\"system\":{\"basic\":{\"dev_name\":\"Gate\"}}}"},
    {"name of another kind sends nothing", B(SetDeviceAlias(2, "Gate", q, r)), nullptr},
    {"name longer than 31 characters", B(SetDeviceAlias(1, std::string(32, 'n').c_str(), q, r)), nullptr},
    {"no name", B(SetDeviceAlias(0, nullptr, q, r)), nullptr},
    {"first setup done", B(SetQuicksetDone(1, q, r)), "{\"method\":\"set\",\"system\":{\"sys\":{\"quickset_done\":\"1\"}}}"},
    {"sys read", B(GetSysSection(q, r)), "{\"method\":\"get\",\"system\":{\"name\":[\"sys\"]}}"},
    // time
    {"time source manual", B(SetTimingMode(1, q, r)), "{\"method\":\"set\",\"system\":{\"basic\":{\"timing_mode\":\"manual\"}}}"},
    {"manual date", B(SetDate(1767225600, q, r)), "{\"method\":\"do\",\"system\":{\"set_date\":{\"seconds_from_1970\":\"1767225600\"}}}"},
    {"date 0 is refused", B(SetDate(0, q, r)), nullptr},
    {"time zone", B(SetTimezone("Europe/Paris", "UTC+01:00", q, r)), "{\"method\":\"set\",\"system\":{\"basic\":{\"zone_id\":\"Europe%2fParis\",\"timezone\":\"UTC%2b0"
     "1%3a00\"}}}"},
    {"zone id longer than 128", B(SetTimezone(std::string(129, 'z').c_str(), "UTC", q, r)), nullptr},
    {"no zone id", B(SetTimezone(nullptr, "UTC", q, r)), nullptr},
    {"ntp server", B(SetNtpServer("pool.example", q, r)), "{\"method\":\"set\",\"system\":{\"ntp\":{\"server\":\"pool.example\"}}}"},
    {"daylight saving, start day travels as its text",
     WITH(Dst(3, 3), SetDSTInfo(&rec, q, r)),
     "{\"method\":\"set\",\"system\":{\"dst_manual\":{\"enabled\":\"on\",\"dst_savings\":\"60\",\"star"
     "t_month\":\"3\",\"start_week\":\"2\",\"start_day\":\"3\",\"start_hour\":\"2\",\"end_month\":\"11"
     "\",\"end_week\":\"1\",\"end_day\":\"0\",\"end_hour\":\"3\"}}}"},
    {"daylight saving in month 13",
     WITH(Dst(13, 0), SetDSTInfo(&rec, q, r)),
     nullptr},
    {"daylight saving without a record", B(SetDSTInfo(nullptr, q, r)), nullptr},
    {"clock status", B(GetClockStatus(q, r)), "{\"method\":\"get\",\"system\":{\"name\":[\"clock_status\"]}}"},
    {"clock info", B(GetClockInfo(q, r)), "{\"method\":\"get\",\"system\":{\"name\":[\"clock_status\",\"basic\",\"ntp\"]}}"},
    {"daylight saving read", B(GetDSTInfo(q, r)), "{\"method\":\"get\",\"system\":{\"name\":[\"dst_manual\"]}}"},
    {"timed reboot",
     WITH((QZWTimingReboot_s{1, 7, "03:30"}), SetTimingReboot(&rec, q, r)),
     "{\"method\":\"set\",\"timing_reboot\":{\"reboot\":{\"enabled\":\"on\",\"day\":\"7\",\"time\":\"0"
     "3%3a30\"}}}"},
    {"timed reboot on day 8",
     WITH((QZWTimingReboot_s{1, 8, "03:30"}), SetTimingReboot(&rec, q, r)),
     nullptr},
    {"timed reboot read", B(GetTimingReboot(q, r)), "{\"method\":\"get\",\"timing_reboot\":{\"name\":[\"reboot\"]}}"},
    {"login lock",
     WITH((QZWLoginLock_s{1, 5}), SetUnusualDetection(&rec, q, r)),
     "{\"method\":\"set\",\"unusual_detection\":{\"login_error\":{\"enabled\":\"on\",\"max_num_err\":\""
     "5\"}}}"},
    {"login lock after 2 errors is refused",
     WITH((QZWLoginLock_s{1, 2}), SetUnusualDetection(&rec, q, r)),
     nullptr},
    {"login lock read", B(GetUnusualDetection(q, r)), "{\"method\":\"get\",\"unusual_detection\":{\"name\":[\"login_error\"]}}"},
    {"platform binding, qums module",
     WITH(Bind(7000), SetPlatformBound(&rec, 1, q, r)),
     "{\"method\":\"set\",\"qums_config\":{\"qums_info\":{\"enable\":\"on\",\"server\":\"platform.examp"
     "le\",\"port\":\"7000\",\"mfrs_id\":\"m-7\",\"comment\":\"site\"}}}"},
    {"platform binding, flag clear is cloud config",
     WITH(Bind(7000), SetPlatformBound(&rec, 0, q, r)),
     "{\"method\":\"set\",\"cloud_config\":{\"qums_info\":{\"enable\":\"on\",\"server\":\"platform.exam"
     "ple\",\"port\":\"7000\",\"mfrs_id\":\"m-7\",\"comment\":\"site\"}}}"},
    {"platform binding on port 1024",
     WITH(Bind(1024), SetPlatformBound(&rec, 1, q, r)),
     nullptr},
    {"platform binding read", B(GetPlatformBound(0, q, r)), "{\"method\":\"get\",\"cloud_config\":{\"name\":[\"qums_info\"]}}"},
    // logs
    {"log clean", B(CleanSyslog(q, r)), "{\"method\":\"do\",\"system\":{\"syslog_clean\":\"null\"}}"},
    {"log download", B(DownloadLogs(100, 200, 1, q, r)), "{\"method\":\"do\",\"system\":{\"download_logs\":{\"start_time\":\"100\",\"end_time\":\"200\",\""
     "type\":\"1\"}}}"},
    {"log page",
     WITH((QZWLogQuery_s{100, 200, 2, 8, 0}), ReadLogs(&rec, q, r)),
     "{\"method\":\"do\",\"system\":{\"read_logs\":{\"start_time\":\"100\",\"end_time\":\"200\",\"page"
     "_num\":\"2\",\"logs_per_page\":\"8\",\"type\":\"0\"}}}"},
    {"log page of 9 lines",
     WITH((QZWLogQuery_s{100, 200, 2, 9, 0}), ReadLogs(&rec, q, r)),
     nullptr},
    // WAN
    {"pppoe",
     WITH(Pppoe(1, 1492), SetWanPppoe(&rec, q, r)),
     "{\"method\":\"set\",\"protocol\":{\"wan\":{\"wan_type\":\"pppoe\"},\"pppoe\":{\"username\":\"isp"
     "-user\",\"password\":\"isp-pass\",\"dial_mode\":\"normal\",\"mtu\":\"1492\"}}}"},
    {"pppoe mtu 1500 is refused",
     WITH(Pppoe(0, 1500), SetWanPppoe(&rec, q, r)),
     nullptr},
    // The host rule of the schema refuses 127.x as a device's own address,
    // so these rows carry addresses of the range kept for documentation
    // (192.0.2.0/24), never routed. They are only fields of the body: the
    // request object has no executor, the body is taken off its queue
    // unsent, and its only address is 127.0.0.1.
    {"static address, 24-bit mask",
     WITH(Static(0xC000020Au, 0xFFFFFF00u, 1500), SetWanStatic(&rec, q, r)),
     "{\"method\":\"set\",\"protocol\":{\"wan\":{\"wan_type\":\"static\"},\"static\":{\"ipaddr\":\"192"
     ".0.2.10\",\"netmask\":\"255.255.255.0\",\"gateway\":\"192.0.2.1\",\"mtu\":\"1500\",\"pri_dns"
     "\":\"192.0.2.53\",\"snd_dns\":\"0.0.0.0\"}}}"},
    {"static address, mtu 575",
     WITH(Static(0xC000020Au, 0xFFFFFF00u, 575), SetWanStatic(&rec, q, r)),
     nullptr},
    {"static address, a mask with a hole",
     WITH(Static(0xC000020Au, 0xFF00FF00u, 1500), SetWanStatic(&rec, q, r)),
     nullptr},
    {"dhcp",
     WITH(Dhcp(1400), SetWanDhcp(&rec, q, r)),
     "{\"method\":\"set\",\"protocol\":{\"wan\":{\"wan_type\":\"dhcp\"},\"dhcp\":{\"mtu\":\"1400\"}}}"},
    {"onboarding static address", B(ModifyStaticIP(1, 0xC0A8000Bu, 0xFFFF0000u, q, r)), "{\"method\":\"set\",\"protocol\":{\"wan\":{\"wan_type\":\"static\"},\"static\":{\"ipaddr\":\"192"
     ".168.0.11\",\"netmask\":\"255.255.0.0\"}}}"},
    {"dhcp address query", B(GetDhcpIp(q, r)), "{\"method\":\"do\",\"network\":{\"get_dhcp_ip\":\"null\"}}"},
    {"release the static address", B(ReleaseStaticIp(q, r)), "{\"method\":\"do\",\"network\":{\"release_static_ip\":\"null\"}}"},
    {"pppoe connect", B(ChangeWanStatus(1, q, r)), "{\"method\":\"do\",\"network\":{\"change_wan_status\":{\"proto\":\"0\",\"operate\":\"connect\"}}}"},
    {"pppoe disconnect", B(ChangeWanStatus(0, q, r)), "{\"method\":\"do\",\"network\":{\"change_wan_status\":{\"proto\":\"0\",\"operate\":\"disconnect\""
     "}}}"},
    {"wan status", B(GetWanStatus(q, r)), "{\"method\":\"get\",\"network\":{\"name\":[\"wan_status\"]}}"},
    {"wan type dhcp", B(GetWanType(2, q, r)), "{\"method\":\"get\",\"protocol\":{\"name\":[\"dhcp\"]}}"},
    {"wan type 5 is the common section", B(GetWanType(5, q, r)), "{\"method\":\"get\",\"protocol\":{\"name\":[\"wan\"]}}"},
    {"connection type", B(GetConnectionType(q, r)), "{\"method\":\"do\",\"network\":{\"get_connection_type\":\"null\"}}"},
    // ports and UPnP
    {"stream ports",
     WITH(Ports(80, 554, 8000, 0), SetCetPorts(&rec, q, r)),
     "{\"method\":\"set\",\"cet\":{\"rtsp\":{\"port\":\"554\"},\"vhttpd\":{\"port\":\"8000\"}}}"},
    {"stream port 0 is refused",
     WITH(Ports(80, 0, 8000, 0), SetCetPorts(&rec, q, r)),
     nullptr},
    {"web port over tls",
     WITH(Ports(8443, 0, 0, 1), SetUhttpdPort(&rec, q, r)),
     "{\"method\":\"set\",\"uhttpd\":{\"main\":{\"listen_https\":\"8443\"}}}"},
    {"web port, tls support 2 is plain",
     WITH(Ports(8080, 0, 0, 2), SetUhttpdPort(&rec, q, r)),
     "{\"method\":\"set\",\"uhttpd\":{\"main\":{\"listen_http\":\"8080\"}}}"},
    {"web port 65535 is refused",
     WITH(Ports(65535, 0, 0, 0), SetUhttpdPort(&rec, q, r)),
     nullptr},
    {"stream ports read", B(GetCetPorts(q, r)), "{\"method\":\"get\",\"cet\":{\"name\":[\"rtsp\",\"vhttpd\"]}}"},
    {"web port read", B(GetUhttpdPort(q, r)), "{\"method\":\"get\",\"uhttpd\":{\"name\":[\"main\"]}}"},
    {"upnp media mapping", B(SetUpnpPort(9000, 3, q, r)), "{\"method\":\"set\",\"upnpc\":{\"vhttpd\":{\"ext_port\":\"9000\"}}}"},
    {"upnp mapping kind 2 sends nothing", B(SetUpnpPort(9000, 2, q, r)), nullptr},
    {"upnp switch", B(SetUpnpcInfo(QZWUpnpcInfo_s{1, 1}, q, r)), "{\"method\":\"set\",\"upnpc\":{\"upnpc_info\":{\"enabled\":\"on\",\"mode\":\"manual\"}}}"},
    {"upnp read", B(GetUpnpcInfo(q, r)), "{\"method\":\"get\",\"upnpc\":{\"table\":[\"upnp_status\"],\"name\":[\"upnpc_info\"]}}"},
    {"upnp status read", B(GetUpnpcStatus(q, r)), "{\"method\":\"get\",\"upnpc\":{\"table\":[\"upnp_status\"]}}"},
    // firewall
    {"firewall read", B(GetFirewall(q, r)), "{\"method\":\"get\",\"firewall\":{\"name\":[\"ipctrl\"],\"table\":[\"blacklist\",\"whitelist\"]}}"},
    {"firewall switch, white list", B(SetFirewallStatus(1, 1, q, r)), "{\"method\":\"set\",\"firewall\":{\"ipctrl\":{\"enabled\":\"on\",\"filter_mode\":\"whitelist\"}}}"},
    {"firewall entry in its section",
     WITH(Entry("127.0.0.1", "127.0.0.9", "whitelist_2", "office"), SetFirewallEntry(&rec, q, r)),
     "{\"method\":\"set\",\"firewall\":{\"whitelist_2\":{\"start_ip\":\"127.0.0.1\",\"end_ip\":\"127.0.0"
     ".9\",\"desc\":\"office\"}}}"},
    {"firewall entry, end address of 40 characters",
     WITH(Entry("127.0.0.1", std::string(40, '1').c_str(), "whitelist_2", "office"), SetFirewallEntry(&rec, q, r)),
     nullptr},
    {"firewall entry, a section naming another",
     WITH(Entry("127.0.0.1", "127.0.0.9", "whitelist_2 ) ipctrl ( enabled", "office"), SetFirewallEntry(&rec, q, r)),
     nullptr},
    {"firewall entry, section 17",
     WITH(Entry("127.0.0.1", "127.0.0.9", "blacklist_17", "office"), SetFirewallEntry(&rec, q, r)),
     nullptr},
    {"firewall add to the black list",
     WITH(Entry("127.0.0.1", "127.0.0.2", "", "lab"), AddFirewallEntry(0, 0, &rec, q, r)),
     "{\"method\":\"add\",\"firewall\":{\"table\":\"blacklist\",\"name\":\"blacklist_0\",\"para\":{\"s"
     "tart_ip\":\"127.0.0.1\",\"end_ip\":\"127.0.0.2\",\"desc\":\"lab\"}}}"},
    {"firewall add with a refused address",
     WITH(Entry("127.0", "127.0.0.2", "", "lab"), AddFirewallEntry(0, 0, &rec, q, r)),
     nullptr},
    {"firewall add to list 2",
     WITH(Entry("127.0.0.1", "127.0.0.2", "", "lab"), AddFirewallEntry(2, 0, &rec, q, r)),
     nullptr},
    {"firewall delete", B(DeleteFirewallEntries(kIndexes, 1, 2, q, r)), "{\"method\":\"delete\",\"firewall\":{\"name\":[\"whitelist_3\",\"whitelist_7\"]}}"},
    {"firewall delete from list 2", B(DeleteFirewallEntries(kIndexes, 2, 2, q, r)), nullptr},
    {"firewall delete past the list", B(DeleteFirewallEntries(kBadIndexes, 0, 2, q, r)), nullptr},
    {"firewall delete without indexes", B(DeleteFirewallEntries(nullptr, 0, 2, q, r)), nullptr},
    // access point and media encryption
    {"access point read", B(GetDefaultAp(q, r)), "{\"method\":\"get\",\"wlan\":{\"name\":[\"default_ap\"]}}"},
    {"access point on", B(SetApStatus(1, q, r)), "{\"method\":\"do\",\"wlan\":{\"set_ap_status\":{\"status\":\"on\"}}}"},
    {"access point key", B(SetDefaultApKey("key-12345", q, r)), "{\"method\":\"set\",\"wlan\":{\"default_ap\":{\"key\":\"key-12345\"}}}"},
    {"access point key of 7 characters", B(SetDefaultApKey("1234567", q, r)), nullptr},
    {"router host network", B(GetWlanHost(1, 1, q, r)), "{\"method\":\"get\",\"wireless\":{\"name\":[\"wlan_host_2g\"]}}"},
    {"router host network without band steering", B(GetWlanHost(0, 0, q, r)),
     "{\"method\":\"get\",\"wireless\":{\"name\":[\"wlan_host_2g\"]}}"},
    {"router host and band-steering networks", B(GetWlanHost(0, 1, q, r)),
     "{\"method\":\"get\",\"wireless\":{\"name\":[\"wlan_bs\",\"wlan_host_2g\"]}}"},
    {"media encryption read", B(GetMediaEncrypt(q, r, nullptr)), "{\"method\":\"get\",\"cet\":{\"name\":[\"media_encrypt\"]}}"},
    // what the device offers
    {"module document", B(GetModuleSpec(q, r)), "{\"method\":\"get\",\"function\":{\"name\":[\"module_spec\"]}}"},
    {"function module document", B(GetFunctionModuleSpec(q, r)),
     "{\"method\":\"get\",\"function\":{\"name\":[\"module_spec\"]}}"},
    {"capabilities of channel 3 name its sections",
     WITH(SpecWith([](ModuleSpecInfo* s) { s->motor = s->ptz = 1; }),
          GetDeviceCapabilities(0, 0, 0, &rec, q, OnChannel(r, 3))),
     "{\"method\":\"get\",\"motor\":{\"name\":[\"chn3_capability\"]},\"ptz\":{\"name\":[\"chn3_capability\"]}}"},
    {"capabilities with the access point and message push",
     WITH(SpecWith([](ModuleSpecInfo* s) { s->wireless_hotspot = s->msg_push = 1; }),
          GetDeviceCapabilities(0, 1, 1, &rec, q, r)),
     "{\"method\":\"get\",\"wlan\":{\"name\":[\"default_ap\"]},\"msg_push\":{\"name\":[\"chn1_msg_push_info\"]}}"},
    {"capabilities without the access point asked",
     WITH(SpecWith([](ModuleSpecInfo* s) { s->wireless_hotspot = 1; }), GetDeviceCapabilities(0, 1, 0, &rec, q, r)),
     nullptr},
    {"capabilities of kind 1 keep the device-wide sections",
     WITH(SpecWith([](ModuleSpecInfo* s) { s->motor = s->playback_scale = s->media_encrypt = 1; }),
          GetDeviceCapabilities(1, 0, 0, &rec, q, r)),
     "{\"method\":\"get\",\"playback\":{\"table\":[\"scale_capability\"]},\"media_server\":{\"name\":[\"media_encrypt\"]}}"},
    {"capabilities of a module document that offers nothing", WITH(SpecWith([](ModuleSpecInfo*) {}), GetDeviceCapabilities(0, 1, 1, &rec, q, r)),
     nullptr},
    {"capabilities without a module document", B(GetDeviceCapabilities(0, 1, 1, nullptr, q, r)), nullptr},
    // an IoT hub's sub-device and the clients
    {"iot sub-device", B(GetIotDeviceInfo(q, r)), "{\"method\":\"get\",\"iot_control\":{\"name\":\"iot_device_info\"}}"},
    {"client number", B(GetClientNum(q, r)), "{\"method\":\"do\",\"client_info\":{\"get_client_num\":\"null\"}}"},
    {"client page from 10", B(GetClientInfo(8, 10, q, r)),
     "{\"method\":\"do\",\"client_info\":{\"get_client\":{\"max_num\":\"8\",\"start_index\":\"10\"}}}"},
    {"client page from the first", B(GetClientInfo(8, -1, q, r)),
     "{\"method\":\"do\",\"client_info\":{\"get_client\":{\"max_num\":\"8\"}}}"},
    {"client page of a negative size", B(GetClientInfo(-1, 0, q, r)), nullptr},
};
#undef B
#undef WITH

// Google Test identifies a suite by its bare name, and the unnamed namespace does not set it
// apart. Another fixture called SystemBuilders in the same test program would clash with this one.
class SystemBuilders : public ::testing::TestWithParam<ipckit::BuilderCase> {};

TEST_P(SystemBuilders, BodyTheDeviceReceives) {
  // No time zone is set up here, because no expected body holds a local date: moments such as
  // 1767225600 travel as plain seconds, and a zone is passed on as text. A row that names a day
  // would need the zone fixed first.
  ipckit::RunBuilderCase(GetParam());
}

// Google Test requires the names within one instantiation to be unique, so what CaseName makes of
// two rows must differ. A row added to the table becomes a test without further registration.
INSTANTIATE_TEST_SUITE_P(Requests, SystemBuilders, ::testing::ValuesIn(kSystemBuildersBuilders), ipckit::CaseName());

}  // namespace
