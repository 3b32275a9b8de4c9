/*
 * Builds locks and wake-ups on one primitive, the platform's counting semaphore. A lock is a
 * semaphore that holds at most one unit; an event is a semaphore that starts empty, plus a count
 * of waiters under a small lock of its own. A waiter counts itself, gives up the outer lock and
 * sleeps in one platform step, then takes the outer lock again before it returns. A signal adds a
 * unit only when that count is not zero. NotifyEvent bundles an event with its outer lock and
 * forwards to the other two types. Destroy an event only after its last waiter has returned.
 */
#include "vms-libs/util/util_mutex.h"

#include "vms-libs/util/util_result.h"

PlatSem* UtilMutexCreate(UtilMutex* mutex) {
  if (!mutex) return nullptr;
  // One unit, at most one: the lock starts free, and unlocking a free lock would pass the maximum,
  // so it is refused.
  mutex->handle = PlatSemCreate(1, 1);
  return mutex->handle;
}

int32_t UtilMutexLock(UtilMutex* mutex) {
  if (!mutex) return PLAT_WAIT_FAILED;
  return PlatSemWait(mutex->handle, PLAT_SEM_INFINITE);
}

int32_t UtilMutexTryLock(UtilMutex* mutex) {
  if (!mutex) return PLAT_WAIT_FAILED;
  // A time-out of 0 only tests the semaphore, so even the holder gets PLAT_WAIT_TIMEOUT here
  // instead of blocking.
  return PlatSemWait(mutex->handle, 0);
}

int32_t UtilMutexUnlock(UtilMutex* mutex) {
  if (!mutex) return 0;
  return PlatSemRelease(mutex->handle, 1);
}

int32_t UtilMutexDestroy(UtilMutex* mutex) {
  if (!mutex) return UTIL_ERR_FAILED;
  PlatSemClose(mutex->handle);
  mutex->handle = nullptr;
  return 0;
}

void UtilMutexModuleInit(void) {}
void UtilMutexModuleExit(void) {}

int32_t WaitEventCreate(WaitEvent* event) {
  if (!event) return UTIL_ERR_FAILED;
  // Starting at 0 makes the first wait block; the large maximum lets units pile up when several
  // signals come before the waiters run.
  event->semaphore = PlatSemCreate(0, 0x7FFFFFFF);
  if (!event->semaphore) return UTIL_ERR_FAILED;
  event->waiters = 0;
  UtilMutexCreate(&event->waitersLock);
  return 0;
}

int32_t WaitEventDestroy(WaitEvent* event) {
  if (!event) return UTIL_ERR_FAILED;
  PlatSemClose(event->semaphore);
  event->semaphore = nullptr;
  UtilMutexDestroy(&event->waitersLock);
  return 0;
}

int32_t WaitEventSignal(WaitEvent* event) {
  if (!event) return UTIL_ERR_FAILED;
  if (UtilMutexLock(&event->waitersLock) != 0) return UTIL_ERR_FAILED;
  // Copied so that the semaphore is released outside waitersLock, which a woken waiter needs at
  // once to take itself off the count.
  int32_t waiters = event->waiters;
  UtilMutexUnlock(&event->waitersLock);
  // With nobody counted no unit is added; it would stay in the semaphore and wake some later
  // waiter for an old signal.
  if (waiters != 0) PlatSemRelease(event->semaphore, 1);
  return 0;
}

