// Element records of the device model's owned lists, and the small records
// that the device and channel blocks are made of.
//
// Every record here is a plain standard-layout struct, made zeroed with
// `new T()` and owned by the QZArrayList that holds it.
#pragma once
#include <stdint.h>

#include <type_traits>

#include "vms-libs/util/qzarraylist.h"

#define IPC_PLAN_PERIODS 6

// One window of a plan: start and end time and a fifth value (the type of
// the window, or the fifth value of an alarm or push plan item).
struct QZWPlan_s {
  int32_t startHour, startMinute, endHour, endMinute;
  int32_t planValue;
};

// One window of a schedule (arming, sound and light schedules).
struct QZWSchedule_s {
  int32_t startHour, startMinute, endHour, endMinute;
};

// The windows one weekday's list field holds at most.
#define IPC_SCHEDULE_WINDOWS 24
#define IPC_PLAN_WINDOWS 10
#define IPC_WEEK_DAYS 7

// One weekday of a schedule; a week is seven of them, Sunday first.
struct DaySchedule {
  int32_t count;  // 0..IPC_SCHEDULE_WINDOWS
  QZWSchedule_s windows[IPC_SCHEDULE_WINDOWS];
};

// One weekday of a plan (the record plan's day entry, 204 bytes).
struct DayPlan {
  int32_t count;  // 0..IPC_PLAN_WINDOWS
  QZWPlan_s windows[IPC_PLAN_WINDOWS];
};

// The weekly record plan the device record keeps (1432 bytes): a leading
// word, then the seven days, Sunday first.
struct IPCRecordPlan {
  int32_t enabled;
  DayPlan days[IPC_WEEK_DAYS];
};

#define IPC_AUTHORITY_CHANNELS 64
#define IPC_AUTHORITY_NAME_SIZE 256
#define IPC_AUTHORITY_VERSION_SIZE 16

// The cloud's answer of what a device grants (its authority data): the
// channel count, the re-onboarding mark and the added channels by 1-based
// id with their names. The version is "major.minor".
struct IPCAuthorityData {
  char version[IPC_AUTHORITY_VERSION_SIZE];
  int32_t maxChannels;
  int32_t reonboarding;
  int32_t addedCount;  // entries of channelIds and channelNames in use
  int32_t channelIds[IPC_AUTHORITY_CHANNELS];
  char channelNames[IPC_AUTHORITY_CHANNELS][IPC_AUTHORITY_NAME_SIZE];
};

#define IPC_PRESET_NAME_SIZE 36
#define IPC_PRESET_PARAMS_SIZE 256

// PTZ preset of a channel (312 bytes; dev.db keeps all but readOnly).
struct IPCPRESET_s {
  int32_t id;
  int32_t order;
  int32_t readOnly;
  char name[IPC_PRESET_NAME_SIZE];
  int32_t displayMode;
  int32_t displayParamsSize;  // bytes of displayParams in use, 0..256
  uint8_t displayParams[IPC_PRESET_PARAMS_SIZE];
};

#define IPC_TOUR_NAME_SIZE 33

struct IPCTOUR_s {
  int32_t id;
  char name[IPC_TOUR_NAME_SIZE];
  uint8_t pad0[3];
  int32_t status;
};

#define IPC_FACE_TEXT_SIZE 256

// One face of a face-comparison group.
struct QZWFaceComparisonFaceInfo_s {
  char groupSecName[IPC_FACE_TEXT_SIZE];
  char path[IPC_FACE_TEXT_SIZE];
  char name[IPC_FACE_TEXT_SIZE];
  char age[IPC_FACE_TEXT_SIZE];
  char gender[IPC_FACE_TEXT_SIZE];
  int32_t faceNumber;
};

// A greeter or audio-library file: kind 1 app greeting, 2 user-defined,
// 3 preset on the device.
struct QZWGreeterFile_s {
  int32_t kind;
  int32_t dir;
  int32_t id;
  char name[128];
};

struct QZWRingTone_s {
  int32_t id;
  char name[512];
};

struct QZWSaverPicInfo_s {
  int32_t picId;
  int32_t picSize;
};

struct QZWAudioAlarmClockPlan_s {
  int32_t enabled;
  int32_t planNumber;  // the plan's id
  char comment[128];
  char time[16];
  char audioLibId[36];
};

struct QZWCLIENTCONNECTIONINFO_s {
  int32_t connectType;
  char ip[64];
  char model[68];
  char location[256];  // where the cloud places the address; empty when unknown
};

// One window of the weekly PTZ plan.
struct QZWPTZPLAN_s {
  int32_t weekdays;  // bit per day, 0x1 Sunday .. 0x40 Saturday
  int32_t startTime;
  int32_t endTime;
  int32_t actionType;
  int32_t actionId;
  int32_t index;
};

#define IPC_LINKAGE_SENSORS 4

struct QZWMultiSensorLinkage_s {
  int32_t entryNumber;
  int32_t linkageSensors[IPC_LINKAGE_SENSORS];
  int32_t linkageSensorCount;  // at most 4
  int32_t enabled;
};

// A recorder's list entries keep every text of its search answer at this
// size, so a long camera name or alias is kept whole.
#define IPC_CHM_TEXT_BYTES 256

