// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/qz_handler_thread.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/kit/eventually.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/qz_executor_thread.h"

namespace {

using kit::Eventually;

struct RunLog {
  std::mutex mutex;
  std::vector<uint32_t> runs;
  std::atomic<int> cancels{0}, deleted{0};
  void Ran(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex);
    runs.push_back(id);
  }
  std::vector<uint32_t> Runs() {
    std::lock_guard<std::mutex> lock(mutex);
    return runs;
  }
};

class LoggedTask : public QZTHREADTASK {
 public:
  LoggedTask(RunLog* log, uint32_t id) : log(log) { uiRequestID = id; }
  ~LoggedTask() override { ++log->deleted; }
  int32_t Run() override {
    log->Ran(uiRequestID);
    if (onRun) onRun();
    return 0;
  }
  int32_t Cancel() override {
    ++log->cancels;
    return 0;
  }
  RunLog* log;
  std::function<void()> onRun;
};

// Counts the passes of an executor thread (each steps the tasks, then wakes
// the registered executors).
class PassCounter : public QZTHREADTASK {
 public:
  int32_t Run() override {
    ++passes;
    return 0;
  }
  int32_t Cancel() override { return 0; }
  std::atomic<int> passes{0};
};

class TestHandler : public QZHANDLERTHREAD {
 public:
  int32_t Waiters() {
    UtilMutexHold hold(&wakeEvent.waitersLock);
    return wakeEvent.waiters;
  }
  int32_t Queued() { return queue ? RecordQueueCount(queue) : -1; }
};

// A started handler in wait mode that nobody wakes: posts stay queued.
class ParkedHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(handler.InitQueue(64), 0);
    handler.SetWaitMode(1);
    ASSERT_EQ(handler.Start(), 0);
    ASSERT_TRUE(Eventually([&] { return handler.Waiters() == 1; }));
  }
  RunLog log;
  TestHandler handler;
};

TEST(QzHandlerThreadSetup, ConstructionAndRefusals) {
  TestHandler handler;
  EXPECT_EQ(handler.GetTickPeriod(), 2000);
  EXPECT_EQ(handler.GetSleepTime(), 0);
  EXPECT_STREQ(handler.GetName(), "handler");
  EXPECT_EQ(handler.Start(), RT_ERROR);  // no queue
  EXPECT_EQ(handler.InitQueue(-1), RT_ERROR);
  EXPECT_EQ(handler.IsIdle(), 1);
  RunLog log;
  LoggedTask task(&log, 1);
  EXPECT_EQ(handler.PostTask(&task, 0), RT_STOPPED);  // not running
  EXPECT_EQ(handler.CancelTask(1), RT_ERROR);
}

TEST_F(ParkedHandlerTest, FullQueueRefusesAndKeepsTheFirst) {
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(handler.PostTask(new LoggedTask(&log, i), 1), 0);
  LoggedTask extra(&log, 64);
  EXPECT_EQ(handler.PostTask(&extra, 1), RT_REFUSED);
  EXPECT_EQ(handler.Queued(), 64);
  EXPECT_EQ(handler.IsIdle(), 0);
  EXPECT_EQ(handler.Waiters(), 1);  // posting woke nobody
  EXPECT_EQ(handler.PostTask(nullptr, 1), RT_ERROR);
}

TEST_F(ParkedHandlerTest, CancelTakesTheOlderOfTwoWithTheKey) {
  LoggedTask* older = new LoggedTask(&log, 7);
  LoggedTask* newer = new LoggedTask(&log, 7);
  ASSERT_EQ(handler.PostTask(older, 1), 0);
  ASSERT_EQ(handler.PostTask(newer, 1), 0);
  EXPECT_EQ(handler.CancelTask(7), 0);
  EXPECT_EQ(log.deleted.load(), 1);
  EXPECT_EQ(handler.CancelTask(99), RT_REFUSED);
  EXPECT_EQ(handler.CancelTask(7), 0);
  EXPECT_EQ(handler.CancelTask(7), RT_REFUSED);
  EXPECT_EQ(log.deleted.load(), 2);
  EXPECT_TRUE(log.Runs().empty());
}

// On a normal stop the thread runs its last cycle (one object), then drops
// the rest: owned ones are cancelled and deleted, others stay queued until
// the destructor, which neither runs nor deletes them.
TEST_F(ParkedHandlerTest, StopDropsQueuedObjectsWithCancel) {
  LoggedTask notOwned(&log, 3);
  ASSERT_EQ(handler.PostTask(new LoggedTask(&log, 1), 1), 0);
  ASSERT_EQ(handler.PostTask(new LoggedTask(&log, 2), 1), 0);
  ASSERT_EQ(handler.PostTask(&notOwned, 0), 0);
  handler.Stop();
  handler.Join();
  EXPECT_EQ(log.Runs(), std::vector<uint32_t>({1}));
  EXPECT_EQ(log.cancels.load(), 1);  // task 2
  EXPECT_EQ(log.deleted.load(), 2);
  EXPECT_EQ(handler.Queued(), 1);  // the one it does not own
}

