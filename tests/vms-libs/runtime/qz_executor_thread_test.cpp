// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/qz_executor_thread.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/kit/eventually.h"
#include "platform/plat_clock.h"

namespace {

using kit::Eventually;

// Records what happened to it in a log that outlives it.
struct TaskLog {
  // Atomic because the executor thread counts while the test thread reads. A log local to a test
  // must outlive its tasks, since their destructor still writes to it.
  std::atomic<int> runs{0}, cancels{0}, deleted{0};
};

// Ends itself by returning -1 from Run. With steps 3, runs 1 and 2 return 0 and the third returns
// -1, so runs stops at 3. The count is kept in the log, so tasks that share a log also share their
// progress; only tasks that never finish do that here.
class StepTask : public QZTHREADTASK {
 public:
  // steps < 0: never finishes.
  StepTask(TaskLog* log, uint32_t id, int steps) : log(log), steps(steps) { uiRequestID = id; }
  ~StepTask() override { ++log->deleted; }
  int32_t Run() override {
    int n = ++log->runs;
    return (steps >= 0 && n >= steps) ? -1 : 0;
  }
  int32_t Cancel() override {
    ++log->cancels;
    return 0;
  }
  TaskLog* log;
  int steps;
};

class FakeExecutor : public QZTASKEXECUTOR {
 public:
  // The thread is joined here, while the overrides, counters and onIsIdle still exist. By the time
  // the base destructor runs, this derived part is gone and a live thread could no longer call it.
  ~FakeExecutor() override { StopAndJoin(); }
  int32_t IsIdle() override {
    ++idleChecks;
    if (onIsIdle) onIsIdle();
    return idle.load();
  }
  int32_t OnThreadEnter() override { return 0; }
  int32_t Execute() override {
    ++executes;
    return 0;
  }
  int32_t OnTick() override { return 0; }
  int32_t OnThreadExit() override { return 0; }
  const char* GetName() override { return "fake"; }
  std::atomic<int32_t> idle{1};
  std::atomic<int> executes{0}, idleChecks{0};
  // Not synchronised, so it is set before the executor is registered; after that the executor
  // thread may call it.
  std::function<void()> onIsIdle;
};

class ExecutorThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(exec.Init(8, 1, 1), 0); }
  void TearDown() override {
    exec.Stop();
    // The thread is gone before the clock changes, and the manual clock, which some tests switch
    // on, does not carry over into the next test.
    exec.Join();
    PlatClockSetManual(0);
  }
  // Cycles of the executor thread, counted by a task that never ends.
  void StartWithCycleCounter() {
    ASSERT_EQ(exec.Start(), 0);
    // RT_ERROR is used as the step count: it is negative, so the task never finishes. The executor
    // owns the task and deletes it.
    ASSERT_EQ(exec.AddTask(new StepTask(&cycles, 999, RT_ERROR), 1, 1), 0);
  }
  void WaitCycles(int n) {
    // The first new run may belong to a cycle that had already begun, so a caller that needs one
    // whole cycle after this point asks for at least 2.
    int target = cycles.runs.load() + n;
    ASSERT_TRUE(Eventually([&] { return cycles.runs.load() >= target; }));
  }
  // Declared before exec and so destroyed after it: the counter task writes to this log when the
  // executor deletes it.
  TaskLog cycles;
  QZEXECUTORTHREAD exec;
};

TEST(QzExecutorThreadSetup, RefusesUseBeforeInit) {
  QZEXECUTORTHREAD exec;
  TaskLog log;
  StepTask task(&log, 1, 1);
  EXPECT_EQ(exec.Start(), RT_ERROR);
  EXPECT_EQ(exec.AddTask(&task, 0, 1), RT_ERROR);
  EXPECT_EQ(exec.Join(), RT_ERROR);
  EXPECT_EQ(exec.Init(2, 1, 1), 0);
  // Null is checked before the running state: on the same stopped executor a null task gives
  // RT_ERROR and a real one RT_STOPPED.
  EXPECT_EQ(exec.AddTask(nullptr, 0, 1), RT_ERROR);
  EXPECT_EQ(exec.AddTask(&task, 0, 1), RT_STOPPED);  // initialised but stopped
  EXPECT_EQ(exec.GetSlotCount(), 2);
}

