// Message push switches and plans of channel lists, and the combined
// defence set of push and alarm switches.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/requests/detect_alarm/alarm_request_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/detect_alarm/ipc_schedule_list.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"

namespace {

// Base names without a device or channel prefix; AlarmPushSection makes the full section name from
// the index and the mode.
const char kPushInfo[] = "msg_push_info";
const char kPushPlan[] = "msg_push_plan";
// Compared with deviceKind in SetDefenceConfig. A kind that is neither takes the section naming of
// a camera but the single "enabled" field of a recorder.
const int kRecorderKind = 1;
const int kCameraKind = 0;

// An empty list does not fit either: callers refuse it rather than send a request that names no
// channel.
bool ListFits(const int* indexes, int count) {
  return indexes != nullptr && count >= 1 && count <= QZW_ALARM_LIST_CHANNELS;
}

// "[module ]" then the channel sections of a get list, each after a blank.
int SendListGet(QZWCOMMHLIPC* ipc, const char* module, const char* base, int mode, const int* indexes, int count,
                RecordQueue* replyQueue, DeviceRoute route) {
  if (!ListFits(indexes, count)) return QZWCOMMHLIPC_ERR;
  char spec[ALARM_SPEC_SIZE];
  size_t used = 0;
  spec[0] = '\0';
  for (int i = 0; i < count; ++i) {
    char section[IPC_SECTION_NAME_SIZE];
    // One index without a valid name fails the whole get, before anything has been sent.
    if (AlarmPushSection(section, base, indexes[i], mode, ALARM_NAMING_GET) != 0) return QZWCOMMHLIPC_ERR;
    // snprintf returns the length it wanted, so a result equal to the room left already means cut
    // text. The request is then refused, not sent with half a name. Otherwise used moves past the
    // section and its blank: a 20-character name adds 21.
    int n = snprintf(spec + used, sizeof(spec) - used, "%s ", section);
    if (n < 0 || (size_t)n >= sizeof(spec) - used) return QZWCOMMHLIPC_ERR;
    used += (size_t)n;
  }
  return ipc->SendDeviceRequest(QZWCOMM_METHOD_GET, spec, QZWCOMMHLIPC_TIMEOUT_MS, module, replyQueue, -1, route);
}

}  // namespace

// The reply has to be read by OnGetMsgPushInfo with the same mode and indexes, since it rebuilds
// the section names from them.
int QZWCOMMHLIPC::GetMsgPushInfo(int mode, const int* indexes, int count, RecordQueue* replyQueue,
                                 DeviceRoute route) {
  return SendListGet(this, kPushModule, kPushInfo, mode, indexes, count, replyQueue, route);
}

