// A fish-eye lens's capability: asked of a camera or a recorder's channel
// and read into the integers the device model's fill takes.
#include "engine/comm/qzwcomm.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

const char kFishEye[] = "fish_eye";
const char kFishEyeSection[] = "capability";

// Where each value sits in the fill's integers (FillFishEyeCapability).
enum FishEyeValue {
  FE_SET_MODES = 0,
  FE_SET_MODE_COUNT = 2,
  FE_TOP_MODES = 3,
  FE_TOP_MODE_COUNT = 8,
  FE_WALL_MODES = 9,
  FE_WALL_MODE_COUNT = 12,
  FE_INVALID_PIXEL = 13,
  FE_OSD_IN_VIDEO = 14,
  FE_VIDEO_TYPE = 15,
  FE_CENTER_CALIBRATION = 16,
  FE_CIRCLE_CENTER_X = 17,
  FE_CIRCLE_CENTER_Y = 18,
  FE_RADIUS = 19
};
static_assert(FE_RADIUS + 1 == FISH_EYE_SOURCE_VALUES, "one value a field of the fill");

const int kFishEyeSetModes = 2;

int ReadFishEyeInt(QZWCOMMUNICATION* e, int commId, const char* section, const char* key, int32_t* out) {
  int v = 0;
  if (e->GetGroupValueInt(&v, key, section, commId, kFishEye) != 0) return -1;
  *out = v;
  return 0;
}

// The first max values of list into out; the number sent (capped) goes to
// *count, or only when the device sent one at least (keepWhenEmpty). The
// OR of the reads.
int ReadFishEyeList(QZWCOMMUNICATION* e, int commId, const char* section, const char* key, int max, int32_t* out,
                    int32_t* count, bool keepWhenEmpty) {
  int n = e->GetGroupValueCount(key, section, commId, kFishEye);
  if (n < 0) n = 0;
  if (n > max) n = max;
  if (n > 0 || !keepWhenEmpty) *count = n;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    int v = 0;
    if (e->GetGroupValueIntAt(&v, i, key, section, commId, kFishEye) != 0) {
      result = -1;
      continue;
    }
    out[i] = v;
  }
  return result;
}

}  // namespace

int QZWCOMMHLIPC::GetFishEyeCapability(RecordQueue* replyQueue, DeviceRoute route) {
  char section[IPC_SECTION_NAME_SIZE];
  if (MakeChannelSectionName(section, kFishEyeSection, route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, section, QZWCOMMHLIPC_LONG_TIMEOUT_MS, kFishEye, replyQueue, -1, route);
}

int QZWCOMMHLIPC::OnGetFishEyeCapability(int commId, int32_t values[FISH_EYE_SOURCE_VALUES], int channel,
                                         int forward) {
  if (values == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  char s[IPC_SECTION_NAME_SIZE];
  if (MakeChannelSectionName(s, kFishEyeSection, channel, forward) != 0) return QZWCOMMHLIPC_ERR;
  QZWCOMMUNICATION* e = pComm;
  int result = ReadFishEyeList(e, commId, s, "set_mode", kFishEyeSetModes, &values[FE_SET_MODES],
                               &values[FE_SET_MODE_COUNT], false);
  result |= ReadFishEyeList(e, commId, s, "top_display_mode", FISH_EYE_TOP_MODES, &values[FE_TOP_MODES],
                            &values[FE_TOP_MODE_COUNT], true);
  result |= ReadFishEyeList(e, commId, s, "wall_display_mode", FISH_EYE_WALL_MODES, &values[FE_WALL_MODES],
                            &values[FE_WALL_MODE_COUNT], true);
  result |= ReadFishEyeInt(e, commId, s, "osd_in_video", &values[FE_OSD_IN_VIDEO]);
  result |= ReadFishEyeInt(e, commId, s, "video_type", &values[FE_VIDEO_TYPE]);
  // A lens that does not say is taken as calibrated: its circle is then
  // the picture's own and only the pixels outside it are named.
  values[FE_CENTER_CALIBRATION] = 1;
  result |= ReadFishEyeInt(e, commId, s, "center_calibration", &values[FE_CENTER_CALIBRATION]);
  if (values[FE_CENTER_CALIBRATION] != 0) {
    result |= ReadFishEyeInt(e, commId, s, "invalid_pixel", &values[FE_INVALID_PIXEL]);
  } else {
    result |= ReadFishEyeInt(e, commId, s, "circle_center_x", &values[FE_CIRCLE_CENTER_X]);
    result |= ReadFishEyeInt(e, commId, s, "circle_center_y", &values[FE_CIRCLE_CENTER_Y]);
    result |= ReadFishEyeInt(e, commId, s, "radius", &values[FE_RADIUS]);
  }
  return result;
}
