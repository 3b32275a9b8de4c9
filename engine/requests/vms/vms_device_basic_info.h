// DeviceBasicInfo: what a cloud device says of itself in the "device_info"
// section of a VMS device detail reply. It is a record of its own, not the
// device request family's basic-info record: the server hands over texts
// of up to 255 characters (the name up to 320, the barcode up to 259), far
// wider than what a device's own answer is kept in, so a converted device
// keeps them whole. Texts are NUL-terminated arrays of the capacity named
// (terminator included); a longer section text is cut to it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#define VMS_BASIC_TEXT_BYTES 256
#define VMS_BASIC_NAME_BYTES 321
#define VMS_BASIC_ALIAS_BYTES 65
#define VMS_BASIC_BARCODE_BYTES 260

// Fields in the order the record lays them out.
struct DeviceBasicInfo {
  char deviceModel[VMS_BASIC_TEXT_BYTES];
  char deviceType[VMS_BASIC_TEXT_BYTES];
  char deviceName[VMS_BASIC_NAME_BYTES];
  char fwCurId[VMS_BASIC_TEXT_BYTES];
  char deviceInfo[VMS_BASIC_TEXT_BYTES];
  char hwId[VMS_BASIC_TEXT_BYTES];
  int64_t mac;  // the text's leading decimal digits, 0 when none
  // Not part of the section: the detail replies carry no alias, so it
  // stays empty for them.
  char deviceAlias[VMS_BASIC_ALIAS_BYTES];
  char swVersion[VMS_BASIC_TEXT_BYTES];
  char devId[VMS_BASIC_TEXT_BYTES];
  char barcode[VMS_BASIC_BARCODE_BYTES];
  char hwVersion[VMS_BASIC_TEXT_BYTES];
  char manufacturerName[VMS_BASIC_TEXT_BYTES];
  int32_t features;
  int32_t mdRegNum;   // "info" / "md_reg_num"
  int32_t roiRegNum;  // "info" / "roi_reg_num"
};
static_assert(std::is_trivial<DeviceBasicInfo>::value && std::is_standard_layout<DeviceBasicInfo>::value,
              "the basic-info record is plain data");
// The fields above, naturally aligned and nothing more: a field added or
// resized shows here.
static_assert(offsetof(DeviceBasicInfo, mac) == 1608 && offsetof(DeviceBasicInfo, barcode) == 2193 &&
                  offsetof(DeviceBasicInfo, features) == 2968 && sizeof(DeviceBasicInfo) == 2984,
              "the basic-info record's layout");
