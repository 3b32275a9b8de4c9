// Passenger counting (the counting line per channel and the counts of a
// period) and the heat map (the switch per channel and one period's map);
// and their readers.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/ptz_gallery/gallery_request_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device_request_rows.h"

namespace {

using devreq::kLong;
// Both names are bases, never sent alone: a channel prefix goes in front. The same base has to be
// used for the section of the values, the list of sections in the request and the lookup in the
// reply.
const char kFlowInfo[] = "passenger_flow_info";
const char kHeatmapInfo[] = "heatmap_info";

// "chn%d_<base>" of a 0-based index (a negative one is channel 1).
void GalleryCountsChannelSection(char* out, size_t size, int index, const char* base) {
  // Index 0 with "heatmap_info" gives "chn1_heatmap_info" and index 2 gives "chn3_heatmap_info".
  // The 1 is added here, so callers pass the raw index and must not add it themselves.
  snprintf(out, size, "chn%d_%s", index < 0 ? 1 : index + 1, base);
}

// The limit is a parameter because the calls differ: the info gets and the heat map switch share
// one maximum, and the passenger flow set has its own. An empty list is refused for all of them.
bool ChannelListOk(const int32_t* channels, int count, int most) {
  return channels != nullptr && count >= 1 && count <= most;
}

// A get of the info sections of the channels.
int GetChannelInfo(QZWCOMMHLIPC* self, const char* module, const char* base, const int32_t* channels, int count,
                   RecordQueue* q, DeviceRoute route) {
  // The list is checked before any name is built from it. If the names cannot all be put into
  // spec, the call fails as a whole and no shortened list of channels is requested.
  if (!ChannelListOk(channels, count, QZW_GALLERY_MAX_INFO_CHANNELS)) return QZWCOMMHLIPC_ERR;
  char spec[QZWCOMMHLIPC_SPEC_SIZE] = "";
  if (AppendNumberedNames(spec, sizeof(spec), channels, count, base) != 0) return QZWCOMMHLIPC_ERR;
  // These gets wait for QZWCOMMHLIPC_TIMEOUT_MS, while the sets in this code pass kLong. No values
  // are recorded for a get, so the commId passed is -1.
  return self->SendDeviceRequest(QZWCOMM_METHOD_GET, spec, QZWCOMMHLIPC_TIMEOUT_MS, module, q, -1, route);
}

}  // namespace

int QZWCOMMHLIPC::GetPassengerFlowInfo(const int32_t* channels, int count, RecordQueue* replyQueue,
                                       DeviceRoute route) {
  // The answer is read by OnGetPassengerFlowInfo, which needs the same channel list to rebuild the
  // section names.
  return GetChannelInfo(this, kGalleryFlowModule, kFlowInfo, channels, count, replyQueue, route);
}

int QZWCOMMHLIPC::GetHeatmapInfo(const int32_t* channels, int count, RecordQueue* replyQueue, DeviceRoute route) {
  return GetChannelInfo(this, kGalleryHeatmapModule, kHeatmapInfo, channels, count, replyQueue, route);
}

