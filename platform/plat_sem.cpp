#include "platform/plat_sem.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include "platform/plat_winerr.h"
#include "platform/plat_result.h"

struct PlatSem {
  pthread_mutex_t lock;
  pthread_cond_t cond;  // on CLOCK_MONOTONIC
  int32_t count;
  int32_t maximum;
  int32_t sleepers;  // threads inside the condition wait
};

namespace {

// Unlocks on scope exit, also when a forced thread end unwinds through a
// wait (a cancelled pthread_cond_wait returns with the lock held).
struct LockGuard {
  pthread_mutex_t* m;
  explicit LockGuard(pthread_mutex_t* mu) : m(mu) { pthread_mutex_lock(m); }
  ~LockGuard() {
    if (m) pthread_mutex_unlock(m);
  }
  void Release() {
    if (m) pthread_mutex_unlock(m);
    m = nullptr;
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
};

// Counts a thread in the condition wait, also when a forced end unwinds it.
struct SleeperCount {
  PlatSem* sem;
  explicit SleeperCount(PlatSem* s) : sem(s) { sem->sleepers++; }
  ~SleeperCount() { sem->sleepers--; }
  SleeperCount(const SleeperCount&) = delete;
  SleeperCount& operator=(const SleeperCount&) = delete;
};

void DeadlineAfter(int32_t ms, struct timespec* ts) {
  clock_gettime(CLOCK_MONOTONIC, ts);
  ts->tv_sec += ms / 1000;
  ts->tv_nsec += (long)(ms % 1000) * 1000000L;
  if (ts->tv_nsec >= 1000000000L) {
    ts->tv_sec += 1;
    ts->tv_nsec -= 1000000000L;
  }
}

// Waits for a count with sem->lock held; takes it on success.
int32_t WaitLocked(PlatSem* sem, int32_t timeoutMs) {
  if (sem->count == 0) {
    if (timeoutMs == 0) return PLAT_WAIT_TIMEOUT;
    struct timespec deadline;
    if (timeoutMs > 0) DeadlineAfter(timeoutMs, &deadline);
    SleeperCount counted(sem);
    while (sem->count == 0) {
      int rc = timeoutMs < 0 ? pthread_cond_wait(&sem->cond, &sem->lock)
                             : pthread_cond_timedwait(&sem->cond, &sem->lock, &deadline);
      if (rc == ETIMEDOUT) {
        if (sem->count > 0) break;
        return PLAT_WAIT_TIMEOUT;
      }
      if (rc != 0) return PLAT_WAIT_FAILED;
    }
  }
  sem->count--;
  return PLAT_WAIT_OBJECT_0;
}

int32_t ReleaseLocked(PlatSem* sem, int32_t count) {
  if (count < 1 || count > sem->maximum - sem->count) return 0;
  sem->count += count;
  // Nobody asleep: nothing to wake (the common case of an uncontended lock).
  if (sem->sleepers == 0) return 1;
  if (count == 1)
    pthread_cond_signal(&sem->cond);
  else
    pthread_cond_broadcast(&sem->cond);
  return 1;
}

}  // namespace

PlatSem* PlatSemCreate(int32_t initial, int32_t maximum) {
  if (initial < 0 || maximum < 1 || initial > maximum) return nullptr;
  PlatSem* sem = (PlatSem*)calloc(1, sizeof(PlatSem));
  if (!sem) return nullptr;
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr) != 0) {
    free(sem);
    return nullptr;
  }
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  int rc = pthread_cond_init(&sem->cond, &attr);
  pthread_condattr_destroy(&attr);
  if (rc != 0) {
    free(sem);
    return nullptr;
  }
  if (pthread_mutex_init(&sem->lock, nullptr) != 0) {
    pthread_cond_destroy(&sem->cond);
    free(sem);
    return nullptr;
  }
  sem->count = initial;
  sem->maximum = maximum;
  return sem;
}

void PlatSemClose(PlatSem* sem) {
  if (!sem) return;
  pthread_cond_destroy(&sem->cond);
  pthread_mutex_destroy(&sem->lock);
  free(sem);
}

int32_t PlatSemWait(PlatSem* sem, int32_t timeoutMs) {
  if (!sem) return PLAT_WAIT_FAILED;
  LockGuard g(&sem->lock);
  return WaitLocked(sem, timeoutMs);
}

int32_t PlatSemRelease(PlatSem* sem, int32_t count) {
  if (!sem) return 0;
  LockGuard g(&sem->lock);
  return ReleaseLocked(sem, count);
}

int32_t PlatSemReleaseAndWait(PlatSem* toRelease, PlatSem* toWait, int32_t timeoutMs) {
  if (!toRelease || !toWait) return PLAT_WAIT_FAILED;
  if (toRelease == toWait) {
    LockGuard g(&toWait->lock);
    if (!ReleaseLocked(toWait, 1)) return PLAT_WAIT_FAILED;
    return WaitLocked(toWait, timeoutMs);
  }
  // Both locks are taken in address order, so two threads that release and
  // wait on the same pair in opposite roles cannot deadlock. toWait's lock
  // stays held from before the release until the condition wait drops it,
  // so a release of toWait by whoever takes toRelease next counts for us.
  PlatSem* first = toRelease < toWait ? toRelease : toWait;
  PlatSem* second = toRelease < toWait ? toWait : toRelease;
  LockGuard g1(&first->lock);
  LockGuard g2(&second->lock);
  int32_t ok = ReleaseLocked(toRelease, 1);
  if (toRelease == first)
    g1.Release();
  else
    g2.Release();
  if (!ok) return PLAT_WAIT_FAILED;
  return WaitLocked(toWait, timeoutMs);
}

int32_t PlatSemCount(PlatSem* sem) {
  if (!sem) return PLAT_ERR_FAILED;
  LockGuard g(&sem->lock);
  return sem->count;
}
