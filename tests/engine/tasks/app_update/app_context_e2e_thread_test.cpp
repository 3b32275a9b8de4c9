// orvex-test-label: tsan
// The engine end to end with its real threads: made on a temporary data
// folder with a drain callback, started through its waiting start request,
// executor and handler tasks posted through request functions deliver their
// result messages to the callback, background and back, stopped through
// its stop request, and every thread joined.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_utils_results.h"
#include "tests/engine/context/context_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/sequence_id.h"

namespace {

using ctxkit::ResultShape;
using ctxkit::ShapedTask;

// The shell's kind of consumer: a drain callback that empties appout,
// commout, albumout and downloaderout itself on each call.
class DrainLog {
 public:
  static int32_t OnDrain(RecordQueueTable* table, void* user) {
    DrainLog* self = static_cast<DrainLog*>(user);
    for (int32_t q : {0, 1, 2, 9}) {
      QZMESSAGE m;
      for (;;) {
        QZMessageClear(&m);
        if (RecordQueueTableTake(&m, q, table) != 0) break;
        std::lock_guard<std::mutex> hold(self->mutex_);
        self->messages_.push_back(m);
        self->changed_.notify_all();
      }
    }
    return 0;
  }
  bool WaitFor(uint32_t id, QZMESSAGE* out, int ms = 8000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (const QZMESSAGE& m : messages_) {
        if (static_cast<uint32_t>(m.iID) == id) {
          memcpy(static_cast<void*>(out), &m, sizeof(m));
          return true;
        }
      }
      return false;
    });
  }
  int Count(uint32_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const QZMESSAGE& m : messages_) n += static_cast<uint32_t>(m.iID) == id;
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<QZMESSAGE> messages_;
};

// A request function of the engine's convention for a test task: the id
// reaches the caller first, the out queue is chosen by the waiting flag,
// the caller's statistics event is bound with a phase, then the post; a
// refused task is gone.
int32_t TestReq(IPCAPPCONTEXT* ctx, uint32_t* outId, ResultShape shape, int32_t toExecutor, int32_t waiting,
                int32_t statEventId, std::atomic<int>* destroyed = nullptr) {
  ShapedTask* task = new ShapedTask(outId, ctx, shape, toExecutor ? 3 : 1, destroyed);
  task->SetOutQueue(ctx->GetAppOutQueue(waiting));
  if (statEventId != 0) task->SetStatisticsEvent(statEventId, 0, "TestPhase", 0);
  return ctx->PostTask(task, toExecutor);
}

class EngineEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(ctx->SetDataPath(tmp.Path().c_str()), 0);
    ctx->SetEventCallback(&DrainLog::OnDrain, nullptr, &drain);
    uint32_t startId = 0;
    ASSERT_EQ(ctx->AppReqStart(&startId, 1, 0), 0);
    EXPECT_EQ(SequenceIdTag(startId), 1u);
    ASSERT_EQ(ctx->IsStarted(), 1);
  }
  void TearDown() override {
    if (ctx && ctx->IsStarted()) {
      uint32_t id = 0;
      EXPECT_EQ(ctx->AppReqStop(&id, 1), 0);
    }
    ctx.reset();  // joins every thread
  }

  kit::TempDir tmp{"orvex-e2e-"};
  std::unique_ptr<IPCAPPCONTEXT> ctx;
  DrainLog drain;
};

TEST_F(EngineEndToEnd, ResultTypesFromExecutorAndHandlerTasks) {
  struct Case {
    ResultShape shape;
    int32_t iParam1;  // -99: a stash number
    int64_t llParam;
    const char* text;
  } cases[] = {
      {{0, 0, 0, 41, 0, nullptr}, 41, 0, ""},
      {{0, 0, 1, 0, 1LL << 40, nullptr}, -99, 1LL << 40, ""},
      {{0, 0, 2, 0, 5, "two"}, -99, 0, "two"},
      {{0, 0, 3, 43, 6, nullptr}, 43, 6, ""},
      {{0, 0, 4, 0, 7, "four"}, -99, 7, "four"},
      {{0, 0, 5, 45, 8, "five"}, 45, 0, "five"},
      {{-10, -40499, 2, 0, 0, "err"}, -99, -40499, "err"},
  };
  for (int32_t toExecutor : {1, 0}) {
    for (const Case& c : cases) {
      uint32_t id = 0;
      ASSERT_EQ(TestReq(ctx.get(), &id, c.shape, toExecutor, 0, 0), 0);
      ASSERT_NE(id, 0u);
      QZMESSAGE m;
      ASSERT_TRUE(drain.WaitFor(id, &m)) << toExecutor << " type " << c.shape.type;
      EXPECT_EQ(m.iSubID, 0);
      EXPECT_EQ(m.iParam0, c.shape.code);
      if (c.iParam1 == -99) {
        EXPECT_EQ(ctxkit::StashedText(ctx.get(), m), c.shape.code == 0 ? "Success" : "Unknown Error: -40499");
      } else {
        EXPECT_EQ(m.iParam1, c.iParam1);
      }
      EXPECT_EQ(m.llParam, c.llParam);
      EXPECT_STREQ(m.acText, c.text);
      EXPECT_EQ(drain.Count(id), 1);
    }
  }
}

