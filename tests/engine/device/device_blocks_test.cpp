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

}  // namespace
