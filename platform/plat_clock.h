// Monotonic and wall clocks of the engine.
//
// Every time-out in the engine is measured with PlatClockMonotonicMs/Us.
// Tests put the monotonic clock under manual control and step it, so a
// time-out is tested without sleeping for it. Blocking waits on kernel
// objects (semaphores, poll) still use real time.
#pragma once
#include <stdint.h>

uint64_t PlatClockMonotonicMs(void);
uint64_t PlatClockMonotonicUs(void);
// Wall clock, since 1970-01-01 UTC.
int64_t PlatClockWallMs(void);
int64_t PlatClockWallUs(void);
// The wall clock read cheaply, a few milliseconds behind at most (the
// kernel's tick): for times kept in whole seconds. The same offset applies.
int64_t PlatClockWallCoarseMs(void);

// Test seam. With manual on, the monotonic clock stands still and moves only
// through PlatClockAdvanceMs; it starts from the real reading at the switch.
void PlatClockSetManual(int on);
int PlatClockIsManual(void);
void PlatClockAdvanceMs(uint64_t ms);
// Shifts the wall clock by an offset (0 restores the real time).
void PlatClockSetWallOffsetMs(int64_t offsetMs);
