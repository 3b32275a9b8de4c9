// The engine's locks and wake-ups.
//
// UtilMutex is a binary semaphore: not recursive (a second lock by the
// holder blocks for ever), and any thread may unlock it. WaitEvent works like
// a condition variable over a caller's UtilMutex; a signal while nobody waits
// is lost, and a waiter may wake more than once per signal burst, so waiters
// always test their condition again. NotifyEvent pairs a mutex with a wait
// event: producers signal it, its owner waits on it.
#pragma once
#include <stdint.h>

#include "platform/plat_sem.h"
#include "platform/plat_winerr.h"
#include "vms-libs/util/util_result.h"

typedef struct UtilMutex {
  PlatSem* handle;
} UtilMutex;

typedef struct WaitEvent {
  PlatSem* semaphore;
  int32_t waiters;
  UtilMutex waitersLock;
} WaitEvent;

typedef struct NotifyEvent {
  UtilMutex mutex;
  WaitEvent event;
} NotifyEvent;

// Returns the handle, null on failure (locking a null mutex then fails).
PlatSem* UtilMutexCreate(UtilMutex* mutex);
// 0 when taken, PLAT_WAIT_FAILED (-1) on failure.
[[nodiscard]] int32_t UtilMutexLock(UtilMutex* mutex);
// 0 when taken, PLAT_WAIT_TIMEOUT (258) when held by someone.
[[nodiscard]] int32_t UtilMutexTryLock(UtilMutex* mutex);
// Non-zero on success; 0 when it was not locked or has no handle.
int32_t UtilMutexUnlock(UtilMutex* mutex);
int32_t UtilMutexDestroy(UtilMutex* mutex);
// Module hooks kept for callers that bracket their use of the locks.
void UtilMutexModuleInit(void);
void UtilMutexModuleExit(void);

// 0, or -1 when the semaphore cannot be made.
int32_t WaitEventCreate(WaitEvent* event);
int32_t WaitEventDestroy(WaitEvent* event);
// Wakes one waiter if there is one; 0.
int32_t WaitEventSignal(WaitEvent* event);
// The caller holds outerMutex; it is released while waiting and held again
// on return, whatever the outcome. 0 woken, -1 failure.
int32_t WaitEventWait(WaitEvent* event, UtilMutex* outerMutex);
// As WaitEventWait; UTIL_ERR_TIMEOUT (-2) on time-out. A negative time-out waits without limit.
int32_t WaitEventTimedWait(WaitEvent* event, UtilMutex* outerMutex, int32_t milliseconds);

// Returns the waitersLock handle, null on failure.
PlatSem* NotifyEventCreate(NotifyEvent* notifyEvent);
int32_t NotifyEventDestroy(NotifyEvent* notifyEvent);
[[nodiscard]] int32_t NotifyEventLock(NotifyEvent* notifyEvent);
// Signals under the event's own mutex, so a consumer that tests for data
// and waits while holding it cannot miss the wake-up.
int32_t NotifyEventSignal(NotifyEvent* notifyEvent);
int32_t NotifyEventSignalUnlocked(NotifyEvent* notifyEvent);
// The caller holds the event's mutex (NotifyEventLock).
int32_t NotifyEventWait(NotifyEvent* notifyEvent);
int32_t NotifyEventTimedWait(int32_t milliseconds, NotifyEvent* notifyEvent);
int32_t NotifyEventUnlock(NotifyEvent* notifyEvent);

// Holds a UtilMutex for the life of a scope. A lock that fails (a mutex
// never made) is not unlocked at the end, so it cannot release a holder's.
class UtilMutexHold {
 public:
  explicit UtilMutexHold(UtilMutex* mutex)
      : mutex_(mutex), locked_(UtilMutexLock(mutex) == 0) {}
  ~UtilMutexHold() {
    if (locked_) UtilMutexUnlock(mutex_);
  }
  UtilMutexHold(const UtilMutexHold&) = delete;
  UtilMutexHold& operator=(const UtilMutexHold&) = delete;
  // True when the lock was taken.
  bool Locked() const { return locked_; }

 private:
  UtilMutex* mutex_;
  bool locked_;
};
