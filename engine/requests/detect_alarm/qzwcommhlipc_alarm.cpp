// The channel alarm and its plans: siren and light switches, alarm sound
// and mode, the manual alarm, the alarm plan items and the sound and light
// arming schedules.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/requests/detect_alarm/alarm_request_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/detect_alarm/ipc_schedule_list.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Builds the alarm requests of a channel and reads their replies. A set member builds its section
// name, draws an AlarmRequest, stores each value and names the same field in the spec, then calls
// Send, which also drops the values of a refused request. A get member only sends section names;
// its OnGet partner later pulls the fields out of the reply by commId, under a section name that
// must match the reply's. Readers fill records owned by the caller and leave fields they could not
// read to the caller's earlier contents.
const char kAlarmInfo[] = "chn1_msg_alarm_info";
const char kSoundSchedule[] = "arming_schedule_sound";
const char kLightSchedule[] = "arming_schedule_light";

// The route's channel form of a single-channel section.
bool AlarmRouteSection(char out[IPC_SECTION_NAME_SIZE], const char* name, const DeviceRoute& route) {
  // The set members test this before they draw an AlarmRequest, so a name that cannot be built
  // leaves no request to drop.
  return ::MakeChannelSectionName(out, name, route.channel, route.nvrForward) == 0;
}

// "chn%d_msg_alarm_plan" with the number as given.
bool PlanSection(char out[IPC_SECTION_NAME_SIZE], int channel) {
  // snprintf returns the length the whole name needs, so a result of the buffer size or more means
  // the name was cut. It is refused, as a cut name would address another section.
  int n = snprintf(out, IPC_SECTION_NAME_SIZE, "chn%d_msg_alarm_plan", channel);
  return n > 0 && n < IPC_SECTION_NAME_SIZE;
}

// Sets the items of one plan (count checked by the caller) and appends
// their field names, each after a blank.
void SetPlanItems(AlarmRequest* r, const char* section, const QZWPlan_s* plans, int count,
                  const char* (*key)(int32_t)) {
  // A count of zero or less runs no round, so plans may then be null. The count must not pass six,
  // because key gives null beyond the sixth item.
  for (int i = 0; i < count; ++i) {
    char item[QZW_ALARM_PLAN_ITEM_SIZE];
    if (FormatPlanItem(item, sizeof(item), &plans[i]) != 0) {
      r->Refuse(QZWCOMMHLIPC_ERR);
      return;
    }
    // Value and field name are added as a pair and only after the item was formatted, so the spec
    // names no item without a text.
    r->Text(section, key(i), item);
    r->Spec(" %s", key(i));
  }
}

}  // namespace

int QZWCOMMHLIPC::GetMsgAlarmInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendDeviceRequest(QZWCOMM_METHOD_GET, kAlarmInfo, QZWCOMMHLIPC_TIMEOUT_MS, kAlarmModule, replyQueue, -1,
                           route);
}

// Flags below 1 read the single switch "enabled"; otherwise the sound and light bits choose which
// separate switches are read. Only these reads decide the result. Mode bits are added to alarmMode
// and never cleared, so the caller must pass a record that starts at zero.
int QZWCOMMHLIPC::OnGetMsgAlarmInfo(int flags, MsgAlarmInfo* info, int commId, DeviceRoute route) {
  char section[IPC_SECTION_NAME_SIZE];
  if (info == nullptr || pComm == nullptr || !AlarmRouteSection(section, kAlarmInfo, route)) return QZWCOMMHLIPC_ERR;
  int result = 0;
  if (flags < 1) {
    result = pComm->GetGroupValueInt(&info->enabled, "enabled", section, commId, kAlarmModule);
  } else {
    if ((flags & QZW_ALARM_MODE_SOUND) != 0) {
      // Or-ing the results keeps a failure of either read visible as nonzero, but the combined
      // number need not be one of the error codes.
      result |= pComm->GetGroupValueInt(&info->soundAlarmEnabled, "sound_alarm_enabled", section, commId,
                                        kAlarmModule);
    }
    if ((flags & QZW_ALARM_MODE_LIGHT) != 0) {
      result |= pComm->GetGroupValueInt(&info->lightAlarmEnabled, "light_alarm_enabled", section, commId,
                                        kAlarmModule);
    }
  }
  // The results of these two reads are dropped, so a reply without a type field still counts as
  // read.
  pComm->GetGroupValueInt(&info->alarmType, "alarm_type", section, commId, kAlarmModule);
  pComm->GetGroupValueInt(&info->lightType, "light_type", section, commId, kAlarmModule);
  // The list holds at most the two modes the schema gives it room for.
  int modes = pComm->GetGroupValueCount("alarm_mode", section, commId, kAlarmModule);
  // A count of zero or below skips the loop. An unreadable element is passed over, and a word
  // other than the two below sets no bit.
  for (int i = 0; i < modes && i < 2; ++i) {
    std::string mode;
    if (pComm->GetGroupValueStringAt(&mode, i, "alarm_mode", section, commId, kAlarmModule) != 0) continue;
    if (mode == "sound") info->alarmMode |= QZW_ALARM_MODE_SOUND;
    if (mode == "light") info->alarmMode |= QZW_ALARM_MODE_LIGHT;
  }
  return result;
}

