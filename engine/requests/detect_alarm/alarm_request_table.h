// The alarm, message push and event requests as data, and the one writer
// their set and do members share.
//
// Most of this family's requests name sections that depend on their
// arguments (a channel, a list of channels, the device kind), so a member
// draws an AlarmRequest, sets its values section by section and appends the
// section words to the spec as it goes. The first refused value, or a spec
// that would not fit, refuses the whole request: its values are dropped and
// nothing is sent, since a part-written alarm set would switch other
// channels than the caller asked for.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"

class QZWCOMMHLIPC;
class QZWCOMMUNICATION;
struct RecordQueue;

#define ALARM_SPEC_SIZE 2560

// Modules of the family.
extern const char kAlarmModule[];      // "msg_alarm"
extern const char kAlarmPlanModule[];  // "msg_alarm_plan"
extern const char kPushModule[];       // "msg_push"
extern const char kPushPlanModule[];   // "msg_push_plan"
extern const char kEventModule[];      // "event_push"

// The field names of plan item i (0-based) of an alarm or push plan:
// "alarm_plan_1".."alarm_plan_6", "push_plan_1".."push_plan_6"; null past 6.
const char* AlarmPlanItemKey(int32_t item);
const char* PushPlanItemKey(int32_t item);

// Which naming a channel list follows.
enum AlarmListNaming {
  ALARM_NAMING_GET = 0,  // the get members' mode rule
  ALARM_NAMING_SET = 1,  // the set members' device kind rule
};
// The section of one channel of a push list: base is "msg_push_info" or
// "msg_push_plan". index n >= 0 names "chn<n+1>_<base>"; -1 names the
// device itself: "device_<base>" on a recorder (set: device kind 1; get:
// mode 1), "chn1_<base>" elsewhere. The get rule with another mode than 1
// names "chn1_<base>" unless mode is 0 and the index 1 or more. 0, or -1
// for an index below -1 or a name that does not fit.
int32_t AlarmPushSection(char out[IPC_SECTION_NAME_SIZE], const char* base, int32_t index, int32_t modeOrKind,
                         AlarmListNaming naming);

// The device's linkage capability sends each of its three bit sets as a
// text of '0' and '1' characters whose last character is bit 0. The mask
// holds 64 bits: a character further left than bit 63 is ignored, never
// shifted past the mask; a character other than '1' sets nothing. At most
// ALARM_LINKAGE_TEXT_SIZE characters are read. 0, or -1 for a null
// argument (out unchanged).
#define ALARM_LINKAGE_TEXT_SIZE 256
int32_t AlarmLinkageMaskFromText(const char* text, int64_t* out);

// One set or do of the family under construction.
class AlarmRequest {
 public:
  AlarmRequest(QZWCOMMUNICATION* engine, const char* module);
  // Values of the request page; a refused value marks the request refused.
  // module: another module of a combined set (null: the request's).
  void Int(const char* group, const char* key, int32_t value, const char* module = nullptr);
  void Text(const char* group, const char* key, const char* value);
  // Element i of a list field (instance -1).
  void Element(const char* group, const char* key, int32_t element, const char* value);
  // Appends a formatted text to the spec; one that would not fit refuses.
  void Spec(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Refuse(int32_t code);
  int32_t Failed() const { return failed_; }
  const char* SpecText() const { return spec_; }
  int32_t Id() const { return id_; }
  // Sends the request (module: the comm argument, null for a combined set)
  // or, when refused, drops its values and returns the refusal.
  int32_t Send(QZWCOMMHLIPC* ipc, int32_t method, int32_t timeout, const char* module, RecordQueue* replyQueue,
               DeviceRoute route);

 private:
  void Note(int32_t r);
  QZWCOMMUNICATION* engine_;
  const char* module_;
  int32_t id_;
  int32_t failed_ = 0;
  size_t used_ = 0;
  char spec_[ALARM_SPEC_SIZE];
};

// Reply fields of one entry of the event store (row "events").
extern const DevReplyField kEventRecordFields[];
extern const int kEventRecordFieldCount;
