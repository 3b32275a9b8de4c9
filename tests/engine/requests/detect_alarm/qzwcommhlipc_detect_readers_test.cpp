// Replies of the smart detection requests through the comm core on the
// built-in device schema, read back by the request object's readers: each
// row a reply and the record the reader makes of it, written out as text.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;

// Joins the values with single spaces; the separator is empty only while out is still empty, so
// {0, 1, 64} gives "0 1 64". Expected texts in the table are position sensitive: the reader's
// result usually comes first, then the fields in the order the caller lists them.
std::string DetectReadersInts(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
  return out;
}

// Reads the areas of one reply and writes them as "r<result> n<count>" followed by one bracket per
// area. Each bracket holds id, x1, y4, sensitivity, threshold, reserved and the two tail values,
// so only the first x and the last y of the four points are checked.
std::string Areas(QZWCOMMHLIPC* d, int kind, int id, int capacity) {
  // The array keeps this size whatever capacity the row passes on. The row asking for 5 therefore
  // expects the reader to refuse before it writes an entry.
  IPCRegionEntry r[DETECT_REGION_CAPACITY];
  memset(r, 0x7f, sizeof(r));  // untouched fields show as 2139062143
  // A count no reply can produce. When the reader refuses, it stays -9, the loop below runs zero
  // times and the text is "r-1 n-9", which differs from an accepted reply with no areas ("n0").
  int count = -9;
  int result = d->OnGetDetectionRegions(kind, id, r, capacity, &count, kDirect);
  std::string out = "r" + std::to_string(result) + " n" + std::to_string(count);
  for (int i = 0; i < count; ++i)
    out += " [" + DetectReadersInts({r[i].id, r[i].x1, r[i].y4, r[i].sensitivity, r[i].threshold, r[i].reserved, r[i].tail[0], r[i].tail[1]}) + "]";
  return out;
}

// Prints the result and the sound, light and push masks in hex. The masks start at 7, so a 0 in
// the expected text means the reader cleared that mask: a reply without msg_push_capability gives
// "r-1 b 40000000 0", not a trailing 7.
std::string DetectReadersLinkage(QZWCOMMHLIPC* d, int id) {
  LinkageCapabilityInfo l = {7, 7, 7};
  int r = d->OnGetLinkageCapability(id, 1, 1, 1, &l);
  char text[96];
  // The casts match %llx, which takes an unsigned long long whatever integer type the fields have.
  // The longest text, three masks of 16 hex digits plus the result, fits well within 96 bytes.
  snprintf(text, sizeof(text), "r%d %llx %llx %llx", r, (unsigned long long)l.soundAlarmCapability,
           (unsigned long long)l.lightAlarmCapability, (unsigned long long)l.msgPushCapability);
  return text;
}

// Builds n elements of a region_info array, all with the same fields. Key numbers start at 1 and
// ids at 0, so the first element is region_info_1 with id 0. The row is pasted between a comma and
// the closing braces, so it must be a non-empty field list with no comma at either end.
std::string DetectReadersRows(const char* row, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += (i ? "," : "") + std::string("{\"region_info_") + std::to_string(i + 1) + "\":{\"id\":\"" +
           std::to_string(i) + "\"," + row + "}}";
  }
  return out;
}

// The eight coordinates are all different, so a swapped field shows: x1 must read 11 and y4 must
// read 18. This string and the replies below are built at start-up in the order they are written,
// so it has to stay above the strings that use it, and those above the table that takes their
// c_str().
const std::string kPoints =
    "\"pt1_x\":\"11\",\"pt1_y\":\"12\",\"pt2_x\":\"13\",\"pt2_y\":\"14\",\"pt3_x\":\"15\",\"pt3_y\":\"16\","
    "\"pt4_x\":\"17\",\"pt4_y\":\"18\"";
// Two areas more than the largest capacity that is accepted in the table. One reply thus serves
// three rows: the cut to four, the cut to two, and the refusal of five.
const std::string kSixIntrusion = "{\"error_code\":0,\"intrusion_detection\":{\"region_info\":[" +
                                  DetectReadersRows((kPoints + ",\"sensitivity\":\"40\",\"threshold\":\"3\",\"percentage\":\"20\","
                                                  "\"people_enabled\":\"1\",\"vehicle_enabled\":\"1\"").c_str(), 6) +
                                  "]}}";
