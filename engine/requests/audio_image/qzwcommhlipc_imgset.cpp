// What a camera's streams and on-screen display offer, read for the
// capability tasks, and the readers of the settings sets whose answers carry
// nothing but their result code.
#include "engine/comm/qzwcomm.h"

#include <stdlib.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/audio_image/image_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/audio_image/qzwcommhlipc_imgset_records.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kStreamCaps[] = "video_capability";
const char kOsdCaps[] = "osd_capability";
const char kOsdCapSection[] = "capability";
const char* const kCapStreams[] = {"main", "minor", "third"};

// Room of one list item's text as read, before it is cut to its field.
const size_t kCapItemRoom = 48;

// Any name but the two H.265 spellings is taken as H.264.
int32_t CapCodecOf(const char* name) { return strcmp(name, "H265") == 0 || strcmp(name, "h265") == 0 ? 2 : 1; }

// The items of one list of group, at most max, each handed to take(i, text);
// the OR of the reads.
template <typename Take>
int ReadCapList(QZWCOMMUNICATION* e, int commId, const char* comm, const char* group, const char* key, int max,
                Take take) {
  int n = e->GetGroupValueCount(key, group, commId, comm);
  if (n > max) n = max;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    char text[kCapItemRoom];
    const int r = DevReadText(e, commId, comm, key, group, i, text, sizeof(text));
    if (r == 0) take(i, text);
    result |= r;
  }
  return result;
}

}  // namespace

int QZWCOMMHLIPC::OnGetVideoStreamCapability(int commId, VideoCapabilityInfo* info, int kind, DeviceRoute route) {
  if (info == nullptr || pComm == nullptr || kind < 0 || kind > 2) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(section, kCapStreams[kind], route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  const int max = IMAGE_VIDEO_CAP_ENTRIES;
  // A firmware leaves out the lists it has not: those entries keep what
  // they hold, and only the empty lists tell the caller.
  ReadCapList(pComm, commId, kStreamCaps, section, "encode_types", max,
              [&](int i, const char* t) { info->codecs[i] = CapCodecOf(t); });
  ReadCapList(pComm, commId, kStreamCaps, section, "resolutions", max,
              [&](int i, const char* t) { UtilCopyText(info->resolutions[i], IMAGE_STREAM_TEXT_SIZE, t); });
  ReadCapList(pComm, commId, kStreamCaps, section, "bitrate_types", max,
              [&](int i, const char* t) { UtilCopyText(info->bitrateTypes[i], IMAGE_STREAM_TEXT_SIZE, t); });
  ReadCapList(pComm, commId, kStreamCaps, section, "qualitys", max,
              [&](int i, const char* t) { info->qualities[i] = (int32_t)strtol(t, nullptr, 10); });
  ReadCapList(pComm, commId, kStreamCaps, section, "frame_rates", max,
              [&](int i, const char* t) { info->frameRates[i] = (int32_t)strtol(t, nullptr, 10); });
  ReadCapList(pComm, commId, kStreamCaps, section, "bitrates", max,
              [&](int i, const char* t) { info->bitrates[i] = (int64_t)strtoll(t, nullptr, 10); });
  return 0;
}

int QZWCOMMHLIPC::OnGetOsdCapability(int commId, OSDCapabilityInfo* info, int supported) {
  if (supported == 0) return 0;
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  const char* g = kOsdCapSection;
  const int max = IMGSET_OSD_CAP_ITEMS;
  int result = pComm->GetGroupValueInt(&info->labelInfoNum, "label_info_num", g, commId, kOsdCaps);
  result |= ReadCapList(pComm, commId, kOsdCaps, g, "label_info_max_length", max,
                        [&](int i, const char* t) { info->labelInfoMaxLength[i] = (int32_t)strtol(t, nullptr, 10); });
  result |= pComm->GetGroupValueInt(&info->positionLock, "position_lock", g, commId, kOsdCaps);
  result |= pComm->GetGroupValueInt(&info->dateSupport, "date_support", g, commId, kOsdCaps);
  result |= pComm->GetGroupValueInt(&info->weekSupport, "week_support", g, commId, kOsdCaps);
  result |= ReadCapList(pComm, commId, kOsdCaps, g, "display_mode", max,
                        [&](int i, const char* t) { UtilCopyText(info->displayModes[i], IMGSET_OSD_CAP_TEXT_SIZE, t); });
  result |= ReadCapList(pComm, commId, kOsdCaps, g, "font_size", max,
                        [&](int i, const char* t) { UtilCopyText(info->fontSizes[i], IMGSET_OSD_CAP_TEXT_SIZE, t); });
  result |= ReadCapList(pComm, commId, kOsdCaps, g, "font_color", max,
                        [&](int i, const char* t) { UtilCopyText(info->fontColors[i], IMGSET_OSD_CAP_TEXT_SIZE, t); });
  return result;
}

int QZWCOMMHLIPC::OnSetUnusualDetection(int) { return 0; }

int QZWCOMMHLIPC::OnSetDSTInfo(int) { return 0; }

int QZWCOMMHLIPC::OnSetTimezone(int) { return 0; }
