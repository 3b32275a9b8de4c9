// Replies of the alarm, message push and event requests read back by the
// device request object's parsers: each row a reply fixture and the record
// its parser makes of it, starting from a record the caller filled.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/detect_alarm/alarm_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Sends a request, answers it with reply and reads it: what the parser
// made, as a text the row compares.
using AlarmReadersRead = std::function<std::string(QZWCOMMHLIPC*, RecordQueue*, const char* reply)>;

// The read function sends the request itself because the reply has to be queued under the comm id
// that this request returned. Its text starts with the parser's return code in nearly all rows, so
// a row checks both the code and what was left in the record.
struct AlarmReaderCase {
  const char* name;
  const char* reply;
  AlarmReadersRead read;
  const char* expected;
};

// Answer runs only for a positive id and has to return 5. A bad id is recorded as a failure but
// still handed back, so the caller goes on to run the parser and the row also shows what came of
// that.
int AlarmReadersAnswered(QZWCOMMHLIPC* d, int id, const char* reply) {
  EXPECT_GT(id, 0);
  if (id > 0) { EXPECT_EQ(5, ipckit::Answer(d->GetComm(), id, reply)); }
  return id;
}

// The separator depends on whether the text is still empty, so there is no leading or trailing
// comma: {0, 1, 2} gives "0,1,2".
std::string AlarmReadersInts(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
  return s;
}

std::string PlanText(const QZWPlan_s& p) {
  return AlarmReadersInts({p.startHour, p.startMinute, p.endHour, p.endMinute, p.planValue});
}

// The count is printed as the parser left it, while the loop also stops at IPC_SCHEDULE_WINDOWS. A
// count larger than the array would therefore show up in the text without reading past the
// windows. Two windows come out as "2:8,0,12,0;13,30,18,0;".
std::string DayText(const DaySchedule& d) {
  std::string s = std::to_string(d.count) + ":";
  for (int i = 0; i < d.count && i < IPC_SCHEDULE_WINDOWS; ++i) {
    s += AlarmReadersInts({d.windows[i].startHour, d.windows[i].startMinute, d.windows[i].endHour, d.windows[i].endMinute}) + ";";
  }
  return s;
}

// Most of the record starts at -1, a value the fixtures never send, so a -1 after the return code
// marks a field the parser did not fill. The flags decide which switches are read: 0 fills
// enabled, 3 fills the sound and light switches instead.
std::string AlarmInfo(QZWCOMMHLIPC* d, RecordQueue* q, const char* reply, int flags) {
  int id = AlarmReadersAnswered(d, d->GetMsgAlarmInfo(q, kDirect), reply);
  MsgAlarmInfo info = {-1, -1, 0, -1, -1, -1};
  int r = d->OnGetMsgAlarmInfo(flags, &info, id, kDirect);
  return AlarmReadersInts({r, info.enabled, info.alarmType, info.alarmMode, info.lightType, info.soundAlarmEnabled,
               info.lightAlarmEnabled});
}

std::string AlarmPlan(QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) {
  int id = AlarmReadersAnswered(d, d->GetMsgAlarmPlan(1, q, kDirect), reply);
  QZWPlan_s plans[QZW_ALARM_PLAN_ITEMS];
  // The nines mark items the parser did not write. In the plan row "25:00" does not parse, so the
  // third item still reads 9,9,9,9,0. The count there is 1 although two items parsed, because the
  // second one has the value 0.
  for (QZWPlan_s& p : plans) p = QZWPlan_s{9, 9, 9, 9, 0};
  int count = -1;
  int enabled = -1;
  int r = d->OnGetMsgAlarmPlan(id, 1, plans, &count, &enabled);
  return AlarmReadersInts({r, count, enabled}) + "|" + PlanText(plans[0]) + "|" + PlanText(plans[1]) + "|" + PlanText(plans[2]);
}

