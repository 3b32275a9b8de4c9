// orvex-test-label: tsan
// Locks, wait events and notify events.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_thread.h"
#include "tests/kit/eventually.h"
#include "vms-libs/util/util_result.h"

// A new fixture object is built for each test, so a mutex left in an odd state cannot reach the
// next one. A fatal failure in SetUp skips the test body.
class UtilMutexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, UtilMutexCreate(&m)); }
  void TearDown() override { UtilMutexDestroy(&m); }
  UtilMutex m{};
};

TEST_F(UtilMutexTest, TryLockOnAHeldMutexAnswersTheTimeOutCode) {
  EXPECT_EQ(0, UtilMutexTryLock(&m));
  EXPECT_EQ(258, UtilMutexTryLock(&m));  // also for the holder: not recursive
  // Unlock answers the other way round from lock: nonzero is success and 0 is failure, while lock
  // and try-lock give 0 on success.
  EXPECT_NE(0, UtilMutexUnlock(&m));
  EXPECT_EQ(0, UtilMutexLock(&m));
  EXPECT_NE(0, UtilMutexUnlock(&m));
}

TEST_F(UtilMutexTest, UnlockingAnUnlockedMutexFailsAndDoesNotCountUp) {
  EXPECT_EQ(0, UtilMutexUnlock(&m));
  EXPECT_EQ(0, UtilMutexTryLock(&m));
  EXPECT_EQ(258, UtilMutexTryLock(&m));  // one count only, despite two gives
  UtilMutexUnlock(&m);
}

TEST_F(UtilMutexTest, AnyThreadMayUnlock) {
  ASSERT_EQ(0, UtilMutexLock(&m));
  int32_t unlocked = 0;
  // The join orders the write of unlocked before the read below, so the plain int32_t needs no
  // lock.
  std::thread t([&] { unlocked = UtilMutexUnlock(&m); });
  t.join();
  EXPECT_NE(0, unlocked);
  // Taking the mutex at once shows that the other thread's unlock really released it, whatever
  // value it returned.
  EXPECT_EQ(0, UtilMutexTryLock(&m));
  UtilMutexUnlock(&m);
}

TEST(UtilMutex, AFailedMutexFailsSilently) {
  // This mutex never went through UtilMutexCreate. Locking it reports the failure, while unlock
  // and destroy just answer 0.
  UtilMutex none{};
  EXPECT_EQ(UTIL_ERR_FAILED, UtilMutexLock(&none));
  EXPECT_EQ(0, UtilMutexUnlock(&none));
  EXPECT_EQ(0, UtilMutexDestroy(&none));
  UtilMutexModuleInit();
  UtilMutexModuleExit();
}

class WaitEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, UtilMutexCreate(&outer));
    ASSERT_EQ(0, WaitEventCreate(&ev));
  }
  void TearDown() override {
    WaitEventDestroy(&ev);
    UtilMutexDestroy(&outer);
  }
  // Probes by trying the lock. Because the mutex refuses even its holder, this also works on the
  // thread that holds it. When the try succeeds, the lock is given straight back, so the probe
  // leaves the state as it was.
  bool OuterHeld() {
    if (UtilMutexTryLock(&outer) == PLAT_WAIT_TIMEOUT) return true;
    UtilMutexUnlock(&outer);
    return false;
  }
  // The count is read under waitersLock because a waiting thread changes it while the test polls.
  int32_t Waiters() {
    EXPECT_EQ(0, UtilMutexLock(&ev.waitersLock));
    int32_t n = ev.waiters;
    UtilMutexUnlock(&ev.waitersLock);
    return n;
  }
  UtilMutex outer{};
  WaitEvent ev{};
};

TEST_F(WaitEventTest, ZeroTimeOutReturnsMinusTwoWithTheMutexHeldAgain) {
  ASSERT_EQ(0, UtilMutexLock(&outer));
  EXPECT_EQ(UTIL_ERR_TIMEOUT, WaitEventTimedWait(&ev, &outer, 0));
  EXPECT_TRUE(OuterHeld());
  EXPECT_EQ(UTIL_ERR_TIMEOUT, WaitEventTimedWait(&ev, &outer, 10));
  EXPECT_TRUE(OuterHeld());
  // A wait that timed out must also count itself out, or a later signal would add a wake for
  // nobody.
  EXPECT_EQ(0, Waiters());
  UtilMutexUnlock(&outer);
}

TEST_F(WaitEventTest, ASignalWithNobodyWaitingIsLost) {
  // With the waiter count at 0 the signal leaves nothing behind, so the wait below times out
  // rather than returning 0.
  EXPECT_EQ(0, WaitEventSignal(&ev));
  ASSERT_EQ(0, UtilMutexLock(&outer));
  EXPECT_EQ(UTIL_ERR_TIMEOUT, WaitEventTimedWait(&ev, &outer, 0));
  UtilMutexUnlock(&outer);
}

