// Records of the system, time, log and network requests of the device
// request object: what the builders read and the parsers fill. The device
// model keeps most of them as bytes of the same size (ipc_device_blocks.h),
// so each size is asserted here. Texts are NUL-terminated in fixed arrays;
// sizes count the terminator. IPv4 addresses are numbers with the first
// octet in the top byte, MACs 64-bit numbers.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <type_traits>

// ---- time, daylight saving and the timed reboot ----
#define QZW_CLOCK_TEXT_SIZE 128
#define QZW_CLOCK_SERVER_SIZE 256
struct QZWClockInfo_s {
  int32_t timingMode;  // 0 ntp, 1 manual
  int32_t secondsFrom1970;
  char timezone[QZW_CLOCK_TEXT_SIZE];
  char zoneId[QZW_CLOCK_TEXT_SIZE];
  char server[QZW_CLOCK_SERVER_SIZE];
  char localTime[QZW_CLOCK_TEXT_SIZE];
};

// Months 1-12, weeks of the month 1-5, weekdays 0-6 (0 Sunday), hours
// 0-23; savings in minutes (0-200). synced is read, never sent.
struct QZWDstConfig_s {
  int32_t enabled;
  int32_t savings;
  int32_t startMonth, startWeek, startDay, startHour;
  int32_t endMonth, endWeek, endDay, endHour;
  int32_t synced;
};

#define QZW_REBOOT_TIME_SIZE 16
struct QZWTimingReboot_s {
  int32_t enabled;
  int32_t day;  // 0-7
  char time[QZW_REBOOT_TIME_SIZE];
};

struct QZWLoginLock_s {
  int32_t enabled;
  int32_t maxErrors;  // 3-10
};

#define QZW_PLATFORM_SERVER_SIZE 259
#define QZW_PLATFORM_TEXT_SIZE 256
struct QZWPlatformBind_s {
  uint8_t enable;  // 0 or 1
  char server[QZW_PLATFORM_SERVER_SIZE];
  int32_t port;
  char mfrsId[QZW_PLATFORM_TEXT_SIZE];
  char comment[QZW_PLATFORM_TEXT_SIZE];
};

#define QZW_SYS_HOSTNAME_SIZE 256
#define QZW_SYS_ALIAS_SIZE 68
struct QZWDeviceSys_s {
  char hostname[QZW_SYS_HOSTNAME_SIZE];
  char alias[QZW_SYS_ALIAS_SIZE];
  int32_t quicksetDone;
  int32_t isFactory;
};

// ---- the system log ----
#define QZW_LOG_LINES_PER_PAGE 8
#define QZW_LOG_TEXT_SIZE 128
#define QZW_LOG_URL_SIZE 256
// A device's log line is read into this much room (the device's limit).
#define QZW_LOG_LINE_READ_SIZE 200
struct QZWLogQuery_s {
  int32_t startTime, endTime;
  int32_t pageNum;  // 1-based
  int32_t logsPerPage;
  int32_t type;
};
struct QZWLogEntry_s {
  int32_t level;
  char text[QZW_LOG_TEXT_SIZE];
};
struct QZWLogPage_s {
  uint8_t caller[20];  // the caller's own words, left as they are
  int32_t total;
  QZWLogEntry_s entries[QZW_LOG_LINES_PER_PAGE];
};

// ---- network ----
#define QZW_NET_TEXT_SIZE 256
#define QZW_DHCP_HOSTNAME_SIZE 68

enum QZWWanKind { QZW_WAN_PPPOE = 0, QZW_WAN_STATIC = 1, QZW_WAN_DHCP = 2, QZW_WAN_COMMON = 3 };

// The PPPoE password is a secret: it is never logged, and the caller wipes
// the record once it has used it.
struct QZWWanPppoe_s {
  int32_t ipMode;
  char password[QZW_NET_TEXT_SIZE];
  char username[QZW_NET_TEXT_SIZE];
  int32_t demandIdle;
  int32_t manualIdle;
  int32_t dialMode;
  int32_t dnsMode;
  int32_t proto;
  int32_t wanType;
  int32_t mtu;
  int32_t connMode;
};
struct QZWWanStatic_s {
  uint32_t priDns, sndDns;
  uint32_t ipaddr, facIpaddr;
  uint32_t gateway, netmask;
  int32_t proto;
  int32_t wanType;
  int32_t mtu;
};
struct QZWWanDhcp_s {
  int32_t dnsMode;
  int32_t enableBroadcast;
  char hostname[QZW_DHCP_HOSTNAME_SIZE];
  int32_t proto;
  int32_t wanType;
  int32_t mtu;
  int32_t result;  // address query: 0 waiting, 1 success
  uint32_t ipv4;   // the new address once result is 1
};
struct QZWWanPort_s {
  int32_t proto;
  int32_t wanType;
  int32_t wanRate;
  int64_t facMacaddr;
  int64_t macaddr;
};
struct QZWWanStatus_s {
  int32_t errorCode;
  int32_t downSpeed, upSpeed;
  int32_t proto;  // 0 dhcp, 1 static, 2 pppoe
  int32_t linkStatus, pppoeLinkStatus;
  int64_t macaddr;
  uint32_t ipaddr, netmask, gateway, priDns, sndDns;
  int32_t upTime;
  int32_t phyLinkStatus;
};

