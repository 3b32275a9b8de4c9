// The plain-data parts of the device record: the basic-info block, the
// detection records and the settings and capability blocks.
//
// They are kept apart from the record's lists and pointers so that reset is
// one fill and copy one assignment (the copy then puts back the fields the
// target keeps). The inner layout of an opaque block belongs to the reader
// that fills it; here it is reserved with its width.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device_records.h"
#include "engine/device/module_spec_info.h"

#define IPC_DEVICE_ALIAS_SIZE 65
#define IPC_DEVICE_CHANNELS_HIDDEN 512
#define IPC_DEVICE_HARD_DISKS 32
#define IPC_DEVICE_SCALE_PAIRS 16
#define IPC_DEVICE_REGIONS 4
#define IPC_DEVICE_MOTION_REGIONS 64
#define IPC_DEVICE_EVENT_ALARMS 5
#define IPC_DEVICE_WEATHER_PLANS 4
// The most channels a record holds (channelsHidden has a half of this per list kind).
#define IPC_DEVICE_MAX_CHANNELS 256

// Identity and connection data; one such block per LAN discovery entry too.
struct IPCDeviceBasicInfo {
  int32_t capability;  // not stored in dev.db
  int32_t removed;     // not stored in dev.db
  int32_t channelId;   // not stored in dev.db
  int64_t deviceId;    // the MAC as a number; -1 = none
  int32_t listState;   // two bits per list type
  int32_t httpPort;
  int32_t httpsSupport;
  int32_t httpsVersion;  // not stored in dev.db
  int32_t videoPort;
  int32_t kind;
  int32_t subType;
  int32_t sharedIn;
  int32_t sharedOut;
  int32_t sharePermission;
  int32_t shareAttr;
  int32_t shareMode;
  char shareOwner[64];
  char cloudDeviceId[65];
  char alias[IPC_DEVICE_ALIAS_SIZE];
  char ip[128];
  char mac[33];
  char username[65];
  char password[65];  // never logged; dev.db keeps it sealed, never in clear
  char auxText[173];
  char qrCode[258];
  int32_t moduleSpecMissing;
  int32_t featureBits;
  char swVersion[129];
  char hwVersion[129];
  char devModel[65];
  int32_t onboardState;
  int32_t voiceCallMode;
  int32_t addMode;
  char fwId[64];
  char hwId[64];
  char auxId[64];
  char appServerUrl[256];
  int32_t isSameRegion;
  uint8_t locallyReachable;
  char stunHost[128];
  char relayHttpUrl[128];
  char relayHttpsUrl[128];
  char serverUrl[512];
  char serverAddress[512];
  char organizationId[259];
  int64_t vmsRegionKey;
  int32_t viaServer;
  int64_t parentDeviceId;
  int64_t parentSiteId;
  char vmsNameText[256];
  char siteUtc[128];
  int32_t packageStatus;
  char channelName[104];
  int32_t parentOnline;
};

// A detection area: id, four points, sensitivity, threshold, one word,
// three texts and two further words (104 bytes).
struct IPCRegionEntry {
  int32_t id;
  int32_t x1, y1, x2, y2, x3, y3, x4, y4;
  int32_t sensitivity;
  int32_t threshold;
  int32_t reserved;
  char texts[3][16];
  int32_t tail[2];
};

struct IPCLineRegion {
  int32_t id;
  int32_t startX, startY, endX, endY;
  int32_t direction;
  int32_t sensitivity;
  int32_t threshold;
  char texts[3][16];
  int32_t tail;
};

struct IPCMotionRegion {
  int32_t x, y, width, height;
};

// The alarm settings every detection kind carries after its regions.
struct IPCDetectionAlarm {
  int32_t enabled;
  int32_t sensitivity;
  int32_t notifyBits;
  int32_t soundAlarmEnabled;
  int32_t lightAlarmEnabled;
  int32_t soundAlarmType;
  int32_t soundAlarmTimes;
  int32_t planEnabled;
  int32_t planCount;
  QZWPlan_s plan[IPC_PLAN_PERIODS];
  // The kind's weekly arming schedule, Sunday first (kinds with one: 2 to
  // 13 and 15 to 19).
  DaySchedule armingSchedule[IPC_WEEK_DAYS];
};

// The seventeen area kinds share one layout.
struct DetectionConfig {
  IPCRegionEntry regions[IPC_DEVICE_REGIONS];
  int32_t regionCount;
  IPCDetectionAlarm alarm;
};

struct LineCrossingDetectionConfig {
  IPCLineRegion lines[IPC_DEVICE_REGIONS];
  int32_t lineCount;
  IPCDetectionAlarm alarm;
};

// Motion: 64 rectangles, their count, then md_reg_num (the 258th word).
struct MotionDetectionConfig {
  IPCMotionRegion regions[IPC_DEVICE_MOTION_REGIONS];
  int32_t regionCount;
  int32_t mdRegNum;
  int32_t enabled;
  int32_t sensitivity;
  int32_t digitalSensitivity;
  int32_t notifyBits;
  int32_t soundAlarmEnabled;
  int32_t lightAlarmEnabled;
  int32_t soundAlarmType;
  int32_t soundAlarmTimes;
  int32_t planEnabled;
  int32_t reserved[3];
};