// Same pairing as for the push info: OnGetMsgPushPlan needs the mode and indexes given here.
int QZWCOMMHLIPC::GetMsgPushPlan(int mode, const int* indexes, int count, RecordQueue* replyQueue,
                                 DeviceRoute route) {
  return SendListGet(this, kPushPlanModule, kPushPlan, mode, indexes, count, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetMsgPushInfo(int* enabled, int commId, int mode, const int* indexes, int count) {
  if (enabled == nullptr || indexes == nullptr || pComm == nullptr || count > QZW_ALARM_LIST_CHANNELS) {
    return QZWCOMMHLIPC_ERR;
  }
  int result = 0;
  for (int i = 0; i < count; ++i) {
    char section[IPC_SECTION_NAME_SIZE];
    // A bad index marks the result as failed but does not end the loop, so the other channels are
    // still read. enabled[i] belongs to indexes[i].
    if (AlarmPushSection(section, kPushInfo, indexes[i], mode, ALARM_NAMING_GET) != 0) {
      result = QZWCOMMHLIPC_ERR;
      continue;
    }
    result |= pComm->GetGroupValueInt(&enabled[i], "enabled", section, commId, kPushModule);
  }
  return result;
}

// plans is a flat array with QZW_ALARM_PLAN_ITEMS slots a channel: channel c starts at c *
// QZW_ALARM_PLAN_ITEMS, however few items it has. Reading is lenient: past the argument checks the
// result is 0 even if the reply lacks items or whole channels.
int QZWCOMMHLIPC::OnGetMsgPushPlan(QZWPlan_s* plans, int* counts, int* enabled, int mode, int commId,
                                   const int* indexes, int count) {
  // Tested before the pointers, so an empty list succeeds even with null arrays.
  if (count <= 0) return 0;
  if (plans == nullptr || counts == nullptr || enabled == nullptr || indexes == nullptr || pComm == nullptr ||
      count > QZW_ALARM_LIST_CHANNELS) {
    return QZWCOMMHLIPC_ERR;
  }
  for (int c = 0; c < count; ++c) {
    char section[IPC_SECTION_NAME_SIZE];
    // A skipped channel keeps the caller's counts[c] and enabled[c], so preset them.
    if (AlarmPushSection(section, kPushPlan, indexes[c], mode, ALARM_NAMING_GET) != 0) continue;
    QZWPlan_s* items = &plans[c * QZW_ALARM_PLAN_ITEMS];
    int counted = 0;
    for (int i = 0; i < QZW_ALARM_PLAN_ITEMS; ++i) {
      char text[QZW_ALARM_PLAN_ITEM_SIZE * 2];
      // An item that cannot be read leaves its slot as the caller gave it, and the count below
      // looks at the slot either way. Clear plans before the call, or old items are counted as the
      // device's.
      if (DevReadText(pComm, commId, kPushPlanModule, PushPlanItemKey(i), section, -1, text, sizeof(text)) == 0) {
        ParsePlanItem(text, &items[i]);
      }
      // Counts the slots in use, not the position of the last one: items 0 and 2 set give 2.
      if (items[i].planValue != 0) counted++;
    }
    counts[c] = counted;
    pComm->GetGroupValueInt(&enabled[c], "enabled", section, commId, kPushPlanModule);
  }
  return 0;
}

// Tells how many channels from the front of the list fit in one SetMsgPushPlan, by adding up the
// fields and the spec text that method would produce. A change to its spec format must be repeated
// in the sums here.
int QZWCOMMHLIPC::PushPlanBatchSize(const int* indexes, const int* counts, int available, int limit) {
  if (indexes == nullptr || available < 1 || limit < 1) return 0;
  int fields = 0;
  size_t text = 0;
  int n = 0;
  // The list limit of SetMsgPushPlan, QZW_ALARM_LIST_CHANNELS, is not applied here, so limit has
  // to respect it.
  while (n < available && n < limit && n < QZWCOMM_MAX_ENTRIES) {
    // With no count, or one out of range, a full plan is assumed, so the estimate errs towards a
    // smaller batch.
    int items = counts != nullptr ? counts[n] : QZW_ALARM_PLAN_ITEMS;
    if (items < 0 || items > QZW_ALARM_PLAN_ITEMS) items = QZW_ALARM_PLAN_ITEMS;
    char section[IPC_SECTION_NAME_SIZE];
    // The longest name the index can have ("device_..." or "chn<n>_...").
    AlarmPushSection(section, kPushPlan, indexes[n], 1, ALARM_NAMING_SET);
    // A 20-character section with 2 items costs 20 + 10 + 2 * 12 + 3 = 57 characters, and 1 + 2 =
    // 3 fields. The last 3 include the blank between channels.
    size_t words = strlen(section) + strlen(" ( enabled") + (size_t)items * strlen(" push_plan_1") + strlen(" ) ");
    // Reaching the text size exactly also stops the batch, which leaves room for the terminator.
    if (fields + 1 + items > QZWCOMM_MAX_SUBKEYS || text + words >= QZWCOMM_METHOD_TEXT_SIZE) break;
    fields += 1 + items;
    text += words;
    ++n;
  }
  // At least 1, even when the first channel alone is over a limit, so that a caller stepping
  // through the list by this result moves on.
  return n > 0 ? n : 1;
}

int QZWCOMMHLIPC::SetMsgPushInfo(const int* indexes, const int* enabled, int count, int deviceKind,
                                 RecordQueue* replyQueue, DeviceRoute route) {
  if (!ListFits(indexes, count) || enabled == nullptr) return QZWCOMMHLIPC_ERR;
  AlarmRequest r(pComm, kPushModule);
  for (int i = 0; i < count; ++i) {
    char section[IPC_SECTION_NAME_SIZE];
    if (AlarmPushSection(section, kPushInfo, indexes[i], deviceKind, ALARM_NAMING_SET) != 0) r.Refuse(-1);
    r.Int(section, "enabled", enabled[i]);
    r.Spec("%s ", section);
  }
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kPushModule, replyQueue, route);
}

int QZWCOMMHLIPC::SetMsgPushPlan(const int* indexes, const int* enabled, const QZWPlan_s* plans, const int* counts,
                                 int channelCount, int deviceKind, RecordQueue* replyQueue, DeviceRoute route) {
  if (!ListFits(indexes, channelCount) || enabled == nullptr || plans == nullptr || counts == nullptr) {
    return QZWCOMMHLIPC_ERR;
  }
  AlarmRequest r(pComm, kPushPlanModule);
  // Stops at the first failure, since a refused request gains nothing from further channels.
  for (int c = 0; c < channelCount && r.Failed() == 0; ++c) {
    char section[IPC_SECTION_NAME_SIZE];
    // A channel owns just QZW_ALARM_PLAN_ITEMS slots in plans; a larger count would run into the
    // next channel's items.
    if (counts[c] < 0 || counts[c] > QZW_ALARM_PLAN_ITEMS ||
        AlarmPushSection(section, kPushPlan, indexes[c], deviceKind, ALARM_NAMING_SET) != 0) {
      r.Refuse(QZWCOMMHLIPC_ERR);
      break;
    }
    // Two channels A and B with 1 and 0 items give "A ( enabled K ) B ( enabled )", where K is
    // PushPlanItemKey(0). A count of 0 thus sends the switch alone.
    r.Spec("%s%s ( enabled", c == 0 ? "" : " ", section);
    const QZWPlan_s* items = &plans[c * QZW_ALARM_PLAN_ITEMS];
    for (int i = 0; i < counts[c]; ++i) {
      char item[QZW_ALARM_PLAN_ITEM_SIZE];
      if (FormatPlanItem(item, sizeof(item), &items[i]) != 0) r.Refuse(QZWCOMMHLIPC_ERR);
      r.Text(section, PushPlanItemKey(i), item);
      r.Spec(" %s", PushPlanItemKey(i));
    }
    r.Int(section, "enabled", enabled[c]);
    r.Spec(" )");
  }
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kPushPlanModule, replyQueue, route);
}

