// The alarm family's request writer and its fixed request and reply rows.
#include "engine/requests/detect_alarm/alarm_request_table.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

// Collects the values of one alarm request and sends it. An AlarmRequest draws a comm id, stores
// values in the engine under that id, appends field specs to one text buffer, and Send passes id
// and text to the device layer. The first failure sticks: later setters do nothing, and Send then
// drops the stored values and returns that first code. Around it stand helpers for plan keys,
// section names and linkage masks, and the field table for event records.
const char kAlarmModule[] = "msg_alarm";
const char kAlarmPlanModule[] = "msg_alarm_plan";
const char kPushModule[] = "msg_push";
const char kPushPlanModule[] = "msg_push_plan";
const char kEventModule[] = "event_push";

namespace {

// Items count from 0 but the keys from 1: item 0 is alarm_plan_1 and item 5 is alarm_plan_6.
const char* const kAlarmPlanKeys[QZW_ALARM_PLAN_ITEMS] = {"alarm_plan_1", "alarm_plan_2", "alarm_plan_3",
                                                           "alarm_plan_4", "alarm_plan_5", "alarm_plan_6"};
const char* const kPushPlanKeys[QZW_ALARM_PLAN_ITEMS] = {"push_plan_1", "push_plan_2", "push_plan_3",
                                                          "push_plan_4", "push_plan_5", "push_plan_6"};

}  // namespace

// An item out of range gives nullptr, which the caller has to test before using the key.
const char* AlarmPlanItemKey(int32_t item) {
  return item >= 0 && item < QZW_ALARM_PLAN_ITEMS ? kAlarmPlanKeys[item] : nullptr;
}

const char* PushPlanItemKey(int32_t item) {
  return item >= 0 && item < QZW_ALARM_PLAN_ITEMS ? kPushPlanKeys[item] : nullptr;
}

// Builds the section name for a channel or the whole device. Index counts from 0 and -1 means no
// channel; anything lower is refused. Once both pointers are known to be valid, a failure leaves
// out as an empty string.
int32_t AlarmPushSection(char out[IPC_SECTION_NAME_SIZE], const char* base, int32_t index, int32_t modeOrKind,
                         AlarmListNaming naming) {
  if (out == nullptr || base == nullptr) return -1;
  out[0] = '\0';
  if (index < -1) return -1;
  int channel = 1;
  bool device = false;
  // In this branch index 2 gives chn3_, and -1 gives device_ only with modeOrKind 1, otherwise
  // chn1_. In the other naming, modeOrKind 0 also turns index 2 into chn3_, but a value other than
  // 0 or 1 stays at chn1_ whatever the index.
  if (naming == ALARM_NAMING_SET || modeOrKind == 1) {
    device = index == -1 && modeOrKind == 1;
    channel = index >= 0 ? index + 1 : 1;
  } else if (modeOrKind == 0 && index >= 1) {
    channel = index + 1;
  }
  int n = device ? snprintf(out, IPC_SECTION_NAME_SIZE, "device_%s", base)
                 : snprintf(out, IPC_SECTION_NAME_SIZE, "chn%d_%s", channel, base);
  // A cut name could match another section, so it is cleared and refused.
  if (n < 0 || n >= IPC_SECTION_NAME_SIZE) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

// Reads a text of ones and zeros with the last character as bit 0: "1010" sets bits 1 and 3 and
// gives 10. Characters other than '1' count as zero, and an empty text gives 0.
int32_t AlarmLinkageMaskFromText(const char* text, int64_t* out) {
  if (text == nullptr || out == nullptr) return -1;
  size_t n = strnlen(text, ALARM_LINKAGE_TEXT_SIZE);
  uint64_t mask = 0;
  // Stops at 64 because a wider shift is undefined; in a longer text the leading characters are
  // ignored.
  for (size_t k = 0; k < n && k < 64; ++k) {
    if (text[n - 1 - k] == '1') mask |= uint64_t{1} << k;
  }
  *out = static_cast<int64_t>(mask);
  return 0;
}

AlarmRequest::AlarmRequest(QZWCOMMUNICATION* engine, const char* module)
    : engine_(engine), module_(module), id_(QZWCOMMUNICATION::GenCommID()) {
  spec_[0] = '\0';
  // Marks the request as failed from the start, so no setter reaches the null engine.
  if (engine_ == nullptr) failed_ = QZWCOMMHLIPC_ERR;
}

// Keeps the first negative code only, so the reported error is the cause and not a consequence.
void AlarmRequest::Note(int32_t r) {
  if (r < 0 && failed_ == 0) {
    failed_ = r;
  }
}

// A non-null module replaces the request's own for this one value. The engine takes key before
// group, the reverse of this method.
void AlarmRequest::Int(const char* group, const char* key, int32_t value, const char* module) {
  if (failed_ != 0) return;
  Note(engine_->SetGroupValueInt(id_, value, key, group, module != nullptr ? module : module_));
  // Logged once per request, as later calls return at the top.
  if (failed_ != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "alarm request: value of [%s %s] refused\n", group, key);
}

void AlarmRequest::Text(const char* group, const char* key, const char* value) {
  if (failed_ != 0) return;
  // A null value counts as a failure without calling the engine, so the request is not sent with a
  // field left out.
  Note(value != nullptr ? engine_->SetGroupValueChar(id_, value, key, group, module_) : QZWCOMMHLIPC_ERR);
  if (failed_ != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "alarm request: value of [%s %s] refused\n", group, key);
}

void AlarmRequest::Element(const char* group, const char* key, int32_t element, const char* value) {
  if (failed_ != 0) return;
  Note(value != nullptr ? engine_->SetGroupArrayValueChar(id_, value, -1, element, key, group, module_)
                        : QZWCOMMHLIPC_ERR);
  if (failed_ != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "alarm request: element %d of [%s %s] refused\n", element, group, key);
  }
}