// The first two areas carry threshold 8; the third is written by hand without one. It continues
// the numbering of the generated rows, region_info_3 with id 2, and is expected to read -1 while
// its neighbours keep 8.
const std::string kNoThresholdAt2 =
    "{\"error_code\":0,\"loitering_detection\":{\"region_info\":[" + DetectReadersRows((kPoints + ",\"threshold\":\"8\"").c_str(), 2) +
    ",{\"region_info_3\":{\"id\":\"2\"," + kPoints + "}}]}}";
// Same fields as the intrusion areas but without people_enabled and vehicle_enabled. The expected
// tail is "0 0" rather than the 0x7f fill, so the reader has to write both values even though the
// reply has neither.
const std::string kPeople = "{\"error_code\":0,\"people_detection\":{\"region_info\":[" +
                            DetectReadersRows((kPoints + ",\"sensitivity\":\"40\",\"threshold\":\"3\",\"percentage\":\"20\"").c_str(), 1) +
                            "]}}";
// Only the first x of the four points is present. The reader is expected to return -1 and still
// count the area, with id 0 and x1 1 filled in and the other printed fields left at their fill
// value.
const std::string kPointMissing =
    "{\"error_code\":0,\"fastmoving_detection\":{\"region_info\":[{\"region_info_1\":{\"id\":\"0\",\"pt1_x\":\"1\"}}]}}";
// Three edge cases of the mask text. A hundred '1' digits must stop at 64 set bits; a '1' followed
// by 30 zeros sets bit 30, 0x40000000; and in "1x11" the 'x' holds a place but sets no bit, so the
// text reads like 1011, which is b.
const std::string kLongLinkage = "{\"error_code\":0,\"linkage_capability\":{\"capability\":{\"sound_alarm_capability\":\"" +
                                 std::string(100, '1') + "\",\"light_alarm_capability\":\"1" + std::string(30, '0') +
                                 "\",\"msg_push_capability\":\"1x11\"}}}";

// Every part of the motion section is present. The notify switches alternate on and off, so two
// neighbouring outputs that were swapped would change the expected text.
const std::string kMotionWhole =
    "{\"error_code\":0,\"motion_detection\":{\"motion_det\":{\"enabled\":\"on\",\"sensitivity\":\"medium\"},"
    "\"region_info\":[{\"region_info_1\":{\"x_coor\":\"1\",\"y_coor\":\"2\",\"width\":\"3\",\"height\":\"4\"}},"
    "{\"region_info_2\":{\"x_coor\":\"5\",\"y_coor\":\"6\",\"width\":\"7\",\"height\":\"8\"}}],"
    "\"motion_notif_list\":{\"client_enabled\":\"on\",\"app_enabled\":\"off\",\"msg_push_enabled\":\"on\","
    "\"sound_alarm_enabled\":\"off\",\"light_alarm_enabled\":\"on\"}}}";
// Leaves out the push and light switches, and also motion_det and region_info. A missing push
// switch is judged differently by the two readers that use this reply: the notify list reader
// returns -1, the whole-state reader returns 0.
const std::string kMotionNoPush =
    "{\"error_code\":0,\"motion_detection\":{\"motion_notif_list\":{\"client_enabled\":\"off\","
    "\"app_enabled\":\"on\",\"sound_alarm_enabled\":\"on\"}}}";

// The whole-state get of motion, its notify list named by the linkage masks.
int MotionWholeGet(QZWCOMMHLIPC* d, RecordQueue* q) {
  // Bit 0 is set in all three linkage masks while the push capability is all zero.
  const LinkageCapabilityInfo linkage = {1, 1, 1};
  const SmartMsgPushCapabilityInfo push = {};
  return d->GetDetectionInfos(DETECT_MOTION, 0, &linkage, &push, q, kDirect);
}

// Reads the motion notify list and prints result, client, app, push, sound and light. Every output
// starts at 9, a value no switch reads as, so a 9 in the text marks an output the reader left
// alone.
std::string MotionNotify(QZWCOMMHLIPC* d, int id, bool withPush) {
  int32_t client = 9, app = 9, msgPush = 9, sound = 9, light = 9;
  // A null push output tells the reader that the switch isn't wanted. With kMotionNoPush this
  // turns the result from -1 to 0, while the missing light switch leaves its 9 in both cases
  // without failing the read.
  const MotionNotifyOutputs out = {&client, &app, withPush ? &msgPush : nullptr, &sound, &light};
  const int r = d->OnGetMotionNotifyList(id, out, kDirect);
  return DetectReadersInts({r, client, app, msgPush, sound, light});
}

