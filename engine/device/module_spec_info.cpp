/*
 * Unpacks a flat array of reply integers into the fish-eye record, bounding every device-sent
 * count before it drives a loop, and derives the length of a zero-padded list in the module
 * record.
 */
#include "engine/device/module_spec_info.h"

#include <string.h>

static int32_t CappedCount(int32_t count, int32_t slots) {
  if (count < 0) return 0;
  return count > slots ? slots : count;
}

int32_t FillFishEyeCapability(const int32_t values[FISH_EYE_SOURCE_VALUES], FishEyeCapabilityInfo* out) {
  if (values == nullptr || out == nullptr) return -1;
  memset(out, 0, sizeof(*out));
  // The reply gives at most two set modes; the count comes from the device
  // and is capped at them.
  int32_t setModes = CappedCount(values[2], 2);
  for (int32_t i = 0; i < setModes; i++) {
    // The entry's value picks the flag, not its position, so {1, 0} and {0, 1} give the same
    // result and other values set nothing.
    if (values[i] == 0) out->set_mode0 = 1;
    if (values[i] == 1) out->set_mode1 = 1;
  }
  // A count of 7 becomes 5, which keeps 3 + i at or below 7, short of the count itself at 8.
  int32_t top = CappedCount(values[8], FISH_EYE_TOP_MODES);
  for (int32_t i = 0; i < top; i++) out->top_display_mode[i] = values[3 + i];
  out->top_display_count = top;
  int32_t wall = CappedCount(values[12], FISH_EYE_WALL_MODES);
  for (int32_t i = 0; i < wall; i++) out->wall_display_mode[i] = values[9 + i];
  out->wall_display_count = wall;
  // Fractions arrive as integers scaled by 10000: 5000 becomes 0.5.
  out->invalid_pixel = static_cast<float>(values[13]) / 10000.0f;
  out->osd_in_video = values[14];
  out->video_type_flag = values[15] == 0 ? 1 : 0;
  out->center_calibration = values[16];
  out->circle_center_x = static_cast<float>(values[17]) / 10000.0f;
  out->circle_center_y = static_cast<float>(values[18]) / 10000.0f;
  out->radius = static_cast<float>(values[19]) / 10000.0f;
  return 0;
}

int32_t ModuleSpecGetByPageCount(const ModuleSpecInfo* spec) {
  if (spec == nullptr) return 0;
  // Scanning from the end keeps a zero between kinds: {3, 0, 5, 0, ...} gives 3.
  int32_t count = MODULE_SPEC_VERSION_SLOTS;
  while (count > 0 && spec->support_get_by_page[count - 1] == 0) count--;
  return count;
}
