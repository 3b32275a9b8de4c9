// QZWRegionDevice_s: one device of a VMS organisation as its device lists
// give it, the record the engine converts into a device record. The region
// list fills the plain values; the device-detail readers fill the rest.
#pragma once
#include <stdint.h>

#include "engine/device/module_spec_info.h"

#define QZW_VMS_DEVICE_TEXT_BYTES 128
#define QZW_VMS_DEVICE_WIDE_TEXT_BYTES 400
#define QZW_VMS_DEVICE_MAC_BYTES 448
#define QZW_VMS_DEVICE_PASSWORD_BYTES 36

// Where the device manager reaches the device.
struct DeviceManagerAddress {
  char url[QZW_VMS_DEVICE_TEXT_BYTES];
  int32_t port;
  int32_t ssl;        // 1 when the reply's "ssl" is true
  int32_t deviceUrl;  // 1 when the device is reached at url directly
};

struct QZWRegionDevice_s {
  int64_t id;
  int64_t siteId;
  int64_t parentId;  // above 0 for a channel of a recorder
  int64_t parentSiteId;
  char devId[QZW_VMS_DEVICE_TEXT_BYTES];
  char deviceName[QZW_VMS_DEVICE_TEXT_BYTES];
  char deviceModel[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  char deviceType[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  char firmwareVersion[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  char hardwareVersion[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  char macAddress[QZW_VMS_DEVICE_MAC_BYTES];
  char onlineStatus[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  char parentOnlineStatus[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  int32_t channel;
  char username[QZW_VMS_DEVICE_TEXT_BYTES];
  char password[QZW_VMS_DEVICE_PASSWORD_BYTES];  // never logged
  int32_t capability;
  int32_t success;
  int32_t msgPush;
  int32_t mediaEncrypt;
  int32_t playbackScaleCount;
  char siteUtc[QZW_VMS_DEVICE_TEXT_BYTES];
  int32_t packageStatus;  // -1 when missing
  ModuleSpecInfo moduleSpec;
  int32_t moduleSpecPresent;  // 1 when the reply held the device's module spec
  DeviceManagerAddress deviceManager;
  char channelName[QZW_VMS_DEVICE_TEXT_BYTES];
};