TEST_F(EngineEndToEnd, RequestConventionQueuesRefusalsAndStatistics) {
  // A waiting caller takes its result from internal-appout by id; the
  // flinger never sees it.
  uint32_t id = 0;
  ASSERT_EQ(TestReq(ctx.get(), &id, {0, 0, 0, 9, 0, nullptr}, 0, 1, 0), 0);
  QZMESSAGE m;
  ASSERT_EQ(IPCUtils::WaitForResult(id, 5000, &m, ctx->GetAppOutQueue(1)), 0);
  EXPECT_EQ(m.iParam1, 9);
  EXPECT_EQ(drain.Count(id), 0);

  // A task bound to a caller's statistics event adds its phase when it goes.
  int32_t event = ctx->BeginTrackEvent("Kernel.EndToEnd", nullptr);
  uint32_t bound = 0;
  ASSERT_EQ(TestReq(ctx.get(), &bound, {0, 0, -1, 0, 0, nullptr}, 1, 0, event), 0);
  ASSERT_TRUE(drain.WaitFor(bound, &m));
  if (event != 0) {
    EXPECT_EQ(ctx->EndTrackEvent(event, 0, nullptr), 0);
  }

  // Mode switch and back through the waiting request.
  uint32_t modeId = 0;
  ASSERT_EQ(ctx->AppReqChangeMode(&modeId, 1, 1), 0);
  EXPECT_EQ(ctx->GetAppMode(), 1);
  EXPECT_EQ(ctx->GetExecutorThread()->GetSleepTime(), 100);
  EXPECT_EQ(ctx->GetHandlerThread()->GetSleepTime(), 100);
  EXPECT_EQ(ctx->GetEventFlinger()->GetSleepTime(), 100);
  EXPECT_EQ(ctx->GetCommExecutor()->GetSleepTime(), 20);
  uint32_t slow = 0;
  ASSERT_EQ(TestReq(ctx.get(), &slow, {0, 0, 0, 3, 0, nullptr}, 1, 0, 0), 0);
  ASSERT_TRUE(drain.WaitFor(slow, &m));
  ASSERT_EQ(ctx->AppReqChangeMode(&modeId, 0, 1), 0);
  EXPECT_EQ(ctx->GetAppMode(), 0);
  EXPECT_EQ(ctx->GetExecutorThread()->GetSleepTime(), 1);
  EXPECT_EQ(ctx->GetCommExecutor()->GetSleepTime(), 1);

  // A second start while started changes nothing.
  uint32_t again = 0;
  EXPECT_EQ(ctx->AppReqStart(&again, 1, 0), 0);
  EXPECT_EQ(ctx->IsStarted(), 1);

  // Stop, then a post to the stopped handler: -1, the id was handed out,
  // the task is destroyed.
  uint32_t stopId = 0;
  ASSERT_EQ(ctx->AppReqStop(&stopId, 1), 0);
  EXPECT_EQ(ctx->IsStopped(), 1);
  std::atomic<int> destroyed{0};
  uint32_t refused = 0;
  EXPECT_EQ(TestReq(ctx.get(), &refused, {0, 0, -1, 0, 0, nullptr}, 0, 0, 0, &destroyed), -1);
  EXPECT_NE(refused, 0u);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(TestReq(ctx.get(), &refused, {0, 0, -1, 0, 0, nullptr}, 1, 0, 0, &destroyed), -1);
  EXPECT_EQ(destroyed.load(), 2);
  uint32_t stopAgain = 0;
  EXPECT_EQ(ctx->AppReqStop(&stopAgain, 1), -1);
}

TEST_F(EngineEndToEnd, StopDropsQueuedAndStepwiseTasksWithMinus13) {
  std::atomic<bool> open{false}, entered{false};
  ASSERT_EQ(ctx->PostTask(new ctxkit::GateTask(ctx.get(), &open, &entered), 0), 0);
  ASSERT_TRUE(kit::Eventually([&] { return entered.load(); }));
  uint32_t endless = 0, stopId = 0, queuedAfter = 0;
  ASSERT_EQ(ctx->PostTask(new ctxkit::EndlessTask(&endless, ctx.get()), 1), 0);
  ASSERT_EQ(ctx->AppReqStop(&stopId, 0), 0);
  ASSERT_EQ(TestReq(ctx.get(), &queuedAfter, {0, 0, -1, 0, 0, nullptr}, 0, 0, 0), 0);
  open = true;
  ASSERT_TRUE(kit::Eventually([&] { return ctx->IsStopped() == 1; }, 8000));
  // After the stop nothing wakes the flinger, so the messages normally wait
  // on appout; one that landed while the flinger was in a pass was drained.
  RecordQueue* appout = ctx->GetAppOutQueue(0);
  auto arrived = [&](uint32_t id, QZMESSAGE* m) {
    return kit::Eventually([&] {
      return RecordQueueReceiveById(static_cast<int32_t>(id), m, 1, appout) == 0 || drain.WaitFor(id, m, 1);
    });
  };
  QZMESSAGE m;
  for (uint32_t id : {endless, queuedAfter}) {
    ASSERT_TRUE(arrived(id, &m)) << id;
    EXPECT_EQ(m.iParam0, -13);
  }
  ASSERT_TRUE(arrived(stopId, &m));
  EXPECT_EQ(m.iParam0, 0);
}

}  // namespace