TEST_F(ParkedHandlerTest, StopAfterQueueRunsEveryQueuedObject) {
  LoggedTask* poster = new LoggedTask(&log, 3);
  std::atomic<int32_t> postResult{1};
  poster->onRun = [&] {
    RunLog other;
    LoggedTask late(&other, 50);
    postResult = handler.PostTask(&late, 0);  // at exit: refused, no deadlock
  };
  ASSERT_EQ(handler.PostTask(new LoggedTask(&log, 1), 1), 0);
  ASSERT_EQ(handler.PostTask(new LoggedTask(&log, 2), 1), 0);
  ASSERT_EQ(handler.PostTask(poster, 1), 0);
  handler.StopAfterQueue();
  handler.Wake();
  handler.Join();
  EXPECT_EQ(log.Runs(), std::vector<uint32_t>({1, 2, 3}));
  EXPECT_EQ(log.cancels.load(), 0);
  EXPECT_EQ(log.deleted.load(), 3);
  EXPECT_EQ(postResult.load(), RT_STOPPED);
}

TEST(QzHandlerThread, RunsInOrderAndScheduleTaskEveryTwoSeconds) {
  PlatClockSetManual(1);
  RunLog log, schedule;
  {
    PassCounter passCounter;
    QZEXECUTORTHREAD exec;
    ASSERT_EQ(exec.Init(4, 1, 1), 0);
    TestHandler handler;
    ASSERT_EQ(handler.InitQueue(64), 0);
    ASSERT_EQ(exec.RegisterExecutor(&handler), 0);
    ASSERT_EQ(handler.SetScheduleTask(new LoggedTask(&schedule, 900), 1), 0);
    ASSERT_EQ(handler.Start(), 0);
    ASSERT_EQ(exec.Start(), 0);
    ASSERT_EQ(exec.AddTask(&passCounter, 0, 1), 0);

    LoggedTask notOwned(&log, 3);
    ASSERT_EQ(handler.PostTask(new LoggedTask(&log, 1), 1), 0);
    ASSERT_EQ(handler.PostTask(new LoggedTask(&log, 2), 1), 0);
    ASSERT_EQ(handler.PostTask(&notOwned, 0), 0);
    ASSERT_TRUE(Eventually([&] { return log.Runs().size() == 3; }));
    EXPECT_EQ(log.Runs(), std::vector<uint32_t>({1, 2, 3}));
    EXPECT_EQ(log.deleted.load(), 2);
    // The schedule task runs after each message.
    ASSERT_TRUE(Eventually([&] { return schedule.Runs().size() >= 3 && handler.Waiters() == 1; }));
    // A run already due when the handler first waited may still come: let the
    // count settle over executor passes before taking it.
    size_t ticks = 0;
    for (int settle = 0; settle < 20; ++settle) {
      ticks = schedule.Runs().size();
      int before = passCounter.passes.load();
      ASSERT_TRUE(Eventually([&] { return passCounter.passes.load() >= before + 3; }));
      if (schedule.Runs().size() == ticks && handler.Waiters() == 1) break;
    }

    // Idle: only the executor thread's periodic wake runs it, every 2000 ms;
    // passes of the executor thread with the clock standing wake nothing.
    int seen = passCounter.passes.load();
    ASSERT_TRUE(Eventually([&] { return passCounter.passes.load() >= seen + 3; }));
    EXPECT_EQ(schedule.Runs().size(), ticks);
    PlatClockAdvanceMs(2001);
    ASSERT_TRUE(Eventually([&] { return schedule.Runs().size() == ticks + 1; }));
    PlatClockAdvanceMs(2001);
    ASSERT_TRUE(Eventually([&] { return schedule.Runs().size() == ticks + 2; }));

    // Replacing an owned schedule task deletes the old one.
    EXPECT_EQ(handler.SetScheduleTask(nullptr, 0), 0);
    EXPECT_EQ(schedule.deleted.load(), 1);

    EXPECT_EQ(exec.UnregisterExecutor(&handler), 0);
    handler.Stop();
    handler.Join();
    exec.Stop();
    exec.Join();
  }
  PlatClockSetManual(0);
}

TEST(QzHandlerThread, ScheduleTaskCannotReplaceItselfWhileRunning) {
  RunLog log;
  TestHandler handler;
  ASSERT_EQ(handler.InitQueue(4), 0);
  LoggedTask* schedule = new LoggedTask(&log, 1);
  std::atomic<int32_t> result{1};
  schedule->onRun = [&] { result = handler.SetScheduleTask(nullptr, 0); };
  handler.SetScheduleTask(schedule, 1);
  handler.OnTick();
  EXPECT_EQ(result.load(), RT_ERROR);
  EXPECT_EQ(log.deleted.load(), 0);
}

}  // namespace
