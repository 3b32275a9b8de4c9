// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/qz_event_flinger.h"

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/eventually.h"
#include "vms-libs/runtime/qz_executor_thread.h"

namespace {

using kit::Eventually;

// Filled by callbacks that may run on the flinger's thread while the test looks on, hence the
// mutex for the vectors and atomics for the counters. Tests read the vectors directly only once no
// further delivery can come.
struct Delivered {
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> messages;  // queue number, iID
  std::vector<std::string> texts;
  std::atomic<int> enters{0}, exits{0}, drains{0};
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }
};

int32_t OnMessage(int32_t queueNumber, const RecordQueueHeader* record, void* user) {
  Delivered* d = static_cast<Delivered*>(user);
  std::lock_guard<std::mutex> lock(d->mutex);
  d->messages.emplace_back(queueNumber, record->iID);
  // The text area past iLength must be clear: receivers read it as a string.
  d->texts.emplace_back(reinterpret_cast<const char*>(record + 1));
  return 0;
}
int32_t OnEnter(void* user) {
  ++static_cast<Delivered*>(user)->enters;
  return 0;
}
int32_t OnExit(void* user) {
  ++static_cast<Delivered*>(user)->exits;
  return 0;
}
int32_t OnDrain(RecordQueueTable*, void* user) {
  ++static_cast<Delivered*>(user)->drains;
  return 0;
}

// The text follows the header directly, because OnMessage looks for it at record + 1. Its 512
// bytes match the text size given to RecordQueueInit.
struct Message {
  RecordQueueHeader header;
  char text[512];
};

class FlingerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(RecordQueueInit(1, 1, 16, 512, &queues[i]), 0);
      // The three queues get the numbers 10, 11 and 12; the call returns the number it stored
      // under.
      ASSERT_EQ(RecordQueueTableSet(&queues[i], 10 + i, &table), 10 + i);
    }
    flinger.SetQueueTable(&table);
  }
  void TearDown() override {
    // The thread must be gone before the queues it reads are destroyed. Both calls are also made
    // after tests that never started it or have already joined it.
    flinger.Stop();
    flinger.Join();
    for (RecordQueue& q : queues) RecordQueueDestroy(&q);
  }
  void Send(int32_t number, int32_t id, const char* text = "") {
    Message m;
    memset(&m, 0, sizeof(m));
    m.header.iID = id;
    // The length leaves out the terminator; the memset above has already put zeros behind the
    // text.
    m.header.iLength = static_cast<int32_t>(strlen(text));
    memcpy(m.text, text, strlen(text));
    ASSERT_EQ(RecordQueueTableSend(&m, number, &table), 0);
  }
  RecordQueueTable table{};
  RecordQueue queues[3];
  Delivered delivered;
  QZEventFlinger flinger;
};

TEST_F(FlingerTest, NothingRegisteredIsIdleAndDeliversNothing) {
  // Queue 10 holds a message but was never added to the flinger, so it counts neither for IsIdle
  // nor for draining.
  Send(10, 1);
  flinger.SetMessageCallbacks(OnMessage, nullptr, nullptr, &delivered);
  EXPECT_EQ(flinger.IsIdle(), 1);
  EXPECT_EQ(flinger.DrainQueues(), 0);
  EXPECT_EQ(delivered.Count(), 0u);
  EXPECT_STREQ(flinger.GetName(), "event flinger");
}

TEST_F(FlingerTest, OnePassTakesOneMessageFromEachQueueInOrder) {
  flinger.SetMessageCallbacks(OnMessage, nullptr, nullptr, &delivered);
  // AddQueue returns how many queues are watched so far. The order of adding, 12, 10, 11, sets the
  // order of delivery, not the queue numbers.
  EXPECT_EQ(flinger.AddQueue(12), 1);
  EXPECT_EQ(flinger.AddQueue(10), 2);
  EXPECT_EQ(flinger.AddQueue(11), 3);
  for (int32_t n : {10, 11, 12}) {
    Send(n, n * 100 + 1);
    Send(n, n * 100 + 2);
  }
  EXPECT_EQ(flinger.IsIdle(), 0);
  EXPECT_EQ(flinger.Execute(), 0);
  std::vector<std::pair<int32_t, int32_t>> first = {{12, 1201}, {10, 1001}, {11, 1101}};
  EXPECT_EQ(delivered.messages, first);
  // The first pass took one message from each queue, so the second message of each is still
  // waiting: 3 + 3 = 6 after this pass.
  flinger.Execute();
  EXPECT_EQ(delivered.Count(), 6u);
  EXPECT_EQ(flinger.IsIdle(), 1);
}

// Empty table entries (and no table at all) are empty queues.
TEST_F(FlingerTest, EmptyEntryIsAnEmptyQueue) {
  flinger.SetMessageCallbacks(OnMessage, nullptr, nullptr, &delivered);
  // Number 40 has no entry in the table; it must not keep queue 10, added after it, from being
  // served.
  flinger.AddQueue(40);
  flinger.AddQueue(10);
  EXPECT_EQ(flinger.IsIdle(), 1);
  Send(10, 5);
  EXPECT_EQ(flinger.IsIdle(), 0);
  EXPECT_EQ(flinger.DrainQueues(), 1);
  flinger.SetQueueTable(nullptr);
  // The message does land in queue 10, but without a table the flinger cannot reach it, so it
  // reports idle and the count stays at 1.
  Send(10, 6);
  EXPECT_EQ(flinger.IsIdle(), 1);
  EXPECT_EQ(flinger.DrainQueues(), 0);
  EXPECT_EQ(delivered.Count(), 1u);
}

