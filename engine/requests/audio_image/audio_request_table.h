// The audio, greeter, ring tone, display and weather requests as data
// (device_request_table.h): one row a request with a fixed section and
// fields. Builders whose section depends on the route's channel copy their
// row and name the section; builders of lists set their values themselves.
#pragma once
#include "engine/requests/device_request_table.h"

enum AudioRequestKind {
  AUDIO_REQ_GET_CONFIG = 0,
  AUDIO_REQ_SET_MIC_CONFIG,
  AUDIO_REQ_SET_MIC_VOLUME,
  AUDIO_REQ_SET_SPEAKER_CONFIG,
  AUDIO_REQ_SET_SPEAKER_VOLUME,
  AUDIO_REQ_GET_LIB_DEV_PRE,
  AUDIO_REQ_GET_LIB_USR_DEF,
  AUDIO_REQ_GET_GREETER_USR_DEF,
  AUDIO_REQ_GET_USER_DEF_LIST,
  AUDIO_REQ_TEST_LIB,
  AUDIO_REQ_TEST_GREETER,
  AUDIO_REQ_TEST_USER_DEF,
  AUDIO_REQ_TEST_RINGTONE,
  AUDIO_REQ_GREETER_CTRL,    // section named per channel
  AUDIO_REQ_GREETER_MUTE,    // section named per channel
  AUDIO_REQ_GREETER_LINE,    // section named per channel
  AUDIO_REQ_GREETER_VOLUME,  // section named per channel
  AUDIO_REQ_GREETER_AUDIO,   // section named per channel
  AUDIO_REQ_GREETER_PLAN,    // section named per channel
  AUDIO_REQ_SET_VIDEO_MESSAGE,
  AUDIO_REQ_SET_VOICE_CONTROL,
  AUDIO_REQ_GET_VOICE_CONTROL,
  AUDIO_REQ_GET_RINGTONE,
  AUDIO_REQ_SET_RINGTONE,
  AUDIO_REQ_GET_CLOCK_CAPABILITY,
  AUDIO_REQ_GET_CLOCK_PLANS,
  AUDIO_REQ_GET_SCREEN,
  AUDIO_REQ_GET_SCREEN_SAVER,
  AUDIO_REQ_GET_SMART_AWAKE,
  AUDIO_REQ_GET_POLLING,
  AUDIO_REQ_GET_PIC_INFO,
  AUDIO_REQ_SET_POLLING,
  AUDIO_REQ_SET_SCREEN,
  AUDIO_REQ_SET_SCREEN_SAVER,
  AUDIO_REQ_SET_SMART_AWAKE,
  AUDIO_REQ_GET_WEATHER_CAPABILITY,
  AUDIO_REQ_GET_WEATHER_INFO,
  AUDIO_REQ_GET_WEATHER_PLANS,
  AUDIO_REQ_SET_WEATHER_INFO,
  AUDIO_REQ_KINDS
};

const DevRequestSpec& AudioRequest(AudioRequestKind kind);