TEST_F(WaitEventTest, ASignalWakesTheWaiterThatTestedUnderTheMutex) {
  // The untimed wait, and a timed wait with a negative time-out, which is
  // the platform's "no limit".
  for (bool timed : {false, true}) {
    // The flag is written and tested only with outer held. The start value -9 of rc would survive
    // if the waiter never waited, and the check for 0 would then fail.
    bool ready = false;
    int32_t rc = -9;
    std::thread waiter([&] {
      ASSERT_EQ(0, UtilMutexLock(&outer));
      while (!ready) rc = timed ? WaitEventTimedWait(&ev, &outer, -1) : WaitEventWait(&ev, &outer);
      UtilMutexUnlock(&outer);
    });
    // Setting ready before the waiter has counted itself in could let it skip the wait altogether.
    EXPECT_TRUE(kit::Eventually([&] { return Waiters() != 0; }));
    // The waiter gives outer up only inside its wait, so once this lock succeeds the change of
    // ready cannot fall between its test and its wait.
    EXPECT_EQ(0, UtilMutexLock(&outer));
    ready = true;
    WaitEventSignal(&ev);
    UtilMutexUnlock(&outer);
    waiter.join();
    EXPECT_EQ(0, rc) << timed;
    EXPECT_EQ(0, Waiters());
  }
}

TEST_F(WaitEventTest, TwoSignalsBeforeTheWaiterCountedOutLeaveOneExtraWake) {
  // A waiter that has woken but not yet counted itself out is still counted
  // in, so a second signal adds another count.
  ev.waiters = 1;
  WaitEventSignal(&ev);
  WaitEventSignal(&ev);
  // Plays the waiter counting itself out late; the two counts already given stay behind and are
  // used up by the first two waits.
  ev.waiters = 0;
  ASSERT_EQ(0, UtilMutexLock(&outer));
  EXPECT_EQ(0, WaitEventTimedWait(&ev, &outer, 0));  // the waiter's own wake
  EXPECT_EQ(0, WaitEventTimedWait(&ev, &outer, 0));  // the extra: returns at once
  EXPECT_EQ(UTIL_ERR_TIMEOUT, WaitEventTimedWait(&ev, &outer, 0));
  UtilMutexUnlock(&outer);
}

TEST_F(WaitEventTest, AWaitWithoutTheOuterMutexHeldFailsAndLocksIt) {
  // Even this failed wait comes back with outer locked, so the caller must unlock it just as after
  // a successful one.
  EXPECT_EQ(UTIL_ERR_FAILED, WaitEventTimedWait(&ev, &outer, 0));
  EXPECT_TRUE(OuterHeld());
  UtilMutexUnlock(&outer);
}

TEST(NotifyEvent, CreateAndDestroy) {
  NotifyEvent ne{};
  EXPECT_NE(nullptr, NotifyEventCreate(&ne));
  ASSERT_EQ(0, NotifyEventLock(&ne));
  // The time-out is the first argument here, unlike in WaitEventTimedWait, where it is the last.
  EXPECT_EQ(UTIL_ERR_TIMEOUT, NotifyEventTimedWait(0, &ne));
  NotifyEventUnlock(&ne);
  EXPECT_EQ(0, NotifyEventSignalUnlocked(&ne));
  EXPECT_EQ(0, NotifyEventSignal(&ne));
  EXPECT_EQ(0, NotifyEventDestroy(&ne));
}

// A consumer that tests for data under the event's mutex and waits, against
// a producer that changes the data and signals with NotifyEventSignal, never
// misses a wake-up: each round is an exact hand-over.
TEST(NotifyEvent, ProducerAndConsumerHandOverWithoutALostWakeUp) {
  NotifyEvent ne{};
  ASSERT_NE(nullptr, NotifyEventCreate(&ne));
  // These are atomic because the producer reads and writes them without holding the event's mutex.
  std::atomic<int> produced{0};
  std::atomic<int> taken{0};
  std::atomic<int> timeouts{0};
  const int kRounds = 3000;
  std::thread producer([&] {
    // In round i the producer spins until taken equals i, then stores i + 1, so no value is
    // overwritten before the consumer has seen it.
    for (int i = 0; i < kRounds; i++) {
      while (taken.load() != i && !timeouts.load()) std::this_thread::yield();
      if (timeouts.load()) break;
      produced.store(i + 1);
      NotifyEventSignal(&ne);
    }
  });
  int consumed = 0;
  EXPECT_EQ(0, NotifyEventLock(&ne));
  while (consumed < kRounds) {
    // The data is tested again after each wake, because a wake alone does not prove that a new
    // value is there.
    while (produced.load() == consumed) {
      if (NotifyEventTimedWait(5000, &ne) == UTIL_ERR_TIMEOUT) {
        // Besides recording the failure, this frees the producer from its spin, so that the join
        // below can finish instead of hanging.
        timeouts++;
        break;
      }
    }
    if (timeouts) break;
    consumed = produced.load();
    taken.store(consumed);
  }
  NotifyEventUnlock(&ne);
  producer.join();
  EXPECT_EQ(0, timeouts.load());
  EXPECT_EQ(kRounds, consumed);
  NotifyEventDestroy(&ne);
}
