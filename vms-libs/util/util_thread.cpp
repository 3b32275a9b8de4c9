#include "vms-libs/util/util_thread.h"

#include <stdlib.h>

#include "vms-libs/util/util_result.h"

namespace {

int32_t LoadClosed(UtilThread* t) { return __atomic_load_n(&t->closed, __ATOMIC_ACQUIRE); }
void StoreClosed(UtilThread* t, int32_t v) { __atomic_store_n(&t->closed, v, __ATOMIC_RELEASE); }

// Lets go of the thread's handle unless that was done before.
void CloseHandleOnce(UtilThread* t) {
  if (LoadClosed(t) == 0) {
    StoreClosed(t, 1);
    PlatThreadClose(t->handle);
    t->handle = nullptr;
  }
}

// Frees a detached thread's record when the routine returns, and also when
// the thread is ended by force and unwinds through here.
struct DetachedCleanup {
  UtilThread* t;
  ~DetachedCleanup() {
    // The starter stores the handle and then opens the record; wait for it.
    while (LoadClosed(t) != 0) PlatThreadSleepMs(1);
    StoreClosed(t, 1);
    PlatThreadClose(t->handle);
    free(t);
  }
};

void Entry(void* p) {
  UtilThread* t = (UtilThread*)p;
  if (__atomic_load_n(&t->detached, __ATOMIC_RELAXED)) {
    DetachedCleanup cleanup{t};
    t->result = t->routine(t->argument);
    return;
  }
  t->result = t->routine(t->argument);
}

}  // namespace

int32_t UtilThreadStart(UtilThreadRoutine routine, void* argument, int32_t detached,
                        UtilThread* thread) {
  if (!thread) return UTIL_ERR_FAILED;
  thread->argument = argument;
  thread->routine = routine;
  thread->detached = detached ? 1 : 0;
  thread->result = 0;
  thread->handle = nullptr;
  StoreClosed(thread, 1);
  if (!routine) return UTIL_ERR_FAILED;
  uint32_t tid = 0;
  PlatThread* h = PlatThreadCreate(Entry, thread, &tid);
  if (!h) {
    thread->routine = nullptr;
    return UTIL_ERR_FAILED;
  }
  thread->handle = h;
  thread->threadId = tid;
  StoreClosed(thread, 0);  // from here a detached thread may free the record
  return 0;
}

int32_t UtilThreadJoin(UtilThread* thread) {
  if (!thread || LoadClosed(thread) != 0) return UTIL_ERR_FAILED;
  if (PlatThreadWait(thread->handle) != 0) return UTIL_ERR_FAILED;
  CloseHandleOnce(thread);
  return 0;
}

int32_t UtilThreadDetach(UtilThread* thread) {
  if (!thread) return 0;
  CloseHandleOnce(thread);
  return 0;
}

int32_t UtilThreadTerminate(UtilThread* thread) {
  if (!thread || LoadClosed(thread) != 0) return UTIL_ERR_FAILED;
  return PlatThreadTerminate(thread->handle);
}

int64_t UtilThreadGetResult(UtilThread* thread) { return thread ? thread->result : 0; }

uint32_t UtilThreadCurrentId(void) { return PlatThreadCurrentId(); }

// Callers rename their thread on every pass of some loops, and a task may
// run on a thread it does not own, so the name is not passed on.
int32_t UtilThreadSetName(const char* name) { return name ? 0 : -1; }

void SleepMs(uint32_t milliseconds) { PlatThreadSleepMs(milliseconds); }

void SleepSeconds(uint32_t seconds) { PlatThreadSleepMs(seconds * 1000u); }
