// orvex-test-label: tsan
// The executor thread's pause between cycles: skipped, for a bounded run of
// cycles, after a task that can go on; ended by a new task, a cancel, a
// record on a queue that notifies the thread, or a ready socket of a task.
// The "ended" cases run with a pause of a minute, so a task that moves at
// all shows that something other than the pause's end moved it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "tests/kit/eventually.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/util/record_queue.h"

namespace {

using kit::Eventually;

constexpr int32_t kLongPauseMs = 60000;

// Calls fn on each run until it returns non-zero; the executor drops it then.
template <typename F>
class FnTask : public QZTHREADTASK {
 public:
  FnTask(uint32_t id, F fn) : fn_(fn) { uiRequestID = id; }
  int32_t Run() override {
    ++runs;
    return fn_() != 0 ? -1 : 0;
  }
  int32_t Cancel() override {
    ++cancels;
    return 0;
  }
  std::atomic<int> runs{0}, cancels{0};

 private:
  F fn_;
};
template <typename F>
FnTask<F>* MakeTask(uint32_t id, F fn) {
  return new FnTask<F>(id, fn);
}

class ExecutorPauseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(exec.Init(8, 1, 1), 0); }
  void TearDown() override {
    exec.Stop();
    exec.Join();
  }
  QZEXECUTORTHREAD exec;
};

TEST(ExecutorPauseSeam, OutsideAnExecutorThreadThereAreNoSets) {
  PlatSocketSet* r = reinterpret_cast<PlatSocketSet*>(1);
  PlatSocketSet* w = r;
  PlatSocketSet* e = r;
  EXPECT_EQ(RT_ERROR, QZEXECUTORTHREAD::GetPassWaitSets(&r, &w, &e));
  EXPECT_EQ(nullptr, r);
  EXPECT_EQ(nullptr, w);
  EXPECT_EQ(nullptr, e);
  QZEXECUTORTHREAD::ContinueWithoutPause();  // no executor here: nothing happens
}

// Over a stretch of cycles in which the only task runs, counted from the
// task itself: every cycle pauses when it waits, every (bound + 1)-th one
// when it can always go on.
TEST_F(ExecutorPauseTest, TaskThatCanGoOnSkipsThePauseForABoundedRun) {
  const int kBound = QZEXECUTORTHREAD::kMaxPassesWithoutPause;
  const int kCycles = 5 * (kBound + 1);
  struct Case {
    bool goOn;
    uint64_t pauses;
  } cases[] = {{false, (uint64_t)kCycles}, {true, (uint64_t)(kCycles / (kBound + 1))}};
  ASSERT_EQ(exec.Start(), 0);
  uint32_t id = 1;
  for (const Case& c : cases) {
    std::atomic<uint64_t> first{0}, last{0};
    std::atomic<bool> done{false};
    int n = 0;
    auto* task = MakeTask(id++, [&, c]() {
      if (n == 0) first = exec.GetPauseCount();
      if (c.goOn) QZEXECUTORTHREAD::ContinueWithoutPause();
      if (n == kCycles) {
        last = exec.GetPauseCount();
        done = true;
        return 1;
      }
      ++n;
      return 0;
    });
    ASSERT_EQ(exec.AddTask(task, 1, 1), 0);
    ASSERT_TRUE(Eventually([&] { return done.load(); }, 20000)) << "go on " << c.goOn;
    EXPECT_EQ(c.pauses, last.load() - first.load()) << "go on " << c.goOn;
  }
}

TEST_F(ExecutorPauseTest, NewTaskCancelAndQueueRecordEndALongPause) {
  exec.SetSleepTime(kLongPauseMs);
  ASSERT_EQ(exec.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return exec.GetPauseCount() >= 1; }));

  // A task added meanwhile.
  auto* added = MakeTask(1, [] { return 0; });
  ASSERT_EQ(exec.AddTask(added, 0, 1), 0);
  EXPECT_TRUE(Eventually([&] { return added->runs.load() >= 1; }));

  // Its cancel.
  EXPECT_EQ(exec.CancelTaskById(1, 1), 0);
  EXPECT_TRUE(Eventually([&] { return added->cancels.load() == 1; }));
  EXPECT_EQ(exec.WaitTaskGone(1, 1, 1, 5000), 0);
  delete added;

  // A record on a queue whose notify target is the thread's wake event,
  // for a task that looks for it on each run.
  // Posted while the task runs or while the thread pauses: either way the
  // record is seen in the next cycle.
  RecordQueue queue{};
  ASSERT_EQ(RecordQueueInit(1, 0, 4, 0, &queue), 0);
  ASSERT_EQ(RecordQueueSetNotify(exec.GetWakeEvent(), nullptr, &queue), 0);
  std::atomic<int> found{0}, looks{0};
  auto* waiting = MakeTask(2, [&] {
    ++looks;
    if (RecordQueueReceiveById(7, nullptr, 1, &queue) != 0) return 0;
    found = 1;
    return 1;
  });
  ASSERT_EQ(exec.AddTask(waiting, 1, 1), 0);
  ASSERT_TRUE(Eventually([&] { return looks.load() >= 1; }));
  EXPECT_EQ(found.load(), 0);
  ASSERT_EQ(RecordQueuePost(7, 0, 0, 0, 0, &queue), 0);
  EXPECT_TRUE(Eventually([&] { return found.load() == 1; }));
  EXPECT_EQ(exec.WaitTaskGone(2, 1, 1, 5000), 0);
  RecordQueueDestroy(&queue);
}

// A loopback connection: the test writes on one end, the task waits on the other.
struct LoopbackPair {
  int listener = -1, client = -1, server = -1;
  bool Open() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (listener < 0 || bind(listener, (sockaddr*)&a, sizeof(a)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, (sockaddr*)&a, &len) != 0) {
      return false;
    }
    client = socket(AF_INET, SOCK_STREAM, 0);
    if (client < 0 || connect(client, (sockaddr*)&a, sizeof(a)) != 0) return false;
    server = accept(listener, nullptr, nullptr);
    return server >= 0;
  }
  ~LoopbackPair() {
    for (int fd : {listener, client, server}) {
      if (fd >= 0) close(fd);
    }
  }
};

TEST_F(ExecutorPauseTest, ReadySocketOfAWaitingTaskEndsALongPause) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  exec.SetSleepTime(kLongPauseMs);
  ASSERT_EQ(exec.Start(), 0);
  std::atomic<int> got{0};
  std::atomic<int> waits{0};
  int fd = pair.server;
  auto* task = MakeTask(3, [&, fd] {
    char c = 0;
    if (recv(fd, &c, 1, MSG_DONTWAIT) == 1) {
      got = c;
      return 1;
    }
    PlatSocketSet *r = nullptr, *w = nullptr, *e = nullptr;
    if (QZEXECUTORTHREAD::GetPassWaitSets(&r, &w, &e) == 0) {
      PlatSocketSetAdd(fd, r);
      PlatSocketSetAdd(fd, e);
      ++waits;
    }
    return 0;
  });
  ASSERT_EQ(exec.AddTask(task, 1, 1), 0);
  ASSERT_TRUE(Eventually([&] { return waits.load() >= 1; }));
  ASSERT_EQ(1, send(pair.client, "x", 1, 0));
  EXPECT_TRUE(Eventually([&] { return got.load() == 'x'; }));
  EXPECT_EQ(exec.WaitTaskGone(3, 1, 1, 5000), 0);
}

}  // namespace