// Tamper: a small record whose sixth word is its sensitivity.
struct TamperDetectionConfig {
  int32_t enabled, notifyBits, soundAlarmEnabled, lightAlarmEnabled, planEnabled;
  int32_t sensitivity;
  int32_t digitalSensitivity;
  int32_t reserved;
};

struct EventAlarmInfo {
  int32_t words[8];
};

static_assert(sizeof(IPCRegionEntry) == 104, "area region entry");
static_assert(sizeof(IPCLineRegion) == 84, "line region entry");
static_assert(sizeof(MotionDetectionConfig) == 1080, "motion record");
static_assert(offsetof(MotionDetectionConfig, mdRegNum) == 257 * 4, "md_reg_num is the 258th word");
static_assert(offsetof(TamperDetectionConfig, sensitivity) == 5 * 4, "the sixth word");
static_assert(sizeof(EventAlarmInfo) == 32, "event alarm record");

struct IPCDeviceDetections {
  MotionDetectionConfig motion;
  DetectionConfig intrusion;
  DetectionConfig people;
  LineCrossingDetectionConfig lineCrossing;
  DetectionConfig regionEntrance;
  DetectionConfig regionExiting;
  DetectionConfig loitering;
  DetectionConfig gathering;
  DetectionConfig fastMoving;
  DetectionConfig parking;
  DetectionConfig unattendedBaggage;
  DetectionConfig objectRemove;
  DetectionConfig abandonAndTaken;
  DetectionConfig face;
  DetectionConfig vehicle;
  DetectionConfig sceneChange;
  DetectionConfig defocus;
  DetectionConfig audioException;
  DetectionConfig cry;
  TamperDetectionConfig tamper;
  // Kinds 0, 1, 3, 4, 2 in memory order.
  EventAlarmInfo eventAlarms[IPC_DEVICE_EVENT_ALARMS];
};

struct IPCWeatherPlan {
  uint8_t bytes[264];
};

#define IPC_DISK_NAME_SIZE 32
#define IPC_DISK_SPACE_TEXT_SIZE 16
#define IPC_DEVICE_STORAGES 3

// One hard disk of a recorder or storage card of a camera, as the hd_info
// reply gives it (144 bytes); the space texts are sizes with a unit, the
// durations are seconds and the start time seconds since 1970, each of
// them past what 32 bits hold on a large disk.
struct IPCDiskEntry {
  char diskName[IPC_DISK_NAME_SIZE];
  int32_t rwAttr;
  char freeSpace[IPC_DISK_SPACE_TEXT_SIZE];
  char totalSpace[IPC_DISK_SPACE_TEXT_SIZE];
  char videoFreeSpace[IPC_DISK_SPACE_TEXT_SIZE];
  char videoTotalSpace[IPC_DISK_SPACE_TEXT_SIZE];
  int32_t status;  // 2 and 3: in use
  int32_t detectStatus;
  int32_t type;
  int64_t recordDuration;
  int64_t recordFreeDuration;
  int64_t recordStartTime;
  int32_t loopRecordStatus;
  int32_t writeProtect;
};
static_assert(sizeof(IPCDiskEntry) == 144, "disk entry");

// One video stream's settings as the video-stream reader fills them (64
// bytes); bitrate in kilobits per second.
struct IPCVideoStreamInfo {
  int32_t codec;  // 1 H.264, 2 H.265
  char resolution[16];
  char bitrateType[16];
  int32_t quality;
  int32_t frameRate;
  int64_t bitrate;
  int32_t smartCodec;
  int32_t reserved;
};
static_assert(sizeof(IPCVideoStreamInfo) == 64, "video stream record");
static_assert(std::is_trivial<IPCDiskEntry>::value && std::is_trivial<IPCVideoStreamInfo>::value, "plain records");

// The general settings record (6692 bytes).
struct IPCDeviceConfig {
  // The status LED (1 on, 0 off) and the smart white lamp's mode and its
  // manual-mode level, as the device last took them.
  int32_t ledStatus;
  int32_t smartWtlMode;
  int32_t smartWtlLevel;
  uint8_t general[5056];  // push switches, target track, bind and defence settings
  QZWPlan_s msgPushPlan[IPC_PLAN_PERIODS];
  int32_t msgPushPlanCount;
  int32_t msgPushPlanEnabled;
  QZWPlan_s alarmPlan[IPC_PLAN_PERIODS];
  int32_t alarmPlanCount;
  int32_t alarmPlanEnabled;
  int32_t heatmapSwitch;
  int32_t storageLoopStatus;
  int32_t videoMsgSwitch;
  int32_t mediaEncryptSwitch;
  int32_t faceGallerySwitch[2];
  int32_t faceComparisonEnabled;
  int32_t faceComparisonMode;
  int32_t faceComparisonAlarmSource;
  int32_t peopleGallerySwitch;
  int32_t weatherForecastEnabled;
  char weatherForecastLocation[256];
  int32_t weatherForecastPlanCount;
  IPCWeatherPlan weatherForecastPlan[IPC_DEVICE_WEATHER_PLANS];
  int32_t imageOptionWords[2];
};
static_assert(sizeof(IPCDeviceConfig) == 6692, "general settings record");

