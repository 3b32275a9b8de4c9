// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/util/worker_pool.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "tests/kit/eventually.h"
#include "vms-libs/util/util_result.h"

namespace {

// A gate that jobs wait at until the test opens it.
struct Gate {
  // Guards both flags. They are never reset, so a gate works once, and a wait that starts after
  // its flag was set returns at once.
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  void Wait() {
    std::unique_lock<std::mutex> l(m);
    entered = true;
    // The job and the test wait on the same condition variable for different flags, hence
    // notify_all and a predicate in each wait.
    cv.notify_all();
    cv.wait(l, [this] { return open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [this] { return entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
};

// What the jobs of one test report back. Jobs get it as a raw pointer, so the workers must be
// joined before it leaves the test's scope.
struct Shared {
  Gate gate;
  std::atomic<int> count{0};
  std::atomic<bool> released{false};
  std::atomic<bool> orderKept{true};
  std::atomic<uint32_t> gateThread{0};
  std::atomic<uint32_t> boundThread{0};
};

void Count(void* arg) { ((Shared*)arg)->count++; }
void WaitAtGate(void* arg) {
  Shared* s = (Shared*)arg;
  // Stored before the wait, so the id is already there once WaitEntered returns.
  s->gateThread = UtilThreadCurrentId();
  s->gate.Wait();
  s->count++;
}
void RecordBound(void* arg) {
  Shared* s = (Shared*)arg;
  s->boundThread = UtilThreadCurrentId();
  s->count++;
}
void CheckReleased(void* arg) {
  Shared* s = (Shared*)arg;
  // Records a failure instead of asserting on the worker thread; the test reads orderKept after
  // the jobs have run.
  if (!s->released) s->orderKept = false;
  s->count++;
}

PoolJob Job(PoolJobFunction f, Shared* s) { return PoolJob{POOL_JOB_ANY, s, f}; }

void WaitCount(Shared& s, int n) {
  EXPECT_TRUE(kit::Eventually([&] { return s.count.load() >= n; })) << "jobs run " << s.count.load();
}

// The worker advances this counter while the test reads it, so the read has to be atomic.
uint32_t Passes(const PoolWorker& w) { return __atomic_load_n(&w.passes, __ATOMIC_ACQUIRE); }

TEST(WorkerPool, SizeLimits) {
  auto pool = std::make_unique<WorkerPool>();
  // Sizes 1 to 32 are accepted. The refused calls must leave the pool object fit for the valid
  // init that follows.
  EXPECT_EQ(WorkerPoolInit(0, pool.get()), UTIL_ERR_BAD_COUNT);
  EXPECT_EQ(WorkerPoolInit(33, pool.get()), UTIL_ERR_BAD_COUNT);
  ASSERT_EQ(WorkerPoolInit(32, pool.get()), 0);
  ASSERT_EQ(WorkerPoolStart(pool.get()), 0);
  Shared s;
  PoolJob j = Job(Count, &s);
  // One job bound to each index from 0 to 31; 32 and -1 then fall just outside the range.
  for (int i = 0; i < 32; i++) ASSERT_EQ(WorkerPoolSubmit(i, &j, pool.get()), 0);
  EXPECT_EQ(WorkerPoolSubmit(32, &j, pool.get()), UTIL_ERR_NO_ENTRY);
  EXPECT_EQ(WorkerPoolSubmit(-1, &j, pool.get()), UTIL_ERR_NO_ENTRY);
  WorkerPoolStop(0, pool.get());
  EXPECT_EQ(WorkerPoolJoin(pool.get()), 0);
  // No wait is needed before this count: stop code 0 lets the queue drain, and the join returns
  // after the last job.
  EXPECT_EQ(s.count.load(), 32);
  EXPECT_EQ(WorkerPoolDestroy(pool.get()), 0);
}

TEST(WorkerPool, QueueHolds63JobsAndPopRules) {
  JobQueue q;
  ASSERT_EQ(JobQueueInit(&q), 0);
  PoolJob j{0, nullptr, nullptr}, out{};
  EXPECT_EQ(JobQueuePop(0, &out, &q), UTIL_ERR_EMPTY) << "empty and open";
  // Alternating targets put 32 jobs for worker 0 and 31 for worker 1 in the queue, with worker 0's
  // at the front. The push argument sets the target, since j itself says 0 throughout.
  for (int i = 0; i < 63; i++) ASSERT_EQ(JobQueuePush(i % 2, &j, &q), 0) << i;
  EXPECT_EQ(JobQueuePush(0, &j, &q), UTIL_ERR_QUEUE_FULL) << "the 64th job";
  EXPECT_EQ(JobQueuePop(1, &out, &q), UTIL_ERR_EMPTY) << "the front job is worker 0's";
  EXPECT_EQ(JobQueuePop(0, &out, &q), 0);
  EXPECT_EQ(out.target, 0);
  EXPECT_EQ(JobQueuePop(1, &out, &q), 0);
  EXPECT_EQ(out.target, 1);
  JobQueueClose(&q);
  EXPECT_EQ(JobQueuePush(-1, &j, &q), UTIL_ERR_CLOSED);
  // 61 jobs remain and the front one is bound to worker 0. A pop for -1 may not take it, so the
  // answer is UTIL_ERR_EMPTY; UTIL_ERR_CLOSED is kept for a queue that is both closed and drained.
  while (JobQueuePop(-1, &out, &q) == 0) {
  }
  EXPECT_EQ(JobQueuePop(-1, &out, &q), UTIL_ERR_EMPTY) << "closed, but bound jobs remain";
  JobQueue empty;
  ASSERT_EQ(JobQueueInit(&empty), 0);
  JobQueueClose(&empty);
  EXPECT_EQ(JobQueuePop(0, &out, &empty), UTIL_ERR_CLOSED);
  JobQueueDestroy(&empty);
  JobQueueDestroy(&q);
}

TEST(WorkerPool, BoundJobAtTheFrontWaitsForItsWorker) {
  auto pool = std::make_unique<WorkerPool>();
  ASSERT_EQ(WorkerPoolInit(2, pool.get()), 0);
  ASSERT_EQ(WorkerPoolStart(pool.get()), 0);
  Shared s;
  PoolJob gate = Job(WaitAtGate, &s), bound = Job(RecordBound, &s), any = Job(CheckReleased, &s);
  ASSERT_EQ(WorkerPoolSubmit(1, &gate, pool.get()), 0);
  s.gate.WaitEntered();  // worker 1 is busy
  ASSERT_EQ(WorkerPoolSubmit(1, &bound, pool.get()), 0);
  ASSERT_EQ(WorkerPoolSubmitAny(&any, pool.get()), 0);
  // Worker 0 looks at the queue twice more (so at least once with both jobs
  // in it) and must take neither.
  uint32_t seen = Passes(pool->workers[0]);
  ASSERT_TRUE(kit::Eventually([&] { return Passes(pool->workers[0]) >= seen + 2; }));
  EXPECT_EQ(s.count.load(), 0);
  // Must be set before the gate opens, or CheckReleased could run first and report a broken order.
  s.released = true;
  s.gate.Open();
  // Three jobs count: the one at the gate, the bound one and the one behind it.
  WaitCount(s, 3);
  EXPECT_TRUE(s.orderKept.load()) << "the job behind the bound one ran before its worker was free";
  EXPECT_EQ(s.boundThread.load(), s.gateThread.load()) << "the bound job ran on worker 1";
  WorkerPoolStop(0, pool.get());
  EXPECT_EQ(WorkerPoolJoin(pool.get()), 0);
  WorkerPoolDestroy(pool.get());
}

TEST(WorkerPool, StopWithoutCodeDrainsTheQueue) {
  auto pool = std::make_unique<WorkerPool>();
  ASSERT_EQ(WorkerPoolInit(3, pool.get()), 0);
  Shared s;
  PoolJob j = Job(Count, &s);
  // The pool has not started yet, so all 50 jobs sit in the queue, which has room for 63. The stop
  // then comes right after the start, and the drain still has to run them.
  for (int i = 0; i < 50; i++) ASSERT_EQ(WorkerPoolSubmitAny(&j, pool.get()), 0);
  ASSERT_EQ(WorkerPoolStart(pool.get()), 0);
  WorkerPoolStop(0, pool.get());
  EXPECT_EQ(WorkerPoolSubmitAny(&j, pool.get()), UTIL_ERR_CLOSED);
  EXPECT_EQ(WorkerPoolJoin(pool.get()), 0);
  EXPECT_EQ(s.count.load(), 50);
  WorkerPoolDestroy(pool.get());
}

TEST(WorkerPool, StopWithCodeEndsAfterTheCurrentJob) {
  auto pool = std::make_unique<WorkerPool>();
  ASSERT_EQ(WorkerPoolInit(1, pool.get()), 0);
  ASSERT_EQ(WorkerPoolStart(pool.get()), 0);
  Shared s;
  PoolJob gate = Job(WaitAtGate, &s), j = Job(Count, &s);
  ASSERT_EQ(WorkerPoolSubmitAny(&gate, pool.get()), 0);
  // Makes sure the only worker is inside the gate job, so the ten jobs below cannot start before
  // the stop code is set.
  s.gate.WaitEntered();
  for (int i = 0; i < 10; i++) WorkerPoolSubmitAny(&j, pool.get());
  WorkerPoolStop(5, pool.get());
  WorkerPoolStop(7, pool.get());
  EXPECT_EQ(pool->workers[0].stop, 5) << "the first code stays";
  s.gate.Open();
  EXPECT_EQ(WorkerPoolJoin(pool.get()), 0);
  // The one is WaitAtGate's own increment after the gate opened; none of the ten Count jobs ran.
  EXPECT_EQ(s.count.load(), 1) << "queued jobs are left";
  EXPECT_EQ(WorkerPoolJoin(pool.get()), 0) << "a joined worker is forgotten";
  WorkerPoolDestroy(pool.get());
}

TEST(WorkerPool, SingleWorkerApi) {
  JobQueue q;
  ASSERT_EQ(JobQueueInit(&q), 0);
  PoolWorker w;
  // A worker can run on a bare queue without a pool; 4 is the index it pops jobs with.
  ASSERT_EQ(PoolWorkerStart(4, &q, &w), 0);
  Shared s;
  PoolJob j = Job(Count, &s);
  EXPECT_EQ(PoolWorkerSubmit(&j, &w), 0);
  // The queue is fresh, so the job went into slot 0. Job() gave it POOL_JOB_ANY, so the 4 can come
  // only from PoolWorkerSubmit.
  EXPECT_EQ(q.jobs[0].target, 4) << "submitted bound to the worker";
  WaitCount(s, 1);
  EXPECT_EQ(PoolWorkerStop(0, &w), 0);
  EXPECT_EQ(PoolWorkerJoin(&w), 0);
  // Stopping the worker also closed its queue, so later jobs are refused instead of being left
  // there unrun.
  EXPECT_EQ(PoolWorkerSubmit(&j, &w), UTIL_ERR_CLOSED);
  JobQueueDestroy(&q);
}

}  // namespace
