// Whether a share's weekly period is running, and the share request ids.
#include <time.h>

#include "engine/context/share_list_context.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/sequence_id.h"
#include "vms-libs/util/util_time.h"

namespace {

const int32_t kMinutesPerDay = 1440;

// Now, as local weekday (0 Monday ... 6 Sunday) and minute of the day.
bool LocalNow(int32_t* weekday, int32_t* minuteOfDay) {
  // The C library counts weekdays from Sunday as 0. Adding 6 modulo 7 moves Monday from 1 to 0 and
  // Sunday from 0 to 6, matching the day mask's bits.
  time_t now = static_cast<time_t>(PlatClockWallMs() / 1000);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return false;
  *weekday = (local.tm_wday + 6) % 7;
  *minuteOfDay = local.tm_hour * 60 + local.tm_min;
  return true;
}

}  // namespace

int32_t ShareListContext::IsInSharePeriodAt(const IPCSharePeriod& period, int32_t weekday, int32_t minuteOfDay) {
  const int32_t* w = period.w;
  const int32_t start = w[IPC_PERIOD_START_HOUR] * 60 + w[IPC_PERIOD_START_MINUTE];
  const int32_t end = w[IPC_PERIOD_END_HOUR] * 60 + w[IPC_PERIOD_END_MINUTE];
  const int32_t mask = w[IPC_PERIOD_DAY_MASK];
  // Equal start and end count as past midnight too, so 08:00 to 08:00 runs a full day from the
  // marked weekday's 08:00.
  const bool pastMidnight = start >= end;
  const int32_t m = minuteOfDay;
  const bool today = (mask & (1 << weekday)) != 0;
  // The end minute is outside the period. For Monday 22:00 to 06:00, start is 1320 and end 360;
  // Monday 23:00 is 1380, below 1800, so it matches here. Tuesday 05:00 is 300, below 360, and
  // matches through yesterday's bit further down.
  if (today && start <= m && m < (pastMidnight ? end + kMinutesPerDay : end)) return 1;
  // The tail of a period that began yesterday evening.
  const bool yesterday = (mask & (1 << ((weekday + 6) % 7))) != 0;
  if (pastMidnight && yesterday && m < end) return 1;
  return 0;
}

int32_t ShareListContext::IsInSharePeriod(int32_t startHour, int32_t startMinute, int32_t endHour, int32_t endMinute,
                                          int32_t dayMask) {
  int32_t weekday = 0, minute = 0;
  if (!LocalNow(&weekday, &minute)) return 0;
  IPCSharePeriod p{{dayMask, startHour, startMinute, endHour, endMinute}};
  return IsInSharePeriodAt(p, weekday, minute);
}

int32_t ShareListContext::ShareAllowsNow(const IPCShareInfo* share) {
  if (share == nullptr) return 0;
  int32_t weekday = 0, minute = 0;
  if (!LocalNow(&weekday, &minute)) return 0;
  // The count is capped to the array's size; a count of zero or less means no period, and the
  // answer is 0.
  int32_t n = share->periodCount < IPC_SHARE_MAX_PERIODS ? share->periodCount : IPC_SHARE_MAX_PERIODS;
  for (int32_t i = 0; i < n; i++)
    if (IsInSharePeriodAt(share->periods[i], weekday, minute)) return 1;
  return 0;
}

int64_t ShareListContext::MakeShareRequestId() {
  uint64_t tick = GetTickMs();
  uint32_t next = QZShareIdGenerator()->Next();
  // The sum is made in 32 bits, so a carry never reaches the tick's upper half. Low bits
  // 0xFF000010 with sequence 3 give 0x02000010.
  uint32_t low = static_cast<uint32_t>(tick) + (next % 65535u) * (1u << 24);
  return static_cast<int64_t>((tick & 0xFFFFFFFF00000000ull) | low);
}
