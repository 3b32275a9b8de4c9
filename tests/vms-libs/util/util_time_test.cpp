/*
 * Checks the calendar, clock and UUID helpers around one fixed moment, kT, a Sunday afternoon in
 * January 2025. The fixture sets the time zone to UTC for each test, and single tests change it to
 * see local time at work. Where a helper reads the clock itself, the test shifts the wall clock or
 * switches to a manual one through the platform layer. Zone, offset and manual mode belong to the
 * whole process, so TearDown resets them.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/util_time.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <set>
#include <string>

#include "platform/plat_clock.h"
#include "vms-libs/util/util_result.h"

namespace {

class UtilTimeTest : public testing::Test {
 protected:
  void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    // The C library takes over a changed TZ reliably only after tzset.
    tzset();
  }
  void SetUp() override { SetZone("UTC"); }
  void TearDown() override {
    PlatClockSetWallOffsetMs(0);
    PlatClockSetManual(0);
    unsetenv("TZ");
    tzset();
  }
  // 2025-01-05 13:04:09 UTC
  static constexpr int64_t kT = 1736082249;
};

TEST_F(UtilTimeTest, DaysInMonthAndYear) {
  struct {
    int year, month, days;
  } cases[] = {{2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29}, {2023, 2, 28}, {2023, 13, -1},
               {2023, 0, -1}, {2023, 9, 30}, {2023, 12, 31}, {-4, 2, 28}};
  // Century years are leap years only when they divide by 400, hence 1900 against 2000. Year -4
  // gets 28 days although it divides by 4, and a month outside 1 to 12 gives -1.
  for (auto& c : cases) EXPECT_EQ(GetDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  EXPECT_EQ(GetDaysInYear(2024), 366);
  EXPECT_EQ(GetDaysInYear(2100), 365);
  EXPECT_EQ(GetDaysInYear(2000), 366);
}

TEST_F(UtilTimeTest, FormatTimeLetters) {
  struct {
    int64_t time;
    const char* format;
    const char* expected;
  } cases[] = {
      {kT, "%Y%m%d_%H%M%S.log", "20250105_130409.log"},
      {kT, "%c", "2025-01-05 13:04:09"},
      {kT, "%x|%%|%A %a|%B %b", "2025-01-05|%|Sunday Sun|January Jan"},
      {kT, "%I %p %w", "01 PM 0"},
      {kT - 13 * 3600 - 4 * 60 - 9 - 4 * 86400, "%j %I %p", "0 00 AM"},  // 1 January, midnight
      {kT - 30 * 60, "%I:%M %p", "00:34 PM"},  // 12:34 gives hour 00
      {kT + 240 * 86400, "%b %a", "Sept Tues"},
      {kT + 4 * 86400, "%a %A", "Thur Thursday"},
      {kT, "tail%", "tail"},
  };
  for (auto& c : cases) {
    char out[64];
    EXPECT_EQ(FormatTime(c.time, c.format, out, sizeof out), 0) << c.format;
    EXPECT_STREQ(out, c.expected) << c.format;
  }
}

TEST_F(UtilTimeTest, FormatTimeRefusals) {
  char out[8];
  EXPECT_EQ(FormatTime(kT, "ab%qcd", out, sizeof out), UTIL_ERR_FAILED);
  // Formatting stops at the unknown letter, and what was written before it stays as a terminated
  // text.
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(FormatTime(kT, "%c", out, sizeof out), UTIL_ERR_FAILED);  // does not fit: cut, terminated
  EXPECT_EQ(strlen(out), 7u);
  EXPECT_EQ(FormatTime(kT, nullptr, out, sizeof out), UTIL_ERR_FAILED);
  EXPECT_EQ(FormatTime(kT, "%Y", nullptr, 8), UTIL_ERR_FAILED);
  // Four digits and the NUL fill the 5 bytes exactly.
  EXPECT_EQ(FormatTime(kT, "%Y", out, 5), 0);
  EXPECT_STREQ(out, "2025");
}

TEST_F(UtilTimeTest, FormatTimeUsesLocalTime) {
  SetZone("UTC-2");  // POSIX sign: two hours east of UTC
  char out[32];
  ASSERT_EQ(FormatTime(kT, "%H", out, sizeof out), 0);
  EXPECT_STREQ(out, "15");
}

TEST_F(UtilTimeTest, DayStartEndAndSameFields) {
  EXPECT_EQ(GetDayStart(kT, 0), kT - (13 * 3600 + 4 * 60 + 9));
  // The end of a day is its last second, 23:59:59, not the next midnight.
  EXPECT_EQ(GetDayEnd(kT, 0), kT - (13 * 3600 + 4 * 60 + 9) + 86399);
  // Shifted by +12 hours the time falls on the next UTC day.
  EXPECT_EQ(GetDayStart(kT, 12), kT - (13 * 3600 + 4 * 60 + 9) + 86400);
  EXPECT_EQ(IsSameDay(kT, kT + 3600, 0), 1);
  // 13:04:09 plus 11 hours is 00:04:09 on the next day.
  EXPECT_EQ(IsSameDay(kT, kT + 11 * 3600, 0), 0);
  // The shift of -2 hours moves 00:04 and 01:04 on 6 January back to 22:04 and 23:04 on the 5th,
  // still one day.
  EXPECT_EQ(IsSameDay(kT + 11 * 3600, kT + 12 * 3600, -2), 1);
  EXPECT_EQ(IsSameHour(kT, kT + 60, 0), 1);
  EXPECT_EQ(IsSameHour(kT, kT + 3600, 0), 0);
  EXPECT_EQ(IsSameMonth(kT, kT + 20 * 86400, 0), 1);
  // 30 days after 5 January is 4 February, while 20 days stays within the month.
  EXPECT_EQ(IsSameMonth(kT, kT + 30 * 86400, 0), 0);
  EXPECT_EQ(IsSameYear(kT, kT + 300 * 86400, 0), 1);
  EXPECT_EQ(IsSameYear(kT, kT + 400 * 86400, 0), 0);
  EXPECT_EQ(MakeTime(2025, 1, 5, 13, 4, 9), kT);
}

TEST_F(UtilTimeTest, DayStartDaysAgoFollowsTheWallClock) {
  int64_t now = PlatClockWallMs();
  // The offset is the distance from the real time to kT, so the wall clock reads kT from here and
  // runs on.
  PlatClockSetWallOffsetMs(kT * 1000 - now);
  EXPECT_EQ(GetDayStartDaysAgo(2), kT - (13 * 3600 + 4 * 60 + 9) - 2 * 86400);
  // The clock keeps running between the calls, so a small difference is allowed.
  EXPECT_NEAR((double)GetTimeSeconds(), (double)kT, 1.0);
  EXPECT_NEAR((double)GetLocalTimeMs(), (double)kT * 1000, 1500.0);
}

TEST_F(UtilTimeTest, UtcOffsetAcrossTheEndOfAMonth) {
  int64_t now = PlatClockWallMs();
  // 2025-01-31 23:30 UTC: local (UTC+2) is already 1 February.
  PlatClockSetWallOffsetMs((int64_t)1738366200 * 1000 - now);
  SetZone("UTC-2");
  // Local day 1 against UTC day 31 must count as one day ahead, not 30 behind, for the answer to
  // be 2.
  EXPECT_EQ(GetUtcOffsetHours(), 2);
  SetZone("UTC+5");
  EXPECT_EQ(GetUtcOffsetHours(), -5);
  SetZone("UTC");
  EXPECT_EQ(GetUtcOffsetHours(), 0);
}

TEST_F(UtilTimeTest, TickClocksFollowTheClockSeam) {
  // In manual mode time stands still between calls, so the differences below can be compared
  // exactly.
  PlatClockSetManual(1);
  uint64_t ms = GetTickMs(), us = GetMicroseconds();
  PlatClockAdvanceMs(1000ull * 3600 * 24 * 30);  // a month of uptime
  EXPECT_EQ(GetTickMs() - ms, 1000ull * 3600 * 24 * 30);
  // 30 days are 2592000000000 microseconds, far more than 32 bits can hold.
  EXPECT_EQ(GetMicroseconds() - us, 1000000ull * 3600 * 24 * 30);
}

TEST_F(UtilTimeTest, UuidTextIsRandomVersion4) {
  char out[37];
  std::set<std::string> seen;
  std::set<char> digits;
  for (int i = 0; i < 200; i++) {
    ASSERT_EQ(MakeUuidText(out, sizeof out, 1), 0);
    ASSERT_EQ(strlen(out), 36u);
    EXPECT_EQ(out[8], '-');
    EXPECT_EQ(out[13], '-');
    EXPECT_EQ(out[18], '-');
    EXPECT_EQ(out[23], '-');
    // Character 14 is the UUID version. Character 19 carries the variant in its top two bits,
    // which leaves only 8, 9, a and b.
    EXPECT_EQ(out[14], '4');
    EXPECT_NE(strchr("89ab", out[19]), nullptr) << out;
    for (int k = 0; k < 36; k++) {
      if (k == 8 || k == 13 || k == 18 || k == 23) continue;
      ASSERT_NE(strchr("0123456789abcdef", out[k]), nullptr);
      // The version and variant places are left out because they are not free to take each digit.
      if (k != 14 && k != 19) digits.insert(out[k]);
    }
    seen.insert(out);
  }
  EXPECT_EQ(seen.size(), 200u);     // no repeats within the same second
  // 200 texts with 30 free places each give 6000 digits, so missing one of the 16 by chance is
  // practically impossible.
  EXPECT_EQ(digits.size(), 16u);    // every hex digit occurs, 'f' included
  ASSERT_EQ(MakeUuidText(out, sizeof out, 0), 0);
  EXPECT_EQ(strlen(out), 32u);
  // Without dashes the version digit moves from 14 to 12, as two dashes stood before it.
  EXPECT_EQ(out[12], '4');
  char small[36];
  // 36 bytes are refused even for the form without dashes, which has only 32 characters.
  EXPECT_EQ(MakeUuidText(small, sizeof small, 0), UTIL_ERR_FAILED);
}

}  // namespace
