// The time-zone table and the time conversions: offsets of the table's
// telling rows, the week-of-month rules, the daylight-saving correction
// around its edges (also for a period across the new year) and the text
// conversions. Local time is fixed by TZ so the cases hold anywhere.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "shell/widgets/qz_abstract_time_impl.h"
#include "vms-libs/util/util_time.h"

namespace {

class TimeImplTest : public ::testing::Test {
 protected:
  void SetUp() override { SetZone("UTC"); }
  void TearDown() override { SetZone("UTC"); }
  static void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  QZAbstractTimeImpl impl{nullptr};
};

TEST_F(TimeImplTest, ZoneTableHoldsTheStandardOffsets) {
  EXPECT_EQ(impl.zoneTable().size(), 92);
  struct Case {
    const char* zone;
    double hours;
  } cases[] = {
      {"Pacific/Midway", -11},    {"Pacific/Tongatapu", 13},  {"Canada/Newfoundland", -3.5},
      {"Asia/Tehran", 3.5},       {"Asia/Kabul", 4.5},        {"Asia/Kolkata", 5.5},
      {"Asia/Colombo", 5.5},      {"Asia/Katmandu", 5.75},    {"Asia/Rangoon", 6.5},
      {"Australia/Adelaide", 9.5}, {"Australia/Darwin", 9.5}, {"America/Chihuahua", -7},
      {"America/Asuncion", -4},   {"America/Godthab", -3},    {"Africa/Casablanca", 0},
      {"UTC", 0},                 {"Europe/London", 0},       {"Atlantic/Reykjavik", 0},
      {"Asia/Damascus", 2},       {"Asia/Amman", 2},          {"Europe/Moscow", 3},
      {"Europe/Minsk", 3},        {"Asia/Istanbul", 3},       {"Asia/Magadan", 11},
      {"Asia/Kamchatka", 12},     {"America/New_York", -5},   {"Europe/Amsterdam", 1},
      {"Asia/Hong_Kong", 8},      {"Asia/Tokyo", 9},          {"Pacific/Auckland", 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(impl.zoneOffsetMs(QString::fromLatin1(c.zone)),
              static_cast<int64_t>(c.hours * 3600000))
        << c.zone;
  }
  float lowest = 0, highest = 0;
  for (float h : impl.zoneTable()) {
    lowest = qMin(lowest, h);
    highest = qMax(highest, h);
  }
  EXPECT_EQ(lowest, -11);
  EXPECT_EQ(highest, 13);
}

TEST_F(TimeImplTest, UnknownZoneIsAddedAtZeroAndEmptyMeansOwnZone) {
  EXPECT_EQ(impl.zoneOffsetMs("Mars/Olympus"), 0);
  EXPECT_TRUE(impl.zoneTable().contains("Mars/Olympus"));
  EXPECT_EQ(impl.zoneTable().size(), 93);
  // An empty own zone looks up the empty name.
  EXPECT_EQ(impl.zoneOffsetMs(QString()), 0);
  impl.setTimeZone("Asia/Kolkata", DstConfig());
  EXPECT_EQ(impl.zoneOffsetMs(QString()), 19800000);
  EXPECT_EQ(impl.zoneOffsetMs("Asia/Tokyo"), 9 * 3600000);
}

TEST_F(TimeImplTest, WeekRulesFindTheirDay) {
  struct Case {
    int year, month, week, weekday, hour, minute;
    int day;  // expected day of the month (in `month`)
  } cases[] = {
      {2024, 3, 5, 0, 2, 0, 31},   // last Sunday of March 2024 (five Sundays)
      {2023, 3, 5, 0, 2, 0, 26},   // last Sunday of March 2023: the 4th, as 5th is past the end
      {2021, 3, 5, 7, 1, 0, 28},   // weekday 7 is Sunday too
      {2024, 3, 2, 0, 2, 0, 10},   // second Sunday (US start)
      {2024, 11, 1, 0, 2, 0, 3},   // first Sunday (US end)
      {2024, 10, 1, 1, 0, 0, 7},   // first Monday, the 1st being a Tuesday
      {2024, 7, 1, 1, 0, 0, 1},    // first Monday on the 1st
      {2024, 2, 5, 4, 0, 0, 29},   // last Thursday of a leap February
      {2023, 2, 5, 3, 0, 0, 22},   // last Wednesday, 5th would be March 1st
      {2024, 12, 5, 2, 23, 59, 31},
  };
  for (const Case& c : cases) {
    uint32_t t = impl.transitionTime(c.year, c.month, c.week, c.weekday, c.hour, c.minute);
    EXPECT_EQ(static_cast<int64_t>(t), MakeTime(c.year, c.month, c.day, c.hour, c.minute, 0))
        << c.year << "-" << c.month << " week " << c.week << " weekday " << c.weekday;
  }
  // Rules naming no real day give no time.
  EXPECT_EQ(impl.transitionTime(2024, 13, 1, 0, 0, 0), 0u);
  EXPECT_EQ(impl.transitionTime(2024, 3, 0, 0, 0, 0), 0u);
  EXPECT_EQ(impl.transitionTime(2024, 3, 1, 8, 0, 0), 0u);
}

TEST_F(TimeImplTest, DayOffsetRulesCountFromTheSundayBefore) {
  // March 2024 begins on a Friday (5): day 0 is Sunday 25 February.
  struct Case {
    DstRule rule;
    int month, day;
  } cases[] = {
      {{3, 1, 0, 2, 0}, 2, 25},
      {{3, 1, 1, 2, 0}, 2, 26},
      {{3, 2, 0, 2, 0}, 3, 3},
      {{3, 5, 0, 2, 0}, 3, 24},
      {{3, 5, 7, 2, 0}, 3, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int64_t>(impl.transitionTimeByDays(2024, c.rule)),
              MakeTime(2024, c.month, c.day, c.rule.hour, c.rule.minute, 0))
        << c.rule.week << "/" << c.rule.weekday;
  }
}

DstConfig Europe() {
  DstConfig dst;
  dst.enabled = true;
  dst.offset = 3600000;
  dst.start = {3, 5, 0, 2, 0};   // last Sunday of March 02:00
  dst.end = {10, 5, 0, 3, 0};    // last Sunday of October 03:00
  return dst;
}

TEST_F(TimeImplTest, DstCorrectionAroundTheEdges) {
  impl.setTimeZone("Europe/Amsterdam", Europe());
  int64_t s = MakeTime(2024, 3, 31, 2, 0, 0);
  int64_t e = MakeTime(2024, 10, 27, 3, 0, 0);
  struct Case {
    int64_t t;
    bool full;
    int64_t seconds;
  } cases[] = {
      {s - 1, false, 0},     {s - 1, true, 0},      {s, false, 0},
      {s, true, 3600},       {s + 600, false, 600}, {s + 600, true, 3600},
      {s + 3600, false, 3600}, {s + 3601, false, 3600}, {e - 1, false, 3600},
      {e, false, 3600},      {e + 1, false, 0},     {e + 1, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(impl.dstOffsetSeconds(c.t, c.full), c.seconds) << c.t - s << " full " << c.full;
  }
  DstConfig off = Europe();
  off.enabled = false;
  impl.setTimeZone("Europe/Amsterdam", off);
  EXPECT_EQ(impl.dstOffsetSeconds(s + 7200, true), 0);
}

TEST_F(TimeImplTest, DstPeriodIsThatOfTheTimesOwnYear) {
  impl.setTimeZone("Europe/Amsterdam", Europe());
  // 2019 and 2031: summers of other years than this one.
  EXPECT_EQ(impl.dstOffsetSeconds(MakeTime(2019, 7, 1, 12, 0, 0), false), 3600);
  EXPECT_EQ(impl.dstOffsetSeconds(MakeTime(2031, 7, 1, 12, 0, 0), false), 3600);
  EXPECT_EQ(impl.dstOffsetSeconds(MakeTime(2019, 12, 1, 12, 0, 0), false), 0);
  // 2019's last Sunday of October was the 27th.
  EXPECT_EQ(impl.dstOffsetSeconds(MakeTime(2019, 10, 27, 2, 59, 0), true), 3600);
  EXPECT_EQ(impl.dstOffsetSeconds(MakeTime(2019, 10, 27, 3, 0, 1), true), 0);
}

TEST_F(TimeImplTest, DstPeriodAcrossTheNewYear) {
  // A southern summer: first Sunday of October to first Sunday of April.
  DstConfig south;
  south.enabled = true;
  south.offset = 3600000;
  south.start = {10, 1, 0, 2, 0};
  south.end = {4, 1, 0, 3, 0};
  impl.setTimeZone("Australia/Canberra", south);
  struct Case {
    int y, mo, d, h;
    int64_t seconds;
  } cases[] = {
      {2024, 1, 15, 12, 3600},  // in the summer that began in October 2023
      {2024, 4, 7, 2, 3600},    // just before its end (first Sunday of April 2024)
      {2024, 4, 7, 4, 0},       // just after
      {2024, 7, 1, 12, 0},      // winter
      {2024, 10, 6, 1, 0},      // before the start
      {2024, 10, 6, 4, 3600},   // after the start
      {2024, 12, 31, 23, 3600}, // into the new year's summer
  };
  for (const Case& c : cases) {
    EXPECT_EQ(impl.dstOffsetSeconds(MakeTime(c.y, c.mo, c.d, c.h, 0, 0), true), c.seconds)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h;
  }
}

TEST_F(TimeImplTest, LocalTextToUtc) {
  impl.setTimeZone("Asia/Tokyo", DstConfig());
  const QString fmt = "yyyy-MM-dd hh:mm:ss.zzz";
  int64_t noonUtc = MakeTime(2024, 6, 1, 12, 0, 0) * 1000;  // TZ is UTC here
  EXPECT_EQ(impl.localStringToUtcMs("2024-06-01 21:00:00", false, fmt, QString()), noonUtc);
  EXPECT_EQ(impl.localStringToUtcMs("2024-06-01 07:00:00", false, fmt, "America/New_York"),
            noonUtc);
  EXPECT_EQ(impl.localStringToUtcMs("2024-06-01 17:45:00", false, fmt, "Asia/Katmandu"), noonUtc);
  EXPECT_EQ(impl.localStringToUtcMs("not a time", false, fmt, QString()),
            QZAbstractTimeImpl::kInvalidTime);

  // With daylight saving: an hour less inside the period, the elapsed
  // seconds in its first hour.
  impl.setTimeZone("Europe/Amsterdam", Europe());
  EXPECT_EQ(impl.localStringToUtcMs("2024-06-01 14:00:00", true, fmt, QString()), noonUtc);
  EXPECT_EQ(impl.localStringToUtcMs("2024-06-01 13:00:00", false, fmt, QString()), noonUtc);
  int64_t s = MakeTime(2024, 3, 31, 2, 0, 0);
  EXPECT_EQ(impl.localStringToUtcMs("2024-03-31 02:10:00", true, fmt, "UTC"), s * 1000);
  EXPECT_EQ(impl.localStringToUtcMs("2024-03-31 03:10:00", true, fmt, "UTC"), (s + 600) * 1000);
}

TEST_F(TimeImplTest, TextOfAnHourMissingFromThisComputersZone) {
  // 02:30 on the last Sunday of March does not exist in Berlin; as the
  // wall-clock time of a device in Tokyo it is an ordinary time.
  SetZone("Europe/Berlin");
  impl.setTimeZone("Asia/Tokyo", DstConfig());
  int64_t utc = impl.localStringToUtcMs("2024-03-31 02:30:00", false, "yyyy-MM-dd hh:mm:ss.zzz",
                                        QString());
  EXPECT_EQ(utc, (1711852200LL - 9 * 3600) * 1000);
}

TEST_F(TimeImplTest, FormattingAndDates) {
  struct Case {
    int64_t t;
    const char* text;
  } cases[] = {
      {0, "1970-01-01 00:00:00"},
      {951782400, "2000-02-29 00:00:00"},
      {1704067199, "2023-12-31 23:59:59"},
      {-1, "1969-12-31 23:59:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(QZAbstractTimeImpl::formatUtcTime(c.t), c.text) << c.t;
  EXPECT_EQ(QZAbstractTimeImpl::dateFromTime(951782400), QDate(2000, 2, 29));
  // Beyond what the C library can break down.
  EXPECT_TRUE(QZAbstractTimeImpl::formatUtcTime(INT64_MAX).isNull());
  EXPECT_FALSE(QZAbstractTimeImpl::dateFromTime(INT64_MAX).isValid());
}

TEST_F(TimeImplTest, TwoDigits) {
  struct Case {
    int n;
    const char* text;
  } cases[] = {{0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {12, "12"},
               {123, "123"}, {-3, "-03"}, {-12, "-12"}};
  for (const Case& c : cases) EXPECT_EQ(QZAbstractTimeImpl::twoDigits(c.n), c.text) << c.n;
}

}  // namespace
