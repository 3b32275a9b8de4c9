// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "platform/plat_thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/plat_sem.h"
#include "platform/plat_winerr.h"
#include "tests/kit/eventually.h"
#include "platform/plat_result.h"

namespace {

// What a started thread reports to its test. The atomics may be read while the thread runs; name
// is plain and may be read only after the thread was waited for.
struct Probe {
  std::atomic<uint32_t> tid{0};
  std::atomic<int> ran{0};
  char name[16] = {};
};

void RecordSelf(void* p) {
  Probe* probe = (Probe*)p;
  probe->tid = PlatThreadCurrentId();
  PlatThreadSetName("a-rather-long-thread-name");
  pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
  // Set last, so a test that sees it knows the thread will not touch the probe again.
  probe->ran = 1;
}

void SleepForever(void* p) {
  ((std::atomic<int>*)p)->store(1);
  for (;;) PlatThreadSleepMs(1);
}

}  // namespace

TEST(PlatThread, ReportsTheThreadsKernelIdAtCreation) {
  Probe probe;
  uint32_t tid = 0;
  PlatThread* t = PlatThreadCreate(RecordSelf, &probe, &tid);
  ASSERT_NE(nullptr, t);
  EXPECT_NE(0u, tid);
  // The wait must come before the name is read, as it guarantees that the thread has finished
  // writing it.
  EXPECT_EQ(0, PlatThreadWait(t));
  EXPECT_EQ(PLAT_ERR_FAILED, PlatThreadWait(t));  // a second wait is refused
  PlatThreadClose(t);
  EXPECT_EQ(tid, probe.tid.load());
  EXPECT_NE(tid, PlatThreadCurrentId());
  // Linux keeps 16 bytes for a thread name, closing zero included, so 15 characters remain.
  EXPECT_STREQ("a-rather-long-t", probe.name);  // cut to the system's limit
}

TEST(PlatThread, CloseWithoutWaitDetaches) {
  Probe probe;
  PlatThread* t = PlatThreadCreate(RecordSelf, &probe, nullptr);
  ASSERT_NE(nullptr, t);
  PlatThreadClose(t);
  // The probe is on this stack and the detached thread cannot be waited for, so the test must not
  // return before ran is set.
  EXPECT_TRUE(kit::Eventually([&] { return probe.ran.load() != 0; }, 5000));
}

TEST(PlatThread, RefusesNullArguments) {
  EXPECT_EQ(nullptr, PlatThreadCreate(nullptr, nullptr, nullptr));
  EXPECT_EQ(PLAT_ERR_FAILED, PlatThreadWait(nullptr));
  EXPECT_EQ(PLAT_ERR_FAILED, PlatThreadTerminate(nullptr));
  EXPECT_EQ(PLAT_ERR_FAILED, PlatThreadSetName(nullptr));
  EXPECT_EQ(0, PlatThreadSetName("x"));
  PlatThreadClose(nullptr);
}

TEST(PlatThread, TerminateEndsABlockedThread) {
  std::atomic<int> started{0};
  PlatThread* t = PlatThreadCreate(SleepForever, &started, nullptr);
  ASSERT_NE(nullptr, t);
  // Makes sure the thread is inside its function before it is ended.
  ASSERT_TRUE(kit::Eventually([&] { return started.load() != 0; }));
  EXPECT_EQ(0, PlatThreadTerminate(t));
  // A terminated thread still has to be waited for, just like one that returned.
  EXPECT_EQ(0, PlatThreadWait(t));
  EXPECT_EQ(PLAT_ERR_FAILED, PlatThreadTerminate(t));  // already waited for
  PlatThreadClose(t);
}

TEST(PlatThread, SleepLastsAtLeastTheTime) {
  auto t0 = std::chrono::steady_clock::now();
  PlatThreadSleepMs(5);
  // The cast rounds down, so 4.9 ms would read as 4 and fail.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  EXPECT_GE(ms.count(), 5);
}

// A waiter that tests a condition under a binary semaphore and then releases
// it and waits in one step never misses the wake-up of a producer that sets
// the condition under the same semaphore.
namespace {
// Shared by the two threads below. turn is 0 while the producer may act and 1 while the consumer
// may; rounds is set before the producer starts, and only the consumer touches timeouts.
struct PingPong {
  PlatSem* lock;
  PlatSem* ev;
  int turn = 0;  // guarded by lock
  int rounds = 0;
  int timeouts = 0;
};

void Producer(void* p) {
  PingPong* pp = (PingPong*)p;
  for (int i = 0; i < pp->rounds; i++) {
    PlatSemWait(pp->lock, PLAT_SEM_INFINITE);
    while (pp->turn != 0) {
      // Wait for the consumer to hand the turn back.
      PlatSemRelease(pp->lock, 1);
      // Sleeps with the lock released, as the consumer needs it to set turn back to 0.
      PlatThreadSleepMs(0);
      PlatSemWait(pp->lock, PLAT_SEM_INFINITE);
    }
    pp->turn = 1;
    PlatSemRelease(pp->ev, 1);
    PlatSemRelease(pp->lock, 1);
  }
}
}  // namespace

TEST(PlatThread, ReleaseAndWaitLosesNoWakeUp) {
  PingPong pp;
  pp.lock = PlatSemCreate(1, 1);
  // The high maximum lets signals pile up when the consumer did not have to wait. Such a leftover
  // signal can end a later wait early, so the consumer tests turn again in a loop.
  pp.ev = PlatSemCreate(0, 0x7FFFFFFF);
  pp.rounds = 2000;
  PlatThread* t = PlatThreadCreate(Producer, &pp, nullptr);
  ASSERT_NE(nullptr, t);
  for (int i = 0; i < pp.rounds; i++) {
    PlatSemWait(pp.lock, PLAT_SEM_INFINITE);
    while (pp.turn != 1) {
      // A lost wake-up would leave this wait without a signal until the 5000 ms run out, which is
      // what the test counts.
      int32_t rc = PlatSemReleaseAndWait(pp.lock, pp.ev, 5000);
      if (rc == PLAT_WAIT_TIMEOUT) pp.timeouts++;
      PlatSemWait(pp.lock, PLAT_SEM_INFINITE);
      if (pp.timeouts) break;
    }
    pp.turn = 0;
    PlatSemRelease(pp.lock, 1);
    if (pp.timeouts) break;
  }
  // The producer uses both semaphores, so it must have ended before they are closed.
  PlatThreadWait(t);
  PlatThreadClose(t);
  EXPECT_EQ(0, pp.timeouts);
  PlatSemClose(pp.lock);
  PlatSemClose(pp.ev);
}
