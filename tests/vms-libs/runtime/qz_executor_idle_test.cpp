// orvex-test-label: tsan
// An engine with nothing to do costs nothing: the executor thread with no
// task and no executor reporting work waits for work (or the next tick of a
// registered executor) instead of cycling every sleepMs, and a wait-mode
// executor waits for its wake. Work posted right as either goes to sleep
// must still end that wait: each case posts in a loop at that moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/kit/eventually.h"
#include "vms-libs/runtime/qz_event_flinger.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/runtime/qz_handler_thread.h"
#include "vms-libs/runtime/qz_task_executor.h"
#include "vms-libs/util/record_queue.h"

namespace {

using kit::Eventually;

const int kRounds = 300;

class OnceTask : public QZTHREADTASK {
 public:
  explicit OnceTask(std::atomic<int>* runs) : runs_(runs) {}
  int32_t Run() override {
    ++*runs_;
    return -1;
  }
  int32_t Cancel() override { return 0; }

 private:
  std::atomic<int>* runs_;
};

// A wait-mode executor whose work is a counter; onIdleLook runs on its own
// thread inside the loop's look at IsIdle, after the answer is taken.
class CountingWork : public QZTASKEXECUTOR {
 public:
  ~CountingWork() override { StopAndJoin(); }
  int32_t IsIdle() override {
    ++looks;
    int32_t idle = queued.load() == 0 ? 1 : 0;
    if (onIdleLook && idle) onIdleLook();
    return idle;
  }
  int32_t OnThreadEnter() override { return 0; }
  int32_t Execute() override {
    if (queued.load() > 0) {
      --queued;
      ++done;
    }
    return 0;
  }
  int32_t OnTick() override { return 0; }
  int32_t OnThreadExit() override { return 0; }
  const char* GetName() override { return "counting work"; }
  void Post() {
    ++queued;
    Wake();
  }
  std::atomic<int> queued{0}, done{0}, looks{0};
  std::function<void()> onIdleLook;
};

// Runs post(round) kRounds times, each right as the thread goes to sleep:
// sleeps() counts up just before every wait begins, and each round waits
// for a new count first.
void PostAsItSleeps(const std::function<uint64_t()>& sleeps, const std::function<void(int)>& post) {
  uint64_t seen = 0;
  for (int round = 1; round <= kRounds; ++round) {
    ASSERT_TRUE(Eventually([&] { return sleeps() > seen; })) << "round " << round;
    seen = sleeps();
    post(round);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ExecutorIdle, ThreadWithNothingToDoWaitsInsteadOfCycling) {
  QZEXECUTORTHREAD exec;
  ASSERT_EQ(exec.Init(8, 1, 1), 0);
  ASSERT_EQ(exec.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return exec.GetIdleWaitCount() >= 1; }));
  // The thread is in its wait (or just before it): no further cycle comes
  // while nothing happens. 1 ms pacing would show some 50 cycles here.
  uint64_t passes = exec.GetPassCount();
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_LE(exec.GetPassCount(), passes + 1);
  exec.Stop();
  EXPECT_EQ(exec.Join(), 0);
}

TEST(ExecutorIdle, TaskAddedRightAsTheThreadGoesToSleepRuns) {
  QZEXECUTORTHREAD exec;
  ASSERT_EQ(exec.Init(8, 1, 1), 0);
  ASSERT_EQ(exec.Start(), 0);
  std::atomic<int> runs{0};
  PostAsItSleeps([&] { return exec.GetIdleWaitCount(); }, [&](int round) {
    ASSERT_EQ(exec.AddTask(new OnceTask(&runs), 1, 1), 0);
    ASSERT_TRUE(Eventually([&] { return runs.load() == round; })) << "round " << round;
  });
  exec.Stop();
  EXPECT_EQ(exec.Join(), 0);
}