// A camera added to a recorder, every key of its entry in the recorder's
// search answer, and the MAC's text form beside its number.
struct QZWChmAddedDevice_s {
  int32_t id, authResult, connStatus, capability, vender, ifidx, online, addByUrl;
  char name[IPC_CHM_TEXT_BYTES];
  char alias[IPC_CHM_TEXT_BYTES];
  char username[IPC_CHM_TEXT_BYTES];
  char ciphertext[IPC_CHM_TEXT_BYTES];  // the recorder's cipher text, never a password in clear
  char ip[IPC_CHM_TEXT_BYTES];
  char passwdStrength[IPC_CHM_TEXT_BYTES];
  char rtspProt[IPC_CHM_TEXT_BYTES];
  char manufacturers[IPC_CHM_TEXT_BYTES];
  char port[IPC_CHM_TEXT_BYTES];
  char uuid[IPC_CHM_TEXT_BYTES];
  int64_t mac;
  char macText[IPC_CHM_TEXT_BYTES];
  char connectProt[IPC_CHM_TEXT_BYTES];
};

// A camera that a recorder's search found, every key of its entry.
struct QZWChmProbeDevice_s {
  int32_t vender, ifidx, newDevice, factoryDefault, status;
  char port[IPC_CHM_TEXT_BYTES];
  char ip[IPC_CHM_TEXT_BYTES];
  char uuid[IPC_CHM_TEXT_BYTES];
  char name[IPC_CHM_TEXT_BYTES];
  char connectProt[IPC_CHM_TEXT_BYTES];
  int64_t mac;
  char macText[IPC_CHM_TEXT_BYTES];
};

// Playing-device entry (144 bytes).
struct IPCPLAYINGDEVICEBASICINFO {
  int64_t deviceId;
  int32_t listType;
  int32_t channel;
  char cloudDeviceId[68];
  int32_t streamType;
  int32_t playMode;
  int32_t reserved[13];
};

// A device of a VMS site.
struct QZWDeviceInSite {
  int64_t id;
  char deviceName[128];
  char channelName[128];
  int32_t online;
  int64_t siteId;
  int64_t parentId;
  int32_t capability;
  int32_t channel;
};

#define IPC_RECORD_TYPE(type) \
  static_assert(std::is_standard_layout<type>::value && std::is_trivial<type>::value, #type " is a plain record")

IPC_RECORD_TYPE(QZWPlan_s);
IPC_RECORD_TYPE(QZWSchedule_s);
IPC_RECORD_TYPE(DaySchedule);
IPC_RECORD_TYPE(DayPlan);
IPC_RECORD_TYPE(IPCRecordPlan);
IPC_RECORD_TYPE(IPCAuthorityData);
IPC_RECORD_TYPE(IPCPRESET_s);
IPC_RECORD_TYPE(IPCTOUR_s);
IPC_RECORD_TYPE(QZWFaceComparisonFaceInfo_s);
IPC_RECORD_TYPE(QZWGreeterFile_s);
IPC_RECORD_TYPE(QZWRingTone_s);
IPC_RECORD_TYPE(QZWSaverPicInfo_s);
IPC_RECORD_TYPE(QZWAudioAlarmClockPlan_s);
IPC_RECORD_TYPE(QZWCLIENTCONNECTIONINFO_s);
IPC_RECORD_TYPE(QZWPTZPLAN_s);
IPC_RECORD_TYPE(QZWMultiSensorLinkage_s);
IPC_RECORD_TYPE(QZWChmAddedDevice_s);
IPC_RECORD_TYPE(QZWChmProbeDevice_s);
IPC_RECORD_TYPE(IPCPLAYINGDEVICEBASICINFO);
IPC_RECORD_TYPE(QZWDeviceInSite);
static_assert(sizeof(QZWPlan_s) == 20, "plan periods are 20 bytes");
static_assert(sizeof(QZWSchedule_s) == 16, "schedule windows are 16 bytes");
static_assert(sizeof(DayPlan) == 204, "a record plan day is 204 bytes");
static_assert(sizeof(IPCRecordPlan) == 1432, "the record plan is 1432 bytes");
static_assert(sizeof(IPCPRESET_s) == 312, "preset record size");
static_assert(sizeof(IPCPLAYINGDEVICEBASICINFO) == 144, "playing-device entry size");

// Appends a copy of every entry of source to target (entries that cannot be
// appended are freed). Returns the number appended.
template <class T>
int32_t AppendCopies(QZArrayList<T>* target, const QZArrayList<T>& source, int32_t limit = INT32_MAX) {
  int32_t added = 0;
  for (int32_t i = 0; i < source.Count() && i < limit; i++) {
    const T* entry = source.Get(i);
    if (entry != nullptr && target->AppendCopy(*entry) == 0) added++;
  }
  return added;
}

// The playing list of the device-list context.
class IPCPLAYINGDEVICEBASICINFOLIST : public QZArrayList<IPCPLAYINGDEVICEBASICINFO> {
 public:
  IPCPLAYINGDEVICEBASICINFOLIST() {}
  ~IPCPLAYINGDEVICEBASICINFOLIST() override {}
};

// The site device list of the VMS tasks.
class IPCSITEDEVICELIST : public QZArrayList<QZWDeviceInSite> {
 public:
  IPCSITEDEVICELIST() {}
  ~IPCSITEDEVICELIST() override {}
};