int QZWCOMMHLIPC::GetPassengerFlow(int channel, int accuracy, int64_t startTime, int64_t endTime,
                                   RecordQueue* replyQueue, DeviceRoute route) {
  char start[QZW_GALLERY_TIME_TEXT_SIZE];
  char end[QZW_GALLERY_TIME_TEXT_SIZE];
  // The device takes these as 32-bit seconds.
  snprintf(start, sizeof(start), "%ld", (long)(int32_t)startTime);
  // The inner cast keeps the low 32 bits, so 4294967297 (2^32 + 1) is written as "1". The outer
  // cast to long only makes the argument fit "%ld", whose width differs between platforms.
  snprintf(end, sizeof(end), "%ld", (long)(int32_t)endTime);
  // Values carry no names and are told apart by position, so their order has to follow the fields
  // of kGetPassengerFlowSpec. The times go as text, the channel and accuracy as numbers.
  DevFieldValue values[] = {DevNumber(channel), DevNumber(accuracy), DevText(start), DevText(end)};
  return SendTableRequest(kGetPassengerFlowSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetHeatmap(int channel, int64_t startTime, int64_t endTime, RecordQueue* replyQueue,
                             DeviceRoute route) {
  char start[QZW_GALLERY_TIME_TEXT_SIZE];
  char end[QZW_GALLERY_TIME_TEXT_SIZE];
  snprintf(start, sizeof(start), "%ld", (long)(int32_t)startTime);
  snprintf(end, sizeof(end), "%ld", (long)(int32_t)endTime);
  // The heat map takes no accuracy, so the start time comes second here rather than third as in
  // GetPassengerFlow.
  DevFieldValue values[] = {DevNumber(channel), DevText(start), DevText(end)};
  return SendTableRequest(kGetHeatmapSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::SetPassengerFlowSetting(const QZWPassengerFlowSetting_s* settings, const int32_t* channels,
                                          int count, RecordQueue* replyQueue, DeviceRoute route) {
  // settings has no length of its own: it must hold at least count entries, since settings[i] is
  // sent for channels[i].
  if (settings == nullptr || !ChannelListOk(channels, count, QZW_GALLERY_MAX_FLOW_SET_CHANNELS))
    return QZWCOMMHLIPC_ERR;
  GalleryRequest r(pComm, "SetPassengerFlowSetting", kGalleryFlowModule);
  for (int i = 0; i < count; ++i) {
    char s[IPC_SECTION_NAME_SIZE];
    // Each channel's six values go under a section of their own. With channels {0, 3} the loop
    // fills "chn1_passenger_flow_info" and "chn4_passenger_flow_info".
    GalleryCountsChannelSection(s, sizeof(s), channels[i], kFlowInfo);
    const QZWPassengerFlowSetting_s& v = settings[i];
    r.Int(s, "enabled", v.enabled);
    r.Int(s, "osd_enabled", v.osdEnabled);
    r.Int(s, "end_point_x", v.endPointX);
    r.Int(s, "end_point_y", v.endPointY);
    r.Int(s, "start_point_x", v.startPointX);
    r.Int(s, "start_point_y", v.startPointY);
  }
  // The check comes after the loop, so one refused value of any channel stops the request for all
  // of them; no part of the list is applied on its own.
  if (r.refused() != 0) return r.refused();
  char spec[QZWCOMMHLIPC_SPEC_SIZE] = "";
  // The section list is built from the same channels and base as the values above. If the two
  // diverged, the request would name sections that have no values, or leave out some that do.
  if (AppendNumberedNames(spec, sizeof(spec), channels, count, kFlowInfo) != 0) return QZWCOMMHLIPC_ERR;
  // This follows the last early return, so a request is marked only when the send comes next.
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_SET, spec, kLong, kGalleryFlowModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::SetHeatmapSwitch(const int32_t* enabled, const int32_t* channels, int count,
                                   RecordQueue* replyQueue, DeviceRoute route) {
  if (enabled == nullptr || !ChannelListOk(channels, count, QZW_GALLERY_MAX_INFO_CHANNELS)) return QZWCOMMHLIPC_ERR;
  GalleryRequest r(pComm, "SetHeatmapSwitch", kGalleryHeatmapModule);
  for (int i = 0; i < count; ++i) {
    char s[IPC_SECTION_NAME_SIZE];
    GalleryCountsChannelSection(s, sizeof(s), channels[i], kHeatmapInfo);
    // enabled runs parallel to channels, so each channel can be given a different state in one
    // request.
    r.Int(s, "enabled", enabled[i]);
  }
  if (r.refused() != 0) return r.refused();
  char spec[QZWCOMMHLIPC_SPEC_SIZE] = "";
  if (AppendNumberedNames(spec, sizeof(spec), channels, count, kHeatmapInfo) != 0) return QZWCOMMHLIPC_ERR;
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_SET, spec, kLong, kGalleryHeatmapModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::OnGetPassengerFlowInfo(int commId, QZWPassengerFlowSetting_s* settings, const int32_t* channels,
                                         int count) {
  // A count of 0 is allowed here, unlike in the requests: the loop does not run and the result is
  // 0.
  if (settings == nullptr || channels == nullptr || count < 0) return -1;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    char s[IPC_SECTION_NAME_SIZE];
    GalleryCountsChannelSection(s, sizeof(s), channels[i], kFlowInfo);
    // The shared rows name no particular channel, so each pass works on copies whose group points
    // to s. Both live only for that pass, and the reply has to be read before it ends.
    DevReplyField fields[6];
    for (int f = 0; f < 6; ++f) {
      fields[f] = kPassengerFlowFields[f];
      fields[f].group = s;
    }
    // Results are ORed, so a channel that fails does not keep the later ones from being read. A
    // non-zero result therefore does not tell which entries of settings were filled.
    result |= DevReadReply(pComm, commId, kGalleryFlowModule, fields, 6, &settings[i]);
  }
  return result;
}

int QZWCOMMHLIPC::OnGetPassengerFlow(int commId, int64_t* in, int64_t* out, int element) {
  if (in == nullptr || out == nullptr) return -1;
  // "in" and "out" are parallel arrays of the "passenger_num" group, and element picks the same
  // position in both. The second is read even if the first fails, and either failure shows in the
  // result.
  int r = pComm->GetGroupValueLongAt(in, element, "in", "passenger_num", commId, kGalleryFlowModule);
  r |= pComm->GetGroupValueLongAt(out, element, "out", "passenger_num", commId, kGalleryFlowModule);
  return r;
}

int QZWCOMMHLIPC::OnGetHeatmapInfo(int commId, int32_t* enabled, const int32_t* channels, int count) {
  if (enabled == nullptr || channels == nullptr || count < 0) return -1;
  int result = 0;
  for (int i = 0; i < count; ++i) {
    char s[IPC_SECTION_NAME_SIZE];
    GalleryCountsChannelSection(s, sizeof(s), channels[i], kHeatmapInfo);
    result |= pComm->GetGroupValueInt(enabled, "enabled", s, commId, kGalleryHeatmapModule);
  }
  return result;
}

int QZWCOMMHLIPC::OnGetHeatmapSize(int commId, int32_t* channel, int32_t* height, int32_t* width) {
  if (channel == nullptr || height == nullptr || width == nullptr) return -1;
  // The channel and the two sizes stand outside any group. All three are required: the result is 0
  // only if each read returns 0.
  int r = pComm->GetValueInt(channel, "channel", commId, kGalleryHeatmapModule);
  r |= pComm->GetValueInt(width, "heatmap_width", commId, kGalleryHeatmapModule);
  r |= pComm->GetValueInt(height, "heatmap_height", commId, kGalleryHeatmapModule);
  return r;
}

int QZWCOMMHLIPC::OnGetHeatmapValues(int commId, int32_t* values, int size, int32_t* hasValues, int32_t* originMax) {
  if (values == nullptr || hasValues == nullptr || originMax == nullptr || size < 0) return -1;
  int n = pComm->GetValueCount("heatmap_value", commId, kGalleryHeatmapModule);
  *hasValues = n > 0 ? 1 : 0;
  // A reply without values is not an error. The caller must look at hasValues, because values and
  // originMax are left untouched on this path.
  if (n <= 0) return 0;
  int result = 0;
  // The values fill the caller's map; a reply with fewer leaves the rest.
  int take = GalleryClamp(n, size);
  // With 100 values in the reply and a size of 64, the first 64 are read and the rest are dropped.
  // With 40 values, entries 40 to 63 keep what the caller put there.
  for (int i = 0; i < take; ++i)
    result |= pComm->GetValueIntAt(&values[i], i, "heatmap_value", commId, kGalleryHeatmapModule);
  // The maximum is read only for a reply that has values, and a failure here makes the whole
  // result non-zero even if the map was filled.
  result |= pComm->GetValueInt(originMax, "origin_max", commId, kGalleryHeatmapModule);
  return result;
}
