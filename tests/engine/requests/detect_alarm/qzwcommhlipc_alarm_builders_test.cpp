// The alarm, message push and event builders of the device request object:
// each row a builder's arguments and the body the device would receive (or
// the refusal, with nothing queued).
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ipckit::kDirect;
using AlarmBuildersBuild = std::function<int(QZWCOMMHLIPC*, RecordQueue*)>;

// One row of the table: the builder call with its arguments bound in, and the exact body it must
// leave in the device's queue. BodyOrRefusal runs each row on new objects, takes what was queued
// and compares it, or checks that nothing was queued when the body is null. Nothing is sent or
// answered, so a row describes the request side alone.
struct AlarmBuilderCase {
  const char* name;
  AlarmBuildersBuild build;
  const char* body;  // null: refused, nothing queued
};

// On this route section names carry the channel: tamper_notif_list becomes chn2_tamper_notif_list
// and the msg_alarm section is chn2_msg_alarm_info. With kDirect the detection sections have no
// prefix and msg_alarm uses chn1.
const DeviceRoute kAlarmBuildersChannel2 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 0);

QZWPlan_s AlarmBuildersPlan(int sh, int sm, int eh, int em, int v) { return QZWPlan_s{sh, sm, eh, em, v}; }

// Builds a week in which each day has the window 08:00-17:30 and then replaces only the count of
// Tuesday. The windows behind that count are not filled in, so Week(25) and Week(-1) test the
// check of the count and not of the windows.
WeeklySchedule Week(int tuesdayCount) {
  WeeklySchedule w;
  // Clears the windows that are not set below, so that nothing undefined is in the record.
  memset(&w, 0, sizeof(w));
  for (int d = 0; d < IPC_WEEK_DAYS; ++d) {
    w.days[d].count = 1;
    w.days[d].windows[0] = QZWSchedule_s{8, 0, 17, 30};
  }
  // Index 2 is Tuesday because the week starts with Sunday at 0.
  w.days[2].count = tuesdayCount;
  return w;
}

// The device kind decides what index -1 means in the push switches: a recorder has a
// device_msg_push_info section of its own, while a camera maps -1 to chn1.
const int kRecorder = 1;
const int kAlarmBuildersCamera = 0;
// Event ids are passed as an array of fixed-size slots, and an id must leave room for its
// terminator within its slot.
typedef char IdSlot[QZW_ALARM_EVENT_ID_SIZE];
const IdSlot kIds[3] = {"e-1", "e-2", "e-3"};

// The arguments are three bit masks, one per way of alarming. Their bits do not follow the kind
// numbers: people is kind 3 but has bit 0x20000, and cry is kind 19 but has bit 0x40000000.
LinkageCapabilityInfo AlarmBuildersLinkage(int64_t sound, int64_t light, int64_t push) { return {sound, light, push}; }

