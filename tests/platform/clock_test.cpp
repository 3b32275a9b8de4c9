#include <gtest/gtest.h>

#include "platform/plat_clock.h"

TEST(PlatClock, ManualClockMovesOnlyWhenAdvanced) {
  PlatClockSetManual(1);
  uint64_t t0 = PlatClockMonotonicMs();
  EXPECT_EQ(t0, PlatClockMonotonicMs());
  PlatClockAdvanceMs(1500);
  EXPECT_EQ(t0 + 1500, PlatClockMonotonicMs());
  PlatClockSetManual(0);
  EXPECT_FALSE(PlatClockIsManual());
}

TEST(PlatClock, WallOffsetShiftsWallClockByExactlyTheOffset) {
  // Bracketed by readings without the offset, so the shifted reading must
  // lie between them plus the offset, whatever time passes in between.
  const int64_t kDay = 86400000;
  int64_t before = PlatClockWallMs();
  PlatClockSetWallOffsetMs(kDay);
  int64_t shifted = PlatClockWallMs();
  int64_t shiftedUs = PlatClockWallUs();
  PlatClockSetWallOffsetMs(0);
  int64_t after = PlatClockWallMs();
  EXPECT_GE(shifted, before + kDay);
  EXPECT_LE(shifted, after + kDay);
  EXPECT_GE(shiftedUs / 1000, before + kDay);
  EXPECT_LE(shiftedUs / 1000, after + kDay);
}
