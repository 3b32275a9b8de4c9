// Records of a wireless bridge's link reads (the WDS link to the far unit
// and the near unit's LAN): what the CPE readers fill. Texts are
// NUL-terminated in fixed arrays; sizes count the terminator. MACs are
// 64-bit numbers, IPv4 addresses numbers with the first octet on top.
#pragma once
#include <stdint.h>

#define QZW_CPE_SSID_SIZE 256
// The link's up time as the bridge writes it ("1d 02:03:04" and the like).
#define QZW_CPE_CONN_TIME_SIZE 64

// The WDS link's settings: the far unit's network and its MAC.
struct QZWCPEWdsConfig_s {
  char ssid[QZW_CPE_SSID_SIZE];
  int64_t bssid;
};

// The WDS link's state: signal and noise as the bridge reports them
// (offset by 120 from dBm), rates in Mbit/s.
struct QZWCPEWdsStatus_s {
  int32_t connectStatus;
  int32_t signal;
  int32_t noise;
  int32_t ccq;
  int32_t txRate;
  int32_t rxRate;
  int32_t ackNumber;
  char connTime[QZW_CPE_CONN_TIME_SIZE];
};

// The near unit's LAN side.
struct QZWCPELanInfo_s {
  int32_t ipMode;
  int64_t macaddr;
  uint32_t ipaddr;
  uint32_t netmask;
};