// The bodies are compared as whole strings, so field order and escaping count. Values inside
// strings are percent-encoded: a comma is %2c, a quote %22 and the brackets %5b and %5d. Most
// sections name a channel by its index plus one.
const AlarmBuilderCase kAlarmBuildersCases[] = {
    {"region entrance sound and light", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The first two arguments are the sound and light values, the third is the kind, and the
       // last two say which of the values to write. Here both are written, sound as on and light
       // as off.
       return d->SetDeviceEventAlarmEnabled(1, 0, 5, 1, 1, q, kDirect);
     },
     "{\"method\":\"set\",\"regionentrance_detection\":{\"notify_list\":{\"sound_alarm_enabled\":\"on\","
     "\"light_alarm_enabled\":\"off\"}}}"},
    {"tamper on channel 2", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The last argument is 0, so the light value of 1 is left out of the body and not written
       // as off.
       return d->SetDeviceEventAlarmEnabledAll(1, 1, 1, 0, q, kAlarmBuildersChannel2);
     },
     "{\"method\":\"set\",\"tamper_detection\":{\"chn2_tamper_notif_list\":{\"sound_alarm_enabled\":\"on\"}}}"},
    {"cry has no alarm switches", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Both switches are asked for, so the refusal comes from the kind itself.
       return d->SetDeviceEventAlarmEnabled(1, 1, 19, 1, 1, q, kDirect);
     },
     nullptr},
    {"a kind out of range writing nothing is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // With both write flags at 0 the body would be empty anyway; the row shows that the kind
       // out of range still gives a negative id.
       return d->SetDeviceEventAlarmEnabled(1, 1, 25, 0, 0, q, kDirect);
     },
     nullptr},
    {"people by the sound linkage only", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       LinkageCapabilityInfo l = AlarmBuildersLinkage(0x20000, 0, 0);
       // The light value is 1 as well, but the light mask lacks the bit of people, so only the
       // sound switch is written.
       return d->SetSmartEventAlarmMode(3, 1, 1, &l, q, kDirect);
     },
     "{\"method\":\"set\",\"people_detection\":{\"notify_list\":{\"sound_alarm_enabled\":\"on\"}}}"},
    {"the linkage of cry is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // -1 sets every bit in all three masks, which rules out a missing linkage bit as the cause
       // of the refusal.
       LinkageCapabilityInfo l = AlarmBuildersLinkage(-1, -1, -1);
       return d->SetSmartEventAlarmMode(19, 1, 1, &l, q, kDirect);
     },
     nullptr},
    {"motion without push support switches the channel's push", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       SmartMsgPushCapabilityInfo p = {};
       // With neither a capability flag nor a push bit, motion falls back to the push switch of
       // the whole channel in msg_push.
       return d->SetMsgPushEventTypeSwitch(1, 0, &p, 0, q, kDirect);
     },
     "{\"method\":\"set\",\"msg_push\":{\"chn1_msg_push_info\":{\"enabled\":\"on\"}}}"},
    {"motion with its push bit", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       SmartMsgPushCapabilityInfo p = {};
       // Bit 0x1 of the mask gives motion its own push switch, so the same call now writes to
       // motion_notif_list and leaves msg_push alone.
       return d->SetMsgPushEventTypeSwitch(0, 0, &p, 0x1, q, kDirect);
     },
     "{\"method\":\"set\",\"motion_detection\":{\"motion_notif_list\":{\"msg_push_enabled\":\"off\"}}}"},
    {"cry with its push bit", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The capability record may be null when the bit in the mask already grants the push.
       return d->SetMsgPushEventTypeSwitch(1, 19, nullptr, 0x40000000, q, kDirect);
     },
     "{\"method\":\"set\",\"cry_detection\":{\"notify_list\":{\"msg_push_enabled\":\"on\"}}}"},
    {"a kind without push support is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       SmartMsgPushCapabilityInfo p = {};
       // The one bit set belongs to motion. Kind 7 has no support and does not get the fallback to
       // the channel's switch that motion has.
       return d->SetMsgPushEventTypeSwitch(1, 7, &p, 0x1, q, kDirect);
     },
     nullptr},
    {"motion app switch only", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetMotionNotifyList(1, -1, q, kDirect); },
     "{\"method\":\"set\",\"motion_detection\":{\"motion_notif_list\":{\"app_enabled\":\"on\"}}}"},
    {"channel alarm get", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMsgAlarmInfo(q, kDirect); },
     "{\"method\":\"get\",\"msg_alarm\":{\"name\":[\"chn1_msg_alarm_info\"]}}"},
    {"alarm switch on channel 2", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetDeviceAlarmEnabled(1, q, kAlarmBuildersChannel2); },
     "{\"method\":\"set\",\"msg_alarm\":{\"chn2_msg_alarm_info\":{\"enabled\":\"on\"}}}"},
    {"separate mode writes only the sound switch",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetMsgAlarmSeparateMode(1, 0, 1, 1, q, kDirect); },
     "{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"sound_alarm_enabled\":\"on\"}}}"},
    {"alarm sound type", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetDeviceAlarmModeOrSoundType(1, 0, 0, 3, q, kDirect); },
     "{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"alarm_type\":\"3\"}}}"},
    {"alarm mode sound and light",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetDeviceAlarmModeOrSoundType(0, 1, 1, 3, q, kDirect); },
     "{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"alarm_mode\":[\"sound\",\"light\"]}}}"},
    {"alarm mode light only", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetDeviceAlarmModeOrSoundType(0, 1, 1, 2, q, kDirect); },
     "{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"alarm_mode\":[\"light\"]}}}"},
    {"alarm mode without light support writes nothing and is not sent",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetDeviceAlarmModeOrSoundType(1, 0, 1, 3, q, kDirect); }, nullptr},
    {"alarm sound without sound support is not sent",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetDeviceAlarmModeOrSoundType(0, 1, 0, 3, q, kDirect); }, nullptr},
    {"separate mode writing neither switch is not sent",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetMsgAlarmSeparateMode(0, 0, 1, 1, q, kDirect); }, nullptr},
    {"manual alarm", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->DoManualAlarm(0, q, kDirect); },
     "{\"method\":\"do\",\"msg_alarm\":{\"manual_msg_alarm\":{\"action\":\"0\"}}}"},
    {"alarm plan get keeps the number", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMsgAlarmPlan(3, q, kDirect); },
     "{\"method\":\"get\",\"msg_alarm_plan\":{\"name\":[\"chn3_msg_alarm_plan\"]}}"},
    {"alarm plan of two items", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Each item becomes a numbered field starting at alarm_plan_1, with its value after an
       // encoded comma, in the form FormatPlanItem writes. So 13:30 to 18:00 with value 2 is
       // 1330-1800%2c2.
       QZWPlan_s p[2] = {AlarmBuildersPlan(8, 0, 12, 0, 1), AlarmBuildersPlan(13, 30, 18, 0, 2)};
       return d->SetDeviceAlarmPlan(1, p, 2, q, kDirect);
     },
     "{\"method\":\"set\",\"msg_alarm_plan\":{\"chn1_msg_alarm_plan\":{\"enabled\":\"on\",\"alarm_plan_1\":"
     "\"0800-1200%2c1\",\"alarm_plan_2\":\"1330-1800%2c2\"}}}"},
    {"alarm plan of seven items is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Seven is one more than a plan holds. The zeroed items are valid windows of 00:00-00:00,
       // so the count alone causes the refusal.
       QZWPlan_s p[7] = {};
       return d->SetDeviceAlarmPlan(1, p, 7, q, kDirect);
     },
     nullptr},
    {"alarm plan with a window past the day is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Hour 25 fails the formatting of the item, and one bad window refuses the whole request.
       QZWPlan_s p[1] = {AlarmBuildersPlan(8, 0, 25, 0, 1)};
       return d->SetDeviceAlarmPlan(1, p, 1, q, kDirect);
     },
     nullptr},
    {"arming schedules get", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMsgAlarmArmingSchedules(1, 1, q, kDirect); },
     "{\"method\":\"get\",\"msg_alarm_plan\":{\"name\":[\"arming_schedule_sound\",\"arming_schedule_light\"]}}"},
    {"light schedule only, an empty tuesday", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       WeeklySchedule w = Week(0);
       // The sound week may be null because its flag is 0. Tuesday has no windows and is written
       // as the one window 0000-0000, which is how an empty day is expressed.
       return d->SetMsgAlarmArmingSchedule(0, 1, nullptr, &w, q, kDirect);
     },
     "{\"method\":\"set\",\"msg_alarm_plan\":{\"arming_schedule_light\":{"
     "\"sunday\":\"%5b%220800-1730%22%5d\",\"monday\":\"%5b%220800-1730%22%5d\",\"tuesday\":\"%5b%220000-0000%22%5d\","
     "\"wednesday\":\"%5b%220800-1730%22%5d\",\"thursday\":\"%5b%220800-1730%22%5d\",\"friday\":\"%5b%220800-1730%22%5d\","
     "\"saturday\":\"%5b%220800-1730%22%5d\"}}}"},
    {"arming schedules naming neither week are not sent", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       WeeklySchedule w = Week(1);
       // Both weeks are supplied, but the two flags decide what is written; with both at 0 there
       // is no section to send.
       return d->SetMsgAlarmArmingSchedule(0, 0, &w, &w, q, kDirect);
     },
     nullptr},
    {"a day of 25 windows is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // One window more than a day can hold. The refusal has to come from the count before any
       // window is read.
       WeeklySchedule w = Week(25);
       return d->SetMsgAlarmArmingSchedule(1, 0, &w, nullptr, q, kDirect);
     },
     nullptr},
    {"a day of a negative count is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // A negative count must not pass as an empty day, since that would be written as 0000-0000
       // and sent.
       WeeklySchedule w = Week(-1);
       return d->SetMsgAlarmArmingSchedule(1, 1, &w, &w, q, kDirect);
     },
     nullptr},
    {"push info get, mode 1", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // In mode 1 the index -1 names the device's own section, while 0 and 3 become chn1 and
       // chn4.
       int idx[3] = {-1, 0, 3};
       return d->GetMsgPushInfo(1, idx, 3, q, kDirect);
     },
     "{\"method\":\"get\",\"msg_push\":{\"name\":[\"device_msg_push_info\",\"chn1_msg_push_info\",\"chn4_msg_push_info\"]}}"},
    {"push info get, mode 0", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // In mode 0 the index -1 stands for the first channel. Together with index 0 that names
       // chn1 twice, and the builder does not merge the two.
       int idx[3] = {-1, 0, 3};
       return d->GetMsgPushInfo(0, idx, 3, q, kDirect);
     },
     "{\"method\":\"get\",\"msg_push\":{\"name\":[\"chn1_msg_push_info\",\"chn1_msg_push_info\",\"chn4_msg_push_info\"]}}"},
    {"push plan get of a recorder", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[2] = {0, 1};
       return d->GetMsgPushPlan(kRecorder, idx, 2, q, kDirect);
     },
     "{\"method\":\"get\",\"msg_push_plan\":{\"name\":[\"chn1_msg_push_plan\",\"chn2_msg_push_plan\"]}}"},
    // A get names the sections, not their seven fields each: five go in one.
    {"a push plan get of five channels", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[5] = {0, 1, 2, 3, 4};
       return d->GetMsgPushPlan(kAlarmBuildersCamera, idx, 5, q, kDirect);
     },
     "{\"method\":\"get\",\"msg_push_plan\":{\"name\":[\"chn1_msg_push_plan\",\"chn2_msg_push_plan\","
     "\"chn3_msg_push_plan\",\"chn4_msg_push_plan\",\"chn5_msg_push_plan\"]}}"},
    {"push switches of a recorder", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[2] = {-1, 2};
       // Parallel to idx: the first value belongs to the recorder itself and the second to index
       // 2, which is chn3.
       int on[2] = {1, 0};
       return d->SetMsgPushInfo(idx, on, 2, kRecorder, q, kDirect);
     },
     "{\"method\":\"set\",\"msg_push\":{\"device_msg_push_info\":{\"enabled\":\"on\"},\"chn3_msg_push_info\":"
     "{\"enabled\":\"off\"}}}"},
    {"the camera itself is its first channel", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[1] = {-1};
       // For a camera the index -1 is written to chn1_msg_push_info, so the app can address the
       // device without knowing its channel.
       int on[1] = {1};
       return d->SetMsgPushInfo(idx, on, 1, kAlarmBuildersCamera, q, kDirect);
     },
     "{\"method\":\"set\",\"msg_push\":{\"chn1_msg_push_info\":{\"enabled\":\"on\"}}}"},
    {"21 push switches are refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // One entry more than a request takes; twenty are accepted in a test of their own below.
       int idx[21] = {};
       int on[21] = {};
       return d->SetMsgPushInfo(idx, on, 21, kRecorder, q, kDirect);
     },
     nullptr},
    {"push plans of two channels", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[2] = {0, 4};
       int on[2] = {1, 0};
       // The count of each channel says how many of its slots in p are used. The second channel
       // has none, so only its enabled switch is written and no push_plan field.
       int counts[2] = {1, 0};
       // Six slots for each of the two channels; the slots not named here are zero and are not
       // sent.
       QZWPlan_s p[12] = {AlarmBuildersPlan(0, 0, 23, 59, 1)};
       return d->SetMsgPushPlan(idx, on, p, counts, 2, kRecorder, q, kDirect);
     },
     "{\"method\":\"set\",\"msg_push_plan\":{\"chn1_msg_push_plan\":{\"enabled\":\"on\",\"push_plan_1\":"
     "\"0000-2359%2c1\"},\"chn5_msg_push_plan\":{\"enabled\":\"off\"}}}"},
    {"a push plan of seven items is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[1] = {0};
       int on[1] = {1};
       // The count claims more items than the array has, so it must be refused before the items
       // are read.
       int counts[1] = {7};
       QZWPlan_s p[6] = {};
       return d->SetMsgPushPlan(idx, on, p, counts, 1, kRecorder, q, kDirect);
     },
     nullptr},
    {"defence on a camera, sound only", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[1] = {0};
       int push[1] = {1};
       int alarm[1] = {0};
       // With the sound flag set and the light flag clear, a camera gets sound_alarm_enabled and
       // no general switch. Push and alarm values travel in one request, each under its own
       // module.
       return d->SetDefenceConfig(1, 0, idx, push, alarm, 1, kAlarmBuildersCamera, q, kDirect);
     },
     "{\"method\":\"set\",\"msg_push\":{\"chn1_msg_push_info\":{\"enabled\":\"on\"}},\"msg_alarm\":"
     "{\"chn1_msg_alarm_info\":{\"sound_alarm_enabled\":\"off\"}}}"},
    {"defence on a camera without flags writes the alarm switch", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[1] = {0};
       int alarm[1] = {1};
       // With both flags at 0 a camera falls back to the general enabled switch. The null push
       // array leaves the msg_push module out.
       return d->SetDefenceConfig(0, 0, idx, nullptr, alarm, 1, kAlarmBuildersCamera, q, kDirect);
     },
     "{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"enabled\":\"on\"}}}"},
    {"defence on a recorder writes the alarm switch whatever the flags", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[2] = {0, 2};
       int alarm[2] = {1, 0};
       // Both flags are set, yet a recorder gets only the general enabled switch for each channel.
       return d->SetDefenceConfig(1, 1, idx, nullptr, alarm, 2, kRecorder, q, kDirect);
     },
     "{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"enabled\":\"on\"},\"chn3_msg_alarm_info\":"
     "{\"enabled\":\"off\"}}}"},
    {"defence without values is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       int idx[1] = {0};
       // With neither push nor alarm values there is nothing to write, and that is a refusal, not
       // an empty request.
       return d->SetDefenceConfig(1, 1, idx, nullptr, nullptr, 1, kAlarmBuildersCamera, q, kDirect);
     },
     nullptr},
    {"defence of a recorder's own alarm has no section", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Unlike push, the alarm has no section for the recorder itself, so index -1 leaves nothing
       // to write.
       int idx[1] = {-1};
       int alarm[1] = {1};
       return d->SetDefenceConfig(0, 0, idx, nullptr, alarm, 1, kRecorder, q, kDirect);
     },
     nullptr},
    {"events page", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetEvents(nullptr, 20, 1, q, kDirect); },
     "{\"method\":\"do\",\"event_push\":{\"get_events\":{\"event_id\":\"\",\"max_event_cnt\":\"20\",\"back_ward\":\"1\"}}}"},
    {"unread count", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetUnreadEventCount("e-9", q, kDirect); },
     "{\"method\":\"do\",\"event_push\":{\"get_unread_event_cnt\":{\"event_id\":\"e-9\"}}}"},
    {"mark a range read", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->MarkReadAll("e-1", "e-5", q, kDirect); },
     "{\"method\":\"do\",\"event_push\":{\"mark_read_all\":{\"start_event\":\"e-1\",\"end_event\":\"e-5\"}}}"},
    {"upload three events' pictures", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->UploadImages(kIds, 3, q, kDirect); },
     "{\"method\":\"do\",\"event_push\":{\"upload_images\":{\"event_id\":[\"e-1\",\"e-2\",\"e-3\"]}}}"},
    {"an empty delete list", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->DeleteEventsList(kIds, 0, q, kDirect); },
     "{\"method\":\"do\",\"event_push\":{\"delete_events_list\":{\"event_id\":[]}}}"},
    {"a null id list is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->MarkReadList(nullptr, 1, q, kDirect); },
     nullptr},
    {"a list longer than the schema's is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Being static, the slots are zeroed and hold empty ids, so it is the length of the list,
       // one past the maximum, that is put to the test.
       static IdSlot many[QZW_ALARM_EVENT_LIST_MAX + 1];
       return d->CancelImagesUpload(many, QZW_ALARM_EVENT_LIST_MAX + 1, q, kDirect);
     },
     nullptr},
    {"an id that fills its slot is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       static IdSlot full[1];
       // Fills the slot to its last byte, leaving no terminator. The builder must find this within
       // the slot's size, as an ordinary string read would run past it.
       memset(full[0], 'x', sizeof(full[0]));
       return d->CheckImagesUploadStatus(full, 1, q, kDirect);
     },
     nullptr},
    {"event enables of the linked kinds with their sounds", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Motion is linked by sound and people by light, and either is enough to be asked for. Cry
       // has its bit in the push mask alone and does not appear in the body.
       LinkageCapabilityInfo l = AlarmBuildersLinkage(0x1, 0x20000, 0x40000000);
       // The first argument of 1 adds sound_alarm_info to each kind's names. Motion's own list is
       // called motion_notif_list where people uses notify_list.
       return d->GetMsgAlarmEventEnables(1, &l, q, kDirect);
     },
     "{\"method\":\"get\",\"motion_detection\":{\"name\":[\"motion_notif_list\",\"sound_alarm_info\"]},"
     "\"people_detection\":{\"name\":[\"notify_list\",\"sound_alarm_info\"]}}"},
    {"event enables never ask cry", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Cry is the only kind linked here and it is never asked for, so no section is left and
       // nothing is queued.
       LinkageCapabilityInfo l = AlarmBuildersLinkage(0x40000000, 0, 0);
       return d->GetMsgAlarmEventEnables(0, &l, q, kDirect);
     },
     nullptr},
    {"event enables without a linkage record", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Without the record the builder cannot tell which kinds to ask about, so it refuses.
       return d->GetMsgAlarmEventEnables(0, nullptr, q, kDirect);
     },
     nullptr},
    {"push overview of the pushed kinds", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       SmartMsgPushCapabilityInfo p = {};
       p.kinds[17] = 1;  // defocus by its capability flag
       // A kind is included through either source: defocus by the flag at index 17, tamper by bit
       // 0x2 of the push mask. The plan of chn1 is asked for as well.
       LinkageCapabilityInfo l = AlarmBuildersLinkage(0, 0, 0x2);
       return d->GetMsgPushInfos(&p, &l, q, kDirect);
     },
     "{\"method\":\"get\",\"msg_push_plan\":{\"name\":[\"chn1_msg_push_plan\"]},"
     "\"tamper_detection\":{\"name\":[\"tamper_notif_list\"]},\"defocus_detection\":{\"name\":[\"notify_list\"]}}"},
    {"a kind's alarm sound", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The second argument picks which value is written: 1 writes the sound type, here 4, and 0
       // writes the play count. The value not picked is left out.
       return d->SetSmartEventAlarmAudioTypeOrPlayTimes(2, 1, 4, 3, q, kDirect);
     },
     "{\"method\":\"set\",\"intrusion_detection\":{\"sound_alarm_info\":{\"sound_alarm_type\":\"4\"}}}"},
    {"a kind's play count on channel 2", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The selector is 0, so the count of 3 is written and the type of 4 ignored.
       return d->SetSmartEventAlarmAudioTypeOrPlayTimes(0, 0, 4, 3, q, kAlarmBuildersChannel2);
     },
     "{\"method\":\"set\",\"motion_detection\":{\"chn2_sound_alarm_info\":{\"sound_alarm_times\":\"3\"}}}"},
    {"cry's alarm sound is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       return d->SetSmartEventAlarmAudioTypeOrPlayTimes(19, 1, 4, 3, q, kDirect);
     },
     nullptr},
    {"a play count the schema refuses", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The play count of 9 is refused where 3 was accepted above, so the value is checked before
       // anything is queued.
       return d->SetSmartEventAlarmAudioTypeOrPlayTimes(2, 0, 4, 9, q, kDirect);
     },
     nullptr},
    {"alarm sounds the device offers", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       return d->GetAlarmAudioTypeCapability(q, kDirect);
     },
     "{\"method\":\"get\",\"alarm_audio_type_capability\":{\"name\":[\"capability\"]}}"},
    {"detections the device has", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       return d->GetSmartDetectionCapability(q, kDirect);
     },
     "{\"method\":\"get\",\"smart_detection\":{\"name\":[\"capability\"]}}"},
};

