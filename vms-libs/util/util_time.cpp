// Clocks, calendar helpers, FormatTime and MakeUuidText.
#include "vms-libs/util/util_time.h"

#include <openssl/rand.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform/plat_clock.h"
#include "vms-libs/util/util_result.h"

namespace {

// Index 0 is a filler, so months 1 to 12 index the table directly; February holds 28, and
// GetDaysInMonth handles the leap day before it looks here.
const int kDaysInMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const char* const kHalfDay[2] = {"AM", "PM"};
const char* const kMonthFull[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
// FormatTime writes these for %b. "Sept" has four letters, so the output width varies with the
// month.
const char* const kMonthShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
const char* const kDayFull[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kDayShort[7] = {"Sun", "Mon", "Tues", "Wed", "Thur", "Fri", "Sat"};

bool SplitUtc(int64_t time, struct tm* out) {
  time_t t = (time_t)time;
  return gmtime_r(&t, out) != nullptr;
}

// Reads the fields as local time. mktime gives -1 on failure, which becomes 0 here, so callers
// cannot tell a failure from the start of 1970.
int64_t LocalFieldsToTime(struct tm* fields) {
  // A negative value makes mktime work out daylight saving itself; a flag left over from gmtime_r
  // would say "not in effect" and could move the result by an hour.
  fields->tm_isdst = -1;
  time_t t = mktime(fields);
  return t == (time_t)-1 ? 0 : (int64_t)t;
}

// Takes the date from the UTC fields of the shifted time, replaces the clock and converts the
// fields back as local ones. With the host at UTC+8 and zoneHours 8, 1700000000 (22:13:20 UTC on
// 14 November 2023) shifts to 06:13:20 on the 15th, and its day start is 1699977600.
int64_t DayAt(int64_t shifted, int hour, int minute, int second) {
  struct tm f;
  if (!SplitUtc(shifted, &f)) return 0;
  f.tm_hour = hour;
  f.tm_min = minute;
  f.tm_sec = second;
  return LocalFieldsToTime(&f);
}

// Compares the UTC fields of two shifted times up to `depth`
// (1 year, 2 month, 3 day, 4 hour).
int32_t SameFields(int64_t t1, int64_t t2, int32_t zoneHours, int depth) {
  struct tm a, b;
  // The cast comes before the multiplication so that the shift is computed in 64 bits. A time that
  // cannot be split counts as different.
  if (!SplitUtc(t1 + (int64_t)zoneHours * 3600, &a) || !SplitUtc(t2 + (int64_t)zoneHours * 3600, &b)) return 0;
  if (a.tm_year != b.tm_year) return 0;
  // Each depth also requires the coarser fields to match, so March 2023 and March 2024 are not the
  // same month.
  if (depth >= 2 && a.tm_mon != b.tm_mon) return 0;
  if (depth >= 3 && a.tm_mday != b.tm_mday) return 0;
  if (depth >= 4 && a.tm_hour != b.tm_hour) return 0;
  return 1;
}

// Bounded appender: remembers when something did not fit.
struct Out {
  char* buf;
  size_t size;
  size_t len = 0;
  bool full = false;
  void Put(const char* s) {
    for (; *s; s++) {
      // One byte stays reserved for the terminator: a size of 5 takes 4 characters. This keeps len
      // at most size - 1, which FormatTime relies on when it writes the final NUL.
      if (len + 1 >= size) {
        full = true;
        return;
      }
      buf[len++] = *s;
    }
  }
  // Formats with fewer than six conversions leave the remaining arguments unused, which printf
  // allows.
  void Printf(const char* fmt, int a, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0) {
    char tmp[64];
    snprintf(tmp, sizeof tmp, fmt, a, b, c, d, e, f);
    Put(tmp);
  }
};

}  // namespace

int64_t GetTimeSeconds(void) { return PlatClockWallMs() / 1000; }

int64_t GetLocalTimeMs(void) {
  int64_t ms = PlatClockWallMs();
  time_t t = (time_t)(ms / 1000);
  struct tm local;
  if (!localtime_r(&t, &local)) return 0;
  // struct tm holds whole seconds only, so the milliseconds are added back after the conversion.
  return LocalFieldsToTime(&local) * 1000 + ms % 1000;
}

// A monotonic count suits measuring intervals; it cannot be compared with the wall time of
// GetTimeSeconds.
uint64_t GetTickMs(void) { return PlatClockMonotonicMs(); }

uint64_t GetMicroseconds(void) { return PlatClockMonotonicUs(); }

int32_t GetUtcOffsetHours(void) {
  time_t t = (time_t)(PlatClockWallMs() / 1000);
  struct tm local, utc;
  if (!localtime_r(&t, &local) || !gmtime_r(&t, &utc)) return 0;
  // The hour difference alone is off by a day when the dates differ. At UTC+8 and 20:00 UTC it is
  // 4 - 20 = -16, and adding 24 gives 8; at UTC-5 and 02:00 UTC it is 21 - 2 = 19, and taking off
  // 24 gives -5.
  int32_t hours = local.tm_hour - utc.tm_hour;
  // Compare whole dates: a bare day-of-month comparison is wrong across the
  // end of a month or year.
  int localDate = (local.tm_year * 400) + local.tm_yday;
  // The factor 400 exceeds the largest tm_yday (365), so a later year always compares greater: 31
  // December 2023 gives 123 * 400 + 364 = 49564 and 1 January 2024 gives 49600.
  int utcDate = (utc.tm_year * 400) + utc.tm_yday;
  if (localDate > utcDate) hours += 24;
  else if (localDate < utcDate) hours -= 24;
  return hours;
}

// Century years count only when 400 divides them: 2000 and 2024 are leap years, 1900 is not.
int32_t IsLeapYear(int32_t year) { return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 1 : 0; }

int32_t GetDaysInYear(int32_t year) { return IsLeapYear(year) ? 366 : 365; }

int32_t GetDaysInMonth(int32_t year, int32_t month) {
  if (month < 1 || month > 12) return UTIL_ERR_FAILED;
  // A negative year skips the leap test, so its February has 28 days.
  if (month == 2 && year >= 0 && IsLeapYear(year)) return 29;
  return kDaysInMonth[month];
}

// mktime normalizes fields outside their range, so day 32 of January becomes 1 February. Unlike
// LocalFieldsToTime, this passes a -1 from mktime on to the caller.
int64_t MakeTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  struct tm f;
  memset(&f, 0, sizeof f);
  f.tm_year = year - 1900;
  f.tm_mon = month - 1;
  f.tm_mday = day;
  f.tm_hour = hour;
  f.tm_min = minute;
  f.tm_sec = second;
  f.tm_isdst = -1;
  return (int64_t)mktime(&f);
}

int64_t GetDayStart(int64_t time, int32_t zoneHours) { return DayAt(time + (int64_t)zoneHours * 3600, 0, 0, 0); }

int64_t GetDayEnd(int64_t time, int32_t zoneHours) { return DayAt(time + (int64_t)zoneHours * 3600, 23, 59, 59); }

int64_t GetDayStartDaysAgo(int32_t days) { return DayAt(GetTimeSeconds() - (int64_t)days * 86400, 0, 0, 0); }

int32_t IsSameYear(int64_t t1, int64_t t2, int32_t z) { return SameFields(t1, t2, z, 1); }
int32_t IsSameMonth(int64_t t1, int64_t t2, int32_t z) { return SameFields(t1, t2, z, 2); }
int32_t IsSameDay(int64_t t1, int64_t t2, int32_t z) { return SameFields(t1, t2, z, 3); }
int32_t IsSameHour(int64_t t1, int64_t t2, int32_t z) { return SameFields(t1, t2, z, 4); }

int32_t FormatTime(int64_t time, const char* format, char* out, size_t outSize) {
  if (!format || !out || outSize == 0) return UTIL_ERR_FAILED;
  // Terminated before anything else can fail, so out is a valid empty text even when the time
  // cannot be split.
  out[0] = '\0';
  time_t t = (time_t)time;
  struct tm f;
  if (!localtime_r(&t, &f)) return UTIL_ERR_FAILED;
  Out o{out, outSize};
  int32_t rc = 0;
  // Stops at the first text that did not fit; otherwise a later, shorter piece could be appended
  // behind the gap.
  for (const char* p = format; *p && !o.full; p++) {
    if (*p != '%') {
      char one[2] = {*p, 0};
      o.Put(one);
      continue;
    }
    p++;
    if (!*p) break;  // a '%' at the very end writes nothing
    int year = f.tm_year + 1900, mon = f.tm_mon + 1;
    switch (*p) {
      case '%': o.Put("%"); break;
      case 'A': o.Put(kDayFull[f.tm_wday]); break;
      case 'a': o.Put(kDayShort[f.tm_wday]); break;
      case 'B': o.Put(kMonthFull[f.tm_mon]); break;
      case 'b': o.Put(kMonthShort[f.tm_mon]); break;
      case 'Y': o.Printf("%04d", year); break;
      case 'm': o.Printf("%02d", mon); break;
      case 'd': o.Printf("%02d", f.tm_mday); break;
      case 'H': o.Printf("%02d", f.tm_hour); break;
      case 'I': o.Printf("%02d", f.tm_hour % 12); break;
      case 'M': o.Printf("%02d", f.tm_min); break;
      case 'S': o.Printf("%02d", f.tm_sec); break;
      case 'p': o.Put(kHalfDay[f.tm_hour >= 12 ? 1 : 0]); break;
      case 'j': o.Printf("%d", f.tm_yday); break;
      case 'w': o.Printf("%d", f.tm_wday); break;
      case 'c': o.Printf("%04d-%02d-%02d %02d:%02d:%02d", year, mon, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec); break;
      case 'x': o.Printf("%04d-%02d-%02d", year, mon, f.tm_mday); break;
      default: rc = -1; break;
    }
    // The break inside the switch leaves only the switch, so the loop needs its own. What was
    // written before the unknown letter stays in out.
    if (rc) break;
  }
  out[o.len] = '\0';
  if (o.full) return UTIL_ERR_FAILED;
  return rc;
}

int32_t MakeUuidText(char* out, size_t size, int32_t dashes) {
  // 32 hex digits, 4 dashes and the terminator make 37; that size is required without dashes too.
  if (!out || size < 37) return UTIL_ERR_FAILED;
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) return UTIL_ERR_FAILED;
  b[6] = (unsigned char)((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = (unsigned char)((b[8] & 0x3F) | 0x80);  // variant 10xx: 8, 9, a or b
  static const char kHex[] = "0123456789abcdef";
  size_t n = 0;
  for (int i = 0; i < 16; i++) {
    out[n++] = kHex[b[i] >> 4];
    out[n++] = kHex[b[i] & 0x0F];
    // Dashes after 4, 6, 8 and 10 bytes give the groups of 8, 4, 4, 4 and 12 digits.
    if (dashes && (i == 3 || i == 5 || i == 7 || i == 9)) out[n++] = '-';
  }
  out[n] = '\0';
  return 0;
}