std::string Schedules(QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) {
  int id = AlarmReadersAnswered(d, d->GetMsgAlarmArmingSchedules(1, 1, q, kDirect), reply);
  WeeklySchedule sound;
  WeeklySchedule light;
  memset(&sound, 0, sizeof(sound));
  memset(&light, 0, sizeof(light));
  // The schedule replies carry only "sunday", which lands in days[0]. This window on day 6 is
  // there to show that a day missing from the reply keeps what the caller had: it must come back
  // as "1:1,2,3,4;".
  sound.days[6].count = 1;
  sound.days[6].windows[0] = QZWSchedule_s{1, 2, 3, 4};
  int r = d->OnGetMsgAlarmArmingSchedules(id, 1, 1, &sound, &light, kDirect);
  return std::to_string(r) + "|" + DayText(sound.days[0]) + "|" + DayText(light.days[0]) + "|" +
         DayText(sound.days[6]);
}

const char kInfoReply[] =
    "{\"error_code\":0,\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"enabled\":\"on\",\"alarm_type\":\"2\","
    "\"alarm_mode\":[\"light\"],\"light_type\":\"1\",\"sound_alarm_enabled\":\"off\",\"light_alarm_enabled\":\"on\"}}}";

// The first two rows read one reply with different flags, so together they show that each flag
// value leaves the other's switches alone. The third row returns -1 and yet has its mode set to 1:
// a failed read can still have written part of the record, and callers must not take -1 to mean
// untouched.
const AlarmReaderCase kAlarmReadersCases[] = {
    {"alarm switch and a light-only mode", kInfoReply,
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) { return AlarmInfo(d, q, reply, 0); }, "0,1,2,2,1,-1,-1"},
    {"sound and light switches", kInfoReply,
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) { return AlarmInfo(d, q, reply, 3); }, "0,-1,2,2,1,0,1"},
    {"a reply without the switch", "{\"error_code\":0,\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"alarm_mode\":[\"sound\",\"siren\"]}}}",
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) { return AlarmInfo(d, q, reply, 0); }, "-1,-1,-1,1,-1,-1,-1"},
    {"plan items counted by their value",
     "{\"error_code\":0,\"msg_alarm_plan\":{\"chn1_msg_alarm_plan\":{\"enabled\":\"on\",\"alarm_plan_1\":\"0000-2359,1\","
     "\"alarm_plan_2\":\"0800-1200,0\",\"alarm_plan_3\":\"25:00\"}}}",
     AlarmPlan, "0,1,1|0,0,23,59,1|8,0,12,0,0|9,9,9,9,0"},
    {"sound and light weeks kept apart",
     "{\"error_code\":0,\"msg_alarm_plan\":{\"arming_schedule_sound\":{\"sunday\":\"[\\\"0800-1200\\\",\\\"1330-1800\\\"]\"},"
     "\"arming_schedule_light\":{\"sunday\":\"[\\\"2000-2400\\\"]\"}}}",
     Schedules, "0|2:8,0,12,0;13,30,18,0;|1:20,0,24,0;|1:1,2,3,4;"},
    {"a day of 30 windows keeps 24", nullptr,
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char*) {
       // The device sends a day's list as a string that itself holds JSON, so the inner quotes
       // need a backslash in the reply. That is why each quote is written here as an escaped
       // backslash followed by an escaped quote.
       std::string list = "[";
       for (int i = 0; i < 30; ++i) list += std::string(i ? "," : "") + "\\\"0000-0030\\\"";
       std::string reply = "{\"error_code\":0,\"msg_alarm_plan\":{\"arming_schedule_sound\":{\"sunday\":\"" + list +
                           "]\"}}}";
       // Five characters cover the return code and the window count, "0|24:". The windows
       // themselves are cut off, as all of them are the same.
       return Schedules(d, q, reply.c_str()).substr(0, 5);
     },
     "0|24:"},
    {"push switches by position", "{\"error_code\":0,\"msg_push\":{\"device_msg_push_info\":{\"enabled\":\"on\"},"
     "\"chn4_msg_push_info\":{\"enabled\":\"off\"}}}",
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) {
       // Indexes count channels from zero and -1 stands for the device itself: -1 reads
       // device_msg_push_info and 3 reads chn4_msg_push_info. Index 5 has no section in the reply,
       // so its slot keeps the 7 and the call returns -1, although the first two slots were
       // filled.
       int idx[3] = {-1, 3, 5};
       int id = AlarmReadersAnswered(d, d->GetMsgPushInfo(1, idx, 3, q, kDirect), reply);
       int on[3] = {7, 7, 7};
       int r = d->OnGetMsgPushInfo(on, id, 1, idx, 3);
       return AlarmReadersInts({r, on[0], on[1], on[2]});
     },
     "-1,1,0,7"},
    {"push plans of two channels", "{\"error_code\":0,\"msg_push_plan\":{\"chn1_msg_push_plan\":{\"enabled\":\"on\","
     "\"push_plan_1\":\"0800-1700,1\",\"push_plan_2\":\"1800-1900,1\"},\"chn2_msg_push_plan\":{\"enabled\":\"off\"}}}",
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) {
       int idx[2] = {0, 1};
       int id = AlarmReadersAnswered(d, d->GetMsgPushPlan(1, idx, 2, q, kDirect), reply);
       // The plans of both channels share one flat array with room for QZW_ALARM_PLAN_ITEMS
       // entries per requested channel. plans[1] is thus the second item of the first channel. The
       // second channel has no items in the reply, and its count is written as 0, not left at -1.
       QZWPlan_s plans[2 * QZW_ALARM_PLAN_ITEMS] = {};
       int counts[2] = {-1, -1};
       int on[2] = {-1, -1};
       int r = d->OnGetMsgPushPlan(plans, counts, on, 1, id, idx, 2);
       return AlarmReadersInts({r, counts[0], on[0], counts[1], on[1]}) + "|" + PlanText(plans[1]);
     },
     "0,2,1,0,0|18,0,19,0,1"},
    {"events rows", "{\"error_code\":0,\"event_push\":{\"events\":[{\"event_id\":\"e-1\",\"event_time\":\"100\","
     "\"event_type\":\"3\",\"if_read\":\"0\"},{\"event_id\":\"e-2\",\"event_time\":\"200\",\"event_type\":\"4\","
     "\"if_read\":\"1\"}]}}",
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) {
       int id = AlarmReadersAnswered(d, d->GetEvents("", 2, 0, q, kDirect), reply);
       AlarmEventRecord e = {};
       // Events are picked by a zero-based index, so 1 gives the row "e-2". The later call with a
       // null record must return -1 even though index 0 exists in the reply.
       int r = d->OnGetEvents(id, 1, &e);
       return std::to_string(r) + "," + e.eventId + "," + AlarmReadersInts({e.eventTime, e.eventType, e.ifRead}) + "," +
              std::to_string(d->OnGetEvents(id, 0, nullptr));
     },
     "0,e-2,200,4,1,-1"},
    {"unread count, then none", "{\"error_code\":0,\"event_cnt\":\"12\"}",
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) {
       int id = AlarmReadersAnswered(d, d->GetUnreadEventCount("e-1", q, kDirect), reply);
       int n = -5;
       int r = d->OnGetUnreadEventCount(id, &n);
       // The count can be read only once per id: the second call returns -1. Since n is put into
       // the text after that call, the 12 also shows that the failed read did not overwrite it.
       int again = d->OnGetUnreadEventCount(id, &n);
       return AlarmReadersInts({r, n, again});
     },
     "0,12,-1"},
    {"manual alarm countdown", "{\"error_code\":0,\"msg_alarm\":{\"timer\":\"30\"}}",
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) {
       int id = AlarmReadersAnswered(d, d->DoManualAlarm(0, q, kDirect), reply);
       int t = -1;
       int r = d->OnDoManualAlarm(id, &t);
       return AlarmReadersInts({r, t});
     },
     "0,30"},
    // Fifteen sounds: the record keeps thirteen; a device that allows its
    // user's own sounds without a number allows three.
    {"alarm sounds cut to the record", "{\"error_code\":0,\"alarm_audio_type_capability\":{\"capability\":{"
     "\"alarm_type\":[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\",\"11\",\"12\",\"13\",\"14\",\"15\"],"
     "\"event_separate_audio_alarm_support\":\"1\",\"usr_def_audio_alarm_support\":\"1\","
     "\"usr_def_audio_alarm_max_num\":\"0\"}}}",
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) {
       int id = AlarmReadersAnswered(d, d->GetAlarmAudioTypeCapability(q, kDirect), reply);
       AlarmAudioTypeCapabilityInfo info;
       // With every byte at 0x7f, an int the parser skips would read 0x7f7f7f7f, so each compared
       // field must really have been written. Fifteen types arrive, count is 13, and
       // alarmTypes[12] is the last one kept.
       memset(&info, 0x7f, sizeof(info));
       int r = d->OnGetAlarmAudioTypeCapability(id, &info);
       int none = d->OnGetAlarmAudioTypeCapability(id, nullptr);
       return AlarmReadersInts({r, none, info.count, info.alarmTypes[0], info.alarmTypes[12],
                                info.eventSeparateAudioAlarmSupport, info.usrDefAudioAlarmSupport,
                                info.usrDefAudioAlarmMaxNum});
     },
     "0,-1,13,1,13,1,1,3"},
    {"detections the device has, a missing one kept", "{\"error_code\":0,\"smart_detection\":{\"capability\":{"
     "\"intrusion_detection\":\"1\",\"people_detection\":\"0\",\"cry_detection\":\"1\"}}}",
     [](QZWCOMMHLIPC* d, RecordQueue* q, const char* reply) {
       int id = AlarmReadersAnswered(d, d->GetSmartDetectionCapability(q, kDirect), reply);
       SmartDetectionInfo info;
       memset(&info, 0, sizeof(info));
       // Both values are put in before the read to tell a reported 0 from a missing key. The reply
       // has people_detection as "0", so the 5 becomes 0; it has no defocus key, so the 7 stays.
       info.people = 5;
       info.defocus = 7;
       int r = d->OnGetSmartDetectionCapability(id, &info, -1, 0);
       return AlarmReadersInts({r, info.intrusion, info.people, info.defocus, info.cry});
     },
     "0,1,0,7,1"},
};