// The shape the other sets follow: results of the single steps are not tested here, because the
// request remembers a refusal and Send returns it.
int QZWCOMMHLIPC::SetDeviceAlarmEnabled(int enabled, RecordQueue* replyQueue, DeviceRoute route) {
  char section[IPC_SECTION_NAME_SIZE];
  if (!AlarmRouteSection(section, kAlarmInfo, route)) return QZWCOMMHLIPC_ERR;
  AlarmRequest r(pComm, kAlarmModule);
  r.Int(section, "enabled", enabled);
  r.Spec("%s ( enabled )", section);
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_TIMEOUT_MS, kAlarmModule, replyQueue, route);
}

// The write flags choose the fields and the other two arguments give their values. With writeSound
// 1, sound 0 and writeLight 0 the spec is the section followed by "( sound_alarm_enabled )": sound
// is switched off and light is not named.
int QZWCOMMHLIPC::SetMsgAlarmSeparateMode(int writeSound, int writeLight, int sound, int light,
                                          RecordQueue* replyQueue, DeviceRoute route) {
  char section[IPC_SECTION_NAME_SIZE];
  if (!AlarmRouteSection(section, kAlarmInfo, route)) return QZWCOMMHLIPC_ERR;
  // A set that names no field would go out as a body that empties the
  // section's lists on the device: refused instead.
  if (writeSound == 0 && writeLight == 0) return QZWCOMMHLIPC_ERR;
  AlarmRequest r(pComm, kAlarmModule);
  r.Spec("%s ( ", section);
  if (writeSound != 0) {
    r.Int(section, "sound_alarm_enabled", sound);
    r.Spec("sound_alarm_enabled ");
  }
  if (writeLight != 0) {
    r.Int(section, "light_alarm_enabled", light);
    r.Spec("light_alarm_enabled ");
  }
  r.Spec(")");
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_TIMEOUT_MS, kAlarmModule, replyQueue, route);
}

// The selector decides what value means: at 0 it is the alarm type and needs soundSupport;
// otherwise it is a set of mode bits and needs lightSupport and at least one known bit.
int QZWCOMMHLIPC::SetDeviceAlarmModeOrSoundType(int soundSupport, int lightSupport, int selector, int value,
                                                RecordQueue* replyQueue, DeviceRoute route) {
  char section[IPC_SECTION_NAME_SIZE];
  if (!AlarmRouteSection(section, kAlarmInfo, route)) return QZWCOMMHLIPC_ERR;
  // This condition must stay in step with the branches below. If it let a case through that they
  // skip, a spec with empty parentheses would be sent.
  bool writes = selector == 0 ? soundSupport != 0
                              : lightSupport != 0 && (value & (QZW_ALARM_MODE_SOUND | QZW_ALARM_MODE_LIGHT)) != 0;
  if (!writes) return QZWCOMMHLIPC_ERR;  // as above: nothing to write is not sent
  AlarmRequest r(pComm, kAlarmModule);
  r.Spec("%s ( ", section);
  if (selector == 0) {
    if (soundSupport != 0) {
      r.Spec("alarm_type ");
      r.Int(section, "alarm_type", value);
    }
  } else if (lightSupport != 0 && (value & (QZW_ALARM_MODE_SOUND | QZW_ALARM_MODE_LIGHT)) != 0) {
    r.Spec("alarm_mode ");
    // The index moves on only when "sound" was written, so the list has no gap: both bits give
    // sound at 0 and light at 1, light alone gives light at 0.
    int element = 0;
    if ((value & QZW_ALARM_MODE_SOUND) != 0) r.Element(section, "alarm_mode", element++, "sound");
    if ((value & QZW_ALARM_MODE_LIGHT) != 0) r.Element(section, "alarm_mode", element, "light");
  }
  r.Spec(")");
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_TIMEOUT_MS, kAlarmModule, replyQueue, route);
}

