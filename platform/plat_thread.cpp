#include "platform/plat_thread.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "platform/plat_sem.h"
#include "platform/plat_result.h"

struct PlatThread {
  pthread_t id;
  int waited;  // touched only by the handle's owner
};

namespace {

// A thread ended by force unwinds without running the epilogues that clear
// AddressSanitizer's marks on dead stack frames; clear them for the part of
// the stack below us, or the sanitizer's own thread exit trips over them.
void ForgetDeadFrames() {
#if defined(__SANITIZE_ADDRESS__)
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  uintptr_t frame = (uintptr_t)__builtin_frame_address(0);
  if (low && frame > (uintptr_t)low) __asan_unpoison_memory_region(low, frame - (uintptr_t)low);
#endif
}

struct StartBlock {
  PlatThreadEntry entry;
  void* argument;
  uint32_t tid;
  PlatSem* started;
};

void* Trampoline(void* p) {
  StartBlock* sb = (StartBlock*)p;
  PlatThreadEntry entry = sb->entry;
  void* argument = sb->argument;
  sb->tid = PlatThreadCurrentId();
  PlatSemRelease(sb->started, 1);  // sb belongs to the creator from here
  try {
    entry(argument);
  } catch (...) {
    // Only a forced end unwinds to here (no exceptions cross the engine's
    // boundaries); it must run on to the thread's exit.
    ForgetDeadFrames();
    throw;
  }
  return nullptr;
}

}  // namespace

PlatThread* PlatThreadCreate(PlatThreadEntry entry, void* argument, uint32_t* threadId) {
  if (!entry) return nullptr;
  PlatThread* t = (PlatThread*)calloc(1, sizeof(PlatThread));
  if (!t) return nullptr;
  StartBlock sb = {entry, argument, 0, PlatSemCreate(0, 1)};
  if (!sb.started) {
    free(t);
    return nullptr;
  }
  if (pthread_create(&t->id, nullptr, Trampoline, &sb) != 0) {
    PlatSemClose(sb.started);
    free(t);
    return nullptr;
  }
  // The id is known only inside the thread; wait for it so the caller has
  // it when the call returns, as the thread creation call reports it.
  PlatSemWait(sb.started, PLAT_SEM_INFINITE);
  PlatSemClose(sb.started);
  if (threadId) *threadId = sb.tid;
  return t;
}

int32_t PlatThreadWait(PlatThread* thread) {
  if (!thread || thread->waited) return PLAT_ERR_FAILED;
  if (pthread_equal(thread->id, pthread_self())) return PLAT_ERR_FAILED;
  if (pthread_join(thread->id, nullptr) != 0) return PLAT_ERR_FAILED;
  thread->waited = 1;
  return 0;
}

void PlatThreadClose(PlatThread* thread) {
  if (!thread) return;
  if (!thread->waited) pthread_detach(thread->id);
  free(thread);
}

int32_t PlatThreadTerminate(PlatThread* thread) {
  if (!thread || thread->waited) return PLAT_ERR_FAILED;
  return pthread_cancel(thread->id) == 0 ? 0 : -1;
}

uint32_t PlatThreadCurrentId(void) { return (uint32_t)syscall(SYS_gettid); }

int32_t PlatThreadSetName(const char* name) {
  if (!name) return PLAT_ERR_FAILED;
  char cut[16];
  strncpy(cut, name, sizeof(cut) - 1);
  cut[sizeof(cut) - 1] = '\0';
  pthread_setname_np(pthread_self(), cut);
  return 0;
}

void PlatThreadSleepMs(uint32_t ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (long)(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
