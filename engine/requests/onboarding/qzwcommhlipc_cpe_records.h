// Records of a wireless bridge's onboarding requests: the WDS link settings
// sent to it and one access point of its motor scan or fresh scan list.
// Texts are NUL-terminated in fixed arrays; sizes count the terminator.
#pragma once
#include <stdint.h>

#include "engine/requests/system_storage/qzwcommhlipc_system_cpe_records.h"

#define QZW_CPE_KEY_SIZE 256
#define QZW_CPE_SCAN_SSID_SIZE 512
#define QZW_CPE_DEVICE_NAME_SIZE 72
// The motor-search status of a search still under way.
#define QZW_CPE_SEARCH_RUNNING (-50243)

// The far unit's network to link to; an empty key: no encryption.
struct QZWCPEWdsSettings_s {
  char ssid[QZW_CPE_SSID_SIZE];
  char key[QZW_CPE_KEY_SIZE];
};

// One access point a bridge found.
struct QZWCPEScanEntry_s {
  char ssid[QZW_CPE_SCAN_SSID_SIZE];
  int64_t bssid;
  uint8_t reserved[16];
  int32_t encryption;
  int32_t rssi;
  int32_t snr;
  int32_t noise;
  int32_t tdmaEnable;
  int32_t signal;
  char deviceName[QZW_CPE_DEVICE_NAME_SIZE];
};
