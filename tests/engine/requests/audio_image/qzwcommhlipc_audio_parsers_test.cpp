// Replies of the audio, greeter, ring tone, alarm clock, display and
// weather modules read back by their parsers: each row a reply fixture, the
// request it answers and what the parser makes of it. Enumerations come
// back as the position of their name.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

using Ask = std::function<int(QZWCOMMHLIPC*, RecordQueue*)>;
// Parses the reply of commId; the result and the record as text.
using Parse = std::function<int(QZWCOMMHLIPC*, int, std::string*)>;

// A row is one round trip: ask obtains an id, reply is filed under that id, and parse reads it
// back. The two expectations are separate because several parsers fail and still leave part of the
// record filled.
struct ParserCase {
  const char* name;
  // Needed mainly for a live request id. The reply may hold sections the request did not name: the
  // greeter plan row asks for the switch and is answered with chn1_greeter_plan.
  Ask ask;
  const char* reply;
  // Calls the parser under test and flattens the fields of interest into text. It also chooses the
  // starting values, which is how a row shows that an output was left alone.
  Parse parse;
  int result;
  // Compared as text, so the order and spacing must match what the row's lambda writes.
  const char* record;
};

// Joins the values with single spaces and none at either end: {1, 35} gives "1 35", and an empty
// list gives an empty string.
std::string AudioParsersInts(std::initializer_list<int> values) {
  std::string s;
  // The separator depends on the text so far being empty, which holds only for the first value, as
  // a number always adds at least one character.
  for (int v : values) s += (s.empty() ? "" : " ") + std::to_string(v);
  return s;
}

// The request and the parser must be given the same route, because the parser picks the section by
// channel: with this one it reads chn2_greeter_audio, with kDirect chn1_greeter_audio.
const DeviceRoute kAudioParsersChannel2 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 0);

// The call is pasted after d->, so it begins with the method name and uses q for the queue.
// Parsing lambdas are written out in full because each has its own outputs to set up.
#define ASK(expr) [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->expr; }

