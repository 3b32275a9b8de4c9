// Requests that span sections or list rows: the common picture values of
// all scenes, area-compensation rectangles, privacy cover and regions of
// interest. Every list is bounded by the record its caller holds, so a
// count above that room is refused, never read past.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/requests/audio_image/image_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Both the writers and the readers of cover requests pass this one name, so a reply is looked up
// under the name its request used.
const char kCover[] = "cover";
const char kRoi[] = "ROI";

// Writes one rectangle as four integers at the given row of a group. The same keys written again
// with another row form the next entry of the list.
void Rect(ImageValueWriter* w, const char* group, const RegionRect& r, int row) {
  w->Int("x_coor", group, r.x, row);
  w->Int("y_coor", group, r.y, row);
  w->Int("width", group, r.width, row);
  w->Int("height", group, r.height, row);
}

// The cover list carries its coordinates as decimal texts.
void TextRect(ImageValueWriter* w, const RegionRect& r, int row) {
  // The values and keys are parallel arrays, so their orders have to change together.
  const int32_t v[4] = {r.x, r.y, r.width, r.height};
  const char* const keys[4] = {"x_coor", "y_coor", "width", "height"};
  for (int k = 0; k < 4; ++k) {
    // The longest 32-bit value, -2147483648, takes 11 characters and a terminator, so 16 bytes
    // hold any coordinate.
    char text[16];
    snprintf(text, sizeof(text), "%d", v[k]);
    w->Text(keys[k], "region_info", text, row);
  }
}

// Reads back a number that the cover list carries as text. A failed read gives 0 and sets *result
// to -1. A good read leaves *result alone, so one failure among many fields still shows at the
// end. Text without leading digits, such as "null", reads as 0 and is not counted as a failure.
int32_t TextInt(QZWCOMMUNICATION* e, int commId, const char* key, const char* group, int row, int* result) {
  char text[32];
  if (DevReadText(e, commId, kCover, key, group, row, text, sizeof(text)) != 0) {
    *result = -1;
    return 0;
  }
  return (int32_t)strtol(text, nullptr, 10);
}

}  // namespace

