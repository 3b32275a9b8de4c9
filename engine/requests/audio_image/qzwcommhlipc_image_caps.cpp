// What a camera or a recorder's channel can do: the scene-mode list flag,
// the stream limits and resolutions, the stream and OSD capability gets, and
// the few single-switch gets beside them (cover list, ROI, video message,
// condensed-video intervals).
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/requests/audio_image/image_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kImageCapsVideo[] = "video";
const char kImageCapsCover[] = "cover";
// The frame rates and bit rates a stream's limits are matched against, in
// the order the lists are filled.
const int kCapFrameRates[] = {1, 2, 4, 5, 8, 10, 15, 20, 25, 30};
const int kCapBitrates[] = {64, 96, 128, 192, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192};

const char* StreamName(int stream) { return stream == 1 ? "minor" : stream == 2 ? "third" : "main"; }

int Get(QZWCOMMHLIPC* d, const char* module, const char* spec, int timeout, RecordQueue* q, DeviceRoute route) {
  return d->SendDeviceRequest(QZWCOMM_METHOD_GET, spec, timeout, module, q, -1, route);
}

// The "resolution" member of one resolution-list value when the value is
// the entry numbered expected of that stream ({"chn1_main_res_1":
// {"resolution": "1920*1080"}}): 1 copied, 0 another entry, -1 no JSON.
int ResolutionEntry(const char* text, const char* expectedName, char out[IMAGE_STREAM_TEXT_SIZE]) {
  cJSON* root = cJSON_Parse(text);
  if (root == nullptr) return -1;
  int r = 0;
  const cJSON* first = cJSON_IsObject(root) ? root->child : nullptr;
  if (first != nullptr && first->string != nullptr && strcmp(first->string, expectedName) == 0) {
    const char* value = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(first, "resolution"));
    if (value != nullptr) {
      UtilCopyText(out, IMAGE_STREAM_TEXT_SIZE, value);
      r = 1;
    }
  }
  cJSON_Delete(root);
  return r;
}

