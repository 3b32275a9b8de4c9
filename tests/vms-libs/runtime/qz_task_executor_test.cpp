// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/qz_task_executor.h"

#include <atomic>
#include <chrono>

#include "tests/kit/eventually.h"

namespace {

using kit::Eventually;

// Counts every hook call, and its Idle() returns at once, so poll-mode loops run without pauses.
// The counters are atomic because the executor's thread raises them while the test thread reads
// them.
class CountingExecutor : public QZTASKEXECUTOR {
 public:
  // The thread must end here, while the counters and overrides still exist. Left to the base
  // destructor, a running loop could call hooks of an object already half destroyed.
  ~CountingExecutor() override { StopAndJoin(); }
  int32_t IsIdle() override { return idle.load(); }
  int32_t OnThreadEnter() override {
    ++enters;
    return 0;
  }
  // Clearing the flag from inside the loop ends it after an exact count. With stopAfter 5 the
  // fifth call stores 0, and the rest of that cycle still runs. A stopAfter of 0 never stops.
  int32_t Execute() override {
    int n = ++executes;
    if (stopAfter > 0 && n >= stopAfter) running.store(0);
    return 0;
  }
  int32_t OnTick() override {
    ++ticks;
    return 0;
  }
  int32_t Idle() override {
    ++idles;
    return 0;  // no real pause in these tests
  }
  int32_t OnThreadExit() override {
    ++exits;
    return 0;
  }
  const char* GetName() override { return "counting"; }

  // A result of 1 tells a test that the thread has reached its wait, so a following Wake() has a
  // waiter to release.
  int32_t Waiters() {
    EXPECT_EQ(0, UtilMutexLock(&wakeEvent.waitersLock));
    int32_t n = wakeEvent.waiters;
    UtilMutexUnlock(&wakeEvent.waitersLock);
    return n;
  }
  void ClearRunningWithoutSignal() { running.store(0); }
  int32_t JoinWithoutSignal() { return UtilThreadJoin(&thread); }
  int32_t CallBaseIdle() { return QZTASKEXECUTOR::Idle(); }

  std::atomic<int32_t> idle{1};
  std::atomic<int> enters{0}, executes{0}, ticks{0}, idles{0}, exits{0};
  // Not atomic, so it must be set before Start().
  int stopAfter = 0;
};

TEST(QzTaskExecutor, DefaultsAndWaitModeSleepRule) {
  struct Case {
    int32_t sleep, flag, expectedSleep;
  } cases[] = {{0, 0, 1}, {0, 1, 0}, {5, 0, 5}, {100, 1, 100}};
  for (const Case& c : cases) {
    CountingExecutor e;
    EXPECT_EQ(e.GetWaitMode(), 0);
    EXPECT_EQ(e.GetTickPeriod(), 0);
    EXPECT_EQ(e.GetSleepTime(), 1);
    e.SetSleepTime(c.sleep);
    EXPECT_EQ(e.SetWaitMode(c.flag), 0);
    EXPECT_EQ(e.GetWaitMode(), c.flag);
    EXPECT_EQ(e.GetSleepTime(), c.expectedSleep) << c.sleep << "/" << c.flag;
  }
}

TEST(QzTaskExecutor, JoinWithoutStartDoesNothing) {
  CountingExecutor e;
  EXPECT_EQ(e.Join(), 0);
  EXPECT_EQ(e.Stop(), 0);
  EXPECT_EQ(e.enters.load(), 0);
}

TEST(QzTaskExecutor, PollModeRunsHooksEveryCycle) {
  struct Case {
    int32_t tick, sleep;
    // A tick period of 0 skips OnTick() and a sleep time of 0 skips Idle(); otherwise each runs
    // once in each of the five cycles.
    int expectTicks, expectIdles;
  } cases[] = {{0, 1, 0, 5}, {50, 1, 5, 5}, {50, 0, 5, 0}};
  for (const Case& c : cases) {
    CountingExecutor e;
    e.stopAfter = 5;
    e.SetTickPeriod(c.tick);
    e.SetSleepTime(c.sleep);
    ASSERT_EQ(e.Start(), 0);
    ASSERT_TRUE(Eventually([&] { return e.exits.load() == 1; }));
    e.Join();
    EXPECT_EQ(e.enters.load(), 1);
    EXPECT_EQ(e.executes.load(), 5);
    EXPECT_EQ(e.ticks.load(), c.expectTicks);
    EXPECT_EQ(e.idles.load(), c.expectIdles);
    // A joined executor can be started again.
    EXPECT_EQ(e.Start(), 0);
    // The counters are not reset, so the second run's first Execute() makes 6, which is already
    // past stopAfter, and the thread exits after one cycle.
    EXPECT_TRUE(Eventually([&] { return e.exits.load() == 2; }));
  }
}

TEST(QzTaskExecutor, SecondStartWhileRunningIsRefused) {
  CountingExecutor e;
  e.SetWaitMode(1);
  ASSERT_EQ(e.Start(), 0);
  EXPECT_EQ(e.Start(), -1);
}

TEST(QzTaskExecutor, WaitModeRunsOneCyclePerWake) {
  CountingExecutor e;
  e.SetWaitMode(1);
  e.SetTickPeriod(10);
  ASSERT_EQ(e.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return e.Waiters() == 1; }));
  EXPECT_EQ(e.executes.load(), 0);

  for (int wake = 1; wake <= 3; ++wake) {
    e.Wake();
    // The count alone could be seen in mid-cycle. Waiting until the thread waits again makes the
    // tick check below stable.
    ASSERT_TRUE(Eventually([&] { return e.executes.load() == wake && e.Waiters() == 1; }));
    EXPECT_EQ(e.ticks.load(), wake);
  }
  // Work reported: the loop no longer waits.
  e.idle.store(0);
  // The sleeping thread needs this one wake to notice the new idle value; after that it passes 20
  // cycles without another.
  e.Wake();
  ASSERT_TRUE(Eventually([&] { return e.executes.load() > 20; }));
}

TEST(QzTaskExecutor, StopWhileWaitingRunsOneMoreCycle) {
  CountingExecutor e;
  e.SetWaitMode(1);
  e.SetTickPeriod(10);
  ASSERT_EQ(e.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return e.Waiters() == 1; }));
  e.Stop();
  e.Join();
  EXPECT_EQ(e.executes.load(), 1);
  EXPECT_EQ(e.ticks.load(), 1);
  EXPECT_EQ(e.idles.load(), 1);
  EXPECT_EQ(e.exits.load(), 1);
}

// A stop whose signal was lost (sent before the wait began) still ends the
// thread: the wait looks at the running flag again.
TEST(QzTaskExecutor, StopWithLostSignalStillEnds) {
  CountingExecutor e;
  e.SetWaitMode(1);
  ASSERT_EQ(e.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return e.Waiters() == 1; }));
  e.ClearRunningWithoutSignal();
  EXPECT_EQ(e.JoinWithoutSignal(), 0);
  EXPECT_EQ(e.exits.load(), 1);
}

TEST(QzTaskExecutor, BaseIdleSleepsTheSleepTime) {
  for (int32_t ms : {1, 100}) {
    CountingExecutor e;
    e.SetSleepTime(ms);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(e.CallBaseIdle(), 0);
    auto took = std::chrono::steady_clock::now() - t0;
    // Only a lower bound is checked, since a loaded machine may sleep longer.
    EXPECT_GE(took, std::chrono::milliseconds(ms));
  }
}

}  // namespace
