// The combined gets of what the detection kinds set off (their notify
// lists, with their alarm sounds, or with the push plan), a kind's alarm
// sound and play count, and the two capabilities the alarm screens ask:
// the alarm sounds the device offers and the detections it has.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/device/module_spec_info.h"
#include "engine/requests/detect_alarm/alarm_request_table.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const char kAudioTypeModule[] = "alarm_audio_type_capability";
const char kSmartDetectionModule[] = "smart_detection";
const char kCapability[] = "capability";

// The kinds of the event enables get, in the order they are asked (the
// kind numbers: cry is never asked).
const int32_t kEnableKinds[] = {DETECT_MOTION,          DETECT_TAMPER,           DETECT_INTRUSION,
                                DETECT_PEOPLE,          DETECT_LINE_CROSSING,    DETECT_REGION_ENTRANCE,
                                DETECT_REGION_EXITING,  DETECT_LOITERING,        DETECT_GATHERING,
                                DETECT_FAST_MOVING,     DETECT_PARKING,          DETECT_UNATTENDED_BAGGAGE,
                                DETECT_OBJECT_REMOVE,   DETECT_ABANDON_AND_TAKEN, DETECT_DEFOCUS,
                                DETECT_SCENE_CHANGE,    DETECT_AUDIO_EXCEPTION,  DETECT_FACE,
                                DETECT_VEHICLE};
// The kinds of the push overview get, in its order.
const int32_t kPushKinds[] = {DETECT_MOTION,          DETECT_TAMPER,            DETECT_INTRUSION,
                              DETECT_PEOPLE,          DETECT_LINE_CROSSING,     DETECT_REGION_ENTRANCE,
                              DETECT_REGION_EXITING,  DETECT_LOITERING,         DETECT_GATHERING,
                              DETECT_FAST_MOVING,     DETECT_PARKING,           DETECT_UNATTENDED_BAGGAGE,
                              DETECT_OBJECT_REMOVE,   DETECT_ABANDON_AND_TAKEN, DETECT_FACE,
                              DETECT_VEHICLE,         DETECT_SCENE_CHANGE,      DETECT_DEFOCUS,
                              DETECT_AUDIO_EXCEPTION};

// The schema fields of SmartDetectionInfo, in its word order.
const char* const kSmartDetectionFields[] = {
    "intrusion_detection",      "people_detection",         "linecrossing_detection",
    "regionentrance_detection", "regionexiting_detection",  "loitering_detection",
    "gathering_detection",      "fastmoving_detection",     "parking_detection",
    "unattendedbaggage_detection", "objectremove_detection", "abandonandtaken_detection",
    "face_detection",           "vehicle_detection",        "scenechange_detection",
    "defocus_detection",        "audioexception_detection", "cry_detection"};
static_assert(sizeof(kSmartDetectionFields) / sizeof(kSmartDetectionFields[0]) ==
                  sizeof(SmartDetectionInfo) / sizeof(int32_t),
              "one field a word");

bool AlarmEnablesLinked(int64_t mask, const DetectKindRow& row) { return (mask & row.eventBit & 0xffffffffLL) != 0; }

// "[<module> <notify section> " of a kind, with its alarm sound section
// when asked; the notify sections go out as written.
void AppendNotify(AlarmRequest* r, const DetectKindRow& row, bool soundAlarmInfo) {
  r->Spec("[%s %s ", row.module, row.notify);
  if (soundAlarmInfo) r->Spec("sound_alarm_info ");
}

}  // namespace