class AlarmBuilders : public ::testing::TestWithParam<AlarmBuilderCase> {};

// A refusal has two sides, a negative id and an empty queue; checking only the id would miss a
// request that was queued all the same.
TEST_P(AlarmBuilders, BodyOrRefusal) {
  const AlarmBuilderCase& c = GetParam();
  // New objects for each row, so that nothing queued by another row can be taken for this one's
  // request.
  ipckit::Objects o(false, false);
  int id = c.build(o.device.get(), &o.replies.q);
  ipckit::Queued q;
  // Takes the request from the queue in place of a connection, right after the builder has put it
  // there.
  bool queued = ipckit::TakeQueued(o.device->GetComm(), &q);
  if (c.body == nullptr) {
    EXPECT_LT(id, 0);
    EXPECT_FALSE(queued);
    return;
  }
  // These two stop the test, because q is filled in only when a request was taken.
  ASSERT_GT(id, 0);
  ASSERT_TRUE(queued);
  // The id the builder returns must be that of the queued request, since the caller uses it to
  // tell which reply is its own.
  EXPECT_EQ(id, q.commId);
  EXPECT_EQ(c.body, q.body);
}

// GoogleTest requires a distinct name for each instance of a suite, so rows need names that stay
// distinct.
INSTANTIATE_TEST_SUITE_P(Requests, AlarmBuilders, ::testing::ValuesIn(kAlarmBuildersCases), ipckit::CaseName());

