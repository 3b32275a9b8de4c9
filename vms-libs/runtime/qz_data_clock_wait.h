// A wait measured on the engine's monotonic clock (platform/plat_clock.h),
// so that tests move long waits forward with the clock seam instead of
// sleeping through them. The wait sleeps in short real-time slices on an
// event; a signal of that event only makes it look at the clock and the
// stop flag again.
#pragma once
#include <stdint.h>

#include <atomic>

#include "vms-libs/util/util_mutex.h"

// Waits until ms have passed on the monotonic clock, or until *stop (when
// given) is non-zero. The caller does not hold mutex. 0 when the time
// passed, 1 when stopped early. deadlineOut (when given) holds the deadline
// on the monotonic clock while waiting and 0 afterwards, so a test can move
// the clock to it.
int32_t QZDataClockWait(uint64_t ms, WaitEvent* event, UtilMutex* mutex,
                        const std::atomic<int32_t>* stop,
                        std::atomic<uint64_t>* deadlineOut = nullptr);
