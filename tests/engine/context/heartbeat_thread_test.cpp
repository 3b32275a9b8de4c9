// orvex-test-label: tsan
// The engine's heartbeat end to end: executor thread, handler thread and
// event flinger over the out queues, with a small fixture standing in for
// the app context (queue table, registered callback).
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/context/ipc_out_queues.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_thread_task.h"
#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/qz_event_flinger.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/runtime/qz_handler_thread.h"
#include "vms-libs/util/util_thread.h"

namespace {

struct Received {
  int32_t queue;
  QZMESSAGE message;
};

// The app context's part: out queues in a table, threads, a callback.
class Heartbeat : public ::testing::Test {
 protected:
  void SetUp() override {
    queues = IPCOutQueuesCreate(&table);
    ASSERT_NE(queues, nullptr);
    ASSERT_EQ(executor.Init(368, 1, 1), 0);
    ASSERT_EQ(executor.Start(), 0);
    ASSERT_EQ(handler.InitQueue(64), 0);
    ASSERT_EQ(executor.RegisterExecutor(&handler), 0);
    ASSERT_EQ(handler.Start(), 0);
    flinger.SetQueueTable(&table);
    for (int32_t n : {IPC_OUTQ_APPOUT, IPC_OUTQ_COMMOUT, IPC_OUTQ_ALBUMOUT, IPC_OUTQ_ALERTOUT,
                      IPC_OUTQ_DOWNLOADEROUT}) {
      ASSERT_GT(flinger.AddQueue(n), 0);
    }
    flinger.SetMessageCallbacks(&Heartbeat::OnMessage, nullptr, nullptr, this);
    ASSERT_EQ(executor.RegisterExecutor(&flinger), 0);
    ASSERT_EQ(flinger.StartOnBaseThread(), 0);
  }

  void TearDown() override {
    StopEverything();
    IPCOutQueuesDestroy(queues, &table);
  }

  void StopEverything() {
    if (stopped) return;
    stopped = true;
    executor.UnregisterExecutor(&handler);
    handler.Stop();
    handler.Join();
    executor.UnregisterExecutor(&flinger);
    flinger.Stop();
    flinger.Join();
    executor.Stop();
    executor.Join();
  }

  // Background mode, as the context switches it: the executor thread is
  // stopped, joined and started again, then every sleep becomes 100 ms.
  void SwitchToBackground() {
    executor.Stop();
    ASSERT_EQ(executor.Join(), 0);
    ASSERT_EQ(executor.Start(), 0);
    flinger.SetSleepTime(100);
    executor.SetSleepTime(100);
    handler.SetSleepTime(100);
  }

  static int32_t OnMessage(int32_t queue, const RecordQueueHeader* record, void* user) {
    Heartbeat* self = static_cast<Heartbeat*>(user);
    Received r;
    r.queue = queue;
    memcpy(static_cast<void*>(&r.message), record, sizeof(QZMESSAGE));
    std::lock_guard<std::mutex> lock(self->mutex);
    self->received.push_back(r);
    self->changed.notify_all();
    return 0;
  }

  // Bounded wait for the n-th delivered message.
  bool WaitForMessages(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return received.size() >= n; });
  }

  RecordQueueTable table{};
  IPCOutQueues* queues = nullptr;
  QZEXECUTORTHREAD executor;
  QZHANDLERTHREAD handler;
  QZEventFlinger flinger;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Received> received;
  bool stopped = false;
};

// Steps three times, then posts its result to the internal queue that the
// waiting handler task reads.
class ThreeStepTask : public IPCThreadTask {
 public:
  using IPCThreadTask::IPCThreadTask;
  int32_t Run() override {
    if (++steps < 3) return 0;
    QZMESSAGE m;
    QZMessageClear(&m);
    m.iID = static_cast<int32_t>(uiRequestID);
    m.iParam1 = steps;
    QZMessageSetText("stepped", &m);
    QZMessageSend(&m, GetOutQueue());
    return -1;
  }
  int steps = 0;
};

// Waits on the handler thread for the executor task's result (bounded on
// the monotonic clock), then posts it on to appout for the flinger.
class WaitingHandlerTask : public IPCThreadTask {
 public:
  WaitingHandlerTask(uint32_t awaited, RecordQueue* from, RecordQueue* to)
      : IPCThreadTask(nullptr, nullptr), awaited(awaited), from(from) {
    SetOutQueue(to);
  }
  int32_t Run() override {
    QZMESSAGE m;
    QZMessageClear(&m);
    const uint64_t start = PlatClockMonotonicMs();
    while (RecordQueueReceiveById(static_cast<int32_t>(awaited), &m, 1, from) != 0) {
      if (PlatClockMonotonicMs() - start > 5000) {
        iErrorCode = IPC_ERR_TIMEOUT;
        return -1;
      }
      SleepMs(1);
    }
    QZMessageSend(&m, GetOutQueue());
    return 0;
  }
  uint32_t awaited;
  RecordQueue* from;
};

class EndlessTask : public IPCThreadTask {
 public:
  using IPCThreadTask::IPCThreadTask;
  int32_t Run() override { return 0; }
};

TEST_F(Heartbeat, ResultTravelsFromExecutorTaskToCallback) {
  RecordQueue* appout = IPCOutQueueGetApp(0, &table);
  RecordQueue* internal = IPCOutQueueGetApp(1, &table);

  uint32_t id = 0;
  ThreeStepTask* stepper = new ThreeStepTask(&id, nullptr);
  stepper->SetOutQueue(internal);
  ASSERT_EQ(handler.PostTask(new WaitingHandlerTask(id, internal, appout), 1), 0);
  ASSERT_EQ(executor.AddTask(stepper, 1, 1), 0);

  ASSERT_TRUE(WaitForMessages(1));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(received[0].queue, IPC_OUTQ_APPOUT);
    EXPECT_EQ(static_cast<uint32_t>(received[0].message.iID), id);
    EXPECT_EQ(received[0].message.iParam1, 3);
    EXPECT_STREQ(received[0].message.acText, "stepped");
  }

  // A task still running when the engine goes to background is cancelled,
  // and its caller hears of it through the flinger.
  uint32_t endlessId = 0;
  EndlessTask* endless = new EndlessTask(&endlessId, nullptr);
  endless->SetOutQueue(appout);
  ASSERT_EQ(executor.AddTask(endless, 1, 1), 0);
  SwitchToBackground();
  EXPECT_EQ(executor.FindTask(endlessId), nullptr);
  ASSERT_TRUE(WaitForMessages(2));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(static_cast<uint32_t>(received[1].message.iID), endlessId);
    EXPECT_EQ(received[1].message.iParam0, IPC_ERR_CANCELLED);
  }
  EXPECT_EQ(flinger.GetSleepTime(), 100);
  EXPECT_EQ(handler.GetSleepTime(), 100);
  EXPECT_EQ(executor.GetSleepTime(), 100);
  StopEverything();
}

}  // namespace