namespace {

int32_t WaitCommon(WaitEvent* event, UtilMutex* outerMutex, int32_t milliseconds) {
  if (!event || !outerMutex) return UTIL_ERR_FAILED;
  if (UtilMutexLock(&event->waitersLock) != 0) return UTIL_ERR_FAILED;
  // Counted while outerMutex is still held, so a signaller that takes that mutex afterwards is
  // sure to see this waiter.
  event->waiters++;
  UtilMutexUnlock(&event->waitersLock);

  // Releasing the outer mutex and starting the wait is one step, so a
  // signaller that takes the outer mutex after us cannot slip in between.
  int32_t rc = PlatSemReleaseAndWait(outerMutex->handle, event->semaphore, milliseconds);

  // A count left too high costs one spare wake-up, never a lost one.
  if (UtilMutexLock(&event->waitersLock) == 0) {
    // A signal that arrives after a time-out but before this line still counts this waiter and
    // leaves a unit behind, so a later wait may return at once.
    event->waiters--;
    UtilMutexUnlock(&event->waitersLock);
  }

  if (UtilMutexLock(outerMutex) != 0) return UTIL_ERR_FAILED;
  if (rc == PLAT_WAIT_OBJECT_0) return UTIL_OK;
  if (rc == PLAT_WAIT_TIMEOUT) return UTIL_ERR_TIMEOUT;
  return UTIL_ERR_FAILED;
}

}  // namespace

int32_t WaitEventWait(WaitEvent* event, UtilMutex* outerMutex) {
  return WaitCommon(event, outerMutex, PLAT_SEM_INFINITE);
}

int32_t WaitEventTimedWait(WaitEvent* event, UtilMutex* outerMutex, int32_t milliseconds) {
  // A negative time-out is the platform's "no limit" (-1 is INFINITE).
  if (milliseconds < 0) milliseconds = PLAT_SEM_INFINITE;
  return WaitCommon(event, outerMutex, milliseconds);
}

PlatSem* NotifyEventCreate(NotifyEvent* notifyEvent) {
  if (!notifyEvent) return nullptr;
  UtilMutexCreate(&notifyEvent->mutex);
  notifyEvent->event.semaphore = PlatSemCreate(0, 0x7FFFFFFF);
  if (!notifyEvent->event.semaphore) return nullptr;
  notifyEvent->event.waiters = 0;
  return UtilMutexCreate(&notifyEvent->event.waitersLock);
}

int32_t NotifyEventDestroy(NotifyEvent* notifyEvent) {
  if (!notifyEvent) return UTIL_ERR_FAILED;
  PlatSemClose(notifyEvent->event.semaphore);
  notifyEvent->event.semaphore = nullptr;
  UtilMutexDestroy(&notifyEvent->event.waitersLock);
  UtilMutexDestroy(&notifyEvent->mutex);
  return 0;
}

int32_t NotifyEventLock(NotifyEvent* notifyEvent) {
  if (!notifyEvent) return PLAT_WAIT_FAILED;
  return UtilMutexLock(&notifyEvent->mutex);
}

int32_t NotifyEventSignal(NotifyEvent* notifyEvent) {
  if (!notifyEvent) return UTIL_ERR_FAILED;
  if (UtilMutexLock(&notifyEvent->mutex) != 0) return UTIL_ERR_FAILED;
  WaitEventSignal(&notifyEvent->event);
  UtilMutexUnlock(&notifyEvent->mutex);
  return 0;
}

// For a caller that already holds the mutex: NotifyEventSignal would block for ever there, as the
// lock is not recursive.
int32_t NotifyEventSignalUnlocked(NotifyEvent* notifyEvent) {
  if (!notifyEvent) return UTIL_ERR_FAILED;
  return WaitEventSignal(&notifyEvent->event);
}

int32_t NotifyEventWait(NotifyEvent* notifyEvent) {
  if (!notifyEvent) return UTIL_ERR_FAILED;
  return WaitEventWait(&notifyEvent->event, &notifyEvent->mutex);
}

int32_t NotifyEventTimedWait(int32_t milliseconds, NotifyEvent* notifyEvent) {
  if (!notifyEvent) return UTIL_ERR_FAILED;
  return WaitEventTimedWait(&notifyEvent->event, &notifyEvent->mutex, milliseconds);
}

int32_t NotifyEventUnlock(NotifyEvent* notifyEvent) {
  if (!notifyEvent) return 0;
  return UtilMutexUnlock(&notifyEvent->mutex);
}
