// Records of the VMS device-list replies of the request family that are
// not device records of their own: the basic information of devices that
// are being played.
#pragma once
#include <stdint.h>

// The devices one page of a site's device list holds.
#define QZW_VMS_DEVICE_PAGE_SIZE 10

// The permission text of a played device, terminator included.
#define QZW_VMS_PERMISSION_BYTES 128
// The most device ids one basic-information request names.
#define QZW_VMS_BASIC_INFO_IDS_MAX 1000

// One played device: what the user may do with it, and whether it is gone.
// (Not QZWDeviceBasicInfo_s: that name is the device's own basic
// information record.)
struct QZWPlayingDeviceBasicInfo_s {
  char permission[QZW_VMS_PERMISSION_BYTES];
  int64_t deviceId;   // -1 when missing
  int32_t isDeleted;  // 0 when missing
};