// Replies carry numbers as quoted text, and error_code is the one bare number. Each fixture holds
// only the sections its parser needs, so a missing section or field is a case of its own.
const ParserCase kAudioParsersParsers[] = {
    {"audio config", ASK(GetAudioConfig(q, kDirect)),
     "{\"error_code\":0,\"audio_config\":{\"speaker\":{\"mute\":\"on\",\"volume\":\"35\"},\"microphone\":{"
     "\"sampling_rate\":\"8\",\"channels\":\"1\",\"encode_type\":\"G711ulaw\",\"mute\":\"off\",\"volume\":\"70\","
     "\"input_device_type\":\"Auto\",\"noise_cancelling\":\"on\",\"bitrate\":\"64\",\"echo_cancelling\":\"off\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       // The text before the bar is the speaker, the rest the microphone. Names come back as
       // positions: G711ulaw is 5, Auto is 2, on is 1. The sampling rate stays text, so it is
       // appended as it is and not passed through the integer helper.
       AudioChannelConfig s, m;
       memset(&s, 0, sizeof(s));
       memset(&m, 0, sizeof(m));
       int r = d->OnGetAudioConfig(id, &s, &m);
       *out = AudioParsersInts({s.mute, s.volume}) + " | " + m.samplingRate + " " +
              AudioParsersInts({m.channels, m.encodeType, m.mute, m.volume, m.inputDeviceType, m.noiseCancelling, m.bitrate,
                    m.echoCancelling});
       return r;
     },
     0, "1 35 | 8 1 5 0 70 2 1 64 0"},
    {"audio config without its sections", ASK(GetAudioConfig(q, kDirect)), "{\"error_code\":0,\"audio_config\":{}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       AudioChannelConfig s;
       memset(&s, 0, sizeof(s));
       // A marker: with no speaker section in the reply the parser returns -1 and must leave this
       // 9 as it was. The null microphone record means that only the speaker is wanted.
       s.volume = 9;
       int r = d->OnGetAudioConfig(id, &s, nullptr);
       *out = AudioParsersInts({s.volume});
       return r;
     },
     -1, "9"},
    {"speaker capability keeps five of seven sampling rates", ASK(GetAudioCapability(0, 1, q, kDirect)),
     "{\"error_code\":0,\"audio_capability\":{\"device_speaker\":{\"sampling_rate\":[\"8\",\"16\",\"48\",\"44.1\","
     "\"22.05\",\"8\",\"16\"],\"channels\":\"2\",\"decode_type\":[\"G711\",\"DTS\"],\"volume\":\"1\",\"mute\":\"0\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       SpeakerCapabilityInfo s;
       // The rates 8, 16, 48, 44.1 and 22.05 come back as positions 0, 1, 4, 3 and 2, in the order
       // of the reply. The sixth and seventh are dropped without an error, so the count is 5. G711
       // and DTS give decode types 1 and 3.
       int r = d->OnGetAudioCapability(id, &s, nullptr);
       *out = AudioParsersInts({s.samplingRateCount, s.samplingRates[0], s.samplingRates[1], s.samplingRates[2],
                    s.samplingRates[3], s.samplingRates[4], s.channels, s.decodeTypeCount, s.decodeTypes[0],
                    s.decodeTypes[1], s.volume, s.mute});
       return r;
     },
     0, "5 0 1 4 3 2 2 2 1 3 1 0"},
    {"microphone of channel 2", ASK(GetAudioMicrophone(1, q, kDirect)),
     "{\"error_code\":0,\"audio_capability\":{\"chn2_device_microphone\":{\"mute\":\"1\",\"volume\":\"1\","
     "\"vad\":\"0\",\"aec\":\"1\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       AudioChannelConfig c;
       memset(&c, 0, sizeof(c));
       // The last argument is a channel index counted from zero, so 1 reads
       // chn2_device_microphone. It has to be the index the request was made with.
       int r = d->OnGetAudioMicrophone(id, &c, 1);
       *out = AudioParsersInts({c.mute, c.volume, c.vad, c.aec});
       return r;
     },
     0, "1 1 0 1"},
    {"library presets to greeter files", ASK(GetAudioLibDevPre(q, kDirect)),
     "{\"error_code\":0,\"audio_lib\":{\"audio_lib_dev_pre\":[{\"audio_lib_dev_pre_1\":{\"dir\":\"1\",\"id\":\"4097\","
     "\"name\":\"Welcome\"}},{\"audio_lib_dev_pre_2\":{\"dir\":\"3\",\"id\":\"4098\",\"name\":\"Bye\"}}]}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       QZWGreeterFile_s f[2];
       memset(f, 0, sizeof(f));
       // The kind is not in the reply; the parser sets it from what was asked for. Device presets
       // from the library get kind 3 here, and the user's greeter files in the next row get kind
       // 2. The 2 before the id is the room in the array.
       int r = d->OnGetAudioFiles(1, 1, f, 2, id);
       *out = AudioParsersInts({f[0].kind, f[0].dir, f[0].id}) + " " + f[0].name + " " + AudioParsersInts({f[1].kind, f[1].dir, f[1].id}) +
              " " + f[1].name;
       return r;
     },
     0, "3 1 4097 Welcome 3 3 4098 Bye"},
    {"greeter files of the user", ASK(GetGreeterUsrDef(q, kDirect)),
     "{\"error_code\":0,\"greeter\":{\"greeter_usr_def\":[{\"greeter_usr_def_1\":{\"dir\":\"2\",\"id\":\"8195\","
     "\"name\":\"Mine\"}}]}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       QZWGreeterFile_s f;
       memset(&f, 0, sizeof(f));
       int r = d->OnGetAudioFiles(0, 0, &f, 1, id);
       *out = AudioParsersInts({f.kind, f.dir, f.id}) + " " + f.name;
       return r;
     },
     0, "2 2 8195 Mine"},
    {"greeter audio by library references", ASK(GetGreeterCtrl(q, kAudioParsersChannel2)),
     "{\"error_code\":0,\"greeter\":{\"chn2_greeter_audio\":{\"enter_volume\":\"40\",\"leave_volume\":\"60\","
     "\"enter_audio_lib_id\":\"2,8195\",\"leave_audio_lib_id\":\"1,4100\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       GreeterAudioInfo a;
       memset(&a, 0, sizeof(a));
       // With a first argument of 1 the parser reads the library references and splits each at the
       // comma: "2,8195" becomes type 2 and id 8195. The whole greeter load at the end of the
       // table passes 0 and reads plain ids.
       int r = d->OnGetGreeterAudio(1, &a, id, kAudioParsersChannel2);
       *out = AudioParsersInts({a.enterAudioType, a.enterAudioId, a.enterVolume, a.leaveAudioType, a.leaveAudioId, a.leaveVolume});
       return r;
     },
     0, "2 8195 40 1 4100 60"},
    {"greeter audio reference that is not two numbers", ASK(GetGreeterCtrl(q, kDirect)),
     "{\"error_code\":0,\"greeter\":{\"chn1_greeter_audio\":{\"enter_volume\":\"40\",\"leave_volume\":\"60\","
     "\"enter_audio_lib_id\":\"8195\",\"leave_audio_lib_id\":\"1,4100\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       GreeterAudioInfo a;
       memset(&a, 0, sizeof(a));
       // The reference "8195" has no second number, so the enter type and id keep their zeros and
       // the result is -1. The leave reference is still read as 1 and 4100, so a failure does not
       // mean that the record is untouched.
       int r = d->OnGetGreeterAudio(1, &a, id, kDirect);
       *out = AudioParsersInts({a.enterAudioType, a.enterAudioId, a.leaveAudioType, a.leaveAudioId});
       return r;
     },
     -1, "0 0 1 4100"},
    {"greeter plan", ASK(GetGreeterCtrl(q, kDirect)),
     "{\"error_code\":0,\"greeter\":{\"chn1_greeter_plan\":{\"greeter_plan_1\":\"0800-1730,1\",\"enabled\":\"on\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       GreeterPlanInfo p;
       memset(&p, 0, sizeof(p));
       // Starts at -1 so that an unwritten switch cannot be mistaken for off. The plan text
       // "0800-1730,1" is cut into 8, 0, 17, 30 and 1, while the switch comes back through its own
       // output.
       int enabled = -1;
       int r = d->OnGetGreeterPlan(&p, &enabled, id, kDirect);
       *out = AudioParsersInts({enabled, p.startHour, p.startMinute, p.endHour, p.endMinute, p.planValue});
       return r;
     },
     0, "1 8 0 17 30 1"},
    {"ring tones", ASK(GetRingtone(q, kDirect)),
     "{\"error_code\":0,\"ringtone\":{\"info\":{\"volume\":\"80\",\"selected\":\"2\"},\"ringtone_item\":["
     "{\"ringtone_item_1\":{\"name\":\"Ding\",\"id\":\"1\"}},{\"ringtone_item_2\":{\"name\":\"Dong\",\"id\":\"2\"}}]}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       QZWRingTone_s t[2];
       memset(t, 0, sizeof(t));
       int volume = 0, selected = 0;
       // The last argument is the room in t, which matches the two items in the reply. The ids
       // come from the items themselves and not from their position.
       int r = d->OnGetRingtone(id, &volume, &selected, t, 2);
       *out = AudioParsersInts({volume, selected, t[0].id}) + " " + t[0].name + " " + AudioParsersInts({t[1].id}) + " " + t[1].name;
       return r;
     },
     0, "80 2 1 Ding 2 Dong"},
    {"ring tones with no room", ASK(GetRingtone(q, kDirect)),
     "{\"error_code\":0,\"ringtone\":{\"info\":{\"volume\":\"80\",\"selected\":\"2\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       int volume = 0, selected = 0;
       QZWRingTone_s t;
       // A capacity of zero is refused before anything is read: volume and selected stay 0
       // although the reply holds 80 and 2. The ring tone record is not looked at afterwards, so
       // it needs no zeroing.
       int r = d->OnGetRingtone(id, &volume, &selected, &t, 0);
       *out = AudioParsersInts({volume, selected});
       return r;
     },
     -1, "0 0"},
    {"alarm sounds beyond the model's three are not stored", ASK(GetUserDefAudioList(q, kDirect)),
     "{\"error_code\":0,\"usr_def_audio_alarm\":{\"usr_def_audio\":[{\"usr_def_audio_1\":{\"id\":\"3\",\"name\":\"a\"}},"
     "{\"usr_def_audio_2\":{\"id\":\"5\",\"name\":\"b\"}},{\"usr_def_audio_3\":{\"id\":\"7\",\"name\":\"c\"}},"
     "{\"usr_def_audio_4\":{\"id\":\"9\",\"name\":\"d\"}}]}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       // One slot more than the parser is told about. The reply has four sounds, the limit passed
       // is 3, and the id of the last slot must stay 0 to show that nothing was written past the
       // limit.
       UserDefAudioEntry e[4];
       memset(e, 0, sizeof(e));
       int n = -1;
       int r = d->OnGetUserDefAudioList(id, e, 3, &n);
       *out = AudioParsersInts({n, e[0].id, e[1].id, e[2].id, e[3].id}) + " " + e[2].name;
       return r;
     },
     0, "3 3 5 7 0 c"},
    {"alarm sounds, none", ASK(GetUserDefAudioList(q, kDirect)), "{\"error_code\":0,\"usr_def_audio_alarm\":{}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       UserDefAudioEntry e[3];
       // An empty list is a success, so the parser has to write 0 over this -1; a caller can tell
       // no sounds from a failed read by the result.
       int n = -1;
       int r = d->OnGetUserDefAudioList(id, e, 3, &n);
       *out = AudioParsersInts({n});
       return r;
     },
     0, "0"},
    {"alarm clock capability is a number text", ASK(GetAudioAlarmClockCapability(q, kDirect)),
     "{\"error_code\":0,\"audio_alarm_clock_capability\":{\"capability\":{\"plan_num\":\"8\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       int n = -1;
       int r = d->OnGetAudioAlarmClockCapability(&n, id);
       *out = AudioParsersInts({n});
       return r;
     },
     0, "8"},
    {"alarm clock capability that is no number", ASK(GetAudioAlarmClockCapability(q, kDirect)),
     "{\"error_code\":0,\"audio_alarm_clock_capability\":{\"capability\":{\"plan_num\":\"many\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       // The text "many" gives a result of -1, and n still reads -1 afterwards, so no made-up
       // count such as 0 reaches the caller.
       int n = -1;
       int r = d->OnGetAudioAlarmClockCapability(&n, id);
       *out = AudioParsersInts({n});
       return r;
     },
     -1, "-1"},
    {"alarm clock plans by their row numbers", ASK(GetAudioAlarmClockPlans(q, kDirect)),
     "{\"error_code\":0,\"audio_alarm_clock\":{\"plan\":[{\"plan_2\":{\"enabled\":\"on\",\"time\":\"07:30\","
     "\"audio_lib_id\":\"1,8193\",\"comment\":\"wake\"}},{\"plan_5\":{\"enabled\":\"off\",\"time\":\"12:00\","
     "\"audio_lib_id\":\"1,4097\",\"comment\":\"\"}},{\"plan_7\":{\"enabled\":\"on\",\"time\":\"22:00\","
     "\"audio_lib_id\":\"1,4098\",\"comment\":\"night\"}}]}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       QZArrayList<QZWAudioAlarmClockPlan_s> list;
       // The count is read first because the next call takes it as the number of plans to fetch.
       // Both read the same stored reply, so the first call must not use it up.
       int n = d->OnGetAudioAlarmClockPlanCount(id);
       int r = d->OnGetAudioAlarmClockPlans(&list, n, id);
       *out = AudioParsersInts({n, list.Count()});
       for (int i = 0; i < list.Count(); ++i) {
         // The plan number comes from the row's name, giving 2, 5 and 7 and not the positions 1, 2
         // and 3. Changing or deleting a plan needs that number.
         const QZWAudioAlarmClockPlan_s* p = list.Get(i);
         *out += " " + AudioParsersInts({p->planNumber, p->enabled}) + " " + p->time + " " + p->audioLibId;
       }
       // Comes after the loop because p points at the list's entries; by now their text has been
       // copied into the output.
       list.Clear();
       return r;
     },
     0, "3 3 2 1 07:30 1,8193 5 0 12:00 1,4097 7 1 22:00 1,4098"},
    {"screen saver", ASK(GetScreenSaver(q, kDirect)),
     "{\"error_code\":0,\"display\":{\"screensaver\":{\"mode\":\"1\",\"enabled\":\"0\",\"base_pic_id\":\"100\","
     "\"pic_total_count\":\"3\",\"pic_free_size\":\"2048\",\"pic_total_size\":\"4096\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       int v[6] = {-1, -1, -1, -1, -1, -1};
       // The outputs are, in order, mode, enabled, first picture id, picture count, free size and
       // total size. Six different values in the reply make a swapped pair visible.
       int r = d->OnGetScreenSaver(id, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
       *out = AudioParsersInts({v[0], v[1], v[2], v[3], v[4], v[5]});
       return r;
     },
     0, "1 0 100 3 2048 4096"},
    {"screen saver with one output missing reads nothing", ASK(GetScreenSaver(q, kDirect)),
     "{\"error_code\":0,\"display\":{\"screensaver\":{\"mode\":\"1\",\"enabled\":\"0\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       int v[5] = {-1, -1, -1, -1, -1};
       // One null output fails the whole call before the first value is stored, so v[0] keeps its
       // -1 although the reply has a mode.
       int r = d->OnGetScreenSaver(id, &v[0], &v[1], &v[2], &v[3], &v[4], nullptr);
       int mode = -1;
       // A second reader with a null output, called only to show that it leaves the reply in
       // place. Its result and mode are not part of the record.
       d->OnGetScreen(id, &mode, nullptr);
       // The values are all still there for a reader that asks properly.
       int enabled = -1;
       // Reads the field directly and expects 0, which the -1 start sets apart from an unread
       // value. It shows that failed reads do not discard the stored reply.
       d->GetComm()->GetGroupValueInt(&enabled, "enabled", "screensaver", id, "display");
       *out = AudioParsersInts({v[0], enabled});
       return r;
     },
     -1, "-1 0"},
    {"screen saver pictures and a path cut to its room", ASK(GetScreenSaverPicInfo(1, 2, q, kDirect)),
     "{\"error_code\":0,\"display\":{\"path\":\"/pics/"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\"next_pic_id\":\"12\","
     "\"screen_saver_pic_info\":[{\"pic_id\":\"10\",\"pic_size\":\"300\"},{\"pic_id\":\"11\",\"pic_size\":\"400\"}]}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       // The eight extra bytes are a guard zone. They are filled with X, and the first one past
       // the allowed size must still be X after the parser has copied a path too long for its
       // room. The text is cut to 255 characters plus its terminator, and the cut is not an error.
       char path[QZW_DISPLAY_PATH_SIZE + 8];
       memset(path, 'X', sizeof(path));
       QZWSaverPicInfo_s p[2];
       memset(p, 0, sizeof(p));
       int next = 0;
       // The number of pictures is counted from the reply and then passed on as the number to
       // read. The fixture lists two, which is what p has room for.
       int n = d->GetComm()->GetGroupValueCount("pic_id", "screen_saver_pic_info", id, "display");
       int r = d->OnGetScreenSaverPicInfo(id, path, p, n, &next);
       *out = AudioParsersInts({(int)strlen(path), path[QZW_DISPLAY_PATH_SIZE] == 'X' ? 1 : 0, next, p[0].picId, p[0].picSize,
                    p[1].picId, p[1].picSize});
       return r;
     },
     0, "255 1 12 10 300 11 400"},
    {"weather plans", ASK(GetWeatherForecastPlans(q, kDirect)),
     "{\"error_code\":0,\"weather_forecast\":{\"plan\":[{\"enabled\":\"on\",\"time\":\"0600\",\"type\":\"2\"},"
     "{\"enabled\":\"off\",\"time\":\"1200\",\"type\":\"x\"},{\"enabled\":\"on\",\"time\":\"1800\",\"type\":\"1\"}]}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       WeatherForecastPlanInfo p[3];
       memset(p, 0, sizeof(p));
       // A marker for the type "x", which is not a number. The parser keeps the 9, carries on with
       // the third plan and still returns 0, unlike the capability parsers, where bad text fails
       // the call.
       p[1].type = 9;
       int r = d->OnGetWeatherForecastPlans(p, 3, id);
       *out = AudioParsersInts({p[0].enabled, p[0].type, p[1].enabled, p[1].type, p[2].type}) + " " + p[2].time;
       return r;
     },
     0, "1 2 0 9 1 1800"},
    {"weather capability is a number text", ASK(GetWeatherForecastCapability(q, kDirect)),
     "{\"error_code\":0,\"weather_forecast_capability\":{\"capability\":{\"plan_num\":\"4\"}}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       int n = -1;
       int r = d->OnGetWeatherForecastCapability(&n, id);
       *out = AudioParsersInts({n});
       return r;
     },
     0, "4"},
    {"whole greeter load", ASK(GetGreeterCtrl(q, kDirect)),
     "{\"error_code\":0,\"greeter\":{\"chn1_greeter_ctrl\":{\"enabled\":\"on\"},\"chn1_greeter_mute\":{\"enabled\":"
     "\"on\",\"seconds\":\"30\",\"trigger_times\":\"2\"},\"chn1_greeter_audio\":{\"enter_audio_id\":\"4096\","
     "\"enter_volume\":\"50\",\"leave_audio_id\":\"4097\",\"leave_volume\":\"60\"},\"chn1_greeter_line\":{"
     "\"start_point_x\":\"1\",\"start_point_y\":\"2\",\"end_point_x\":\"3\",\"end_point_y\":\"4\"},"
     "\"chn1_greeter_plan\":{\"greeter_plan_1\":\"0900-1800,1\",\"enabled\":\"off\"},\"greeter_dev_pre\":["
     "{\"greeter_dev_pre_1\":{\"dir\":\"3\",\"id\":\"4100\",\"name\":\"Hello\"}}]}}",
     [](QZWCOMMHLIPC* d, int id, std::string* out) {
       int enabled = -1, planEnabled = -1;
       GreeterAudioInfo a;
       GreeterMuteConfig m;
       GreeterLine l;
       GreeterPlanInfo p;
       QZWGreeterFile_s f;
       memset(&a, 0, sizeof(a));
       memset(&m, 0, sizeof(m));
       memset(&l, 0, sizeof(l));
       memset(&p, 0, sizeof(p));
       memset(&f, 0, sizeof(f));
       // Fills all the greeter records from one reply. The leading 0 selects plain audio ids and
       // the greeter's own presets, and the 1 before the id is the room for preset files. The plan
       // "0900-1800,1" gives hours 9 and 18 although its switch is off, and the preset gets kind 3
       // as the library presets do.
       int r = d->OnLoadGreeterConfig(0, &enabled, &a, &m, &l, &p, &planEnabled, &f, 1, id, kDirect);
       *out = AudioParsersInts({enabled, a.enterAudioId, a.leaveVolume, m.seconds, m.triggerTimes, l.endPointY, p.startHour,
                    p.endHour, planEnabled, f.kind, f.id}) +
              " " + f.name;
       return r;
     },
     0, "1 4096 60 30 2 4 9 18 0 3 4100 Hello"},
};

class AudioParsers : public ::testing::TestWithParam<ParserCase> {};

// The order is fixed: the request creates the id, the answer is filed under it, and only then can
// the parser find anything.
TEST_P(AudioParsers, RecordAndResult) {
  const ParserCase& c = GetParam();
  ipckit::Objects o(false, false);
  int id = c.ask(o.device.get(), &o.replies.q);
  // Without a valid id there is nothing to answer, so the test stops here and does not report a
  // misleading parser failure.
  ASSERT_GT(id, 0);
  ASSERT_EQ(5, ipckit::Answer(o.device->GetComm(), id, c.reply));
  std::string record;
  // Not fatal, so that with a wrong result the record is still compared and the failure shows
  // which fields were read. The parser has to run before the next line, as it fills record.
  EXPECT_EQ(c.result, c.parse(o.device.get(), id, &record));
  EXPECT_EQ(c.record, record);
}

INSTANTIATE_TEST_SUITE_P(Replies, AudioParsers, ::testing::ValuesIn(kAudioParsersParsers), ipckit::CaseName());

}  // namespace

#undef ASK
