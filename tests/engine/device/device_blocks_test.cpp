// Stored block layouts, the fish-eye fill and the bounded text copy.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <string>

#include "engine/device/field_codec.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/module_spec_info.h"

namespace {

// Offsets that a stored block depends on: a change here changes dev.db rows.
TEST(DeviceBlocksTest, StoredLayoutsKeepTheirOffsets) {
  EXPECT_EQ(0u, offsetof(ModuleSpecInfo, app_version));
  EXPECT_EQ(44u, offsetof(ModuleSpecInfo, record_max_slot_cnt));
  EXPECT_EQ(100u, offsetof(ModuleSpecInfo, streaming_support_versions));
  EXPECT_EQ(896u, offsetof(ModuleSpecInfo, audio_capability));
  EXPECT_EQ(56u, offsetof(MotorCapabilityInfo, overlap_width_percent));
  EXPECT_EQ(80u, offsetof(PTZCapabilityInfo, overlap_width_percent));
  EXPECT_EQ(148u, offsetof(PTZCapabilityInfo, reserved));
  EXPECT_EQ(780u, offsetof(AICapabilityInfo, pad0));
  EXPECT_EQ(712u, offsetof(ChannelBaseInfo, online));
  EXPECT_EQ(768u, offsetof(ChannelBaseInfo, mac));
  EXPECT_EQ(780u, offsetof(ChannelBaseInfo, streamType));
}

TEST(DeviceBlocksTest, FishEyeFillScalesAndCapsCounts) {
  int32_t v[FISH_EYE_SOURCE_VALUES] = {1, 0, 2, 11, 12, 13, 14, 15, 9, 21, 22, 23, 7, 2500, 1, 0, 1, 5000, 7500, 10000};
  FishEyeCapabilityInfo info;
  memset(&info, 0xAB, sizeof(info));
  ASSERT_EQ(0, FillFishEyeCapability(v, &info));
  EXPECT_EQ(1, info.set_mode0);
  EXPECT_EQ(1, info.set_mode1);
  // A count above the array (9 top modes, 7 wall modes) is capped.
  EXPECT_EQ(5, info.top_display_count);
  EXPECT_EQ(15, info.top_display_mode[4]);
  EXPECT_EQ(3, info.wall_display_count);
  EXPECT_EQ(23, info.wall_display_mode[2]);
  EXPECT_FLOAT_EQ(0.25f, info.invalid_pixel);
  EXPECT_EQ(1, info.osd_in_video);
  EXPECT_EQ(1, info.video_type_flag);
  EXPECT_EQ(1, info.center_calibration);
  EXPECT_FLOAT_EQ(0.5f, info.circle_center_x);
  EXPECT_FLOAT_EQ(0.75f, info.circle_center_y);
  EXPECT_FLOAT_EQ(1.0f, info.radius);

  int32_t w[FISH_EYE_SOURCE_VALUES] = {0, 1, -3};
  w[15] = 2;
  ASSERT_EQ(0, FillFishEyeCapability(w, &info));
  EXPECT_EQ(0, info.set_mode0);  // a negative count reads nothing
  EXPECT_EQ(0, info.top_display_count);
  EXPECT_EQ(0, info.video_type_flag);
  EXPECT_EQ(-1, FillFishEyeCapability(nullptr, &info));
}

struct TextCase {
  const char* text;
  size_t width;
  const char* expected;
  int32_t rc;
};

TEST(DeviceBlocksTest, TextCopyCutsOnCharacterBoundaries) {
  const TextCase cases[] = {
      {"abc", 8, "abc", 0},
      {"abcdefgh", 8, "abcdefg", DEVICE_TEXT_CUT},
      {"abcdef\xC3\xA9", 8, "abcdef", DEVICE_TEXT_CUT},          // é would straddle the end
      {"abcde\xC3\xA9z", 8, "abcde\xC3\xA9", DEVICE_TEXT_CUT},   // é fits whole
      {"ab\xE2\x82\xAC\xE2\x82\xAC", 8, "ab\xE2\x82\xAC", DEVICE_TEXT_CUT},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 8, "\xF0\x9F\x98\x80", DEVICE_TEXT_CUT},
      {"", 4, "", 0},
      {nullptr, 4, "", 0},
  };
  for (const TextCase& c : cases) {
    char field[16];
    memset(field, 'X', sizeof(field));
    EXPECT_EQ(c.rc, DeviceCopyText(field, c.width, c.text)) << (c.text ? c.text : "(null)");
    EXPECT_STREQ(c.expected, field);
    // Nothing beyond the field's width is touched.
    for (size_t i = c.width; i < sizeof(field); i++) EXPECT_EQ('X', field[i]);
  }
  char one[1];
  EXPECT_EQ(DEVICE_TEXT_CUT, DeviceCopyText(one, 1, "a"));
  EXPECT_EQ('\0', one[0]);
  EXPECT_EQ(-1, DeviceCopyText(nullptr, 4, "a"));
  char field[8];
  EXPECT_EQ(0, DeviceCopyTextN(field, sizeof(field), "abc\0def", 7));
  EXPECT_STREQ("abc", field);
}

}  // namespace