// Each row holds a test name, the request to send, the device's reply, the reader to run on the
// record and the text it must give. The lambdas capture nothing and get the request object and the
// record id as arguments, so rows share no state.
const ipckit::ReplyCase kDetectReadersReaders[] = {
    {"motion notify list with the client and app switches", MotionWholeGet, kMotionWhole.c_str(),
     [](QZWCOMMHLIPC* d, int id) { return MotionNotify(d, id, true); }, "0 1 0 1 0 1"},
    {"motion notify list without its push switch", MotionWholeGet, kMotionNoPush.c_str(),
     [](QZWCOMMHLIPC* d, int id) { return MotionNotify(d, id, true); }, "-1 0 1 9 1 9"},
    {"motion notify list not asked for its push switch", MotionWholeGet, kMotionNoPush.c_str(),
     [](QZWCOMMHLIPC* d, int id) { return MotionNotify(d, id, false); }, "0 0 1 9 1 9"},
    {"motion whole state: switch, rectangle count and notify list", MotionWholeGet, kMotionWhole.c_str(),
     [](QZWCOMMHLIPC* d, int id) {
       // Expected "0 1 1 2 1 0 1 0 1": result 0, switch on, "medium" read as 1, two rectangles
       // counted, then the five notify switches.
       int32_t e = 9, s = 9, n = 9, client = 9, app = 9, msgPush = 9, sound = 9, light = 9;
       const MotionDetectionAllOutputs out = {&e, &s, &n, {&client, &app, &msgPush, &sound, &light}};
       const int r = d->OnGetMotionDetectionAll(id, out, -1);
       return DetectReadersInts({r, e, s, n, client, app, msgPush, sound, light});
     },
     "0 1 1 2 1 0 1 0 1"},
    {"motion whole state without sound and light outputs", MotionWholeGet, kMotionNoPush.c_str(),
     [](QZWCOMMHLIPC* d, int id) {
       int32_t e = 9, s = 9, n = 9, client = 9, app = 9, msgPush = 9;
       // Null sound and light outputs are accepted here. The reply has no motion_det, so the
       // switch and sensitivity keep 9, but the rectangle count is written as 0 rather than left
       // at 9.
       const MotionDetectionAllOutputs out = {&e, &s, &n, {&client, &app, &msgPush, nullptr, nullptr}};
       const int r = d->OnGetMotionDetectionAll(id, out, -1);
       return DetectReadersInts({r, e, s, n, client, app, msgPush});
     },
     "0 9 9 0 0 1 9"},
    {"motion switch",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionSwitch(DETECT_MOTION, q, kDirect); },
     "{\"error_code\":0,\"motion_detection\":{\"motion_det\":{\"enabled\":\"on\",\"sensitivity\":\"high\","
     "\"digital_sensitivity\":\"77\",\"people_enabled\":\"on\",\"vehicle_enabled\":\"off\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // "high" reads as 2 here, where "medium" reads as 1 in the whole-state row. The digital
       // sensitivity is a plain number and comes through as 77.
       MotionDetectionSettings s = {9, 9, 9, 9, 9};
       int r = d->OnGetMotionDetection(id, &s, -1);
       return DetectReadersInts({r, s.enabled, s.sensitivity, s.digitalSensitivity, s.peopleEnabled, s.vehicleEnabled});
     },
     "0 1 2 77 1 0"},
    {"face switch with its sensitivity",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionSwitch(DETECT_FACE, q, kDirect); },
     "{\"error_code\":0,\"face_detection\":{\"detection\":{\"enabled\":\"on\",\"sensitivity\":\"64\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // For face the second output comes from the "sensitivity" field as a number, 64, not from a
       // word as with motion.
       int32_t e = 9, s = 9;
       int r = d->OnGetDetectionSwitch(DETECT_FACE, id, &e, &s, kDirect);
       return DetectReadersInts({r, e, s});
     },
     "0 1 64"},
    {"cry switch with its digital sensitivity, enabled missing",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionSwitch(DETECT_CRY, q, kDirect); },
     "{\"error_code\":0,\"cry_detection\":{\"detection\":{\"digital_sensitivity\":\"45\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // For cry the second output is filled from "digital_sensitivity". The missing switch makes
       // the result -1 and leaves e at 9, yet 45 is still stored, so a failed result doesn't mean
       // that the outputs are untouched.
       int32_t e = 9, s = 9;
       int r = d->OnGetDetectionSwitch(DETECT_CRY, id, &e, &s, kDirect);
       return DetectReadersInts({r, e, s});
     },
     "-1 9 45"},
    {"six intrusion areas give the first four",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionRegions(DETECT_INTRUSION, q, kDirect); },
     kSixIntrusion.c_str(), [](QZWCOMMHLIPC* d, int id) { return Areas(d, DETECT_INTRUSION, id, 4); },
     "r0 n4 [0 11 18 40 3 20 1 1] [1 11 18 40 3 20 1 1] [2 11 18 40 3 20 1 1] [3 11 18 40 3 20 1 1]"},
    {"a caller's capacity of two cuts the list to two",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionRegions(DETECT_INTRUSION, q, kDirect); },
     kSixIntrusion.c_str(), [](QZWCOMMHLIPC* d, int id) { return Areas(d, DETECT_INTRUSION, id, 2); },
     "r0 n2 [0 11 18 40 3 20 1 1] [1 11 18 40 3 20 1 1]"},
    {"a capacity above the record's is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionRegions(DETECT_INTRUSION, q, kDirect); },
     kSixIntrusion.c_str(), [](QZWCOMMHLIPC* d, int id) { return Areas(d, DETECT_INTRUSION, id, 5); }, "r-1 n-9"},
    {"a missing threshold reads -1 in its own area only",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionRegions(DETECT_LOITERING, q, kDirect); },
     kNoThresholdAt2.c_str(), [](QZWCOMMHLIPC* d, int id) { return Areas(d, DETECT_LOITERING, id, 4); },
     "r0 n3 [0 11 18 2139062143 8 2139062143 2139062143 2139062143] "
     "[1 11 18 2139062143 8 2139062143 2139062143 2139062143] "
     "[2 11 18 2139062143 -1 2139062143 2139062143 2139062143]"},
    {"people areas read their filters as off",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionRegions(DETECT_PEOPLE, q, kDirect); },
     kPeople.c_str(), [](QZWCOMMHLIPC* d, int id) { return Areas(d, DETECT_PEOPLE, id, 4); },
     "r0 n1 [0 11 18 40 3 20 0 0]"},
    {"a missing point shows in the result and the area still counts",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionRegions(DETECT_FAST_MOVING, q, kDirect); },
     kPointMissing.c_str(), [](QZWCOMMHLIPC* d, int id) { return Areas(d, DETECT_FAST_MOVING, id, 4); },
     "r-1 n1 [0 1 2139062143 2139062143 2139062143 2139062143 2139062143 2139062143]"},
    {"lines",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionRegions(DETECT_LINE_CROSSING, q, kDirect); },
     "{\"error_code\":0,\"linecrossing_detection\":{\"region_info\":[{\"region_info_1\":{\"id\":\"3\",\"pt1_x\":\"1\","
     "\"pt1_y\":\"2\",\"pt2_x\":\"3\",\"pt2_y\":\"4\",\"sensitivity\":\"60\",\"direction\":\"BtoA\","
     "\"people_enabled\":\"1\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       IPCLineRegion l[4];
       // The fill makes unwritten fields visible. The reply has no threshold, and the expected
       // last value is 0, so the reader must write it. "BtoA" is expected as direction 1.
       memset(l, 0x7f, sizeof(l));
       int n = 0;
       int r = d->OnGetLineCrossingRegions(id, l, 4, &n, kDirect);
       return DetectReadersInts({r, n, l[0].id, l[0].startX, l[0].endY, l[0].sensitivity, l[0].direction, l[0].tail, l[0].threshold});
     },
     "0 1 3 1 4 60 1 1 0"},
    {"motion rectangles cut to the caller's capacity",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetDetectionRegions(DETECT_MOTION, q, kDirect); },
     "{\"error_code\":0,\"motion_detection\":{\"region_info\":[{\"region_info_1\":{\"x_coor\":\"1\",\"y_coor\":\"2\","
     "\"width\":\"3\",\"height\":\"4\"}},{\"region_info_2\":{\"x_coor\":\"5\",\"y_coor\":\"6\",\"width\":\"7\","
     "\"height\":\"8\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The array has room for two rectangles but the call below passes a capacity of 1. The 9
       // expected in m[1].x shows that the second rectangle of the reply was not written past that
       // capacity.
       IPCMotionRegion m[2] = {{9, 9, 9, 9}, {9, 9, 9, 9}};
       int n = 0;
       int r = d->OnGetMotionRegions(DETECT_MOTION, id, m, 1, &n, kDirect);
       return DetectReadersInts({r, n, m[0].x, m[0].y, m[0].width, m[0].height, m[1].x});
     },
     "0 1 1 2 3 4 9"},
    {"notify list and alarm sound",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Only bit 6 of the first mask is set, and the push capability is empty. These shape the
       // request alone: the reader isn't given them and fills push, sound and light from whatever
       // the reply holds.
       LinkageCapabilityInfo l = {1 << 6, 0, 0};
       SmartMsgPushCapabilityInfo p = {};
       return d->GetDetectionInfos(DETECT_LOITERING, 1, &l, &p, q, kDirect);
     },
     "{\"error_code\":0,\"loitering_detection\":{\"notify_list\":{\"msg_push_enabled\":\"on\","
     "\"sound_alarm_enabled\":\"off\",\"light_alarm_enabled\":\"on\"},\"sound_alarm_info\":{\"sound_alarm_type\":\"3\","
     "\"sound_alarm_times\":\"2\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Two readers run on the same record id, and both must return 0, so the first read must
       // leave the record in place for the second. The expected text holds both results: "0 1 0 1"
       // for the notify list, then "0 3 2" for the sound.
       int32_t push = 9, sound = 9, light = 9, type = 9, times = 9;
       int r = d->OnGetDetectionNotifyList(DETECT_LOITERING, id, &push, &sound, &light, kDirect);
       int s = d->OnGetSoundAlarmInfo(DETECT_LOITERING, id, &type, &times, kDirect);
       return DetectReadersInts({r, push, sound, light, s, type, times});
     },
     "0 1 0 1 0 3 2"},
    {"alarm reactions of face and the device's channel alarm",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // -1 sets every bit of the first mask, so the row doesn't depend on which bit belongs to
       // the face kind.
       LinkageCapabilityInfo l = {-1, 0, 0};
       return d->GetDetectionAlarmInfos(DETECT_FACE, &l, q, kDirect);
     },
     "{\"error_code\":0,\"face_detection\":{\"notify_list\":{\"msg_push_enabled\":\"on\",\"record_enabled\":\"on\","
     "\"sound_alarm_enabled\":\"off\"}},\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"alarm_type\":\"2\","
     "\"light_type\":\"1\",\"sound_alarm_enabled\":\"on\",\"light_alarm_enabled\":\"off\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The face section has no light_alarm_enabled, so that field keeps its 9 and the result is
       // still 0. The channel alarm has its own light switch, which reads 0; the two records must
       // not be mixed up.
       DetectionAlarmEnables e = {9, 9, 9, 9};
       ChannelAlarmInfo a = {9, 9, 9, 9};
       int r = d->OnGetDetectionAlarmInfos(id, -1, DETECT_FACE, &e, &a);
       return DetectReadersInts({r, e.msgPushEnabled, e.recordEnabled, e.soundAlarmEnabled, e.lightAlarmEnabled, a.alarmType,
                    a.lightType, a.soundAlarmEnabled, a.lightAlarmEnabled});
     },
     "0 1 1 0 9 2 1 1 0"},
    {"weekly schedule: the days the reply holds, a missing day as it was",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetAlarmingSchedule(DETECT_CRY, q, kDirect); },
     "{\"error_code\":0,\"cry_detection\":{\"arming_schedule\":{\"sunday\":\"[\\\"0800-1200\\\",\\\"1330-1800\\\"]\","
     "\"monday\":\"[\\\"0000-0000\\\"]\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       WeeklySchedule w;
       memset(&w, 0, sizeof(w));
       // The reply names only sunday and monday, which land in days[0] and days[1]. The 5 must
       // survive in days[2], so a caller who reuses a schedule keeps old days unless it clears
       // them first.
       w.days[2].count = 5;
       int r = d->OnGetAlarmingSchedule(id, DETECT_CRY, &w, kDirect);
       // Sunday's value is a JSON list inside a string. Its second window, "1330-1800", must start
       // at hour 13, minute 30. Monday's "0000-0000" still counts as one window.
       return DetectReadersInts({r, w.days[0].count, w.days[0].windows[1].startHour, w.days[0].windows[1].startMinute,
                    w.days[1].count, w.days[2].count});
     },
     "0 2 13 30 1 5"},
    {"push codes: whole matches only, and the flags of an earlier read are gone",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetSmartMsgPushCapability(q, kDirect); },
     "{\"error_code\":0,\"smart_msg_push_capability\":{\"capability\":{\"support\":[\"md\",\"cryd\",\"xx\","
     "\"mdx\",\"fd\"]}}}",
     [](QZWCOMMHLIPC* d, int id) {
       SmartMsgPushCapabilityInfo p;
       for (int32_t& f : p.kinds) f = 1;  // a record reused from another device
       int r = d->OnGetSmartMsgPushCapability(id, &p, kDirect);
       std::string set;
       // One digit per kind, in table order. Of the five codes in the reply only "md", "cryd" and
       // "fd" are known, which gives the three ones at positions 0, 14 and 19; each zero shows
       // that the 1 set above was cleared.
       for (int i = 0; i < DETECT_KIND_COUNT; ++i) set += p.kinds[i] != 0 ? "1" : "0";
       return std::to_string(r) + " " + set;
     },
     "0 10000000000000100001"},
    {"linkage masks from the right; '1' at position 31 from the right is bit 30",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetLinkageCapability(q, kDirect); },
     "{\"error_code\":0,\"linkage_capability\":{\"capability\":{\"sound_alarm_capability\":\"1011\","
     "\"light_alarm_capability\":\"1000000000000000000000000000000\"}}}",
     DetectReadersLinkage, "r-1 b 40000000 0"},
    {"a linkage text longer than a mask fills the mask and goes no further",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetLinkageCapability(q, kDirect); }, kLongLinkage.c_str(),
     DetectReadersLinkage, "r0 ffffffffffffffff 40000000 b"},
    // Target tracking and the sensor linkages.
    {"tracking switch on channel 3 is read under the plain section name",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetTargetTrack(q, DeviceRouteOf(0, 3, 0)); },
     "{\"error_code\":0,\"target_track\":{\"target_track_info\":{\"enabled\":\"on\",\"people_enabled\":\"off\","
     "\"vehicle_enabled\":\"on\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The read uses the same channel route as the request. The reply's section is plain
       // "target_track" with no channel number in it, and the reader must still find it for
       // channel 3.
       int32_t e = 9, p = 9, v = 9;
       int r = d->OnGetTargetTrack(&e, &p, &v, id, DeviceRouteOf(0, 3, 0));
       return DetectReadersInts({r, e, p, v});
     },
     "0 1 0 1"},
    {"tracking reply without its switch keeps the record",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetTargetTrack(q, kDirect); },
     "{\"error_code\":0,\"target_track\":{\"target_track_info\":{\"people_enabled\":\"on\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       int32_t e = 9, p = 9;
       // The vehicle output may be null. The missing switch gives -1 and leaves e at 9, while the
       // people switch is still read as 1.
       int r = d->OnGetTargetTrack(&e, &p, nullptr, id, kDirect);
       return DetectReadersInts({r, e, p});
     },
     "-1 9 1"},
    {"linkage entries keep their numbers; six sensors are cut to four",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMultiSensorLinkage(1, q, kDirect); },
     "{\"error_code\":0,\"multi_sensor_linkage\":{\"panorama_closeup_linkage\":["
     "{\"panorama_closeup_linkage_2\":{\"enabled\":\"on\",\"linkage_sensor_list\":[1,2,3,4,5,6]}},"
     "{\"panorama_closeup_linkage_4\":{\"enabled\":\"off\",\"linkage_sensor_list\":[3]}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       QZArrayList<QZWMultiSensorLinkage_s> list;
       int r = d->OnGetMultiSensorLinkage(1, &list, id);
       std::string out = "r" + std::to_string(r) + " n" + std::to_string(list.Count());
       for (int i = 0; i < list.Count(); ++i) {
         const QZWMultiSensorLinkage_s* e = list.Get(i);
         // The entry number comes from the end of the key, not from the place in the list: the two
         // entries sit at places 0 and 1 but read as 2 and 4.
         out += " [" + DetectReadersInts({e->entryNumber, e->enabled, e->linkageSensorCount}) + ":";
         // The count is already cut to the four sensors that are kept, so 5 and 6 from the reply
         // don't appear and the loop stays within what the reader stored.
         for (int j = 0; j < e->linkageSensorCount; ++j) out += " " + std::to_string(e->linkageSensors[j]);
         out += "]";
       }
       return out;
     },
     "r0 n2 [2 1 4: 1 2 3 4] [4 0 1: 3]"},
    {"linkage of a third kind reads nothing",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMultiSensorLinkage(2, q, kDirect); },
     "{\"error_code\":0,\"multi_sensor_linkage\":{\"panorama_stitching_linkage\":[]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The request is sent for kind 2 but read as kind 3. The reader must return -1 and leave
       // the list empty.
       QZArrayList<QZWMultiSensorLinkage_s> list;
       int r = d->OnGetMultiSensorLinkage(3, &list, id);
       return DetectReadersInts({r, list.Count()});
     },
     "-1 0"},
};