// Appends printf-style text right behind the earlier pieces and adds no separator, so the pieces
// must bring their own.
void AlarmRequest::Spec(const char* format, ...) {
  if (failed_ != 0) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(spec_ + used_, sizeof(spec_) - used_, format, args);
  va_end(args);
  // With 10 bytes left, 9 characters fit and 10 do not, as the terminator needs one. On overflow
  // the text is cut back to the earlier pieces, leaving no half field.
  if (n < 0 || (size_t)n >= sizeof(spec_) - used_) {
    spec_[used_] = '\0';
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "alarm request: field spec does not fit\n");
    failed_ = QZWCOMMHLIPC_ERR;
    return;
  }
  used_ += (size_t)n;
}

// Lets the caller fail the request itself. Note ignores codes of 0 and above, so those become
// QZWCOMMHLIPC_ERR.
void AlarmRequest::Refuse(int32_t code) { Note(code < 0 ? code : QZWCOMMHLIPC_ERR); }

int32_t AlarmRequest::Send(QZWCOMMHLIPC* ipc, int32_t method, int32_t timeout, const char* module,
                           RecordQueue* replyQueue, DeviceRoute route) {
  if (failed_ != 0 || ipc == nullptr) {
    // Values already stored under the id would otherwise stay in the engine. The null test is
    // needed because a missing engine is itself one of the failures that lead here.
    if (engine_ != nullptr) engine_->requestPage.RemoveComm(id_);
    return failed_ != 0 ? failed_ : QZWCOMMHLIPC_ERR;
  }
  return ipc->SendDeviceRequest(method, spec_, timeout, module, replyQueue, id_, route);
}

// Each row ties a reply key in the events group to a member by its offset. The kind must match the
// member's type; the last number is the buffer size for text and 0 for the integers.
const DevReplyField kEventRecordFields[] = {
    {"event_id", "events", DEV_FIELD_TEXT, offsetof(AlarmEventRecord, eventId), QZW_ALARM_EVENT_ID_SIZE},
    {"event_time", "events", DEV_FIELD_INT, offsetof(AlarmEventRecord, eventTime), 0},
    {"event_type", "events", DEV_FIELD_INT, offsetof(AlarmEventRecord, eventType), 0},
    {"if_read", "events", DEV_FIELD_INT, offsetof(AlarmEventRecord, ifRead), 0},
};
const int kEventRecordFieldCount = (int)(sizeof(kEventRecordFields) / sizeof(kEventRecordFields[0]));
