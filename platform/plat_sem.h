// Unnamed semaphores with a maximum count, as the engine's locks need them.
//
// A binary semaphore (maximum 1) is the engine's mutex: any thread may give
// it back, and a give beyond the maximum fails instead of counting up.
// A counting semaphore is the wake-up of a wait event. Timed waits run on
// CLOCK_MONOTONIC, so a change of the wall clock does not move them.
#pragma once
#include <stdint.h>

typedef struct PlatSem PlatSem;

// Infinite time-out of PlatSemWait / PlatSemReleaseAndWait.
#define PLAT_SEM_INFINITE (-1)

// Null when initial < 0, maximum < 1, initial > maximum or out of memory.
PlatSem* PlatSemCreate(int32_t initial, int32_t maximum);
void PlatSemClose(PlatSem* sem);

// Takes one count. timeoutMs < 0 waits without limit, 0 only tries.
// Returns PLAT_WAIT_OBJECT_0 (0), PLAT_WAIT_TIMEOUT (258) or PLAT_WAIT_FAILED
// (-1, also for a null semaphore).
int32_t PlatSemWait(PlatSem* sem, int32_t timeoutMs);

// Adds count (>= 1). Non-zero on success; 0 for a null semaphore or when the
// count would pass the maximum (then nothing is added).
int32_t PlatSemRelease(PlatSem* sem, int32_t count);

// Gives one count back to toRelease and waits on toWait in one step: no
// other thread can take toRelease and release toWait before this thread is
// counted as waiting on toWait, so such a release is never lost to it.
// Results as PlatSemWait; PLAT_WAIT_FAILED without waiting when toRelease
// cannot be given back (null, or already at its maximum).
int32_t PlatSemReleaseAndWait(PlatSem* toRelease, PlatSem* toWait, int32_t timeoutMs);

// Current count, for tests and diagnostics; -1 for null.
int32_t PlatSemCount(PlatSem* sem);