// The handler and the flinger get their work through record queues that
// notify the executor thread, which then wakes them.
TEST(ExecutorIdle, HandlerPostAndFlingerMessageEndTheThreadsWait) {
  QZEXECUTORTHREAD exec;
  ASSERT_EQ(exec.Init(8, 1, 1), 0);
  QZHANDLERTHREAD handler;
  ASSERT_EQ(handler.InitQueue(64), 0);
  ASSERT_EQ(handler.SetPostNotify(exec.GetWakeEvent()), 0);
  ASSERT_EQ(exec.RegisterExecutor(&handler), 0);

  RecordQueue watched{};
  ASSERT_EQ(RecordQueueInit(1, 0, 16, 0, &watched), 0);
  RecordQueueTable table{};
  ASSERT_EQ(RecordQueueTableSet(&watched, 3, &table), 3);
  std::atomic<int> delivered{0};
  QZEventFlinger flinger;
  flinger.AddQueue(3);
  flinger.SetQueueTable(&table);
  flinger.SetMessageCallbacks(
      [](int32_t, const RecordQueueHeader*, void* user) {
        ++*static_cast<std::atomic<int>*>(user);
        return 0;
      },
      nullptr, nullptr, &delivered);
  ASSERT_EQ(flinger.NotifyOnMessages(exec.GetWakeEvent()), 0);
  ASSERT_EQ(exec.RegisterExecutor(&flinger), 0);

  ASSERT_EQ(handler.Start(), 0);
  ASSERT_EQ(flinger.StartOnBaseThread(), 0);
  ASSERT_EQ(exec.Start(), 0);
  std::atomic<int> runs{0};
  PostAsItSleeps([&] { return exec.GetIdleWaitCount(); }, [&](int round) {
    if (round % 2 == 0) {
      ASSERT_EQ(handler.PostTask(new OnceTask(&runs), 1), 0);
      ASSERT_TRUE(Eventually([&] { return runs.load() == round / 2; })) << "round " << round;
    } else {
      ASSERT_EQ(RecordQueuePost(round, 0, 0, 0, 0, &watched), 0);
      ASSERT_TRUE(Eventually([&] { return delivered.load() == (round + 1) / 2; })) << "round " << round;
    }
  });
  EXPECT_EQ(exec.UnregisterExecutor(&flinger), 0);
  EXPECT_EQ(exec.UnregisterExecutor(&handler), 0);
  flinger.Stop();
  flinger.Join();
  handler.Stop();
  handler.Join();
  exec.Stop();
  exec.Join();
  EXPECT_EQ(flinger.StopNotify(exec.GetWakeEvent()), 0);
  RecordQueueDestroy(&watched);
}

// The wake comes after the loop found nothing to do and before its wait:
// on the executor's own thread, inside the look, so the order is certain.
TEST(ExecutorIdle, WakeBetweenTheIdleLookAndTheWaitIsKept) {
  CountingWork work;
  work.SetWaitMode(1);
  work.SetSleepTime(0);  // no Idle hook: the loop's own look is the only one
  std::atomic<int> armed{0};
  work.onIdleLook = [&] {
    if (armed.exchange(0) == 1) work.Post();
  };
  ASSERT_EQ(work.Start(), 0);
  for (int round = 1; round <= 20; ++round) {
    armed = 1;
    work.Wake();  // one more loop, whose look posts
    ASSERT_TRUE(Eventually([&] { return work.done.load() == round; })) << "round " << round;
  }
  work.Stop();
  EXPECT_EQ(work.Join(), 0);
}

// The same from another thread, posting as the executor goes to sleep.
TEST(ExecutorIdle, PostFromAnotherThreadAsTheExecutorGoesToSleepIsDone) {
  CountingWork work;
  work.SetWaitMode(1);
  work.SetSleepTime(0);  // no Idle hook: the loop's own look is the only one
  ASSERT_EQ(work.Start(), 0);
  // A look that found nothing comes just before each wait.
  PostAsItSleeps([&] { return static_cast<uint64_t>(work.looks.load()); }, [&](int round) {
    work.Post();
    ASSERT_TRUE(Eventually([&] { return work.done.load() == round; })) << "round " << round;
  });
  work.Stop();
  EXPECT_EQ(work.Join(), 0);
}

}  // namespace

