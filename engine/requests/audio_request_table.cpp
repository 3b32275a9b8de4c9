// The rows of the audio family's fixed requests. Field order is the order
// the values are given in by the builders (and named in the field spec).
#include "engine/requests/audio_request_table.h"

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device_request_rows.h"

namespace {

using devreq::kGet;
using devreq::kSet;
using devreq::kDo;
using devreq::kShort;
using devreq::kLong;

// Holds the audio, greeter, ringtone, display and weather requests as constant data, so that a
// request is described by a row and not by code of its own. A row joins a method, the comm and
// section it addresses, a spec text, a timeout and a field array with its count. The lookup at the
// end turns a request kind into its row by position, so the order of the rows must match the order
// of the kinds. Field arrays are shared between rows wherever the keys and their types are the
// same.
const DevRequestField kMicConfig[] = {{"encode_type", DEV_FIELD_INT},       {"mute", DEV_FIELD_INT},
                                      {"volume", DEV_FIELD_INT},            {"input_device_type", DEV_FIELD_INT},
                                      {"noise_cancelling", DEV_FIELD_INT},  {"echo_cancelling", DEV_FIELD_INT}};
const DevRequestField kMuteVolume[] = {{"mute", DEV_FIELD_INT}, {"volume", DEV_FIELD_INT}};
// Shared by the microphone and speaker volume rows, which give its count as a literal 1. A second
// field added here would not be counted until both rows are changed too.
const DevRequestField kVolume[] = {{"volume", DEV_FIELD_INT}};
// Here the id is text, unlike the integer id of the next array, so the two cannot stand in for
// each other even though both serve test_audio sections.
const DevRequestField kTestLib[] = {{"type", DEV_FIELD_INT}, {"id", DEV_FIELD_TEXT}, {"force", DEV_FIELD_INT}};
// Shared by the greeter, usr_def_audio_alarm and ringtone tests. A change to its keys or types
// reaches all three rows, and the spec texts of the last two name the same keys.
const DevRequestField kTestById[] = {{"id", DEV_FIELD_INT}, {"force", DEV_FIELD_INT}};
// Three rows use this array with a literal count of 1: the greeter control, the video message and
// the voice control.
const DevRequestField kAudioRequestTableEnabled[] = {{"enabled", DEV_FIELD_INT}};
const DevRequestField kMute[] = {{"enabled", DEV_FIELD_INT}, {"seconds", DEV_FIELD_INT},
                                 {"trigger_times", DEV_FIELD_INT}};
// All four values are integers, so the types cannot show a swapped pair: the order is x then y of
// the start point, then x then y of the end point.
const DevRequestField kLine[] = {{"start_point_x", DEV_FIELD_INT},
                                 {"start_point_y", DEV_FIELD_INT},
                                 {"end_point_x", DEV_FIELD_INT},
                                 {"end_point_y", DEV_FIELD_INT}};
// Goes to the same section, chn1_greeter_audio, as the next array, but carries only the two
// volumes. The choice of sounds is a request of its own.
const DevRequestField kGreeterVolume[] = {{"enter_volume", DEV_FIELD_INT}, {"leave_volume", DEV_FIELD_INT}};
// Text and integer alternate: each library id is text and is followed by the integer id of the
// sound, first for entering, then for leaving.
const DevRequestField kGreeterAudio[] = {{"enter_audio_lib_id", DEV_FIELD_TEXT},
                                         {"enter_audio_id", DEV_FIELD_INT},
                                         {"leave_audio_lib_id", DEV_FIELD_TEXT},
                                         {"leave_audio_id", DEV_FIELD_INT}};
// The plan goes out as one text value under greeter_plan_1, next to its integer switch.
const DevRequestField kGreeterPlan[] = {{"enabled", DEV_FIELD_INT}, {"greeter_plan_1", DEV_FIELD_TEXT}};
const DevRequestField kRingtone[] = {{"volume", DEV_FIELD_INT}, {"selected", DEV_FIELD_INT}};
const DevRequestField kPicInfo[] = {{"pic_id", DEV_FIELD_INT}, {"count", DEV_FIELD_INT}};
const DevRequestField kPolling[] = {{"enable", DEV_FIELD_INT}, {"interval", DEV_FIELD_INT}};
const DevRequestField kScreen[] = {{"brightness", DEV_FIELD_INT}, {"stretch_mode", DEV_FIELD_INT}};
const DevRequestField kScreenSaver[] = {{"mode", DEV_FIELD_INT}, {"enabled", DEV_FIELD_INT}};
// The key is "enable", as in the polling fields, while other switches here use "enabled". The two
// spellings are separate keys, so this array cannot be merged with the "enabled" one.
const DevRequestField kEnable[] = {{"enable", DEV_FIELD_INT}};
const DevRequestField kWeatherInfo[] = {{"enabled", DEV_FIELD_INT}, {"city_id", DEV_FIELD_TEXT}};

// Counts the elements of a real array, so kMicConfig gives 6. A pointer would compile too but give
// a wrong count, so use it only on the arrays above.
#define N(a) (int)(sizeof(a) / sizeof((a)[0]))

// Rows are found by index alone, and the name in the first column takes no part in the lookup. A
// new row must go where its kind stands in the enum; one put elsewhere shifts the rows after it.
// The array size rejects surplus rows at compile time, but missing ones would be silently
// zero-filled. Where a spec lists keys in parentheses, they follow the order of the field array,
// so change both together. Rows of method kGet carry no fields and a count of 0.
const DevRequestSpec kAudioRequestTableRows[AUDIO_REQ_KINDS] = {
    {"GetAudioConfig", kGet, "audio_config", nullptr, "speaker microphone", kLong, nullptr, 0, 1, 0},
    {"SetMicAudioConfig", kSet, "audio_config", "microphone",
     "microphone ( encode_type mute volume input_device_type noise_cancelling echo_cancelling )", kShort, kMicConfig,
     N(kMicConfig), 1, 0},
    {"SetMicrophoneVolume", kSet, "audio_config", "microphone", "microphone ( volume )", kShort, kVolume, 1, 1, 0},
    {"SetSpeakerAudioConfig", kSet, "audio_config", "speaker", "speaker ( mute volume )", kShort, kMuteVolume,
     N(kMuteVolume), 1, 0},
    {"SetSpeakerVolume", kSet, "audio_config", "speaker", "speaker ( volume )", kShort, kVolume, 1, 1, 0},
    {"GetAudioLibDevPre", kGet, "audio_lib", nullptr, "audio_lib_dev_pre", kShort, nullptr, 0, 1, 0},
    {"GetAudioLibUsrDef", kGet, "audio_lib", nullptr, "audio_lib_usr_def", kShort, nullptr, 0, 1, 0},
    {"GetGreeterUsrDef", kGet, "greeter", nullptr, "greeter_usr_def", kShort, nullptr, 0, 1, 0},
    {"GetUserDefAudioList", kGet, nullptr, nullptr, "[usr_def_audio_alarm usr_def_audio ", kShort, nullptr, 0, 1, 0},
    {"TestAudioLibAudio", kDo, "audio_lib", "test_audio", "test_audio ( type id force )", kLong, kTestLib,
     N(kTestLib), 1, 0},
    {"TestGreeterAudio", kDo, "greeter", "test_audio", nullptr, kLong, kTestById, N(kTestById), 1, 0},
    {"TestUserDefAudio", kDo, "usr_def_audio_alarm", "test_audio", "test_audio ( id force )", kShort, kTestById,
     N(kTestById), 1, 0},
    {"TestRingtoneAudio", kDo, "ringtone", "test_audio", "test_audio ( id force )", kLong, kTestById, N(kTestById),
     1, 0},
    {"SetGreeterCtrl", kSet, "greeter", "chn1_greeter_ctrl", nullptr, kLong, kAudioRequestTableEnabled, 1, 1, 0},
    {"SetGreeterMute", kSet, "greeter", "chn1_greeter_mute", nullptr, kLong, kMute, N(kMute), 1, 0},
    {"SetGreeterLine", kSet, "greeter", "chn1_greeter_line", nullptr, kLong, kLine, N(kLine), 1, 0},
    {"SetGreeterVolume", kSet, "greeter", "chn1_greeter_audio", nullptr, kLong, kGreeterVolume, N(kGreeterVolume),
     1, 0},
    {"SetGreeterAudio", kSet, "greeter", "chn1_greeter_audio", nullptr, kLong, kGreeterAudio, N(kGreeterAudio), 1,
     0},
    {"SetGreeterPlan", kSet, "greeter", "chn1_greeter_plan", nullptr, kLong, kGreeterPlan, N(kGreeterPlan), 1, 0},
    {"SetVideoMessage", kSet, "video_message", "video_message", "video_message ( enabled )", kLong, kAudioRequestTableEnabled, 1, 1,
     0},
    {"SetVoiceControl", kSet, "voice_control", "info", "info ( enabled )", kLong, kAudioRequestTableEnabled, 1, 1, 0},
    {"GetVoiceControl", kGet, "voice_control", nullptr, "info", kLong, nullptr, 0, 1, 0},
    {"GetRingtone", kGet, "ringtone", nullptr, "info ringtone_item", kLong, nullptr, 0, 1, 0},
    {"SetRingTone", kSet, "ringtone", "info", "info ( volume selected )", kLong, kRingtone, N(kRingtone), 1, 0},
    {"GetAudioAlarmClockCapability", kGet, "audio_alarm_clock_capability", nullptr, "capability", kLong, nullptr, 0,
     1, 0},
    {"GetAudioAlarmClockPlans", kGet, "audio_alarm_clock", nullptr, "plan", kLong, nullptr, 0, 1, 0},
    {"GetScreen", kGet, "display", nullptr, "screen", kLong, nullptr, 0, 1, 0},
    {"GetScreenSaver", kGet, "display", nullptr, "screensaver", kLong, nullptr, 0, 1, 0},
    {"GetSmartAwake", kGet, "display", nullptr, "smart_awake", kLong, nullptr, 0, 1, 0},
    {"GetDisplayPolling", kGet, "display", nullptr, "polling", kLong, nullptr, 0, 1, 0},
    {"GetScreenSaverPicInfo", kDo, "display", "screen_saver_get_pic_info",
     "screen_saver_get_pic_info ( pic_id count )", kLong, kPicInfo, N(kPicInfo), 1, 0},
    {"SetPollingConfig", kSet, "display", "polling", "polling ( enable interval )", kLong, kPolling, N(kPolling), 1,
     0},
    {"SetScreenParam", kSet, "display", "screen", "screen ( brightness stretch_mode )", kLong, kScreen, N(kScreen), 1,
     0},
    {"SetScreenSaver", kSet, "display", "screensaver", "screensaver ( mode enabled )", kLong, kScreenSaver,
     N(kScreenSaver), 1, 0},
    {"SetSmartAwake", kSet, "display", "smart_awake", "smart_awake ( enable )", kLong, kEnable, 1, 1, 0},
    {"GetWeatherForecastCapability", kGet, "weather_forecast_capability", nullptr, "capability", kLong, nullptr, 0, 1,
     0},
    {"GetWeatherForecastInfo", kGet, "weather_forecast", nullptr, "weather_forecast_info", kLong, nullptr, 0, 1, 0},
    {"GetWeatherForecastPlans", kGet, "weather_forecast", nullptr, "plan", kLong, nullptr, 0, 1, 0},
    {"SetWeatherForecastInfo", kSet, "weather_forecast", "weather_forecast_info",
     "weather_forecast_info ( enabled city_id )", kLong, kWeatherInfo, N(kWeatherInfo), 1, 0},
};

}  // namespace

// The reference points into the constant table, so it stays valid for the whole run and the caller
// frees nothing.
const DevRequestSpec& AudioRequest(AudioRequestKind kind) {
  // A kind outside 0 to AUDIO_REQ_KINDS - 1 gets the AUDIO_REQ_GET_CONFIG row, so the index stays
  // within the table, but the caller is not told of the change.
  return kAudioRequestTableRows[kind >= 0 && kind < AUDIO_REQ_KINDS ? kind : AUDIO_REQ_GET_CONFIG];
}

#undef N