int QZWCOMMHLIPC::DoManualAlarm(int action, RecordQueue* replyQueue, DeviceRoute route) {
  AlarmRequest r(pComm, kAlarmModule);
  r.Int("manual_msg_alarm", "action", action);
  r.Spec("manual_msg_alarm ( action )");
  return r.Send(this, QZWCOMM_METHOD_DO, QZWCOMMHLIPC_TIMEOUT_MS, kAlarmModule, replyQueue, route);
}

int QZWCOMMHLIPC::OnDoManualAlarm(int commId, int* countdown) {
  if (countdown == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The countdown is read without a section name, unlike the fields of the other replies.
  return pComm->GetValueInt(countdown, "timer", commId, kAlarmModule);
}

// The section follows the channel argument, not the route, so OnGetMsgAlarmPlan must be given the
// same channel to find the reply's fields.
int QZWCOMMHLIPC::GetMsgAlarmPlan(int channel, RecordQueue* replyQueue, DeviceRoute route) {
  char section[IPC_SECTION_NAME_SIZE];
  if (!PlanSection(section, channel)) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, section, QZWCOMMHLIPC_TIMEOUT_MS, kAlarmPlanModule, replyQueue, -1,
                           route);
}

// The plans array needs room for QZW_ALARM_PLAN_ITEMS entries and must come in initialised, since
// an item that is missing or unreadable keeps its old contents. The result is 0 even when no item
// could be read.
int QZWCOMMHLIPC::OnGetMsgAlarmPlan(int commId, int channel, QZWPlan_s* plans, int* count, int* enabled) {
  char section[IPC_SECTION_NAME_SIZE];
  if (plans == nullptr || pComm == nullptr || !PlanSection(section, channel)) return QZWCOMMHLIPC_ERR;
  int counted = 0;
  for (int i = 0; i < QZW_ALARM_PLAN_ITEMS; ++i) {
    char text[QZW_ALARM_PLAN_ITEM_SIZE];
    if (DevReadText(pComm, commId, kAlarmPlanModule, AlarmPlanItemKey(i), section, -1, text, sizeof(text)) == 0) {
      ParsePlanItem(text, &plans[i]);
    }
    // Counts the items with a nonzero type, not the items read: "0800-1200,1" counts,
    // "0000-0000,0" does not. An entry left unchanged is counted by its old value.
    if (plans[i].planValue != 0) counted++;
  }
  if (count != nullptr) *count = counted;
  if (enabled != nullptr) pComm->GetGroupValueInt(enabled, "enabled", section, commId, kAlarmPlanModule);
  return 0;
}

// Names only the first count items. With count 2 the field list is "( enabled alarm_plan_1
// alarm_plan_2 )"; with 0 it is "enabled" alone, and plans may be null.
int QZWCOMMHLIPC::SetDeviceAlarmPlan(int enabled, const QZWPlan_s* plans, int count, RecordQueue* replyQueue,
                                     DeviceRoute route) {
  char section[IPC_SECTION_NAME_SIZE];
  if (count > QZW_ALARM_PLAN_ITEMS || (count > 0 && plans == nullptr) ||
      !AlarmRouteSection(section, "chn1_msg_alarm_plan", route)) {
    return QZWCOMMHLIPC_ERR;
  }
  AlarmRequest r(pComm, kAlarmPlanModule);
  r.Spec("%s ( enabled", section);
  SetPlanItems(&r, section, plans, count, AlarmPlanItemKey);
  r.Int(section, "enabled", enabled);
  r.Spec(" )");
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_TIMEOUT_MS, kAlarmPlanModule, replyQueue, route);
}