int QZWCOMMHLIPC::SetDefenceConfig(int writeSound, int writeLight, const int* indexes, const int* pushValues,
                                   const int* alarmValues, int count, int deviceKind, RecordQueue* replyQueue,
                                   DeviceRoute route) {
  // Either array may be null, which leaves out that part of the request, but not both.
  if (!ListFits(indexes, count) || (pushValues == nullptr && alarmValues == nullptr)) return QZWCOMMHLIPC_ERR;
  AlarmRequest push(pComm, kPushModule);
  if (pushValues != nullptr) {
    push.Spec("[%s ", kPushModule);
    for (int i = 0; i < count; ++i) {
      char section[IPC_SECTION_NAME_SIZE];
      if (AlarmPushSection(section, kPushInfo, indexes[i], deviceKind, ALARM_NAMING_SET) != 0) push.Refuse(-1);
      push.Int(section, "enabled", pushValues[i]);
      push.Spec("%s ( enabled ) ", section);
    }
  }
  // The alarm part shares the push part's comm id and spec: one request.
  AlarmRequest& r = push;
  // Skipped once the push part has been refused.
  if (alarmValues != nullptr && r.Failed() == 0) {
    r.Spec("[%s ", kAlarmModule);
    for (int i = 0; i < count; ++i) {
      char section[IPC_SECTION_NAME_SIZE];
      int built;
      // Indexes count from 0 and channels from 1: index 4 gives "chn5_msg_alarm_info" on a
      // recorder. Otherwise the shared name builder gets channel 5, and a negative index becomes
      // -1 there.
      if (deviceKind == kRecorderKind) {
        built = snprintf(section, sizeof(section), "chn%d_msg_alarm_info", indexes[i] + 1) > 0 ? 0 : -1;
      } else {
        built = ::MakeChannelSectionName(section, "chn1_msg_alarm_info", indexes[i] >= 0 ? indexes[i] + 1 : -1,
                                         route.nvrForward);
      }
      if (built != 0) r.Refuse(-1);
      r.Spec("%s ( ", section);
      const char* fields[2] = {nullptr, nullptr};
      // Only a camera has separate sound and light switches, and both take the same
      // alarmValues[i]. Without a write flag, or on another kind of device, the single "enabled"
      // field is written and the flags have no effect.
      if (deviceKind == kCameraKind && (writeSound != 0 || writeLight != 0)) {
        if (writeSound != 0) fields[0] = "sound_alarm_enabled";
        if (writeLight != 0) fields[1] = "light_alarm_enabled";
      } else {
        fields[0] = "enabled";
      }
      for (const char* f : fields) {
        if (f == nullptr) continue;
        // The module is given explicitly because r was opened for kPushModule; without it the
        // alarm values would not be tied to the alarm module.
        r.Int(section, f, alarmValues[i], kAlarmModule);
        r.Spec("%s ", f);
      }
      r.Spec(") ");
    }
  }
  // No module is passed, as the spec itself names one or both in its "[module " parts.
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_LONG_TIMEOUT_MS, nullptr, replyQueue, route);
}
