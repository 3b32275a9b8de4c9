/*
 * Supplies monotonic and wall time, with two test controls kept in atomics: a manual mode that
 * replaces the monotonic reading and an offset added to the wall readings. The two are
 * independent, so manual mode does not stop the wall clock.
 */
#include "platform/plat_clock.h"

#include <atomic>
#include <time.h>

namespace {
std::atomic<int> g_manual{0};
std::atomic<uint64_t> g_manualUs{0};
std::atomic<int64_t> g_wallOffsetMs{0};

uint64_t RealMonotonicUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}
}  // namespace

uint64_t PlatClockMonotonicUs(void) {
  if (g_manual.load(std::memory_order_acquire)) return g_manualUs.load(std::memory_order_acquire);
  return RealMonotonicUs();
}

uint64_t PlatClockMonotonicMs(void) { return PlatClockMonotonicUs() / 1000u; }

int64_t PlatClockWallUs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // The offset is kept in milliseconds, so it is scaled here: 5 becomes 5000 microseconds.
  return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000 +
         g_wallOffsetMs.load(std::memory_order_relaxed) * 1000;
}

int64_t PlatClockWallMs(void) { return PlatClockWallUs() / 1000; }

int64_t PlatClockWallCoarseMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000 + g_wallOffsetMs.load(std::memory_order_relaxed);
}

void PlatClockSetManual(int on) {
  if (on) {
    // The start value is stored before the flag, so a reader that sees manual mode on also sees a
    // valid manual time.
    g_manualUs.store(RealMonotonicUs(), std::memory_order_release);
    g_manual.store(1, std::memory_order_release);
  } else {
    g_manual.store(0, std::memory_order_release);
  }
}

int PlatClockIsManual(void) { return g_manual.load(std::memory_order_acquire); }

// Steps made while manual mode is off are lost, because switching it on overwrites the counter.
void PlatClockAdvanceMs(uint64_t ms) { g_manualUs.fetch_add(ms * 1000u, std::memory_order_acq_rel); }

void PlatClockSetWallOffsetMs(int64_t offsetMs) { g_wallOffsetMs.store(offsetMs, std::memory_order_relaxed); }