namespace {

// A wait-mode executor that only counts its ticks.
class TickCounting : public QZTASKEXECUTOR {
 public:
  ~TickCounting() override { StopAndJoin(); }
  int32_t IsIdle() override { return 1; }
  int32_t OnThreadEnter() override { return 0; }
  int32_t Execute() override { return 0; }
  int32_t OnTick() override {
    ++ticks;
    return 0;
  }
  int32_t OnThreadExit() override { return 0; }
  const char* GetName() override { return "tick counting"; }
  std::atomic<int> ticks{0};
};

// The executor thread waits for the next tick due under the period it last
// saw: a shorter period set meanwhile counts at once, not after the old one
// ran out (a minute here, far beyond the wait below).
TEST(ExecutorIdle, AShortenedTickPeriodCountsAtOnce) {
  QZEXECUTORTHREAD exec;
  ASSERT_EQ(exec.Init(8, 1, 1), 0);
  TickCounting ticking;
  ticking.SetTickPeriod(60000);
  ASSERT_EQ(exec.RegisterExecutor(&ticking), 0);
  ASSERT_EQ(ticking.Start(), 0);
  ASSERT_EQ(exec.Start(), 0);
  // The first tick is due a minute after the start: the thread waits for it.
  ASSERT_TRUE(Eventually([&] { return exec.GetIdleWaitCount() >= 1; }));
  const int before = ticking.ticks.load();
  ticking.SetTickPeriod(5);
  EXPECT_TRUE(Eventually([&] { return ticking.ticks.load() >= before + 3; }, 2000));
  EXPECT_EQ(exec.UnregisterExecutor(&ticking), 0);
  ticking.Stop();
  ticking.Join();
  exec.Stop();
  exec.Join();
}

// Registering a flinger is all it takes for its messages to end the
// executor thread's wait: the registration makes the thread's wake event a
// notify target of the watched queues (also of one watched after it), and
// the unregistration takes it out again.
TEST(ExecutorIdle, ARegisteredFlingerIsWokenByItsMessagesWithoutMore) {
  QZEXECUTORTHREAD exec;
  ASSERT_EQ(exec.Init(8, 1, 1), 0);
  RecordQueue first{}, later{};
  ASSERT_EQ(RecordQueueInit(1, 0, 16, 0, &first), 0);
  ASSERT_EQ(RecordQueueInit(1, 0, 16, 0, &later), 0);
  RecordQueueTable table{};
  ASSERT_EQ(RecordQueueTableSet(&first, 3, &table), 3);
  ASSERT_EQ(RecordQueueTableSet(&later, 4, &table), 4);
  std::atomic<int> delivered{0};
  QZEventFlinger flinger;
  flinger.AddQueue(3);
  flinger.SetQueueTable(&table);
  flinger.SetMessageCallbacks(
      [](int32_t, const RecordQueueHeader*, void* user) {
        ++*static_cast<std::atomic<int>*>(user);
        return 0;
      },
      nullptr, nullptr, &delivered);
  ASSERT_EQ(exec.RegisterExecutor(&flinger), 0);
  flinger.AddQueue(4);
  ASSERT_EQ(flinger.StartOnBaseThread(), 0);
  ASSERT_EQ(exec.Start(), 0);
  RecordQueue* const queues[] = {&first, &later};
  for (int round = 1; round <= 20; ++round) {
    // Each delivery is followed by one more wait for work.
    ASSERT_TRUE(Eventually([&] { return exec.GetIdleWaitCount() >= static_cast<uint64_t>(round); }))
        << "round " << round;
    ASSERT_EQ(RecordQueuePost(round, 0, 0, 0, 0, queues[round % 2]), 0);
    ASSERT_TRUE(Eventually([&] { return delivered.load() == round; })) << "round " << round;
  }
  EXPECT_EQ(exec.UnregisterExecutor(&flinger), 0);
  for (RecordQueue* q : queues) {
    EXPECT_NE(exec.GetWakeEvent(), q->notify1);
    EXPECT_NE(exec.GetWakeEvent(), q->notify2);
  }
  flinger.Stop();
  flinger.Join();
  exec.Stop();
  exec.Join();
  RecordQueueDestroy(&first);
  RecordQueueDestroy(&later);
}

}  // namespace