TEST_F(ExecutorThreadTest, FullTableRefusesAndKeepsSlots) {
  ASSERT_EQ(exec.Start(), 0);
  TaskLog log;
  StepTask* tasks[9];
  for (int i = 0; i < 9; ++i) tasks[i] = new StepTask(&log, 100 + i, -1);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(exec.AddTask(tasks[i], 1, 1), 0);
  EXPECT_EQ(exec.AddTask(tasks[8], 1, 1), RT_REFUSED);
  // The thread is running, so the table is read only under its lock. No task here finishes, so
  // task i must still be in slot i.
  ASSERT_EQ(exec.LockTasks(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(exec.GetTaskTable()[i], tasks[i]);
  exec.UnlockTasks();
  delete tasks[8];  // refused: still ours
  exec.Stop();
  exec.Join();  // deletes the others while their log still exists
  // One deleted by the test and eight by the executor make nine.
  EXPECT_EQ(log.deleted.load(), 9);
}

TEST_F(ExecutorThreadTest, FinishedTaskIsDeletedOnlyWhenOwned) {
  StartWithCycleCounter();
  TaskLog owned, kept;
  StepTask* keptTask = new StepTask(&kept, 2, 3);
  ASSERT_EQ(exec.AddTask(new StepTask(&owned, 1, 3), 1, 1), 0);
  ASSERT_EQ(exec.AddTask(keptTask, 0, 1), 0);
  // The deleted count is read right after this wait, so the task has to be deleted before it is
  // reported gone.
  ASSERT_EQ(exec.WaitTaskGone(1, 1, 1), 0);
  ASSERT_EQ(exec.WaitTaskGone(2, 1, 1), 0);
  EXPECT_EQ(owned.runs.load(), 3);
  EXPECT_EQ(owned.deleted.load(), 1);
  EXPECT_EQ(kept.runs.load(), 3);
  EXPECT_EQ(kept.deleted.load(), 0);
  // Finishing by itself is not a cancel: Cancel is not called for it.
  EXPECT_EQ(kept.cancels.load(), 0);
  delete keptTask;
}

TEST_F(ExecutorThreadTest, CancelledTaskGetsOneCancelAndNoMoreRuns) {
  StartWithCycleCounter();
  TaskLog byId, byPointer;
  StepTask* second = new StepTask(&byPointer, 11, -1);
  ASSERT_EQ(exec.AddTask(new StepTask(&byId, 10, RT_ERROR), 1, 1), 0);
  ASSERT_EQ(exec.AddTask(second, 1, 1), 0);
  WaitCycles(2);
  EXPECT_EQ(exec.CancelTaskById(10, 1), 0);
  EXPECT_EQ(exec.CancelTask(second, 1), 0);
  EXPECT_EQ(exec.CancelTaskById(12345, 1), RT_ERROR);
  ASSERT_EQ(exec.WaitTaskGone(10, 1, 1), 0);
  ASSERT_EQ(exec.WaitTaskGone(11, 1, 1), 0);
  // Taken once the task is gone; three more cycles must not change it.
  int runs = byId.runs.load();
  WaitCycles(3);
  EXPECT_EQ(byId.runs.load(), runs);
  EXPECT_EQ(byId.cancels.load(), 1);
  EXPECT_EQ(byId.deleted.load(), 1);
  EXPECT_EQ(byPointer.cancels.load(), 1);
  EXPECT_EQ(exec.FindTask(10), nullptr);
}

TEST_F(ExecutorThreadTest, WaitTaskGoneTimesOutOnTheClock) {
  StartWithCycleCounter();
  // An id that is not in the table counts as gone even with no time to wait; a task that is
  // present gives a timeout at once.
  EXPECT_EQ(exec.WaitTaskGone(4242, 1, 0), 0);
  EXPECT_EQ(exec.WaitTaskGone(999, 1, 0), RT_WAIT_TIMEOUT);
  PlatClockSetManual(1);
  // Starts at 1, which neither outcome returns, so any other value means the waiter has come back.
  std::atomic<int32_t> result{1};
  std::thread waiter([&] { result = exec.WaitTaskGone(999, 1, 1, 5000); });
  // Two completed looks after a clock step mean one look read that time.
  auto looksAfterStep = [&] {
    uint64_t seen = exec.GetWaitLooks();
    return Eventually([&] { return exec.GetWaitLooks() >= seen + 2 || result.load() != 1; });
  };
  // The waiter has to be looking before the clock moves. Otherwise the 4999 ms could pass before
  // its wait began, and the last step of 1 ms would not end it.
  ASSERT_TRUE(looksAfterStep());
  PlatClockAdvanceMs(4999);
  ASSERT_TRUE(looksAfterStep());
  EXPECT_EQ(result.load(), 1);  // 4999 ms: still waiting
  // 4999 + 1 = 5000 ms: reaching the limit exactly is enough to time out.
  PlatClockAdvanceMs(1);
  waiter.join();
  EXPECT_EQ(result.load(), RT_WAIT_TIMEOUT);
}

// Stop, join and start again (the switch to background mode): every task
// left in the table is cancelled, owned ones deleted, the others only
// dropped.
TEST_F(ExecutorThreadTest, RestartCancelsEveryDroppedTask) {
  ASSERT_EQ(exec.Start(), 0);
  TaskLog owned, notOwned;
  StepTask* keepAlive = new StepTask(&notOwned, 21, -1);
  ASSERT_EQ(exec.AddTask(new StepTask(&owned, 20, RT_ERROR), 1, 1), 0);
  ASSERT_EQ(exec.AddTask(keepAlive, 0, 1), 0);
  ASSERT_TRUE(Eventually([&] { return owned.runs.load() > 0; }));
  exec.Stop();
  ASSERT_EQ(exec.Join(), 0);
  EXPECT_EQ(owned.cancels.load(), 1);
  EXPECT_EQ(owned.deleted.load(), 1);
  EXPECT_EQ(notOwned.cancels.load(), 1);
  EXPECT_EQ(notOwned.deleted.load(), 0);
  ASSERT_EQ(exec.LockTasks(), 0);
  for (int i = 0; i < exec.GetSlotCount(); ++i) EXPECT_EQ(exec.GetTaskTable()[i], nullptr);
  exec.UnlockTasks();
  EXPECT_EQ(exec.Start(), 0);
  // A task that was dropped but not owned can be added again. It is deleted only after the second
  // join, when the executor no longer holds it.
  EXPECT_EQ(exec.AddTask(keepAlive, 0, 1), 0);
  exec.Stop();
  exec.Join();
  delete keepAlive;
}

TEST_F(ExecutorThreadTest, WakesOnWorkOrWhenTickPeriodPassed) {
  PlatClockSetManual(1);
  FakeExecutor ticking, quiet;
  ticking.SetTickPeriod(2000);
  ASSERT_EQ(exec.RegisterExecutor(&ticking), 0);
  ASSERT_EQ(exec.RegisterExecutor(&quiet), 0);
  EXPECT_EQ(ticking.GetWaitMode(), 1);
  ASSERT_EQ(ticking.Start(), 0);
  ASSERT_EQ(quiet.Start(), 0);
  StartWithCycleCounter();
  WaitCycles(5);
  // The manual clock stands still, so five cycles bring no tick, however long they really take.
  EXPECT_EQ(ticking.executes.load(), 0);
  EXPECT_EQ(quiet.executes.load(), 0);

  PlatClockAdvanceMs(2001);
  ASSERT_TRUE(Eventually([&] { return ticking.executes.load() == 1; }));
  WaitCycles(5);
  EXPECT_EQ(ticking.executes.load(), 1);  // once per period
  EXPECT_EQ(quiet.executes.load(), 0);    // tick period 0: only on work

  // Idle 0 means there is work. The count may pass 1, because the executor can be woken again
  // before idle goes back to 1.
  quiet.idle.store(0);
  ASSERT_TRUE(Eventually([&] { return quiet.executes.load() >= 1; }));
  quiet.idle.store(1);
  // exec outlives these two locals and its thread is still running, so both are taken out before
  // the body ends. A second removal finds nothing and fails, and wait mode stays on afterwards.
  EXPECT_EQ(exec.UnregisterExecutor(&ticking), 0);
  EXPECT_EQ(exec.UnregisterExecutor(&ticking), RT_ERROR);
  EXPECT_EQ(ticking.GetWaitMode(), 1);
  EXPECT_EQ(exec.UnregisterExecutor(&quiet), 0);
}

TEST_F(ExecutorThreadTest, SixthExecutorIsRefused) {
  FakeExecutor e[6];
  for (int i = 0; i < 5; ++i) EXPECT_EQ(exec.RegisterExecutor(&e[i]), 0);
  EXPECT_EQ(exec.RegisterExecutor(&e[5]), RT_ERROR);
  // A refused executor is left untouched: its wait mode is not switched on.
  EXPECT_EQ(e[5].GetWaitMode(), 0);
  // Removing one from the middle frees a place that the refused one can then take.
  EXPECT_EQ(exec.UnregisterExecutor(&e[2]), 0);
  EXPECT_EQ(exec.RegisterExecutor(&e[5]), 0);
}

// The wake pass holds the executor lock while it calls IsIdle: registering
// from there is refused rather than deadlocking the executor thread.
TEST_F(ExecutorThreadTest, RegisteringFromIsIdleIsRefused) {
  FakeExecutor outer, other;
  std::atomic<int> registerResult{1}, unregisterResult{1};
  outer.onIsIdle = [&] {
    // Runs on the executor thread, and the check on the starting value lets the calls happen only
    // once.
    if (registerResult.load() == 1) {
      registerResult = exec.RegisterExecutor(&other);
      unregisterResult = exec.UnregisterExecutor(&outer);
    }
  };
  ASSERT_EQ(exec.RegisterExecutor(&outer), 0);
  StartWithCycleCounter();
  ASSERT_TRUE(Eventually([&] { return registerResult.load() != 1; }));
  // Also lets unregisterResult be written, since the wait above ends as soon as the register
  // result is there.
  WaitCycles(2);  // the thread goes on
  EXPECT_EQ(registerResult.load(), RT_ERROR);
  EXPECT_EQ(unregisterResult.load(), RT_ERROR);
  // The same call from the test thread succeeds, so the refusal came from where it was made.
  EXPECT_EQ(exec.UnregisterExecutor(&outer), 0);
}

TEST_F(ExecutorThreadTest, TaskMayAddTasksFromItsRun) {
  class Spawner : public QZTHREADTASK {
   public:
    Spawner(QZEXECUTORTHREAD* e, TaskLog* log) : exec(e), log(log) { uiRequestID = 30; }
    int32_t Run() override {
      // Adds to the table while the executor is stepping it; this must neither deadlock nor be
      // refused.
      result = exec->AddTask(new StepTask(log, 31, 1), 1, 1);
      return RT_ERROR;
    }
    QZEXECUTORTHREAD* exec;
    TaskLog* log;
    int32_t result = 1;
  };
  TaskLog child;
  Spawner* spawner = new Spawner(&exec, &child);
  StartWithCycleCounter();
  ASSERT_EQ(exec.AddTask(spawner, 0, 1), 0);
  ASSERT_TRUE(Eventually([&] { return child.deleted.load() == 1; }));
  // A plain int is enough: it is written before the child can run on the same thread, and the
  // atomic deleted count, read above, orders the two threads.
  EXPECT_EQ(spawner->result, 0);
  delete spawner;
}

}  // namespace
