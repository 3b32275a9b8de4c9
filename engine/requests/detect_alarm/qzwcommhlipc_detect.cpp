// Smart detection switches and gets: the builders of the request class
// that switch a kind on or off, set its sensitivities and fetch its state,
// all by the kind's row of detect_kinds_table.h.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const DevRequestField kDetectEnabled[] = {{"enabled", DEV_FIELD_INT}};
const DevRequestField kDigital[] = {{"digital_sensitivity", DEV_FIELD_INT}};
// The order matters: SwitchValues fills its slots by position and its values carry no key, so
// enabled, sensitivity and digital sensitivity have to stay first, second and third in both
// places.
const DevRequestField kSwitchFields[] = {
    {"enabled", DEV_FIELD_INT}, {"sensitivity", DEV_FIELD_INT}, {"digital_sensitivity", DEV_FIELD_INT}};

// A switch record's three values as the device takes them: enabled and
// sensitivity when 0 or more, the digital sensitivity when 1 to 100.
void SwitchValues(int enabled, int sensitivity, int digital, DevFieldValue out[3]) {
  // A value outside its range becomes DevNone instead of a number, which lets a caller pass -1 for
  // a setting it has no value for. For example, (1, -1, 0) gives the number 1 followed by two
  // DevNone slots.
  out[0] = enabled >= 0 ? DevNumber(enabled) : DevNone();
  out[1] = sensitivity >= 0 ? DevNumber(sensitivity) : DevNone();
  // 0 and 101 both end as DevNone, so a digital sensitivity of 0 cannot be sent through this
  // helper.
  out[2] = digital >= 1 && digital <= 100 ? DevNumber(digital) : DevNone();
}

// True when the name could be made. The array size in the parameter is not enforced by the
// language, so the caller's buffer must really hold QZWCOMMHLIPC_SECTION_SIZE characters.
bool DetectChannelSection(char out[QZWCOMMHLIPC_SECTION_SIZE], const char* name, const DeviceRoute& route) {
  return QZWCOMMHLIPC::MakeChannelSectionName(out, name, route.channel, route.nvrForward) == 0;
}

// Appends words to a combined get's spec; false when it would not fit.
bool Append(std::string* spec, const char* words) {
  // The comparison is >= so that the terminating NUL still has room: the longest text accepted is
  // one character short of QZWCOMMHLIPC_SPEC_SIZE. On refusal the spec is left as it was.
  if (spec->size() + strlen(words) >= QZWCOMMHLIPC_SPEC_SIZE) return false;
  *spec += words;
  return true;
}

}  // namespace

