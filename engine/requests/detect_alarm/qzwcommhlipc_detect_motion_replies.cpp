// Motion's own readers of a notify list and of a whole detection get: the
// motion notify section carries two switches more than the other kinds
// (the client's and the app's), and the combined get answers the switch,
// the rectangles and the notify list of one channel together.
#include "engine/comm/qzwcomm.h"

#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_detect_records.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// 0 and the value into *out, or -1 (out as it was); a null out reads nothing.
int MotionRepliesInt(QZWCOMMUNICATION* e, int commId, const char* module, const char* section, const char* key,
                     int32_t* out) {
  if (out == nullptr) return 0;
  int32_t v = 0;
  if (e->GetGroupValueInt(&v, key, section, commId, module) != 0) return -1;
  *out = v;
  return 0;
}

}  // namespace

int QZWCOMMHLIPC::OnGetMotionNotifyList(int commId, const MotionNotifyOutputs& out, DeviceRoute route) {
  const DetectKindRow* k = DetectKindOf(DETECT_MOTION);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (k == nullptr || pComm == nullptr ||
      MakeChannelSectionName(section, k->notify, route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  MotionRepliesInt(pComm, commId, k->module, section, "client_enabled", out.clientEnabled);
  MotionRepliesInt(pComm, commId, k->module, section, "app_enabled", out.appEnabled);
  const int push = MotionRepliesInt(pComm, commId, k->module, section, "msg_push_enabled", out.msgPushEnabled);
  MotionRepliesInt(pComm, commId, k->module, section, "sound_alarm_enabled", out.soundAlarmEnabled);
  MotionRepliesInt(pComm, commId, k->module, section, "light_alarm_enabled", out.lightAlarmEnabled);
  return push;
}

int QZWCOMMHLIPC::OnGetMotionDetectionAll(int commId, const MotionDetectionAllOutputs& out, int channel) {
  const DetectKindRow* k = DetectKindOf(DETECT_MOTION);
  const MotionNotifyOutputs& n = out.notify;
  if (out.enabled == nullptr || out.sensitivity == nullptr || out.regionCount == nullptr ||
      n.clientEnabled == nullptr || n.appEnabled == nullptr || n.msgPushEnabled == nullptr)
    return QZWCOMMHLIPC_ERR;
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if (k == nullptr || pComm == nullptr || MakeChannelSectionName(section, k->detection, channel, 0) != 0)
    return QZWCOMMHLIPC_ERR;
  MotionRepliesInt(pComm, commId, k->module, section, "enabled", out.enabled);
  MotionRepliesInt(pComm, commId, k->module, section, "sensitivity", out.sensitivity);
  // The combined get names the rectangles' section as written.
  const int rects = pComm->GetGroupValueCount("height", "region_info", commId, k->module);
  *out.regionCount = rects < 0 ? 0 : rects;
  OnGetMotionNotifyList(commId, n, DeviceRouteOf(DEVICE_ROUTE_DIRECT, channel, 0));
  return 0;
}
