// Records that the device request object's builders read and its parsers
// fill, shared with the tasks that call them. Texts are NUL-terminated in
// fixed arrays; sizes count the terminator.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define QZW_SHARE_OWNER_SIZE 516
#define QZW_SHARE_TEXT_SIZE 256
#define QZW_WIFI_TEXT_SIZE 256
#define QZW_WIFI_TASK_DATA_SIZE 88
#define QZW_WIFI_SCAN_CAPACITY 64
// Login challenge texts: the device key is at most 512 characters, the
// nonce at most 64, the user group 31.
#define QZW_LOGIN_KEY_SIZE 513
#define QZW_LOGIN_NONCE_SIZE 65
#define QZW_LOGIN_GROUP_SIZE 32
#define QZW_ROOT_PASSWORD_SIZE 65
#define QZW_BIND_USER_SIZE 256

// The device's basic information ("device_info" "basic_info"): what it
// is, as the device itself reports it. mac is the MAC as a number (the
// device id form), 0 when the device sent none or a text that is no MAC.
#define QZW_BASIC_TEXT_SIZE 65
#define QZW_BASIC_LONG_TEXT_SIZE 129
#define QZW_BASIC_BARCODE_SIZE 261
// The alias is read whole into this much room and kept to its first 64
// characters.
#define QZW_BASIC_ALIAS_READ_SIZE 513
#define QZW_BASIC_MAC_TEXT_SIZE 33
struct QZWDeviceBasicInfo_s {
  char deviceModel[QZW_BASIC_TEXT_SIZE];
  char deviceType[QZW_BASIC_TEXT_SIZE];
  char deviceName[QZW_BASIC_TEXT_SIZE];
  char fwCurId[QZW_BASIC_TEXT_SIZE];
  char deviceInfo[QZW_BASIC_LONG_TEXT_SIZE];
  char hwId[QZW_BASIC_TEXT_SIZE];
  int64_t mac;
  char deviceAlias[QZW_BASIC_TEXT_SIZE];
  char swVersion[QZW_BASIC_LONG_TEXT_SIZE];
  char devId[QZW_BASIC_TEXT_SIZE];
  char barcode[QZW_BASIC_BARCODE_SIZE];
  char hwVersion[QZW_BASIC_LONG_TEXT_SIZE];
  char manufacturerName[QZW_BASIC_TEXT_SIZE];
  int32_t features;
  int32_t mdRegNum;
  int32_t roiRegNum;
};

// One share of a shared device (the share tasks' 1040-byte entry): the
// passthrough-for-share route reads shareId and subDevice, the share knock
// shareId and seq; the owner part belongs to the share tasks.
struct QZWShareEntry_s {
  char owner[QZW_SHARE_OWNER_SIZE];
  char shareId[QZW_SHARE_TEXT_SIZE];
  char subDevice[QZW_SHARE_TEXT_SIZE];
  uint8_t reserved[8];
  int32_t seq;
};
static_assert(sizeof(QZWShareEntry_s) == 1040, "share entries are 1040 bytes");
static_assert(offsetof(QZWShareEntry_s, shareId) == 516, "share id at byte 516");
static_assert(offsetof(QZWShareEntry_s, seq) == 1036, "sequence number at byte 1036");

// One network of an onboarding scan, and the network an onboarding device
// is told to join. Addresses are IPv4 numbers, first octet in the top byte;
// 0 means not given.
struct QZWOnboardWifiInfo {
  char ssid[QZW_WIFI_TEXT_SIZE];
  char password[QZW_WIFI_TEXT_SIZE];
  int64_t bssid;
  uint32_t ipaddr;
  uint32_t netmask;
  uint32_t gateway;
  int32_t auth;
  int32_t encryption;
  int32_t rssi;
  uint8_t taskData[QZW_WIFI_TASK_DATA_SIZE];  // the onboarding task's own, untouched here
};
static_assert(sizeof(QZWOnboardWifiInfo) == 632, "scan entries are 632 bytes");

struct WifiConnectResult {
  int32_t connectTime;  // seconds
  int32_t supportAp;    // 0 or 1
  int64_t mac;
};

// Onboarding connect record checked before it is sent (CheckConnectPassword).
enum {
  QZW_CONNECT_KIND_OPEN = 0,
  QZW_CONNECT_KIND_WEP = 1,
  QZW_CONNECT_KIND_WPA = 2,
  QZW_CONNECT_KIND_WPA2 = 3,
  QZW_CONNECT_KIND_WPA_MIXED = 4,
};

// Share kinds of the share knock.
enum {
  QZW_SHARE_KIND_ACCOUNT = 0,
  QZW_SHARE_KIND_SOCIAL = 1,
};