int QZWCOMMHLIPC::GetMsgAlarmArmingSchedules(int sound, int light, RecordQueue* replyQueue, DeviceRoute route) {
  char spec[QZWCOMMHLIPC_SECTION_SIZE];
  // The spec itself names the module after the opening bracket, which is why the send below passes
  // null as its module.
  snprintf(spec, sizeof(spec), "[%s %s%s", kAlarmPlanModule, sound != 0 ? "arming_schedule_sound " : "",
           light != 0 ? "arming_schedule_light " : "");
  return SendDeviceRequest(QZWCOMM_METHOD_GET, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, nullptr, replyQueue, -1, route);
}

// Both week records are required even when only one is wanted. A day whose text is missing keeps
// its earlier windows, and the result is still 0.
int QZWCOMMHLIPC::OnGetMsgAlarmArmingSchedules(int commId, int wantSound, int wantLight, WeeklySchedule* sound,
                                               WeeklySchedule* light, DeviceRoute route) {
  char soundSection[IPC_SECTION_NAME_SIZE];
  char lightSection[IPC_SECTION_NAME_SIZE];
  if (sound == nullptr || light == nullptr || pComm == nullptr || !AlarmRouteSection(soundSection, kSoundSchedule, route) ||
      !AlarmRouteSection(lightSection, kLightSchedule, route)) {
    return QZWCOMMHLIPC_ERR;
  }
  struct Want {
    int wanted;
    const char* section;
    WeeklySchedule* week;
  } const wants[] = {{wantSound, soundSection, sound}, {wantLight, lightSection, light}};
  for (int day = 0; day < IPC_WEEK_DAYS; ++day) {
    for (const Want& w : wants) {
      if (w.wanted == 0) continue;
      char text[IPC_LIST_TEXT_SIZE];
      if (DevReadText(pComm, commId, kAlarmPlanModule, IPCWeekdayName(day), w.section, -1, text, sizeof(text)) == 0) {
        ParseDaySchedule(text, &w.week->days[day]);
      }
    }
  }
  return 0;
}

// Sends all seven days of each chosen schedule in one request, so one bad window in either
// schedule refuses both.
int QZWCOMMHLIPC::SetMsgAlarmArmingSchedule(int writeSound, int writeLight, const WeeklySchedule* sound,
                                            const WeeklySchedule* light, RecordQueue* replyQueue, DeviceRoute route) {
  char soundSection[IPC_SECTION_NAME_SIZE];
  char lightSection[IPC_SECTION_NAME_SIZE];
  // Neither schedule named: nothing to send (an empty spec is no request).
  if ((writeSound == 0 && writeLight == 0) || (writeSound != 0 && sound == nullptr) ||
      (writeLight != 0 && light == nullptr) ||
      !AlarmRouteSection(soundSection, kSoundSchedule, route) || !AlarmRouteSection(lightSection, kLightSchedule, route)) {
    return QZWCOMMHLIPC_ERR;
  }
  AlarmRequest r(pComm, kAlarmPlanModule);
  // The weekday macro is a literal joined to the format and ends in a blank, so the light section
  // can follow directly.
  if (writeSound != 0) r.Spec("%s " IPC_WEEKDAY_FIELDS, soundSection);
  if (writeLight != 0) r.Spec("%s " IPC_WEEKDAY_FIELDS, lightSection);
  for (int day = 0; day < IPC_WEEK_DAYS && r.Failed() == 0; ++day) {
    char text[IPC_LIST_TEXT_SIZE];
    if (writeSound != 0) {
      // A day that cannot be written leaves text empty. The refusal is noted first, so that empty
      // text never reaches the device.
      if (FormatDaySchedule(text, sizeof(text), &sound->days[day]) != 0) r.Refuse(QZWCOMMHLIPC_ERR);
      r.Text(soundSection, IPCWeekdayName(day), text);
    }
    if (writeLight != 0) {
      if (FormatDaySchedule(text, sizeof(text), &light->days[day]) != 0) r.Refuse(QZWCOMMHLIPC_ERR);
      r.Text(lightSection, IPCWeekdayName(day), text);
    }
    if (r.Failed() != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "global schedule set value error\n");
      r.Refuse(QZWCOMMHLIPC_ERR);
    }
  }
  // Send is called after a refusal as well, because it drops the values already stored for this
  // request.
  int id = r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kAlarmPlanModule, replyQueue, route);
  // Every refusal becomes the same error code, including a spec that did not fit, which ends the
  // day loop before its first round.
  return r.Failed() != 0 ? QZWCOMMHLIPC_ERR : id;
}
