// QZWRegionDevice_s: one device of a VMS organisation as its device lists
// and device detail replies give it ("getDeviceDetails": one device by its
// id; "getIpcPage": one page of a site's devices), the record the engine
// converts into a device record; and the page record of the page reply.
//
// The capability blocks are the records the engine already keeps for a
// device's own answers of the same sections (module document, motor, PTZ,
// image, fish-eye, smart detection from the device model; audio, AI
// enhancement, image switch, alarm sounds and playback scales from the
// device request families), so a converted record copies them as they
// are. Basic info is a record of its own (vms_device_basic_info.h): the
// server's texts are wider than a device's own answer is kept in. Texts are NUL-terminated arrays of the capacity named
// (terminator included); a longer reply text is cut to it.
#pragma once
#include <stdint.h>

#include <type_traits>

#include "engine/device/module_spec_info.h"
#include "engine/requests/audio_image/qzwcommhlipc_audio_records.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_gallery_records.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/requests/vms/vms_device_basic_info.h"
#include "engine/requests/vms/vms_records.h"

#define QZW_VMS_DEVICE_TEXT_BYTES 128
#define QZW_VMS_DEVICE_WIDE_TEXT_BYTES 400
#define QZW_VMS_DEVICE_MAC_BYTES 448
#define QZW_VMS_DEVICE_PASSWORD_BYTES 36
// Playback scales a record keeps; a longer list is cut and counted so.
#define QZW_REGION_DEVICE_SCALES 16
// The devices one page reply is read into at most (the device list holds
// no more); more elements are counted, not read.
#define QZW_REGION_DEVICE_PAGE_READ_MAX 304

// Where the device manager reaches the device: the server record of the
// same four values.
typedef QZWRelayServer_s DeviceManagerAddress;

// One cloud device (a camera, a recorder or a channel of a recorder). A
// fresh record is zeroed with packageStatus -1; the readers then give the
// defaults of a missing value (id -1 for one device by id, parentId -1).
// username and password are the device's own login as the server keeps
// it: never logged, and whoever takes the record wipes it after use
// (QZWRegionDeviceWipe).
struct QZWRegionDevice_s {
  int64_t id;
  int64_t siteId;
  int64_t parentId;      // above 0 for a channel of a recorder
  int64_t parentSiteId;  // read only for a channel of a recorder
  char devId[QZW_VMS_DEVICE_TEXT_BYTES];
  char deviceName[QZW_VMS_DEVICE_TEXT_BYTES];  // "newDeviceName", else "deviceName"
  char deviceModel[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  char deviceType[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  char firmwareVersion[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  char hardwareVersion[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  char macAddress[QZW_VMS_DEVICE_MAC_BYTES];
  char onlineStatus[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];  // "ONLINE" when online
  char parentOnlineStatus[QZW_VMS_DEVICE_WIDE_TEXT_BYTES];
  int32_t channel;
  char username[QZW_VMS_DEVICE_TEXT_BYTES];
  char password[QZW_VMS_DEVICE_PASSWORD_BYTES];
  // The page reply's capability word: the low 32 bits of the server's
  // 64-bit number, the word the device model keeps.
  int32_t capability;
  int32_t success;       // 1 true, 0 false
  int32_t msgPush;       // "msg_push": 0 off, 1 on, -1 another word
  int32_t mediaEncrypt;  // "cet": 0 off, 1 on, -1 another word
  int32_t playbackScaleCount;
  char siteUtc[QZW_VMS_DEVICE_TEXT_BYTES];
  int32_t packageStatus;
  DeviceBasicInfo basicInfo;       // "device_info"
  ModuleSpecInfo moduleSpec;       // "module_spec"
  int32_t moduleSpecPresent;       // 1 when the reply held the device's module document
  SpeakerCapabilityInfo speaker;   // "audio_capability"
  MicrophoneCapabilityInfo microphone;
  ImageCapabilityInfo image;  // "image_capability"
  MotorCapabilityInfo motor;  // "motor"
  PTZCapabilityInfo ptz;      // "ptz"
  SmartDetectionInfo smartDetection;
  QZWAIEnhanceCapability_s aiEnhance;
  ImageSwitchInfo imageSwitch;  // "switch": the detail replies carry none
  AlarmAudioTypeCapabilityInfo alarmAudioType;  // the detail replies carry none
  QZWScaleCapability_s playbackScales[QZW_REGION_DEVICE_SCALES];
  FishEyeCapabilityInfo fishEye;
  DeviceManagerAddress deviceManager;  // "url", "port", "ssl", "deviceUrl"
  char channelName[QZW_VMS_DEVICE_TEXT_BYTES];
};
static_assert(std::is_trivial<QZWRegionDevice_s>::value && std::is_standard_layout<QZWRegionDevice_s>::value,
              "the cloud device record is plain data");
static_assert(sizeof(QZWAIEnhanceCapability_s) == sizeof(AICapabilityInfo), "AI enhancement as the model keeps it");

// The page record of "getIpcPage": last is 1 on the last page, number the
// page number the reply reports.
struct QZWDevicePageInfo_s {
  int32_t last;
  int32_t number;
};

// A fresh record: zeroed, packageStatus -1.
void QZWRegionDeviceInit(QZWRegionDevice_s* device);
// Zeroes the device's login texts (a caller done with the record).
void QZWRegionDeviceWipe(QZWRegionDevice_s* device);
