// The audio, greeter, ring tone, alarm clock, display, weather and combined
// settings builders: each row a builder's arguments and the body the device
// would receive, or a refusal with nothing queued. Enumerations go out as
// their names.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

using AudioBuildersBuild = std::function<int(QZWCOMMHLIPC*, RecordQueue*)>;

// The test body derives its whole verdict from these three members. A row builds its own arguments
// inside the callable, so rows share no records and can be added, removed or reordered freely.
struct AudioBuildersBuilderCase {
  const char* name;
  // Must hand back the builder's own return value unchanged. The test reads it as the request id
  // when a body is expected, and as the refusal code when none is.
  AudioBuildersBuild build;
  // The match is on the exact text, so key order, quoting and escapes such as %2c all count, and
  // numbers have to appear as quoted strings.
  const char* body;  // null: refused, nothing queued
};

// Rows using this route expect section names starting with chn2_, while the greeter switch row on
// kDirect expects chn1_. The pair shows that the channel comes from the route when the builder
// takes no channel argument.
const DeviceRoute kAudioBuildersChannel2 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 0);

// Gives both microphone rows the same record, so their bodies can differ only through the flag
// passed beside it. The sampling rate, channel count and bitrate stay zero, and the expected
// bodies leave them out.
AudioChannelConfig Mic() {
  AudioChannelConfig c;
  memset(&c, 0, sizeof(c));
  // Sent by name: position 6 goes out as PCM, just as inputDeviceType 1 goes out as MicIn and the
  // switches as on or off. The volume is a plain number and goes out as 70.
  c.encodeType = 6;
  c.mute = 0;
  c.volume = 70;
  c.inputDeviceType = 1;
  c.noiseCancelling = 1;
  c.echoCancelling = 0;
  return c;
}

// Shared by the add and the change rows. The plan number does not travel as a field: with n = 3 it
// becomes the section name plan_3, while the remaining values become that section's fields.
QZWAudioAlarmClockPlan_s AudioBuildersPlan(int n) {
  QZWAudioAlarmClockPlan_s p;
  memset(&p, 0, sizeof(p));
  p.enabled = 1;
  p.planNumber = n;
  // The colon is there to exercise escaping: this text reaches the body as 07%3a30. The comma in
  // the library reference below is treated alike and gives 1%2c8193.
  strcpy(p.time, "07:30");
  strcpy(p.audioLibId, "1,8193");
  strcpy(p.comment, "wake");
  return p;
}

// Starts from a device with no features, so a row switches on just the ones whose sections it
// expects. A feature left at zero, such as the LED in the channel 2 row, adds no section to the
// request.
ModuleSpecInfo AudioBuildersSpec() {
  ModuleSpecInfo s;
  memset(&s, 0, sizeof(s));
  return s;
}

// Wraps a single builder call in a lambda that captures nothing. The expression has to start with
// the method name, because d-> is pasted before it, and it must name the queue q. Commas between
// arguments do no harm, since they sit inside the call's own parentheses. Rows that need a local
// record or array write out the lambda instead.
#define B(expr) [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->expr; }

