// Wall-clock targets for tests that set the clock seam to a local time.
#pragma once
#include <stdint.h>
#include <time.h>

namespace kit {

// The epoch milliseconds of a local date and time (month 1..12), the zone
// and daylight saving as mktime sees them.
inline int64_t LocalTimeMs(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return (int64_t)mktime(&t) * 1000;
}

}  // namespace kit
