// A detection kind's alarm reactions: what its notify list sets off and
// the siren and light of the channel it sounds on, in one get.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>

#include <string>

#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

const char kMsgAlarm[] = "msg_alarm";

// The channel's alarm section: channel 1's for the device itself (-1), the
// channel's own from 2 up, none for 0 and 1 (false).
bool ChannelAlarmSection(char out[QZWCOMMHLIPC_SECTION_SIZE], int channel) {
  if (channel != -1 && channel < 2) return false;
  snprintf(out, QZWCOMMHLIPC_SECTION_SIZE, "chn%d_msg_alarm_info", channel == -1 ? 1 : channel);
  return true;
}

// The kind's notify section as the reply names it: motion's and tamper's
// per channel, the others' as written.
bool NotifySection(char out[QZWCOMMHLIPC_SECTION_SIZE], const DetectKindRow& k, int channel, int forward) {
  if (k.kind != DETECT_MOTION && k.kind != DETECT_TAMPER) {
    snprintf(out, QZWCOMMHLIPC_SECTION_SIZE, "%s", k.notify);
    return true;
  }
  return QZWCOMMHLIPC::MakeChannelSectionName(out, k.notify, channel, forward) == 0;
}

int DetectAlarmReadInt(QZWCOMMUNICATION* e, int commId, const char* module, const char* section, const char* key, int32_t* out) {
  int32_t v = 0;
  int r = e->GetGroupValueIntAt(&v, -1, key, section, commId, module);
  if (r == 0) *out = v;
  return r;
}

}  // namespace

int QZWCOMMHLIPC::GetDetectionAlarmInfos(int kind, const LinkageCapabilityInfo* linkage, RecordQueue* replyQueue,
                                         DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (k == nullptr || linkage == nullptr || pComm == nullptr || !NotifySection(section, *k, route.channel, route.nvrForward))
    return QZWCOMMHLIPC_ERR;
  // Only the linkage masks decide here; the push flags play no part.
  bool notified = DetectKindLinked(*k, linkage->soundAlarmCapability, linkage->lightAlarmCapability,
                                   linkage->msgPushCapability);
  std::string spec = std::string("[") + k->module + " ";
  if (notified) spec += std::string(section) + " ";
  char alarm[QZWCOMMHLIPC_SECTION_SIZE];
  if (ChannelAlarmSection(alarm, route.channel)) spec += std::string("[") + kMsgAlarm + " " + alarm + " ";
  return SendDeviceRequest(QZWCOMM_METHOD_GET, spec.c_str(), QZWCOMMHLIPC_LONG_TIMEOUT_MS, nullptr, replyQueue, -1,
                           route);
}

int QZWCOMMHLIPC::OnGetDetectionAlarmInfos(int commId, int channel, int kind, DetectionAlarmEnables* enables,
                                           ChannelAlarmInfo* channelInfo) {
  const DetectKindRow* k = DetectKindOf(kind);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (k == nullptr || enables == nullptr || channelInfo == nullptr || pComm == nullptr ||
      !NotifySection(section, *k, channel, 0))
    return QZWCOMMHLIPC_ERR;
  DetectAlarmReadInt(pComm, commId, k->module, section, "light_alarm_enabled", &enables->lightAlarmEnabled);
  DetectAlarmReadInt(pComm, commId, k->module, section, "sound_alarm_enabled", &enables->soundAlarmEnabled);
  DetectAlarmReadInt(pComm, commId, k->module, section, "msg_push_enabled", &enables->msgPushEnabled);
  DetectAlarmReadInt(pComm, commId, k->module, section, "record_enabled", &enables->recordEnabled);
  char alarm[QZWCOMMHLIPC_SECTION_SIZE];
  if (!ChannelAlarmSection(alarm, channel)) return 0;
  DetectAlarmReadInt(pComm, commId, kMsgAlarm, alarm, "light_alarm_enabled", &channelInfo->lightAlarmEnabled);
  DetectAlarmReadInt(pComm, commId, kMsgAlarm, alarm, "sound_alarm_enabled", &channelInfo->soundAlarmEnabled);
  DetectAlarmReadInt(pComm, commId, kMsgAlarm, alarm, "alarm_type", &channelInfo->alarmType);
  DetectAlarmReadInt(pComm, commId, kMsgAlarm, alarm, "light_type", &channelInfo->lightType);
  return 0;
}
