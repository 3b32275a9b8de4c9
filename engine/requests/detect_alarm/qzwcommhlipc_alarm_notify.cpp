// The notify lists of the detection kinds: which of the siren, the light
// and a push a kind sets off.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/requests/detect_alarm/alarm_request_table.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Kinds with a siren and light notify list (cry has none).
const DetectKindRow* NotifyKind(int kind) { return kind >= 0 && kind <= DETECT_VEHICLE ? DetectKindOf(kind) : nullptr; }

// Just the low 32 bits count. A mask of 0x100000004 matches an event bit of 0x4, but an event bit
// of 0x100000000 would match nothing, because the constant clears it.
bool Linked(int64_t mask, const DetectKindRow& row) { return (mask & row.eventBit & 0xffffffffLL) != 0; }

// Turns the zero-on-success result of MakeChannelSectionName into true, so callers can chain it in
// a condition. Use out only after a true return.
bool AlarmNotifyRouteSection(char out[IPC_SECTION_NAME_SIZE], const char* name, const DeviceRoute& route) {
  return ::MakeChannelSectionName(out, name, route.channel, route.nvrForward) == 0;
}

// The sound and light switches of a kind's notify list, each written when
// its flag is set: "<section> ( sound_alarm_enabled light_alarm_enabled )".
int SendAlarmSwitches(QZWCOMMHLIPC* ipc, QZWCOMMUNICATION* engine, int kind, bool writeSound, bool writeLight,
                      int sound, int light, RecordQueue* replyQueue, DeviceRoute route) {
  // Null for a kind below 0 or above DETECT_VEHICLE. The test below has to check row first, since
  // its last operand reads row->notify.
  const DetectKindRow* row = NotifyKind(kind);
  char section[IPC_SECTION_NAME_SIZE];
  // Nothing to write is not sent: the request would name a section only.
  if (row == nullptr || (!writeSound && !writeLight) || !AlarmNotifyRouteSection(section, row->notify, route)) {
    return QZWCOMMHLIPC_ERR;
  }
  AlarmRequest r(engine, row->module);
  // The spec grows in step with the values: a field name is added just where its value was
  // written, so the two cannot disagree. Names bring their own leading blank, so light alone gives
  // "<section> ( light_alarm_enabled )".
  r.Spec("%s (", section);
  if (writeSound) {
    r.Int(section, "sound_alarm_enabled", sound);
    r.Spec(" sound_alarm_enabled");
  }
  if (writeLight) {
    r.Int(section, "light_alarm_enabled", light);
    r.Spec(" light_alarm_enabled");
  }
  r.Spec(" )");
  return r.Send(ipc, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_LONG_TIMEOUT_MS, row->module, replyQueue, route);
}

}  // namespace

// sound and light are the values, writeSound and writeLight choose which of them are sent. A value
// whose flag is 0 is ignored, and with both flags 0 the call fails without sending.
int QZWCOMMHLIPC::SetDeviceEventAlarmEnabled(int sound, int light, int kind, int writeSound, int writeLight,
                                             RecordQueue* replyQueue, DeviceRoute route) {
  return SendAlarmSwitches(this, pComm, kind, writeSound != 0, writeLight != 0, sound, light, replyQueue, route);
}

// One value for both switches; the flags still decide which of the two are written.
int QZWCOMMHLIPC::SetDeviceEventAlarmEnabledAll(int value, int kind, int writeSound, int writeLight,
                                                RecordQueue* replyQueue, DeviceRoute route) {
  return SendAlarmSwitches(this, pComm, kind, writeSound != 0, writeLight != 0, value, value, replyQueue, route);
}

// Bit 0 stands for the sound switch and bit 1 for the light: a kind linked to both gives 3, to the
// light alone 2. An unknown kind or a null linkage gives 0, the same answer as a kind linked to
// neither.
int QZWCOMMHLIPC::SmartEventAlarmFields(int kind, const LinkageCapabilityInfo* linkage) {
  const DetectKindRow* row = NotifyKind(kind);
  if (row == nullptr || linkage == nullptr) return 0;
  return (Linked(linkage->soundAlarmCapability, *row) ? 1 : 0) | (Linked(linkage->lightAlarmCapability, *row) ? 2 : 0);
}

// Writes just the switches the linkage offers for this kind. With fields at 2 the sound value is
// dropped; with 0 both flags are false, so SendAlarmSwitches returns an error and nothing goes
// out.
int QZWCOMMHLIPC::SetSmartEventAlarmMode(int kind, int sound, int light, const LinkageCapabilityInfo* linkage,
                                         RecordQueue* replyQueue, DeviceRoute route) {
  int fields = SmartEventAlarmFields(kind, linkage);
  return SendAlarmSwitches(this, pComm, kind, (fields & 1) != 0, (fields & 2) != 0, sound, light, replyQueue, route);
}