// Checks the batch size against the builder: a caller splits its channels by PushPlanBatchSize,
// and a batch of that size has to be accepted by SetMsgPushPlan.
TEST(AlarmBuildersLimits, APushPlanBatchIsWhatOneRequestCarries) {
  int idx[8] = {0, 1, 2, 3, 4, 5, 6, 19};
  int one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  int full[8] = {6, 6, 6, 6, 6, 6, 6, 6};
  // Eight channels with one item each fit in one request, but with six items each only four do, so
  // the size depends on the counts.
  EXPECT_EQ(8, QZWCOMMHLIPC::PushPlanBatchSize(idx, one, 8, 8));
  EXPECT_EQ(4, QZWCOMMHLIPC::PushPlanBatchSize(idx, full, 8, 8));
  // Without counts the channels are taken as full, which gives the smaller, cautious result of 4.
  EXPECT_EQ(4, QZWCOMMHLIPC::PushPlanBatchSize(idx, nullptr, 8, 8));
  // The result never exceeds the number of channels that are left, here two.
  EXPECT_EQ(2, QZWCOMMHLIPC::PushPlanBatchSize(idx, one, 2, 8));
  ipckit::Objects o(false, false);
  int on[4] = {1, 1, 1, 1};
  QZWPlan_s plans[4 * QZW_ALARM_PLAN_ITEMS];
  // Every slot gets a valid window, as all six per channel are used and a bad one would refuse the
  // request.
  for (QZWPlan_s& p : plans) p = QZWPlan_s{1, 0, 2, 0, 1};
  // Sends the four full channels that the batch size allowed, which ties the calculation to what
  // the builder accepts.
  EXPECT_GT(o.device->SetMsgPushPlan(idx, on, plans, full, 4, kAlarmBuildersCamera, &o.replies.q, kDirect), 0);
  EXPECT_GT(o.device->GetMsgPushPlan(kAlarmBuildersCamera, idx, 4, &o.replies.q, kDirect), 0);
}

// The largest list must go out whole, so the check below looks for the last channel's section in
// the body.
TEST(AlarmBuildersLimits, TwentyPushSwitchesGoInOneRequest) {
  ipckit::Objects o(false, false);
  int idx[QZW_ALARM_LIST_CHANNELS];
  int on[QZW_ALARM_LIST_CHANNELS];
  for (int i = 0; i < QZW_ALARM_LIST_CHANNELS; ++i) {
    idx[i] = i;
    // Odd indexes are on, so index 19, which is chn20, is expected as on.
    on[i] = i % 2;
  }
  ASSERT_GT(o.device->SetMsgPushInfo(idx, on, QZW_ALARM_LIST_CHANNELS, kRecorder, &o.replies.q, kDirect), 0);
  ipckit::Queued q;
  ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q));
  EXPECT_NE(std::string::npos, q.body.find("\"chn20_msg_push_info\":{\"enabled\":\"on\"}"));
}

}  // namespace