// The kind's row supplies both the module and the base name of the section, so one builder serves
// every kind in the table. Unlike SwitchValues, it passes enabled on as given, negative values
// included.
int QZWCOMMHLIPC::SetDetectionSwitch(int kind, int enabled, RecordQueue* replyQueue, DeviceRoute route) {
  // A kind outside the table names no module: nothing is sent.
  const DetectKindRow* row = DetectKindOf(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  // The null test has to come first, because the section name is built from row->detection.
  if (row == nullptr || !DetectChannelSection(section, row->detection, route)) return QZWCOMMHLIPC_ERR;
  const DevRequestSpec spec = {"SetDetectionSwitch",    QZWCOMM_METHOD_SET,         row->module,    section, nullptr,
                               QZWCOMMHLIPC_TIMEOUT_MS, DEV_FIELDS(kDetectEnabled), DEV_REQ_CHECKED};
  DevFieldValue values[] = {DevNumber(enabled)};
  return SendTableRequest(spec, values, replyQueue, route);
}

// Only the people and cry kinds are accepted; for another kind the method returns QZWCOMMHLIPC_ERR
// before a request is built. The value is not mapped to DevNone when it lies outside 1 to 100, as
// SwitchValues would do.
int QZWCOMMHLIPC::SetDetectionDigitalSensitivity(int value, int kind, RecordQueue* replyQueue, DeviceRoute route) {
  const DetectKindRow* row = DetectKindOf(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (row == nullptr || (kind != DETECT_PEOPLE && kind != DETECT_CRY) || !DetectChannelSection(section, row->detection, route))
    return QZWCOMMHLIPC_ERR;
  const DevRequestSpec spec = {"SetDetectionDigitalSensitivity", QZWCOMM_METHOD_SET,   row->module,    section, nullptr,
                               QZWCOMMHLIPC_LONG_TIMEOUT_MS,     DEV_FIELDS(kDigital), DEV_REQ_CHECKED};
  DevFieldValue values[] = {DevNumber(value)};
  return SendTableRequest(spec, values, replyQueue, route);
}

// The array must hold at least three numbers in the order enabled, sensitivity, digital
// sensitivity; its length cannot be checked here. A negative entry among the first two is turned
// into DevNone.
int QZWCOMMHLIPC::SetMotionDetection(const int32_t* values, RecordQueue* replyQueue, DeviceRoute route) {
  const DetectKindRow* row = DetectKindOf(DETECT_MOTION);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (values == nullptr || !DetectChannelSection(section, row->detection, route)) return QZWCOMMHLIPC_ERR;
  const DevRequestSpec spec = {"SetMotionDetection",    QZWCOMM_METHOD_SET,        row->module,    section, nullptr,
                               QZWCOMMHLIPC_TIMEOUT_MS, DEV_FIELDS(kSwitchFields), DEV_REQ_CHECKED};
  DevFieldValue v[3];
  SwitchValues(values[0], values[1], values[2], v);
  return SendTableRequest(spec, v, replyQueue, route);
}

int QZWCOMMHLIPC::SetTamperDetection(int enabled, int sensitivity, int digitalSensitivity, RecordQueue* replyQueue,
                                     DeviceRoute route) {
  const DetectKindRow* row = DetectKindOf(DETECT_TAMPER);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (!DetectChannelSection(section, row->detection, route)) return QZWCOMMHLIPC_ERR;
  const DevRequestSpec spec = {"SetTamperDetection",    QZWCOMM_METHOD_SET,        row->module,    section, nullptr,
                               QZWCOMMHLIPC_TIMEOUT_MS, DEV_FIELDS(kSwitchFields), DEV_REQ_CHECKED};
  DevFieldValue v[3];
  SwitchValues(enabled, sensitivity, digitalSensitivity, v);
  return SendTableRequest(spec, v, replyQueue, route);
}

int QZWCOMMHLIPC::GetDetectionSwitch(int kind, RecordQueue* replyQueue, DeviceRoute route) {
  const DetectKindRow* row = DetectKindOf(kind);
  if (row == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The send path names the section for the route's channel.
  return SendDeviceRequest(QZWCOMM_METHOD_GET, row->detection, QZWCOMMHLIPC_TIMEOUT_MS, row->module, replyQueue, -1,
                           route);
}

// A kind whose row says DETECT_REGIONS_NONE is refused before sending. The section is the same for
// the other kinds, so the module alone tells whose regions are wanted.
int QZWCOMMHLIPC::GetDetectionRegions(int kind, RecordQueue* replyQueue, DeviceRoute route) {
  const DetectKindRow* row = DetectKindOf(kind);
  if (row == nullptr || row->regions == DETECT_REGIONS_NONE || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "region_info", QZWCOMMHLIPC_LONG_TIMEOUT_MS, row->module, replyQueue,
                           -1, route);
}

// Builds one combined get from the kind's row, the two capability records and soundAlarmInfo, so
// both records must be filled beforehand.
int QZWCOMMHLIPC::GetDetectionInfos(int kind, int soundAlarmInfo, const LinkageCapabilityInfo* linkage,
                                    const SmartMsgPushCapabilityInfo* push, RecordQueue* replyQueue,
                                    DeviceRoute route) {
  const DetectKindRow* row = DetectKindOf(kind);
  // A kind outside the table would send a get that names no module.
  if (row == nullptr || linkage == nullptr || push == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The notify list is asked for when either source announces a reaction: one of the three linkage
  // masks, or a non-zero push word for this kind. The row's pushFlag is an index into kinds and
  // must stay below QZW_ALARM_PUSH_KINDS.
  bool notified = DetectKindLinked(*row, linkage->soundAlarmCapability, linkage->lightAlarmCapability,
                                   linkage->msgPushCapability) ||
                  push->kinds[row->pushFlag] != 0;
  // An opening bracket starts a module's group and each word ends with a space. Motion's
  // device_info group must therefore come last, or later sections would be asked of that module.
  std::string spec = "[";
  bool fits = Append(&spec, row->module) && Append(&spec, " ") && Append(&spec, row->detection) && Append(&spec, " ");
  // Tamper is left out even if its row names a region type.
  if (fits && row->regions != DETECT_REGIONS_NONE && kind != DETECT_TAMPER) fits = Append(&spec, "region_info ");
  if (fits && row->schedule == DETECT_SCHEDULE_COMBINED) fits = Append(&spec, "arming_schedule ");
  if (fits && notified) fits = Append(&spec, row->notify) && Append(&spec, " ");
  if (fits && soundAlarmInfo != 0) fits = Append(&spec, "sound_alarm_info ");
  // Motion asks the device's info in the same get: its md_reg_num is how
  // many rectangles the device keeps.
  if (fits && kind == DETECT_MOTION) fits = Append(&spec, "[device_info info ");
  // Once an append fails, the fits tests skip the remaining ones, so a spec with a missing word is
  // never sent.
  if (!fits) return QZWCOMMHLIPC_ERR;
  // The module argument is null because the spec text already names its modules.
  return SendDeviceRequest(QZWCOMM_METHOD_GET, spec.c_str(), QZWCOMMHLIPC_LONG_TIMEOUT_MS, nullptr, replyQueue, -1,
                           route);
}

// Asks for the masks that GetDetectionInfos and GetDetectionAlarmInfos take as their linkage
// argument.
int QZWCOMMHLIPC::GetLinkageCapability(RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "capability", QZWCOMMHLIPC_TIMEOUT_MS, "linkage_capability",
                           replyQueue, -1, route);
}

// Uses the same section name as GetLinkageCapability; only the module tells the two gets apart.
int QZWCOMMHLIPC::GetSmartMsgPushCapability(RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "capability", QZWCOMMHLIPC_TIMEOUT_MS, "smart_msg_push_capability",
                           replyQueue, -1, route);
}
