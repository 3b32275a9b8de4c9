#include "platform/plat_clock.h"

#include <gtest/gtest.h>

TEST(PlatClock, ManualClockMovesOnlyWhenAdvanced) {
  PlatClockSetManual(1);
  uint64_t t0 = PlatClockMonotonicMs();
  EXPECT_EQ(t0, PlatClockMonotonicMs());
  PlatClockAdvanceMs(1500);
  EXPECT_EQ(t0 + 1500, PlatClockMonotonicMs());
  PlatClockSetManual(0);
  EXPECT_FALSE(PlatClockIsManual());
}

TEST(PlatClock, WallOffsetShiftsWallClock) {
  int64_t a = PlatClockWallMs();
  PlatClockSetWallOffsetMs(86400000);
  int64_t b = PlatClockWallMs();
  PlatClockSetWallOffsetMs(0);
  EXPECT_GE(b - a, 86400000 - 1000);
}