class AlarmReaders : public ::testing::TestWithParam<AlarmReaderCase> {};

// Each row gets its own device and reply queue, so no reply or pending id is carried from one row
// to the next.
TEST_P(AlarmReaders, RecordFromReply) {
  const AlarmReaderCase& c = GetParam();
  ipckit::Objects o(false, false);
  EXPECT_EQ(c.expected, c.read(o.device.get(), &o.replies.q, c.reply));
}

INSTANTIATE_TEST_SUITE_P(Replies, AlarmReaders, ::testing::ValuesIn(kAlarmReadersCases), ipckit::CaseName());

// The rightmost character is bit 0 and each '1' sets the bit of its place. Any other character
// only takes up a place: in "10x1" the ones stand at places 3 and 0, which gives 0x9.
TEST(AlarmLinkageMasks, ReadFromTheRightWithinSixtyFourBits) {
  struct Case {
    std::string text;
    uint64_t mask;
  } const cases[] = {
      {"", 0},
      {"1", 0x1},
      {"100000000000000000", 0x20000},
      {"10x1", 0x9},
      {"1" + std::string(63, '0'), 0x8000000000000000ull},
      // Past bit 63: ignored, never shifted past the mask.
      {std::string(10, '1') + std::string(64, '0'), 0},
      {std::string(300, '1'), ~0ull},
  };
  for (const Case& c : cases) {
    // All bits are set beforehand, so the rows that expect 0 prove that the function writes the
    // mask, even for an empty text, and does not merely add bits to it.
    int64_t mask = -1;
    EXPECT_EQ(0, AlarmLinkageMaskFromText(c.text.c_str(), &mask)) << c.text;
    EXPECT_EQ(c.mask, static_cast<uint64_t>(mask)) << c.text;
  }
  // A null text is an error, unlike an empty one, and the caller's mask must keep its old value.
  int64_t kept = 5;
  EXPECT_EQ(-1, AlarmLinkageMaskFromText(nullptr, &kept));
  EXPECT_EQ(5, kept);
}

// No request was sent here, and w and plans are left uninitialised, so these calls must return
// before they look at a reply or at the records. The missing light record is refused although the
// third argument is 0. With zero channels the push plan parser returns 0 in spite of its null
// arrays, as there is nothing to fill.
TEST(AlarmReadersNulls, NullRecordsAreRefusedBeforeAnyRead) {
  ipckit::Objects o(false, false);
  WeeklySchedule w;
  QZWPlan_s plans[QZW_ALARM_PLAN_ITEMS];
  EXPECT_EQ(-1, o.device->OnGetMsgAlarmArmingSchedules(1, 1, 0, &w, nullptr, kDirect));
  EXPECT_EQ(-1, o.device->OnGetMsgAlarmPlan(1, 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(0, o.device->OnGetMsgPushPlan(plans, nullptr, nullptr, 1, 1, nullptr, 0));
}

}  // namespace
