// Records of the alarm, message push and event requests of the device
// request object: what their parsers fill and their builders read.
//
// The capability records keep the device model's block layouts (the
// linkage block is three 64-bit bit sets, the push capability block one
// word a detection kind), so a reader can copy them in and out whole.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/device/ipc_device_records.h"

// Plan items of one alarm or push plan: the schema's six item fields.
#define QZW_ALARM_PLAN_ITEMS 6
// The text of one plan item: the device keeps 32 (alarm) or 64 (push)
// characters; "%02d%02d-%02d%02d,%d" needs at most 21 with a ten-digit value.
#define QZW_ALARM_PLAN_ITEM_SIZE 32
// Channels of one push list request or defence set (the field spec's room).
#define QZW_ALARM_LIST_CHANNELS 20
// Event ids: 63 characters in a 64-character slot; at most this many in one
// list request (the schema's list length).
#define QZW_ALARM_EVENT_ID_SIZE 64
#define QZW_ALARM_EVENT_LIST_MAX 64
// Where an event's pictures were put: the schema's 512 characters.
#define QZW_ALARM_IMAGE_URL_SIZE 513
// Words of the push capability block: one a detection kind.
#define QZW_ALARM_PUSH_KINDS 20

// The channel alarm ("msg_alarm" "chn%d_msg_alarm_info"), 24 bytes: the
// device model's alarm block.
struct MsgAlarmInfo {
  int32_t enabled;
  int32_t alarmType;   // the alarm sound
  int32_t alarmMode;   // bit 1: sound, bit 2: light
  int32_t lightType;
  int32_t soundAlarmEnabled;
  int32_t lightAlarmEnabled;
};
static_assert(sizeof(MsgAlarmInfo) == 24, "the device model's alarm block");

// Bits of MsgAlarmInfo::alarmMode.
enum { QZW_ALARM_MODE_SOUND = 1, QZW_ALARM_MODE_LIGHT = 2 };

// One entry of the device's event store.
struct AlarmEventRecord {
  char eventId[QZW_ALARM_EVENT_ID_SIZE];
  int32_t eventTime;
  int32_t eventType;
  int32_t ifRead;
};

// What the device's linkage capability says a detection kind can set off:
// bit k of a set is the kind's event bit.
struct LinkageCapabilityInfo {
  int64_t soundAlarmCapability;
  int64_t lightAlarmCapability;
  int64_t msgPushCapability;
};
static_assert(sizeof(LinkageCapabilityInfo) == 24, "the device model's linkage block");

// Per detection kind, non-zero when the device announces push support.
struct SmartMsgPushCapabilityInfo {
  int32_t kinds[QZW_ALARM_PUSH_KINDS];
};
static_assert(sizeof(SmartMsgPushCapabilityInfo) == 80, "the device model's push capability block");

// A week of schedules, Sunday first.
struct WeeklySchedule {
  DaySchedule days[IPC_WEEK_DAYS];
};


// ---- alarm sounds the device offers ----
// The alarm sounds of "alarm_audio_type_capability" (68 bytes, the device
// model's block): at most QZW_ALARM_AUDIO_TYPES sounds are kept, a longer
// reply list is cut.
#define QZW_ALARM_AUDIO_TYPES 13
// A device that allows sounds of the user's own but gives no number
// allows this many.
#define QZW_ALARM_USER_AUDIO_DEFAULT 3
struct AlarmAudioTypeCapabilityInfo {
  int32_t count;
  int32_t alarmTypes[QZW_ALARM_AUDIO_TYPES];
  int32_t eventSeparateAudioAlarmSupport;
  int32_t usrDefAudioAlarmSupport;
  int32_t usrDefAudioAlarmMaxNum;
};
static_assert(sizeof(AlarmAudioTypeCapabilityInfo) == 68, "the device model's alarm sound block");