TEST_F(FlingerTest, QueueListIsBounded) {
  for (int i = 0; i < 64; ++i) EXPECT_EQ(flinger.AddQueue(i % 64), i + 1);
  // The list is full at 64 entries, so even a valid number is refused.
  EXPECT_EQ(flinger.AddQueue(1), -1);
  // A fresh flinger has room, so here -1 can only come from the number: 0 to 63 are accepted, 64
  // and -1 are not.
  QZEventFlinger other;
  EXPECT_EQ(other.AddQueue(64), -1);
  EXPECT_EQ(other.AddQueue(-1), -1);
}

TEST_F(FlingerTest, ShortTextAfterLongTextArrivesClean) {
  flinger.SetMessageCallbacks(OnMessage, nullptr, nullptr, &delivered);
  flinger.AddQueue(10);
  Send(10, 1, "a long result text");
  // The shorter text comes second on purpose: left-over bytes of the first would turn "ok" into
  // "oklong result text".
  Send(10, 2, "ok");
  flinger.DrainQueues();
  flinger.DrainQueues();
  EXPECT_EQ(delivered.texts, std::vector<std::string>({"a long result text", "ok"}));
}

TEST_F(FlingerTest, DrainCallbackReplacesMessageDelivery) {
  flinger.SetMessageCallbacks(OnMessage, nullptr, nullptr, &delivered);
  flinger.SetDrainCallbacks(OnDrain, nullptr, nullptr, &delivered);
  flinger.AddQueue(10);
  Send(10, 1);
  // Both kinds of callback are set, and the drain callback wins. It takes nothing from the queue
  // here, so the message is still there afterwards.
  flinger.Execute();
  EXPECT_EQ(delivered.drains.load(), 1);
  EXPECT_EQ(delivered.Count(), 0u);
  EXPECT_EQ(RecordQueueIsEmpty(1, &queues[0]), 0);  // the drain decides
}

TEST_F(FlingerTest, PollingThreadDeliversAndStopsAfterItsPass) {
  flinger.SetMessageCallbacks(OnMessage, OnEnter, OnExit, &delivered);
  flinger.AddQueue(10);
  EXPECT_EQ(flinger.IsRunning(), 0);
  ASSERT_EQ(flinger.Start(), 0);
  EXPECT_EQ(flinger.IsRunning(), 1);
  Send(10, 1);
  // Nothing wakes the flinger in this test: its own thread has to find both messages by polling,
  // one in each pass.
  Send(10, 2);
  ASSERT_TRUE(Eventually([&] { return delivered.Count() == 2; }));
  flinger.Stop();
  flinger.Join();
  EXPECT_EQ(flinger.IsRunning(), 0);
  // After Join the counters are final: the enter and exit callbacks ran once for the thread, not
  // once for each pass.
  EXPECT_EQ(delivered.enters.load(), 1);
  EXPECT_EQ(delivered.exits.load(), 1);
}

TEST_F(FlingerTest, StopDuringAPassEndsAfterThatPass) {
  // The callbacks get a single user pointer, and this drain needs both the flinger to stop and the
  // counters.
  struct Ctx {
    QZEventFlinger* flinger;
    Delivered* delivered;
  } ctx{&flinger, &delivered};
  auto drain = [](RecordQueueTable*, void* user) -> int32_t {
    Ctx* c = static_cast<Ctx*>(user);
    ++c->delivered->drains;
    // Called on the flinger's own thread, so Stop may only ask for the end and not wait for it.
    // The pass finishes, no second one begins, and the exit callback still runs.
    c->flinger->Stop();
    return 0;
  };
  auto exit = [](void* user) -> int32_t {
    ++static_cast<Ctx*>(user)->delivered->exits;
    return 0;
  };
  flinger.SetDrainCallbacks(drain, nullptr, exit, &ctx);
  ASSERT_EQ(flinger.Start(), 0);
  flinger.Join();
  EXPECT_EQ(delivered.drains.load(), 1);
  EXPECT_EQ(delivered.exits.load(), 1);
}

// Driven through the base's hooks: woken by an executor thread when a
// watched queue holds a message. The executor thread has nothing else to
// do and waits for work: the message's queue notifies it.
TEST_F(FlingerTest, RunsOnBaseThreadWokenByExecutorThread) {
  QZEXECUTORTHREAD exec;
  ASSERT_EQ(exec.Init(4, 1, 1), 0);
  flinger.SetMessageCallbacks(OnMessage, nullptr, OnExit, &delivered);
  flinger.AddQueue(11);
  // The wake event is set as a notify target before any message is sent, since the idle executor
  // thread learns of a message only through it.
  ASSERT_EQ(flinger.NotifyOnMessages(exec.GetWakeEvent()), 0);
  ASSERT_EQ(exec.RegisterExecutor(&flinger), 0);
  ASSERT_EQ(flinger.StartOnBaseThread(), 0);
  ASSERT_EQ(exec.Start(), 0);
  Send(11, 77);
  ASSERT_TRUE(Eventually([&] { return delivered.Count() == 1; }));
  EXPECT_EQ(delivered.messages[0], std::make_pair(11, 77));
  // Unregistered while the executor thread still runs, so that thread is done with the flinger
  // before it is stopped and joined.
  EXPECT_EQ(exec.UnregisterExecutor(&flinger), 0);
  flinger.Stop();
  flinger.Join();
  EXPECT_EQ(delivered.exits.load(), 1);
  exec.Stop();
  exec.Join();
}

}  // namespace