// The cover module's two switch lists ("cover_info", "ROI") are the whole
// device's: asked of the device itself, read one entry at a time.
int WholeDeviceList(QZWCOMMHLIPC* d, const char* section, RecordQueue* q, DeviceRoute route) {
  route.channel = -1;
  return Get(d, kImageCapsCover, section, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int ListSwitchAt(QZWCOMMUNICATION* engine, int* enabled, int commId, const char* group, int instance) {
  if (enabled == nullptr || engine == nullptr) return QZWCOMMHLIPC_ERR;
  return engine->GetGroupValueIntAt(enabled, instance, "enabled", group, commId, kImageCapsCover);
}

}  // namespace

int QZWCOMMHLIPC::GetImageCapability(RecordQueue* q, DeviceRoute route) {
  // The lists are numbered from chn1: no channel names none of them.
  if (route.channel < 1 || route.channel > 64) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  snprintf(section, sizeof(section), "chn%d_image_list", route.channel);
  // The list section is the recorder's own, named for the channel.
  route.channel = -1;
  return Get(this, "image", section, QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::OnGetImageSceneMode(int commId, ImageSwitchInfo* info, int channel) {
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  snprintf(section, sizeof(section), "chn%d_image_list", channel);
  // Older firmware has no list flag: the word stays as it was.
  pComm->GetGroupValueInt(&info->listSceneMode, "main_scene_mode", section, commId, "image");
  return 0;
}

int QZWCOMMHLIPC::GetVideoCapability(int channelIndex, RecordQueue* q, DeviceRoute route) {
  if (channelIndex < 0 || channelIndex >= 64) return QZWCOMMHLIPC_ERR;
  char spec[96];
  snprintf(spec, sizeof(spec), "chn%d_main chn%d_minor main_res minor_res", channelIndex + 1, channelIndex + 1);
  route.channel = -1;
  return Get(this, kImageCapsVideo, spec, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::GetVideoStreamCapability(RecordQueue* q, DeviceRoute route) {
  return Get(this, "video_capability", "main minor", QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::OnGetVideoStreams(int commId, VideoStreamInfo* info, int stream, int channelIndex) {
  if (info == nullptr || channelIndex < 0 || channelIndex >= 64) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  snprintf(section, sizeof(section), "chn%d_%s", channelIndex + 1, StreamName(stream));
  return OnGetVideoStream(commId, info, section);
}

int QZWCOMMHLIPC::OnGetVideoCapability(int commId, VideoCapabilityInfo* info, int stream, int channelIndex) {
  if (info == nullptr || pComm == nullptr || channelIndex < 0 || channelIndex >= 64) return QZWCOMMHLIPC_ERR;
  const char* name = StreamName(stream);
  char section[IMAGE_SECTION_SIZE];
  snprintf(section, sizeof(section), "chn%d_%s", channelIndex + 1, name);
  int result = 0;
  int rates[IMAGE_VIDEO_CAP_ENTRIES];
  int n = 0;
  result |= ImageRatesWithin(pComm, commId, section, "fr_llimit", "fr_ulimit", kCapFrameRates,
                             (int)(sizeof(kCapFrameRates) / sizeof(kCapFrameRates[0])), rates, &n);
  for (int i = 0; i < n; ++i) info->frameRates[i] = FrameRateCode(rates[i]);
  result |= ImageRatesWithin(pComm, commId, section, "bitrate_llimit", "bitrate_ulimit", kCapBitrates,
                             (int)(sizeof(kCapBitrates) / sizeof(kCapBitrates[0])), rates, &n);
  for (int i = 0; i < n; ++i) info->bitrates[i] = rates[i];
  info->codecs[0] = 1;
  int h265 = 0;
  result |= pComm->GetGroupValueInt(&h265, "support_h265", section, commId, kImageCapsVideo);
  if (h265 != 0) info->codecs[1] = 2;

  // The resolution list: entries numbered from 1 in order; one out of
  // order is passed over (the next expected number stays).
  char listKey[16];
  snprintf(listKey, sizeof(listKey), "%s_res", name);
  const int count = pComm->GetValueCount(listKey, commId, kImageCapsVideo);
  int next = 1;
  for (int j = 0; j < count && next <= IMAGE_VIDEO_CAP_ENTRIES; ++j) {
    std::string text;
    int r = pComm->GetValueStringAt(&text, j, listKey, commId, kImageCapsVideo);
    if (r == 0) {
      char expected[IMAGE_SECTION_SIZE + 16];
      snprintf(expected, sizeof(expected), "chn%d_%s_res_%d", channelIndex + 1, name, next);
      const int found = ResolutionEntry(text.c_str(), expected, info->resolutions[next - 1]);
      if (found > 0) ++next;
      if (found < 0) r = -1;
    }
    result |= r;
    if (result != 0) break;
  }
  return result;
}

int QZWCOMMHLIPC::GetOsdCapability(RecordQueue* q, DeviceRoute route) {
  char section[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(section, "capability", route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
  return Get(this, "osd_capability", section, QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::GetCoverInfo(RecordQueue* q, DeviceRoute route) {
  return WholeDeviceList(this, "cover_info", q, route);
}

int QZWCOMMHLIPC::OnGetCoverInfo(int* enabled, int commId, int instance) {
  return ListSwitchAt(pComm, enabled, commId, "cover_info", instance);
}

int QZWCOMMHLIPC::GetROIInfo(RecordQueue* q, DeviceRoute route) { return WholeDeviceList(this, "ROI", q, route); }

int QZWCOMMHLIPC::OnGetROIInfo(int* enabled, int commId, int instance) {
  return ListSwitchAt(pComm, enabled, commId, "ROI", instance);
}

int QZWCOMMHLIPC::GetVideoMessage(RecordQueue* q, DeviceRoute route) {
  return Get(this, "video_message", "video_message", QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::GetLoopback(RecordQueue* q, DeviceRoute route) {
  return Get(this, "network", "loopback", QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