// Limits are tested from the refused side, as with volume 101 or a 65 character city, and the
// polling interval from both: 4 is refused and 5 is sent. Optional values show up by absence: an
// audio id of -1 or a greeter test id of 0 drops its key, and with both audio ids at -1 the
// section still goes out, empty.
const AudioBuildersBuilderCase kAudioBuildersBuilders[] = {
    {"audio config", B(GetAudioConfig(q, kDirect)),
     "{\"method\":\"get\",\"audio_config\":{\"name\":[\"speaker\",\"microphone\"]}}"},
    {"capability of both", B(GetAudioCapability(1, 1, q, kDirect)),
     "{\"method\":\"get\",\"audio_capability\":{\"name\":[\"device_microphone\",\"device_speaker\"]}}"},
    {"capability of the speaker only", B(GetAudioCapability(0, 1, q, kDirect)),
     "{\"method\":\"get\",\"audio_capability\":{\"name\":[\"device_speaker\"]}}"},
    {"microphone of channel index 3", B(GetAudioMicrophone(3, q, kDirect)),
     "{\"method\":\"get\",\"audio_capability\":{\"name\":[\"chn4_device_microphone\"]}}"},
    {"speaker of channel index 0", B(GetAudioSpeaker(0, q, kDirect)),
     "{\"method\":\"get\",\"audio_capability\":{\"name\":[\"chn1_device_speaker\"]}}"},
    {"microphone settings with the input device",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The second argument decides whether input_device_type is sent. With 1 here the body
       // carries MicIn; the next row passes 0 with the same record and expects that one key gone
       // and the others in the same order.
       AudioChannelConfig c = Mic();
       return d->SetMicAudioConfig(&c, 1, q, kDirect);
     },
     "{\"method\":\"set\",\"audio_config\":{\"microphone\":{\"encode_type\":\"PCM\",\"mute\":\"off\",\"volume\":\"70\","
     "\"input_device_type\":\"MicIn\",\"noise_cancelling\":\"on\",\"echo_cancelling\":\"off\"}}}"},
    {"microphone settings without the input device",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       AudioChannelConfig c = Mic();
       return d->SetMicAudioConfig(&c, 0, q, kDirect);
     },
     "{\"method\":\"set\",\"audio_config\":{\"microphone\":{\"encode_type\":\"PCM\",\"mute\":\"off\",\"volume\":\"70\","
     "\"noise_cancelling\":\"on\",\"echo_cancelling\":\"off\"}}}"},
    {"microphone volume above 100 is refused", B(SetMicrophoneVolume(101, q, kDirect)), nullptr},
    {"speaker volume", B(SetSpeakerVolume(40, q, kDirect)),
     "{\"method\":\"set\",\"audio_config\":{\"speaker\":{\"volume\":\"40\"}}}"},
    {"library presets", B(GetAudioLibDevPre(q, kDirect)),
     "{\"method\":\"get\",\"audio_lib\":{\"table\":[\"audio_lib_dev_pre\"]}}"},
    {"greeter files of the user", B(GetGreeterUsrDef(q, kDirect)),
     "{\"method\":\"get\",\"greeter\":{\"table\":[\"greeter_usr_def\"]}}"},
    {"alarm sounds of the user", B(GetUserDefAudioList(q, kDirect)),
     "{\"method\":\"get\",\"usr_def_audio_alarm\":{\"table\":[\"usr_def_audio\"]}}"},
    {"library delete skips a null id",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The two arrays are parallel, so skipping the null id must skip its type as well. Three
       // entries go in and two come out in each list: types 1 and 1, ids 5 and 9. Dropping only
       // the id would pair the later types with the wrong sounds.
       int types[] = {1, 1, 1};
       const char* ids[] = {"5", nullptr, "9"};
       return d->DeleteAudioLibAudio(types, ids, 3, q, kDirect);
     },
     "{\"method\":\"do\",\"audio_lib\":{\"delete_audio\":{\"type\":[\"1\",\"1\"],\"id\":[\"5\",\"9\"]}}}"},
    {"library delete without ids", B(DeleteAudioLibAudio(nullptr, nullptr, 1, q, kDirect)), nullptr},
    {"greeter delete",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int ids[] = {8193, 8200};
       return d->DeleteGreeterAudio(ids, 2, q, kDirect);
     },
     "{\"method\":\"do\",\"greeter\":{\"delete_audio\":{\"id\":[\"8193\",\"8200\"]}}}"},
    {"alarm sound rename",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Ids and names are parallel arrays under one count. They go out as two lists, and the
       // position in the list is all that ties 3 to Bell.
       int ids[] = {3};
       const char* names[] = {"Bell"};
       return d->ModifyUserDefAudioName(0, ids, names, 1, q, kDirect);
     },
     "{\"method\":\"do\",\"usr_def_audio_alarm\":{\"modify_audio\":{\"id\":[\"3\"],\"name\":[\"Bell\"]}}}"},
    {"library test play", B(TestAudioLibAudio("8193", 1, 1, q, kDirect)),
     "{\"method\":\"do\",\"audio_lib\":{\"test_audio\":{\"type\":\"1\",\"id\":\"8193\",\"force\":\"1\"}}}"},
    {"library test play without an id", B(TestAudioLibAudio(nullptr, 1, 1, q, kDirect)), nullptr},
    {"greeter test play of id 0 sends only force", B(TestGreeterAudio(0, 1, q, kDirect)),
     "{\"method\":\"do\",\"greeter\":{\"test_audio\":{\"force\":\"1\"}}}"},
    {"ring tone test play", B(TestRingtoneAudio(2, 0, q, kDirect)),
     "{\"method\":\"do\",\"ringtone\":{\"test_audio\":{\"id\":\"2\",\"force\":\"0\"}}}"},
    {"greeter switch of channel 1", B(GetGreeterCtrl(q, kDirect)),
     "{\"method\":\"get\",\"greeter\":{\"name\":[\"chn1_greeter_ctrl\"]}}"},
    {"greeter switch set on channel 2", B(SetGreeterCtrl(1, q, kAudioBuildersChannel2)),
     "{\"method\":\"set\",\"greeter\":{\"chn2_greeter_ctrl\":{\"enabled\":\"on\"}}}"},
    {"greeter mute above 1800 seconds is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The middle value is the seconds, one above the limit in the row's name. The whole record
       // is refused rather than the value being cut to 1800.
       GreeterMuteConfig m = {1, 1801, 2};
       return d->SetGreeterMute(&m, q, kDirect);
     },
     nullptr},
    {"greeter line",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Four different values, given as start x, start y, end x, end y, so a swapped axis or
       // swapped ends would change the body.
       GreeterLine l = {1, 2, 998, 999};
       return d->SetGreeterLine(&l, q, kDirect);
     },
     "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_line\":{\"start_point_x\":\"1\",\"start_point_y\":\"2\","
     "\"end_point_x\":\"998\",\"end_point_y\":\"999\"}}}"},
    {"greeter volume sets both", B(SetGreeterVolume(55, q, kDirect)),
     "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_audio\":{\"enter_volume\":\"55\",\"leave_volume\":\"55\"}}}"},
    {"greeter audio from the library, enter only", B(SetGreeterAudio(1, 2, 5, -1, q, kDirect)),
     "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_audio\":{\"enter_audio_lib_id\":\"2%2c5\"}}}"},
    {"greeter audio by plain ids", B(SetGreeterAudio(0, 0, 4096, 8193, q, kDirect)),
     "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_audio\":{\"enter_audio_id\":\"4096\",\"leave_audio_id\":"
     "\"8193\"}}}"},
    {"greeter audio with neither id", B(SetGreeterAudio(1, 2, -1, -1, q, kDirect)),
     "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_audio\":{}}}"},
    {"greeter plan switched off sends only the switch", B(SetGreeterPlan(nullptr, 0, q, kDirect)),
     "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_plan\":{\"enabled\":\"off\"}}}"},
    {"greeter plan",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Start hour and minute, end hour and minute, then the plan value. Hours and minutes are
       // padded to two digits: 8 and 0 become 0800, 17 and 30 become 1730, and the value 1 follows
       // an escaped comma, giving 0800-1730%2c1.
       QZWPlan_s p = {8, 0, 17, 30, 1};
       return d->SetGreeterPlan(&p, 1, q, kDirect);
     },
     "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_plan\":{\"enabled\":\"on\",\"greeter_plan_1\":\"0800-1730%2c1\"}}}"},
    {"voice control", B(SetVoiceControl(1, q, kDirect)),
     "{\"method\":\"set\",\"voice_control\":{\"info\":{\"enabled\":\"on\"}}}"},
    {"video message", B(SetVideoMessage(0, q, kDirect)),
     "{\"method\":\"set\",\"video_message\":{\"video_message\":{\"enabled\":\"off\"}}}"},
    {"ring tone list", B(GetRingtone(q, kDirect)),
     "{\"method\":\"get\",\"ringtone\":{\"name\":[\"info\"],\"table\":[\"ringtone_item\"]}}"},
    {"ring tone", B(SetRingTone(80, 3, q, kDirect)),
     "{\"method\":\"set\",\"ringtone\":{\"info\":{\"volume\":\"80\",\"selected\":\"3\"}}}"},
    {"alarm clock plans", B(GetAudioAlarmClockPlans(q, kDirect)),
     "{\"method\":\"get\",\"audio_alarm_clock\":{\"table\":[\"plan\"]}}"},
    {"alarm clock plan added",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Adding names the table and the new row separately and puts the fields under para. The
       // change row below sends the same fields directly under plan_3 with the method set.
       QZWAudioAlarmClockPlan_s p = AudioBuildersPlan(3);
       return d->AddAudioAlarmClockPlan(&p, q, kDirect);
     },
     "{\"method\":\"add\",\"audio_alarm_clock\":{\"table\":\"plan\",\"name\":\"plan_3\",\"para\":{\"enabled\":\"on\","
     "\"time\":\"07%3a30\",\"audio_lib_id\":\"1%2c8193\",\"comment\":\"wake\"}}}"},
    {"alarm clock plan changed",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       QZWAudioAlarmClockPlan_s p = AudioBuildersPlan(3);
       // Switching a plan off still sends its time, sound and comment, so a caller has to fill the
       // whole record and not just the field that changes.
       p.enabled = 0;
       return d->ModifyAudioAlarmClockPlan(&p, q, kDirect);
     },
     "{\"method\":\"set\",\"audio_alarm_clock\":{\"plan_3\":{\"enabled\":\"off\",\"time\":\"07%3a30\","
     "\"audio_lib_id\":\"1%2c8193\",\"comment\":\"wake\"}}}"},
    {"alarm clock plan without a record", B(ModifyAudioAlarmClockPlan(nullptr, q, kDirect)), nullptr},
    {"alarm clock plans deleted",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The numbers are turned into row names one by one, plan_1 and plan_4, so gaps between them
       // are fine.
       int n[] = {1, 4};
       return d->DeleteAudioAlarmClockPlans(n, 2, q, kDirect);
     },
     "{\"method\":\"delete\",\"audio_alarm_clock\":{\"name\":[\"plan_1\",\"plan_4\"]}}"},
    {"alarm clock plans deleted without numbers", B(DeleteAudioAlarmClockPlans(nullptr, 2, q, kDirect)), nullptr},
    {"screen", B(SetScreenParam(60, 1, q, kDirect)),
     "{\"method\":\"set\",\"display\":{\"screen\":{\"brightness\":\"60\",\"stretch_mode\":\"1\"}}}"},
    {"screen saver mode 2 is refused", B(SetScreenSaver(2, 1, q, kDirect)), nullptr},
    {"polling interval 4 is refused", B(SetPollingConfig(1, 4, q, kDirect)), nullptr},
    {"polling interval 5", B(SetPollingConfig(1, 5, q, kDirect)),
     "{\"method\":\"set\",\"display\":{\"polling\":{\"enable\":\"on\",\"interval\":\"5\"}}}"},
    {"screen saver pictures", B(GetScreenSaverPicInfo(10, 20, q, kDirect)),
     "{\"method\":\"do\",\"display\":{\"screen_saver_get_pic_info\":{\"pic_id\":\"10\",\"count\":\"20\"}}}"},
    {"screen saver pictures deleted",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int ids[] = {4, 7};
       return d->DelScreenSaverPics(ids, 2, q, kDirect);
     },
     "{\"method\":\"do\",\"display\":{\"screen_saver_del_pic\":{\"pic_list\":[\"4\",\"7\"]}}}"},
    {"screen saver pictures deleted, none", B(DelScreenSaverPics(nullptr, 0, q, kDirect)), nullptr},
    {"weather city too long is refused", B(SetWeatherForecastInfo(1, std::string(65, 'c').c_str(), q, kDirect)),
     nullptr},
    {"weather", B(SetWeatherForecastInfo(1, "Lyon", q, kDirect)),
     "{\"method\":\"set\",\"weather_forecast\":{\"weather_forecast_info\":{\"enabled\":\"on\",\"city_id\":\"Lyon\"}}}"},
    {"weather plans carry their type as text",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       WeatherForecastPlanInfo p[2];
       // The second plan's enabled is left unset below and relies on this zeroing to go out as
       // off.
       memset(p, 0, sizeof(p));
       p[0].enabled = 1;
       strcpy(p[0].time, "0600");
       p[0].type = 1;
       strcpy(p[1].time, "1800");
       p[1].type = 3;
       return d->SetWeatherForecastPlans(p, 2, q, kDirect);
     },
     "{\"method\":\"set\",\"weather_forecast\":{\"add_weather_forecast_plans\":{\"plan\":[{\"enabled\":\"on\","
     "\"time\":\"0600\",\"type\":\"1\"},{\"enabled\":\"off\",\"time\":\"1800\",\"type\":\"3\"}]}}}"},
    {"greeter load of channel index 1",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Channel indices count from zero, so 1 asks for the chn2_ sections. The leading 0 picks
       // the greeter's own presets, greeter_dev_pre; the rows that pass 1 expect the audio_lib
       // presets instead.
       int ch[] = {1};
       return d->LoadGreeterConfig(0, ch, 1, q, kDirect);
     },
     "{\"method\":\"get\",\"greeter\":{\"name\":[\"chn2_greeter_ctrl\",\"chn2_greeter_mute\",\"chn2_greeter_audio\","
     "\"chn2_greeter_line\",\"chn2_greeter_plan\"],\"table\":[\"greeter_dev_pre\"]}}"},
    // A get names sections, not their fields: the sections of two channels
    // and the presets go in one request.
    {"greeter load of two channels",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Names are grouped by section and then by channel: both ctrl sections first, then both
       // mute sections, and so on. Looping over channels on the outside would give a different
       // body.
       int ch[] = {0, 1};
       return d->LoadGreeterConfig(0, ch, 2, q, kDirect);
     },
     "{\"method\":\"get\",\"greeter\":{\"name\":[\"chn1_greeter_ctrl\",\"chn2_greeter_ctrl\",\"chn1_greeter_mute\","
     "\"chn2_greeter_mute\",\"chn1_greeter_audio\",\"chn2_greeter_audio\",\"chn1_greeter_line\",\"chn2_greeter_line\","
     "\"chn1_greeter_plan\",\"chn2_greeter_plan\"],\"table\":[\"greeter_dev_pre\"]}}"},
    {"greeter load from the library, index -1 is channel 1",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // A negative index falls back to channel 1 and is not refused, so the sections are those
       // that index 0 would give.
       int ch[] = {-1};
       return d->LoadGreeterConfig(1, ch, 1, q, kDirect);
     },
     "{\"method\":\"get\",\"greeter\":{\"name\":[\"chn1_greeter_ctrl\",\"chn1_greeter_mute\",\"chn1_greeter_audio\","
     "\"chn1_greeter_line\",\"chn1_greeter_plan\"]},\"audio_lib\":{\"table\":[\"audio_lib_dev_pre\"]}}"},
    {"greeter load of two channels from the library fits one request",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int ch[] = {0, 1};
       return d->LoadGreeterConfig(1, ch, 2, q, kDirect);
     },
     "{\"method\":\"get\",\"greeter\":{\"name\":[\"chn1_greeter_ctrl\",\"chn2_greeter_ctrl\",\"chn1_greeter_mute\","
     "\"chn2_greeter_mute\",\"chn1_greeter_audio\",\"chn2_greeter_audio\",\"chn1_greeter_line\",\"chn2_greeter_line\","
     "\"chn1_greeter_plan\",\"chn2_greeter_plan\"]},\"audio_lib\":{\"table\":[\"audio_lib_dev_pre\"]}}"},
    {"greeter load of 21 channels is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // All 21 entries are index 0, which other rows accept, so it is the count that gets the
       // call refused.
       int ch[21] = {0};
       return d->LoadGreeterConfig(0, ch, 21, q, kDirect);
     },
     nullptr},
    {"display settings", B(LoadDisplayDeviceSettings(1, 0, 0, q, kDirect)),
     "{\"method\":\"get\",\"display\":{\"name\":[\"screen\",\"smart_awake\",\"screensaver\",\"polling\"]},"
     "\"voice_control\":{\"name\":[\"info\"]},\"ringtone\":{\"name\":[\"info\"],\"table\":[\"ringtone_item\"]}}"},
    // The picture's switch and scene sections are more fields than a
    // request may list, and go by name.
    {"device control page of a camera with a LED and both audio ends",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       ModuleSpecInfo s = AudioBuildersSpec();
       s.led = 1;
       // The value 3 asks for both microphone and speaker; the next row's 1 asks for the speaker
       // alone. The image sections are expected in both rows although neither sets a field for
       // them.
       s.audio = 3;
       return d->LoadDeviceControlInfo(&s, q, DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 0));
     },
     "{\"method\":\"get\",\"led\":{\"name\":[\"config\"]},\"audio_config\":{\"name\":[\"microphone\",\"speaker\"]},"
     "\"image\":{\"name\":[\"switch\",\"common\"]}}"},
    {"device control page of channel 2 with tracking and a speaker",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // On channel 2 the tracking and image sections take the chn2_ prefix, but the speaker
       // section keeps its plain name.
       ModuleSpecInfo s = AudioBuildersSpec();
       s.target_track = 1;
       s.audio = 1;
       return d->LoadDeviceControlInfo(&s, q, kAudioBuildersChannel2);
     },
     "{\"method\":\"get\",\"target_track\":{\"name\":[\"chn2_target_track_info\"]},\"audio_config\":{\"name\":"
     "[\"speaker\"]},\"image\":{\"name\":[\"chn2_switch\",\"chn2_common\"]}}"},
    {"settings of a camera with video message and greeter",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Two sections come from this record: video_message, and media_encrypt under cet. The
       // greeter switch goes with the single 1 among the plain arguments, and the zero arguments
       // add nothing to the body.
       ModuleSpecInfo s = AudioBuildersSpec();
       s.video_message = 1;
       s.media_encrypt = 1;
       return d->LoadIPCSettings(0, &s, 0, 0, 0, 1, 0, 0, 0, q, kDirect);
     },
     "{\"method\":\"get\",\"video_message\":{\"name\":[\"video_message\"]},\"greeter\":{\"name\":"
     "[\"chn1_greeter_ctrl\"]},\"cet\":{\"name\":[\"media_encrypt\"]}}"},
};

