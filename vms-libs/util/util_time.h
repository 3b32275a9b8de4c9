// Clocks, calendar helpers, the library's strftime subset and random UUIDs.
//
// Times are seconds since 1970. The wall clock and the tick clocks come from
// platform/plat_clock.h, so tests can move them.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Clocks.
int64_t GetTimeSeconds(void);
// Local wall time as milliseconds since 1970 (local fields through mktime).
int64_t GetLocalTimeMs(void);
uint64_t GetTickMs(void);
uint64_t GetMicroseconds(void);
// Local hour minus UTC hour of now, corrected by 24 when the dates differ.
int32_t GetUtcOffsetHours(void);

// Calendar.
int32_t IsLeapYear(int32_t year);
int32_t GetDaysInYear(int32_t year);
// -1 for a month outside 1..12.
int32_t GetDaysInMonth(int32_t year, int32_t month);
// Local fields to a time; the C library decides daylight saving.
int64_t MakeTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
// The UTC day of time + zoneHours*3600, with the clock at 00:00:00 (or
// 23:59:59), converted back as local fields. 0 when time cannot be split.
int64_t GetDayStart(int64_t time, int32_t zoneHours);
int64_t GetDayEnd(int64_t time, int32_t zoneHours);
int64_t GetDayStartDaysAgo(int32_t days);
// 1 when both times, shifted by zoneHours, share the UTC fields named.
int32_t IsSameYear(int64_t time1, int64_t time2, int32_t zoneHours);
int32_t IsSameMonth(int64_t time1, int64_t time2, int32_t zoneHours);
int32_t IsSameDay(int64_t time1, int64_t time2, int32_t zoneHours);
int32_t IsSameHour(int64_t time1, int64_t time2, int32_t zoneHours);

// Formats the local time of `time` with the letters
// % A a B b Y m d H I M S p j w c x. -1 for null arguments, an unknown
// letter, or a result that does not fit in outSize (out then holds the part
// that fitted, terminated); else 0.
int32_t FormatTime(int64_t time, const char* format, char* out, size_t outSize);

// A random version-4 UUID, 8-4-4-4-12 with dashes (36 characters) or 32 hex
// digits without, from the system's random generator. -1 when size < 37 or
// no random bytes can be had; else 0.
int32_t MakeUuidText(char* out, size_t size, int32_t dashes);
