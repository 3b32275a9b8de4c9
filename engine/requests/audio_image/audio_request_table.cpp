// The rows of the audio family's fixed requests. Field order is the order
// the values are given in by the builders (and named in the field spec).
#include "engine/requests/audio_image/audio_request_table.h"

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device_request_rows.h"

namespace {

using devreq::kGet;
using devreq::kSet;
using devreq::kDo;
using devreq::kShort;
using devreq::kLong;

// Holds the audio and display requests as constant data and hands out one row by its kind. The
// small arrays name the keys of a request and say whether each is a number or a text; the rows
// below combine such an array with a request name, a method, the module and section addressed and
// a key list. Builders supply their values by position, so reordering an array sends values under
// the wrong keys without any compile error. Several arrays serve more than one row, and a change
// to one of those reaches each request that uses it.
const DevRequestField kMicConfig[] = {{"encode_type", DEV_FIELD_INT},       {"mute", DEV_FIELD_INT},
                                      {"volume", DEV_FIELD_INT},            {"input_device_type", DEV_FIELD_INT},
                                      {"noise_cancelling", DEV_FIELD_INT},  {"echo_cancelling", DEV_FIELD_INT}};
// Used for the speaker only; the microphone's full configuration has its own longer array above.
const DevRequestField kMuteVolume[] = {{"mute", DEV_FIELD_INT}, {"volume", DEV_FIELD_INT}};
// Shared by the microphone and speaker volume rows. The section in the row, not this array,
// decides which of the two is changed.
const DevRequestField kVolume[] = {{"volume", DEV_FIELD_INT}};
// The id is a text here and a type comes before it, so this array cannot stand in for kTestById,
// where the id is a number.
const DevRequestField kTestLib[] = {{"type", DEV_FIELD_INT}, {"id", DEV_FIELD_TEXT}, {"force", DEV_FIELD_INT}};
// Shared by the greeter, user-defined and ringtone tests, which differ in module and in the other
// columns of their rows.
const DevRequestField kTestById[] = {{"id", DEV_FIELD_INT}, {"force", DEV_FIELD_INT}};
// Shared by the greeter control, video message and voice control rows. The key is "enabled";
// kEnable further down has "enable", and the two are not interchangeable.
const DevRequestField kAudioRequestTableEnabled[] = {{"enabled", DEV_FIELD_INT}};
// Three numbers in a fixed order: values 1, 30, 2 mean enabled 1, seconds 30 and trigger_times 2.
const DevRequestField kMute[] = {{"enabled", DEV_FIELD_INT}, {"seconds", DEV_FIELD_INT},
                                 {"trigger_times", DEV_FIELD_INT}};
// Two points, x before y and start before end: values 10, 20, 30, 40 describe a line from (10, 20)
// to (30, 40).
const DevRequestField kLine[] = {{"start_point_x", DEV_FIELD_INT},
                                 {"start_point_y", DEV_FIELD_INT},
                                 {"end_point_x", DEV_FIELD_INT},
                                 {"end_point_y", DEV_FIELD_INT}};
// Written to the same section as kGreeterAudio, "chn1_greeter_audio", but with other keys, so
// volumes and sounds are set by separate requests.
const DevRequestField kGreeterVolume[] = {{"enter_volume", DEV_FIELD_INT}, {"leave_volume", DEV_FIELD_INT}};
// Text and number alternate: the library id is a text, the audio id within it a number, first for
// entering and then for leaving.
const DevRequestField kGreeterAudio[] = {{"enter_audio_lib_id", DEV_FIELD_TEXT},
                                         {"enter_audio_id", DEV_FIELD_INT},
                                         {"leave_audio_lib_id", DEV_FIELD_TEXT},
                                         {"leave_audio_id", DEV_FIELD_INT}};
// The plan travels as one ready-made text under "greeter_plan_1"; nothing in this table describes
// its format.
const DevRequestField kGreeterPlan[] = {{"enabled", DEV_FIELD_INT}, {"greeter_plan_1", DEV_FIELD_TEXT}};
const DevRequestField kRingtone[] = {{"volume", DEV_FIELD_INT}, {"selected", DEV_FIELD_INT}};
// Inputs of a request that is named like a read but sent with kDo, because it has to pass values
// along.
const DevRequestField kPicInfo[] = {{"pic_id", DEV_FIELD_INT}, {"count", DEV_FIELD_INT}};
// The switch is called "enable" here, as in kEnable, while kScreenSaver in the same module uses
// "enabled".
const DevRequestField kPolling[] = {{"enable", DEV_FIELD_INT}, {"interval", DEV_FIELD_INT}};
const DevRequestField kScreen[] = {{"brightness", DEV_FIELD_INT}, {"stretch_mode", DEV_FIELD_INT}};
// The mode comes before the switch, the reverse of kPolling, where the switch is first.
const DevRequestField kScreenSaver[] = {{"mode", DEV_FIELD_INT}, {"enabled", DEV_FIELD_INT}};
const DevRequestField kEnable[] = {{"enable", DEV_FIELD_INT}};
// city_id is a text, so a number has to be turned into one before it is passed.
const DevRequestField kWeatherInfo[] = {{"enabled", DEV_FIELD_INT}, {"city_id", DEV_FIELD_TEXT}};

// Counts the elements of an array at compile time: 6 for kMicConfig. It needs the array itself,
// since a pointer would give a wrong count. The name is removed again at the end.
#define N(a) (int)(sizeof(a) / sizeof((a)[0]))

// A row is found by its position, so the rows must stand in the order of AudioRequestKind;
// inserting one without the matching enum value shifts those after it. Too many rows fail to
// compile, but too few leave zeroed rows at the end. Where a key list has parentheses, it repeats
// the section and the keys of the field array, so both need the same edit. The greeter rows with
// fields give a null list. Most read rows have no section and name the wanted parts in the list,
// such as "speaker microphone".
const DevRequestSpec kAudioRequestTableRows[AUDIO_REQ_KINDS] = {
    {"GetAudioConfig", kGet, "audio_config", nullptr, "speaker microphone", kLong, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"SetMicAudioConfig", kSet, "audio_config", "microphone",
     "microphone ( encode_type mute volume input_device_type noise_cancelling echo_cancelling )", kShort,
     DEV_FIELDS(kMicConfig), DEV_REQ_CHECKED},
    {"SetMicrophoneVolume", kSet, "audio_config", "microphone", "microphone ( volume )", kShort, DEV_FIELDS(kVolume),
     DEV_REQ_CHECKED},
    {"SetSpeakerAudioConfig", kSet, "audio_config", "speaker", "speaker ( mute volume )", kShort,
     DEV_FIELDS(kMuteVolume), DEV_REQ_CHECKED},
    {"SetSpeakerVolume", kSet, "audio_config", "speaker", "speaker ( volume )", kShort, DEV_FIELDS(kVolume),
     DEV_REQ_CHECKED},
    {"GetAudioLibDevPre", kGet, "audio_lib", nullptr, "audio_lib_dev_pre", kShort, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"GetAudioLibUsrDef", kGet, "audio_lib", nullptr, "audio_lib_usr_def", kShort, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"GetGreeterUsrDef", kGet, "greeter", nullptr, "greeter_usr_def", kShort, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"GetUserDefAudioList", kGet, nullptr, nullptr, "[usr_def_audio_alarm usr_def_audio ", kShort, DEV_NO_FIELDS,
     DEV_REQ_CHECKED},
    {"TestAudioLibAudio", kDo, "audio_lib", "test_audio", "test_audio ( type id force )", kLong, DEV_FIELDS(kTestLib),
     DEV_REQ_CHECKED},
    {"TestGreeterAudio", kDo, "greeter", "test_audio", nullptr, kLong, DEV_FIELDS(kTestById), DEV_REQ_CHECKED},
    {"TestUserDefAudio", kDo, "usr_def_audio_alarm", "test_audio", "test_audio ( id force )", kShort,
     DEV_FIELDS(kTestById), DEV_REQ_CHECKED},
    {"TestRingtoneAudio", kDo, "ringtone", "test_audio", "test_audio ( id force )", kLong, DEV_FIELDS(kTestById),
     DEV_REQ_CHECKED},
    {"SetGreeterCtrl", kSet, "greeter", "chn1_greeter_ctrl", nullptr, kLong, DEV_FIELDS(kAudioRequestTableEnabled),
     DEV_REQ_CHECKED},
    {"SetGreeterMute", kSet, "greeter", "chn1_greeter_mute", nullptr, kLong, DEV_FIELDS(kMute), DEV_REQ_CHECKED},
    {"SetGreeterLine", kSet, "greeter", "chn1_greeter_line", nullptr, kLong, DEV_FIELDS(kLine), DEV_REQ_CHECKED},
    {"SetGreeterVolume", kSet, "greeter", "chn1_greeter_audio", nullptr, kLong, DEV_FIELDS(kGreeterVolume),
     DEV_REQ_CHECKED},
    {"SetGreeterAudio", kSet, "greeter", "chn1_greeter_audio", nullptr, kLong, DEV_FIELDS(kGreeterAudio),
     DEV_REQ_CHECKED},
    {"SetGreeterPlan", kSet, "greeter", "chn1_greeter_plan", nullptr, kLong, DEV_FIELDS(kGreeterPlan), DEV_REQ_CHECKED},
    {"SetVideoMessage", kSet, "video_message", "video_message", "video_message ( enabled )", kLong,
     DEV_FIELDS(kAudioRequestTableEnabled), DEV_REQ_CHECKED},
    {"SetVoiceControl", kSet, "voice_control", "info", "info ( enabled )", kLong, DEV_FIELDS(kAudioRequestTableEnabled),
     DEV_REQ_CHECKED},
    {"GetVoiceControl", kGet, "voice_control", nullptr, "info", kLong, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"GetRingtone", kGet, "ringtone", nullptr, "info ringtone_item", kLong, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"SetRingTone", kSet, "ringtone", "info", "info ( volume selected )", kLong, DEV_FIELDS(kRingtone),
     DEV_REQ_CHECKED},
    {"GetAudioAlarmClockCapability", kGet, "audio_alarm_clock_capability", nullptr, "capability", kLong, DEV_NO_FIELDS,
     DEV_REQ_CHECKED},
    {"GetAudioAlarmClockPlans", kGet, "audio_alarm_clock", nullptr, "plan", kLong, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"GetScreen", kGet, "display", nullptr, "screen", kLong, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"GetScreenSaver", kGet, "display", nullptr, "screensaver", kLong, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"GetSmartAwake", kGet, "display", nullptr, "smart_awake", kLong, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"GetDisplayPolling", kGet, "display", nullptr, "polling", kLong, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"GetScreenSaverPicInfo", kDo, "display", "screen_saver_get_pic_info", "screen_saver_get_pic_info ( pic_id count )",
     kLong, DEV_FIELDS(kPicInfo), DEV_REQ_CHECKED},
    {"SetPollingConfig", kSet, "display", "polling", "polling ( enable interval )", kLong, DEV_FIELDS(kPolling),
     DEV_REQ_CHECKED},
    {"SetScreenParam", kSet, "display", "screen", "screen ( brightness stretch_mode )", kLong, DEV_FIELDS(kScreen),
     DEV_REQ_CHECKED},
    {"SetScreenSaver", kSet, "display", "screensaver", "screensaver ( mode enabled )", kLong, DEV_FIELDS(kScreenSaver),
     DEV_REQ_CHECKED},
    {"SetSmartAwake", kSet, "display", "smart_awake", "smart_awake ( enable )", kLong, DEV_FIELDS(kEnable),
     DEV_REQ_CHECKED},
    {"GetWeatherForecastCapability", kGet, "weather_forecast_capability", nullptr, "capability", kLong, DEV_NO_FIELDS,
     DEV_REQ_CHECKED},
    {"GetWeatherForecastInfo", kGet, "weather_forecast", nullptr, "weather_forecast_info", kLong, DEV_NO_FIELDS,
     DEV_REQ_CHECKED},
    {"GetWeatherForecastPlans", kGet, "weather_forecast", nullptr, "plan", kLong, DEV_NO_FIELDS, DEV_REQ_CHECKED},
    {"SetWeatherForecastInfo", kSet, "weather_forecast", "weather_forecast_info",
     "weather_forecast_info ( enabled city_id )", kLong, DEV_FIELDS(kWeatherInfo), DEV_REQ_CHECKED},
};

}  // namespace

// Returns a reference into the constant table, so it stays valid for the whole run and the caller
// has nothing to free.
const DevRequestSpec& AudioRequest(AudioRequestKind kind) {
  // Both ends are tested because a cast can put any number into kind. A value such as
  // AUDIO_REQ_KINDS itself gets the AUDIO_REQ_GET_CONFIG row, with no error to tell the caller,
  // and no read goes past the table.
  return kAudioRequestTableRows[kind >= 0 && kind < AUDIO_REQ_KINDS ? kind : AUDIO_REQ_GET_CONFIG];
}

#undef N