// The fixture adds nothing of its own; it only ties the parameter type to the test below.
class DetectReader : public ::testing::TestWithParam<ipckit::ReplyCase> {};

// The comparison itself is made by the shared kit, so a new case needs only a new row in the
// table.
TEST_P(DetectReader, RecordFromReply) {
  ipckit::RunReplyCase(GetParam());
}

// Makes each row a test of its own, named through the kit. gtest refuses duplicate parameter
// names, so give a new row a name that no other row has.
INSTANTIATE_TEST_SUITE_P(DetectReadersRows, DetectReader, ::testing::ValuesIn(kDetectReadersReaders),
                         ipckit::CaseName());

// Calls the readers directly, with no request sent and no reply stored. Each call spoils one
// argument, or two in the case of the switch reader, and must return -1 without writing through a
// null pointer.
TEST(DetectReaders, NullRecordsAndKindsOutsideTheTableAreRefused) {
  ipckit::Objects o(false, false);
  // The pointer is borrowed from o, which has to stay alive until the last call.
  QZWCOMMHLIPC* d = o.device.get();
  int32_t v = 0;
  int n = 0;
  IPCRegionEntry r[4];
  // Kind 20 is one past the last valid index, as the twenty digits of the push code row show. A
  // null sensitivity is passed as well.
  EXPECT_EQ(-1, d->OnGetDetectionSwitch(20, 1, &v, nullptr, kDirect));
  EXPECT_EQ(-1, d->OnGetDetectionSwitch(2, 1, nullptr, nullptr, kDirect));
  EXPECT_EQ(-1, d->OnGetMotionDetection(1, nullptr, -1));
  // v serves as several outputs at once, which is fine because its value is never looked at. In
  // this reader the rectangle count and the client switch are required, while sound and light may
  // be null, as the whole-state row above shows.
  const MotionDetectionAllOutputs noRegionCount = {&v, &v, nullptr, {&v, &v, &v, nullptr, nullptr}};
  EXPECT_EQ(-1, d->OnGetMotionDetectionAll(1, noRegionCount, -1));
  const MotionDetectionAllOutputs noClient = {&v, &v, &v, {nullptr, &v, &v, &v, &v}};
  EXPECT_EQ(-1, d->OnGetMotionDetectionAll(1, noClient, -1));
  EXPECT_EQ(-1, d->OnGetTamperDetection(1, &v, &v, nullptr, kDirect));
  // All outputs are valid here; the kind alone causes the refusal, because face has no areas to
  // read.
  EXPECT_EQ(-1, d->OnGetDetectionRegions(DETECT_FACE, 1, r, 4, &n, kDirect));
  EXPECT_EQ(-1, d->OnGetDetectionRegions(DETECT_INTRUSION, 1, nullptr, 4, &n, kDirect));
  EXPECT_EQ(-1, d->OnGetLinkageCapability(1, 1, 1, 1, nullptr));
  // A negative kind has to be refused just like one past the end.
  EXPECT_EQ(-1, d->OnGetSoundAlarmInfo(-1, 1, &v, &v, kDirect));
}

}  // namespace
