// Records of the audio, greeter, ring tone, alarm clock, display and
// weather requests: what their builders read and their parsers fill.
// Enumerations are held as the position of their name, counted from 0;
// texts are NUL-terminated in fixed arrays whose sizes count the
// terminator. The device model keeps several of them as bytes of the same
// size (the asserts below pin those sizes).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/device/audio_capability_records.h"
#include "engine/device/ipc_device_records.h"

#define QZW_AUDIO_RATE_TEXT_SIZE 16
#define QZW_AUDIO_NAME_SIZE 128
#define QZW_AUDIO_ID_TEXT_SIZE 36
#define QZW_GREETER_PLAN_TEXT_SIZE 256
#define QZW_USER_AUDIO_CAPACITY 3
#define QZW_DISPLAY_PATH_SIZE 256
#define QZW_WEATHER_TIME_SIZE 256
#define QZW_WEATHER_CITY_SIZE 65
// The number text of a capability ("plan_num") and a plan's "type".
#define QZW_AUDIO_NUMBER_TEXT_SIZE 65
// Ids the greeter files of the user take on the device.
#define QZW_USER_AUDIO_FIRST_ID 8192
#define QZW_USER_AUDIO_LAST_ID 12287

// One direction of "audio_config"; for the speaker only mute and volume.
struct AudioChannelConfig {
  char samplingRate[QZW_AUDIO_RATE_TEXT_SIZE];
  int32_t channels;
  int32_t encodeType;  // AAC G711 AC3 DTS G711alaw G711ulaw PCM OPUS G726 ADPCM
  int32_t mute;
  int32_t volume;
  int32_t inputDeviceType;  // 0 LineIn, 1 MicIn, 2 Auto
  int32_t noiseCancelling;
  int32_t echoCancelling;
  int32_t bitrate;
  int32_t vad;
  int32_t aec;
  int32_t reserved;  // the model's 60 bytes per direction
};

// One entry of an "audio_lib" file table; id is the decimal text.
struct AudioLibFile {
  int32_t valid;
  int32_t dir;
  char id[QZW_AUDIO_ID_TEXT_SIZE];
  char name[QZW_AUDIO_NAME_SIZE];
};

// The two types are the first number of a library reference "<type>,<id>";
// 0 when the device uses plain ids.
struct GreeterAudioInfo {
  int32_t enterAudioId, enterVolume, leaveAudioId, leaveVolume;
  int32_t enterAudioType, leaveAudioType;
};

struct GreeterMuteInfo {
  int32_t enabled, seconds, triggerTimes;
};
typedef GreeterMuteInfo GreeterMuteConfig;

struct GreeterLineInfo {
  int32_t startPointX, startPointY, endPointX, endPointY;
};
typedef GreeterLineInfo GreeterLine;

// planValue: the number after the comma of the plan text (non-zero: active).
struct GreeterPlanInfo {
  int32_t startHour, startMinute, endHour, endMinute, planValue;
};

struct UserDefAudioEntry {
  int32_t id;
  char name[QZW_AUDIO_NAME_SIZE];
};

struct WeatherForecastPlanInfo {
  int32_t enabled;
  char time[QZW_WEATHER_TIME_SIZE];
  int32_t type;
};

static_assert(sizeof(AudioChannelConfig) == 60, "the model keeps 60 bytes per direction");
static_assert(sizeof(GreeterAudioInfo) == 24 && sizeof(GreeterMuteInfo) == 12 && sizeof(GreeterLineInfo) == 16 &&
                  sizeof(GreeterPlanInfo) == 20 && sizeof(GreeterPlanInfo) == sizeof(QZWPlan_s),
              "greeter records as the model keeps them");
static_assert(sizeof(WeatherForecastPlanInfo) == 264, "weather plans as the model keeps them");