struct QZWDevicePorts_s {
  int32_t webPort;
  int32_t rtspPort;
  int32_t mediaPort;
  int32_t httpsSupport;  // 1: the web server listens on TLS
};

struct QZWUpnpcInfo_s {
  int32_t enabled;
  int32_t mode;  // 0 auto, 1 manual
};
#define QZW_UPNP_MAPPINGS 3
struct QZWUpnpMapping_s {
  int32_t innerPort, extPort;
  uint32_t ipaddr;
  int32_t status;
};
struct QZWUpnpStatus_s {
  QZWUpnpMapping_s mappings[QZW_UPNP_MAPPINGS];  // kinds 0, 1 and 3
};

// One range of the IP filter. name is the device's section of the entry
// ("blacklist_<n>" or "whitelist_<n>", n 1-16).
#define QZW_FIREWALL_TEXT_SIZE 256
#define QZW_FIREWALL_ENTRIES 16
struct QZWFirewallEntry_s {
  char startIp[QZW_FIREWALL_TEXT_SIZE];
  char endIp[QZW_FIREWALL_TEXT_SIZE];
  char name[QZW_FIREWALL_TEXT_SIZE];
  char desc[QZW_FIREWALL_TEXT_SIZE];
};
enum QZWFirewallList { QZW_FIREWALL_BLACK = 0, QZW_FIREWALL_WHITE = 1 };
struct QZWFirewallConfig_s {
  int32_t enabled;
  int32_t filterMode;  // 0 blacklist, 1 whitelist
  int32_t blacklistCount;  // never above QZW_FIREWALL_ENTRIES
  int32_t whitelistCount;
  QZWFirewallEntry_s blacklist[QZW_FIREWALL_ENTRIES];
  QZWFirewallEntry_s whitelist[QZW_FIREWALL_ENTRIES];
};

struct QZWWlanDefaultAp_s {
  char ssid[QZW_NET_TEXT_SIZE];
  int32_t status;
};

// A router's 2.4 GHz host network and its band-steering network, as the
// router-settings read takes them; texts NUL-terminated.
struct QZWWlanHost_s {
  int32_t enabled;
  char ssid[QZW_NET_TEXT_SIZE];
  int32_t encryption;
  char key[QZW_NET_TEXT_SIZE];
};

struct QZWWlanBandSteer_s {
  int32_t bsEnabled;
  int32_t wifiEnabled;
  char ssid[QZW_NET_TEXT_SIZE];
  int32_t encryption;
  char key[QZW_NET_TEXT_SIZE];
};

struct QZWConnectionInfo_s {
  int32_t linkType;  // 0 ethernet, 1 wifi
  char ssid[QZW_NET_TEXT_SIZE];
  int32_t rssi;  // 0-4
};

// ---- an IoT hub's sub-device ----
// Each of its texts (the device's limit, 255 characters, and the NUL).
#define QZW_IOT_TEXT_SIZE 256

#define QZW_SYSTEM_RECORD(type, bytes)                                                   \
  static_assert(std::is_standard_layout<type>::value && std::is_trivial<type>::value,   \
                #type " is kept as bytes");                                              \
  static_assert(sizeof(type) == (bytes), #type " keeps the device model's size")

QZW_SYSTEM_RECORD(QZWClockInfo_s, 648);
QZW_SYSTEM_RECORD(QZWDstConfig_s, 44);
QZW_SYSTEM_RECORD(QZWTimingReboot_s, 24);
QZW_SYSTEM_RECORD(QZWLoginLock_s, 8);
QZW_SYSTEM_RECORD(QZWPlatformBind_s, 776);
QZW_SYSTEM_RECORD(QZWLogPage_s, 1080);
QZW_SYSTEM_RECORD(QZWWanPppoe_s, 548);
// The device model keeps the record of the kind last read in 552 bytes.
static_assert(sizeof(QZWWanPppoe_s) <= 552 && sizeof(QZWWanStatic_s) <= 552 && sizeof(QZWWanDhcp_s) <= 552 &&
                  sizeof(QZWWanPort_s) <= 552,
              "every WAN kind fits the device model's block");
QZW_SYSTEM_RECORD(QZWWanStatus_s, 64);
QZW_SYSTEM_RECORD(QZWDevicePorts_s, 16);
QZW_SYSTEM_RECORD(QZWUpnpcInfo_s, 8);
QZW_SYSTEM_RECORD(QZWUpnpStatus_s, 48);
QZW_SYSTEM_RECORD(QZWFirewallConfig_s, 32784);
QZW_SYSTEM_RECORD(QZWWlanDefaultAp_s, 260);
QZW_SYSTEM_RECORD(QZWWlanHost_s, 520);
QZW_SYSTEM_RECORD(QZWWlanBandSteer_s, 524);
#undef QZW_SYSTEM_RECORD