int QZWCOMMHLIPC::GetMsgAlarmEventEnables(int soundAlarmInfo, const LinkageCapabilityInfo* linkage,
                                          RecordQueue* replyQueue, DeviceRoute route) {
  if (linkage == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  AlarmRequest r(pComm, nullptr);
  for (int32_t kind : kEnableKinds) {
    const DetectKindRow* row = DetectKindOf(kind);
    if (AlarmEnablesLinked(linkage->soundAlarmCapability, *row) ||
        AlarmEnablesLinked(linkage->lightAlarmCapability, *row)) {
      AppendNotify(&r, *row, soundAlarmInfo != 0);
    }
  }
  // A device whose linkage names no kind has nothing to be asked.
  if (r.SpecText()[0] == '\0') r.Refuse(QZWCOMMHLIPC_ERR);
  return r.Send(this, QZWCOMM_METHOD_GET, QZWCOMMHLIPC_LONG_TIMEOUT_MS, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetMsgPushInfos(const SmartMsgPushCapabilityInfo* push, const LinkageCapabilityInfo* linkage,
                                  RecordQueue* replyQueue, DeviceRoute route) {
  if (push == nullptr || linkage == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  AlarmRequest r(pComm, nullptr);
  r.Spec("[%s chn1_msg_push_plan ", kPushPlanModule);
  for (int32_t kind : kPushKinds) {
    const DetectKindRow* row = DetectKindOf(kind);
    if (push->kinds[row->pushFlag] != 0 || AlarmEnablesLinked(linkage->msgPushCapability, *row))
      AppendNotify(&r, *row, false);
  }
  return r.Send(this, QZWCOMM_METHOD_GET, QZWCOMMHLIPC_LONG_TIMEOUT_MS, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::SetSmartEventAlarmAudioTypeOrPlayTimes(int kind, int typeFlag, int soundType, int playTimes,
                                                         RecordQueue* replyQueue, DeviceRoute route) {
  // Cry has no alarm sound of its own to set.
  const DetectKindRow* row = kind >= 0 && kind <= DETECT_VEHICLE ? DetectKindOf(kind) : nullptr;
  char section[IPC_SECTION_NAME_SIZE];
  if (row == nullptr || pComm == nullptr ||
      ::MakeChannelSectionName(section, "sound_alarm_info", route.channel, route.nvrForward) != 0) {
    return QZWCOMMHLIPC_ERR;
  }
  AlarmRequest r(pComm, row->module);
  const char* key = typeFlag != 0 ? "sound_alarm_type" : "sound_alarm_times";
  r.Int(section, key, typeFlag != 0 ? soundType : playTimes);
  r.Spec("%s ( %s )", section, key);
  return r.Send(this, QZWCOMM_METHOD_SET, QZWCOMMHLIPC_LONG_TIMEOUT_MS, row->module, replyQueue, route);
}

int QZWCOMMHLIPC::GetAlarmAudioTypeCapability(RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, kCapability, QZWCOMMHLIPC_TIMEOUT_MS, kAudioTypeModule, replyQueue,
                           -1, route);
}

int QZWCOMMHLIPC::OnGetAlarmAudioTypeCapability(int commId, AlarmAudioTypeCapabilityInfo* info) {
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int count = pComm->GetGroupValueCount("alarm_type", kCapability, commId, kAudioTypeModule);
  // The record holds QZW_ALARM_AUDIO_TYPES sounds: a longer list is cut.
  if (count < 0) count = 0;
  if (count > QZW_ALARM_AUDIO_TYPES) count = QZW_ALARM_AUDIO_TYPES;
  info->count = count;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    result |= pComm->GetGroupValueIntAt(&info->alarmTypes[i], i, "alarm_type", kCapability, commId,
                                        kAudioTypeModule);
  }
  pComm->GetGroupValueInt(&info->eventSeparateAudioAlarmSupport, "event_separate_audio_alarm_support", kCapability,
                          commId, kAudioTypeModule);
  pComm->GetGroupValueInt(&info->usrDefAudioAlarmSupport, "usr_def_audio_alarm_support", kCapability, commId,
                          kAudioTypeModule);
  pComm->GetGroupValueInt(&info->usrDefAudioAlarmMaxNum, "usr_def_audio_alarm_max_num", kCapability, commId,
                          kAudioTypeModule);
  if (info->usrDefAudioAlarmSupport != 0 && info->usrDefAudioAlarmMaxNum == 0) {
    info->usrDefAudioAlarmMaxNum = QZW_ALARM_USER_AUDIO_DEFAULT;
  }
  return result;
}

int QZWCOMMHLIPC::GetSmartDetectionCapability(RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, kCapability, QZWCOMMHLIPC_TIMEOUT_MS, kSmartDetectionModule,
                           replyQueue, -1, route);
}

int QZWCOMMHLIPC::OnGetSmartDetectionCapability(int commId, SmartDetectionInfo* info, int channel, int nvrForward) {
  char section[IPC_SECTION_NAME_SIZE];
  if (info == nullptr || pComm == nullptr ||
      ::MakeChannelSectionName(section, kCapability, channel, nvrForward) != 0) {
    return QZWCOMMHLIPC_ERR;
  }
  int32_t words[sizeof(SmartDetectionInfo) / sizeof(int32_t)];
  memcpy(words, info, sizeof(words));
  // A detection the reply does not name keeps what the caller gave it.
  for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); ++i) {
    pComm->GetGroupValueInt(&words[i], kSmartDetectionFields[i], section, commId, kSmartDetectionModule);
  }
  memcpy(info, words, sizeof(words));
  return 0;
}