// Looks the kind up with DetectKindOf and not NotifyKind, so the siren and light limit on kinds
// does not apply to push.
int QZWCOMMHLIPC::SetMsgPushEventTypeSwitch(int value, int kind, const SmartMsgPushCapabilityInfo* push,
                                            int64_t pushBits, RecordQueue* replyQueue, DeviceRoute route) {
  const DetectKindRow* row = DetectKindOf(kind);
  if (row == nullptr) return QZWCOMMHLIPC_ERR;
  // Either source is enough: the event bit in pushBits, or the kind's flag in push, which may be
  // null. pushFlag is checked against the array's range before it is used as an index.
  bool capable = Linked(pushBits, *row) || (push != nullptr && row->pushFlag >= 0 &&
                                            row->pushFlag < QZW_ALARM_PUSH_KINDS && push->kinds[row->pushFlag] != 0);
  // These three stand for the kind's own notify list. The motion fallback has to replace all of
  // them together, because section, field and module must belong to the same place in the device's
  // settings.
  const char* module = row->module;
  const char* base = row->notify;
  const char* field = "msg_push_enabled";
  if (!capable && kind == DETECT_MOTION) {
    // The channel's own push switch stands for motion's.
    module = kPushModule;
    base = "chn1_msg_push_info";
    field = "enabled";
  } else if (!capable) {
    return QZWCOMMHLIPC_ERR;  // the device offers no such switch
  }
  // The name is built after the fallback is settled, so the route's channel and forwarding apply
  // to whichever base was chosen.
  char section[IPC_SECTION_NAME_SIZE];
  if (!AlarmNotifyRouteSection(section, base, route)) return QZWCOMMHLIPC_ERR;
  AlarmRequest r(pComm, module);
  r.Int(section, field, value);
  r.Spec("%s ( %s )", section, field);
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_LONG_TIMEOUT_MS, module, replyQueue, route);
}

// A negative value means "leave this one alone", while 0 is a real value and is written. With
// appValue 1 and clientValue -1 the spec is "<section> ( app_enabled )". If both are negative
// nothing is sent and the call fails.
int QZWCOMMHLIPC::SetMotionNotifyList(int appValue, int clientValue, RecordQueue* replyQueue, DeviceRoute route) {
  const DetectKindRow* row = DetectKindOf(DETECT_MOTION);
  char section[IPC_SECTION_NAME_SIZE];
  if (row == nullptr || (appValue < 0 && clientValue < 0) || !AlarmNotifyRouteSection(section, row->notify, route)) {
    return QZWCOMMHLIPC_ERR;
  }
  AlarmRequest r(pComm, row->module);
  r.Spec("%s ( ", section);
  if (appValue >= 0) {
    r.Int(section, "app_enabled", appValue);
    r.Spec("app_enabled ");
  }
  if (clientValue >= 0) {
    r.Int(section, "client_enabled", clientValue);
    r.Spec("client_enabled ");
  }
  r.Spec(")");
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_TIMEOUT_MS, row->module, replyQueue, route);
}

// Every output of these readers is required.
#define ALARM_NOTIFY_READER(member, kind)                                                                        \
  int QZWCOMMHLIPC::member(int commId, int32_t* msgPush, int32_t* sound, int32_t* light, DeviceRoute route) {    \
    if (msgPush == nullptr || sound == nullptr || light == nullptr) return QZWCOMMHLIPC_ERR;                    \
    return OnGetDetectionNotifyList(kind, commId, msgPush, sound, light, route);                                \
  }
// Each of these lines defines one reader with its kind fixed, which checks the three outputs and
// hands over to OnGetDetectionNotifyList. Another kind takes one more line here and a matching
// declaration in the class.
ALARM_NOTIFY_READER(OnGetParkingNotifyList, DETECT_PARKING)
ALARM_NOTIFY_READER(OnGetPeopleNotifyList, DETECT_PEOPLE)
ALARM_NOTIFY_READER(OnGetRegionEntranceNotifyList, DETECT_REGION_ENTRANCE)
ALARM_NOTIFY_READER(OnGetRegionExitingNotifyList, DETECT_REGION_EXITING)
ALARM_NOTIFY_READER(OnGetSceneChangeNotifyList, DETECT_SCENE_CHANGE)
ALARM_NOTIFY_READER(OnGetUnattendedBaggageNotifyList, DETECT_UNATTENDED_BAGGAGE)
ALARM_NOTIFY_READER(OnGetVehicleNotifyList, DETECT_VEHICLE)
#undef ALARM_NOTIFY_READER

// Tamper's sound and light are read only where the caller asks for them.
int QZWCOMMHLIPC::OnGetTamperNotifyList(int commId, int32_t* msgPush, int32_t* sound, int32_t* light,
                                        DeviceRoute route) {
  // Only msgPush is required here. sound and light go on unchecked, so a null one reaches the
  // shared reader, which is why this method does not use the macro.
  if (msgPush == nullptr) return QZWCOMMHLIPC_ERR;
  return OnGetDetectionNotifyList(DETECT_TAMPER, commId, msgPush, sound, light, route);
}