// Sends the same picture values to three scene sections in one request. The loop builds the values
// and the spec side by side. With luma 50, contrast 0, saturation 60 and sharpness 0, the part for
// a section named day reads "day ( luma saturation )", and the night and common parts follow, each
// after a space.
int QZWCOMMHLIPC::SetImageCommon(int luma, int contrast, int saturation, int sharpness, RecordQueue* q,
                                 DeviceRoute route) {
  const char* const bases[3] = {"day", "night", "common"};
  const char* const keys[4] = {"luma", "contrast", "saturation", "sharpness"};
  const int values[4] = {luma, contrast, saturation, sharpness};
  ImageValueWriter w(pComm, "image");
  char spec[QZWCOMMHLIPC_SPEC_SIZE] = "";
  // Holds the write position in spec: each piece starts on the terminator of the piece before it.
  size_t used = 0;
  for (int s = 0; s < 3; ++s) {
    char section[IMAGE_SECTION_SIZE];
    if (MakeChannelSectionName(section, bases[s], route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
    used += (size_t)snprintf(spec + used, sizeof(spec) - used, "%s%s (", s > 0 ? " " : "", section);
    for (int k = 0; k < 4; ++k) {
      // A value of 0 or less means "leave as it is". It is skipped before both the write and the
      // spec, so the keys named in the spec stay the keys that carry a value. Zero therefore
      // cannot be set through this method.
      if (values[k] <= 0) continue;
      w.Int(keys[k], section, values[k]);
      used += (size_t)snprintf(spec + used, sizeof(spec) - used, " %s", keys[k]);
    }
    used += (size_t)snprintf(spec + used, sizeof(spec) - used, " )");
  }
  return w.Send(this, QZWCOMM_METHOD_SET, spec, QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::SetAreaCompensationRegions(int count, const RegionRect* regions, RecordQueue* q, DeviceRoute route,
                                             int sceneKind) {
  // A count of 0 is accepted, even with null regions: no row is written, but the request still
  // goes out and names the section.
  if (count < 0 || count > IMAGE_AREA_REGIONS || (count > 0 && regions == nullptr)) return QZWCOMMHLIPC_ERR;
  const char* area = AreaCompensationSectionName(sceneKind);
  ImageValueWriter w(pComm, "image");
  for (int i = 0; i < count; ++i) Rect(&w, area, regions[i], i);
  char spec[2 * IMAGE_SECTION_SIZE];
  snprintf(spec, sizeof(spec), "add_ac_regions ( %s )", area);
  return w.Send(this, QZWCOMM_METHOD_DO, spec, QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::EnableCover(int enabled, RecordQueue* q, DeviceRoute route) {
  char section[IMAGE_SECTION_SIZE];
  // The section helper takes the route by address, and Send uses that same route further down, so
  // this call has to stay ahead of the send.
  if (ImageRecorderSection(section, "cover", &route) != 0) return QZWCOMMHLIPC_ERR;
  ImageValueWriter w(pComm, kCover);
  w.Int("enabled", section, enabled != 0 ? 1 : 0);
  char spec[IMAGE_SECTION_SIZE + 16];
  snprintf(spec, sizeof(spec), "%s ( enabled )", section);
  return w.Send(this, QZWCOMM_METHOD_SET, spec, QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

// Asks in one of two ways. A forwarded route sends a "do" request that carries the channel number
// as a value; any other route sends a plain get of the cover and region_info sections.
// OnGetCoverRegions needs the same route to look in the matching sections.
int QZWCOMMHLIPC::GetCoverRegions(RecordQueue* q, DeviceRoute route) {
  if (route.nvrForward != 0) {
    ImageValueWriter w(pComm, kCover);
    w.Int("channel", "chn_get_cover_regions", route.channel);
    // The channel already travels as a value, so it is taken off the route, and only after the
    // line above has read it. The route is a copy, so the caller's stays as it was.
    route.channel = -1;
    return w.Send(this, QZWCOMM_METHOD_DO, "chn_get_cover_regions ( channel )", QZWCOMMHLIPC_LONG_TIMEOUT_MS, q,
                  route);
  }
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "cover region_info", QZWCOMMHLIPC_LONG_TIMEOUT_MS, kCover, q, -1,
                           route);
}

int QZWCOMMHLIPC::OnGetCoverRegions(int commId, CoverRegionInfo* info, DeviceRoute route) {
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int result = 0;
  char table[IMAGE_SECTION_SIZE] = "region_info";
  // Only a route that is not forwarded has a cover section to read the switch from. For a
  // forwarded one info->enabled is left untouched, and the list is read from the plain region_info
  // name.
  if (route.nvrForward == 0) {
    char cover[IMAGE_SECTION_SIZE];
    if (MakeChannelSectionName(cover, "cover", route.channel, 0) != 0 ||
        MakeChannelSectionName(table, "region_info", route.channel, 0) != 0)
      return QZWCOMMHLIPC_ERR;
    result |= pComm->GetGroupValueInt(&info->enabled, "enabled", cover, commId, kCover);
  }
  int n = pComm->GetGroupValueCount("x_coor", table, commId, kCover);
  // The count is kept uncut while the loop stops at the room of the record. With 6 rows, count is
  // 6 and four rectangles are filled, so users of the record must bound their own loops too.
  info->count = n > 0 ? n : 0;
  for (int i = 0; i < info->count && i < IMAGE_COVER_REGIONS; ++i) {
    RegionRect& r = info->regions[i];
    r.x = TextInt(pComm, commId, "x_coor", table, i, &result);
    r.y = TextInt(pComm, commId, "y_coor", table, i, &result);
    r.width = TextInt(pComm, commId, "width", table, i, &result);
    r.height = TextInt(pComm, commId, "height", table, i, &result);
  }
  return result;
}

int QZWCOMMHLIPC::SetCoverRegions(int count, const RegionRect* regions, RecordQueue* q, DeviceRoute route) {
  // The regions pointer is required even for an empty list. A negative count passes and is handled
  // like 0.
  if (regions == nullptr || count > IMAGE_COVER_REGIONS) return QZWCOMMHLIPC_ERR;
  const bool recorder = route.nvrForward != 0;
  // Decides whether each row names its channel. A route with nvrForward 0 and channel 3 does, as
  // does any route with nvrForward 1; nvrForward 2 does not, although it uses the recorder's spec.
  const bool channelled = (!recorder && route.channel >= 2) || route.nvrForward == 1;
  ImageValueWriter w(pComm, kCover);
  for (int i = 0; i < count; ++i) {
    TextRect(&w, regions[i], i);
    if (channelled) w.Int("channel", "region_info", route.channel, i);
  }
  // The loop wrote no row here and the route loses its channel below, so without this row nothing
  // in the request would tell which channel's list to empty.
  if (count <= 0 && route.nvrForward == 1) {
    // An empty list of a recorder's channel: one row of "null" names it.
    for (const char* key : {"x_coor", "y_coor", "width", "height"}) w.Text(key, "region_info", "null", 0);
    w.Int("channel", "region_info", route.channel, 0);
  }
  // Must follow the rows above, which read route.channel.
  if (route.nvrForward == 1) route.channel = -1;
  return w.Send(this, QZWCOMM_METHOD_DO,
                recorder ? "chn_add_cover_regions ( region_info )" : "add_cover_regions ( region_info )",
                QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

// Both switches go out together, so a caller that changes one stream has to pass the present state
// of the other.
int QZWCOMMHLIPC::EnableROI(int mainEnabled, int minorEnabled, RecordQueue* q, DeviceRoute route) {
  ImageValueWriter w(pComm, kRoi);
  w.Int("main_enabled", "roi_enable", mainEnabled != 0 ? 1 : 0);
  w.Int("minor_enabled", "roi_enable", minorEnabled != 0 ? 1 : 0);
  return w.Send(this, QZWCOMM_METHOD_SET, "roi_enable ( main_enabled minor_enabled )", QZWCOMMHLIPC_TIMEOUT_MS, q,
                route);
}

int QZWCOMMHLIPC::GetROIRegions(RecordQueue* q, DeviceRoute route) {
  // The module name stands inside the spec here and the module argument is null, unlike the cover
  // get, which passes kCover.
  return SendDeviceRequest(QZWCOMM_METHOD_GET, "[ROI roi_enable main_roi minor_roi", QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                           nullptr, q, -1, route);
}

int QZWCOMMHLIPC::OnGetROIRegions(int commId, ROIRegionInfo* main, ROIRegionInfo* minor) {
  if (main == nullptr || minor == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // Index 0 is the main stream and 1 the minor in all three arrays.
  ROIRegionInfo* const records[2] = {main, minor};
  const char* const enables[2] = {"main_enabled", "minor_enabled"};
  const char* const tables[2] = {"main_roi", "minor_roi"};
  int result = 0;
  for (int s = 0; s < 2; ++s) {
    ROIRegionInfo* r = records[s];
    // Starts at 0 so that a read that stores nothing leaves the switch off rather than at the
    // record's old value.
    int enabled = 0;
    result |= pComm->GetGroupValueInt(&enabled, enables[s], "roi_enable", commId, kRoi);
    r->enabled = enabled;
    int n = pComm->GetGroupValueCount("x_coor", tables[s], commId, kRoi);
    r->regionCount = n > 0 ? n : 0;
    // The record holds the first region of the list.
    if (r->regionCount > 0) {
      // The rectangle starts from the record's present values, so a field the read does not fill
      // keeps its old value when copied back. With an empty list, the rectangle and the level are
      // not touched at all.
      RegionRect rect = {r->x, r->y, r->width, r->height};
      result |= ImageReadFields(pComm, commId, kRoi, kImageRegionFields, kImageRegionFieldCount, tables[s], &rect, 0);
      result |= pComm->GetGroupValueIntAt(&r->interestLevel, 0, "level", tables[s], commId, kRoi);
      r->x = rect.x;
      r->y = rect.y;
      r->width = rect.width;
      r->height = rect.height;
    }
  }
  return result;
}

int QZWCOMMHLIPC::SetROIRegions(int mainCount, const RegionRect* mainRegions, const int* mainLevels, int minorCount,
                                const RegionRect* minorRegions, const int* minorLevels, RecordQueue* q,
                                DeviceRoute route) {
  if (mainRegions == nullptr || minorRegions == nullptr) return QZWCOMMHLIPC_ERR;
  // Levels are needed only for a stream that has regions, while both region pointers are required
  // even at count 0.
  if (mainCount > IMAGE_ROI_REGIONS || minorCount > IMAGE_ROI_REGIONS ||
      (mainCount > 0 && mainLevels == nullptr) || (minorCount > 0 && minorLevels == nullptr))
    return QZWCOMMHLIPC_ERR;
  // Unlike the cover list, a forwarded route never puts the channel in its rows.
  const bool channelled = route.nvrForward == 0 && route.channel >= 2;
  ImageValueWriter w(pComm, kRoi);
  const int counts[2] = {mainCount, minorCount};
  const RegionRect* const regions[2] = {mainRegions, minorRegions};
  const int* const levels[2] = {mainLevels, minorLevels};
  const char* const tables[2] = {"main_roi", "minor_roi"};
  for (int s = 0; s < 2; ++s) {
    // A count of 0 or less writes no row for that stream, yet the spec below still names both
    // tables.
    for (int i = 0; i < counts[s]; ++i) {
      Rect(&w, tables[s], regions[s][i], i);
      w.Int("level", tables[s], levels[s][i], i);
      if (channelled) w.Int("channel", tables[s], route.channel, i);
    }
  }
  return w.Send(this, QZWCOMM_METHOD_DO, "add_ROI_regions ( main_roi minor_roi )", QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}
