/*
 * Fixes the deadline once, then sleeps in slices of at most 20 ms, looking at the stop flag and
 * the clock before each.
 */
#include "vms-libs/runtime/qz_data_clock_wait.h"

#include "platform/plat_clock.h"

namespace {
const uint64_t kSliceMs = 20;
}

int32_t QZDataClockWait(uint64_t ms, WaitEvent* event, UtilMutex* mutex,
                        const std::atomic<int32_t>* stop,
                        std::atomic<uint64_t>* deadlineOut) {
  uint64_t deadline = PlatClockMonotonicMs() + ms;
  if (deadlineOut != nullptr) *deadlineOut = deadline;
  int32_t result = 0;
  {
    UtilMutexHold hold(mutex);
    for (;;) {
      // The flag is tested before the clock, so a stop wins even when the deadline has passed too.
      if (stop != nullptr && stop->load() != 0) {
        result = 1;
        break;
      }
      uint64_t now = PlatClockMonotonicMs();
      if (now >= deadline) break;
      uint64_t left = deadline - now;
      WaitEventTimedWait(event, mutex, static_cast<int32_t>(left < kSliceMs ? left : kSliceMs));
    }
  }
  if (deadlineOut != nullptr) *deadlineOut = 0;
  return result;
}