class AudioBuilders : public ::testing::TestWithParam<AudioBuildersBuilderCase> {};

TEST_P(AudioBuilders, BodyOrRefusal) {
  const AudioBuildersBuilderCase& c = GetParam();
  // Built afresh for each row, so a request found in the queue can only come from this row's
  // builder.
  ipckit::Objects o(false, false);
  int id = c.build(o.device.get(), &o.replies.q);
  ipckit::Queued queued;
  // Taken before the branch because both outcomes depend on it: a refusal must leave nothing
  // behind, and an accepted call must have queued its request by the time it returns.
  bool sent = ipckit::TakeQueued(o.device->GetComm(), &queued);
  if (c.body == nullptr) {
    EXPECT_LT(id, 0);
    EXPECT_FALSE(sent);
    return;
  }
  // These two stop the test on failure, since the comparisons below mean nothing without a queued
  // request.
  ASSERT_GT(id, 0);
  ASSERT_TRUE(sent);
  // The caller later finds the reply by the returned id, so it has to be the id the queued request
  // carries.
  EXPECT_EQ(id, queued.commId);
  EXPECT_EQ(c.body, queued.body);
}

INSTANTIATE_TEST_SUITE_P(Requests, AudioBuilders, ::testing::ValuesIn(kAudioBuildersBuilders), ipckit::CaseName());

// Kept out of the table because the result is 0, which is neither a refusal below zero nor a
// request id above it. A row with a null body would fail on it. Asking for neither end counts as
// nothing to do.
TEST(AudioBuilderEdges, ACapabilityOfNeitherSendsNothing) {
  ipckit::Objects o(false, false);
  EXPECT_EQ(0, o.device->GetAudioCapability(0, 0, &o.replies.q, kDirect));
  ipckit::Queued queued;
  EXPECT_FALSE(ipckit::TakeQueued(o.device->GetComm(), &queued));
}

}  // namespace

#undef B