struct IPCGreeterConfig {
  int32_t greeterEnabled;
  int32_t greeterPlanMode;
  uint8_t greeterAudio[24];
  uint8_t greeterMute[12];
  uint8_t greeterLine[16];
  uint8_t greeterPlan[20];
};

struct IPCDisplayWords {
  int32_t words6[6];
  int32_t words8[8];
  char text[256];
};

struct IPCFaceComparisonWords {
  int32_t faceCountA;
  int32_t faceCountB;
  uint8_t settings[284];
};

// Every settings and capability block, in record order. cpeWdsStatus and
// vmsTag live outside: reset keeps them.
struct IPCDeviceSettings {
  IPCRecordPlan recordPlan;
  uint8_t wifiConnectionInfo[264];
  int32_t planAdvance[2];
  IPCDiskEntry storageInfo[IPC_DEVICE_STORAGES];
  IPCDiskEntry hardDisks[IPC_DEVICE_HARD_DISKS];
  int32_t storageCount;
  int32_t hardDiskCount;
  int32_t hasPassword;
  IPCCheckFwVersionResult checkFwVersionResult;
  uint8_t upgradeInfo[2560];
  uint8_t cloudClientInfo[24];
  IPCDeviceConfig deviceConfig;
  MotorCapabilityInfo motorCapability;
  uint8_t motorStatus[16];
  PTZCapabilityInfo ptzCapability;
  ImageSwitchConfig imageSwitchConfig;
  uint8_t imageOptions[144];
  uint8_t coverRegionInfo[72];
  uint8_t mainsFrequency[260];
  uint8_t cloudDeviceStatus[12];
  uint8_t cloudBindInfo[256];
  IPCRoiInfo mainROI;
  int32_t roiRegionCount;
  IPCRoiInfo minorROI;
  uint8_t osdInfo[460];
  uint8_t mainStreamInfo[64];  // an IPCVideoStreamInfo, kept as bytes (its
  uint8_t minorStreamInfo[64]; // 64-bit word would move the fields after it)
  uint8_t videoCapability[432];
  uint8_t mainVideoCapability[832];
  uint8_t minorVideoCapability[832];
  uint8_t clockInfo[648];
  uint8_t dstInfo[44];
  uint8_t timingReboot[24];
  uint8_t deviceLog[1080];
  uint8_t parkConfig[268];
  int32_t wideDynamic[3];
  uint8_t wlanApInfo[260];  // the SSID text in its first 256 bytes
  int32_t apPasswordStatus;
  int32_t loadedFlags[9];
  AudioCapabilityInfo audioCapability;
  uint8_t micAudioConfig[60];
  uint8_t speakerAudioConfig[60];
  int32_t auxWordPair[2];
  AICapabilityInfo aiCapability;
  IPCFaceComparisonWords faceComparison;
  uint8_t passengerFlowInfo[24];
  int32_t linkageSupportType;
  int32_t groupAttrA[2], groupAttrB[2], groupAttrC[2];
  ScaleCapability scaleValues[IPC_DEVICE_SCALE_PAIRS];
  int32_t scaleCount;
  int32_t alarmAudioTypeCapability[17];
  FishEyeCapabilityInfo fishEyeCapability;
  ImageCapabilityInfo imageCapability;
  SmartDetectionInfo smartDetection;
  uint8_t smartMsgPushCapability[80];
  uint8_t deviceAlarmInfo[24];
  uint8_t linkageCapability[24];
  IPCGreeterConfig greeter;
  IPCDisplayWords display;
  int32_t audioAlarmClockMaxNum;
  int32_t tourInfo[2];
  uint8_t scanTour[16];
  uint8_t wanStatus[64];
  uint8_t wanType[552];
  uint8_t platformBound[776];
  uint8_t upnpcInfo[8];
  int32_t upnpStatus[12];  // mapped ports of kinds 0, 1, 3 in words 1, 5, 9
  int32_t upnpVideoPortFlag;
  uint8_t multicast[2][268];
  uint8_t firewall[32784];
  int32_t ports[4];
  uint8_t unusualDetection[8];
  int32_t audioBitRate;
  int32_t hideInactive;  // bit 0 list type 0, bit 1 list type 1
  char channelsHidden[IPC_DEVICE_CHANNELS_HIDDEN];  // exactly 512 '0'/'1', no terminator
  uint8_t condenseVideoInterval[24];
  int32_t restoredFlags[2];
  int32_t dataLoaded;
  char offlineTime[68];
  int32_t auxTail[4];
};

// Everything that reset zeroes and copy copies as one.
struct IPCDeviceState {
  IPCDeviceBasicInfo basic;
  ModuleSpecInfo moduleSpec;
  ModuleSpecInfo commonModuleSpec;
  IPCDeviceDetections detections;
  IPCDeviceSettings settings;
};
static_assert(std::is_trivially_copyable<IPCDeviceState>::value, "the record's data copies as bytes");
