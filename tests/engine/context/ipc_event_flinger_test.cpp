// The engine's event flinger without its thread: which queues it watches,
// how many messages a pass hands on, and its idle test.
#include <gtest/gtest.h>

#include "engine/context/ipc_event_flinger.h"

#include <string.h>

#include <vector>

#include "engine/context/ipc_out_queues.h"

namespace {

// Puts messages into real output queues, runs the flinger's passes by hand and checks what reaches
// its callback. Seen collects the queue, id and text length of each message in order of arrival;
// the fixture registers it as the callback's user pointer and shares one queue table between the
// senders and the flinger. SetUp must create the queues before a test sends to them.
struct Seen {
  std::vector<std::pair<int32_t, int32_t>> messages;  // (queue, iID)
  std::vector<int32_t> lengths;
  static int32_t OnMessage(int32_t queue, const QZMESSAGE* m, void* user) {
    Seen* self = static_cast<Seen*>(user);
    self->messages.push_back({queue, m->iID});
    self->lengths.push_back(static_cast<int32_t>(strlen(m->acText)));
    return 0;
  }
};

class Flinger : public ::testing::Test {
 protected:
  void SetUp() override {
    queues = IPCOutQueuesCreate(&table);
    ASSERT_NE(queues, nullptr);
    flinger.SetQueueTable(&table);
    flinger.SetMessageCallbacks(&Seen::OnMessage, nullptr, &seen);
  }
  void TearDown() override { IPCOutQueuesDestroy(queues, &table); }
  void Put(int32_t queue, int32_t id, const char* text = nullptr) {
    QZMESSAGE m;
    // m starts uninitialised, and the callback runs strlen on its text even when none was set.
    QZMessageClear(&m);
    m.iID = id;
    if (text) QZMessageSetText(text, &m);
    ASSERT_EQ(QZMessageSend(&m, RecordQueueTableGet(queue, &table)), 0);
  }

  RecordQueueTable table{};
  IPCOutQueues* queues = nullptr;
  IPCEVENTFLINGER flinger;
  Seen seen;
};

TEST_F(Flinger, OneMessagePerWatchedQueuePerPass) {
  Put(IPC_OUTQ_APPOUT, 1);
  Put(IPC_OUTQ_APPOUT, 2);
  Put(IPC_OUTQ_APPOUT, 3);
  Put(IPC_OUTQ_DOWNLOADEROUT, 9);
  // A pass takes one message from each watched queue, so queue 0 cannot hold up queue 9: the first
  // pass returns 2, and messages 2 and 3 need a pass each.
  EXPECT_EQ(flinger.DrainQueues(), 2);
  EXPECT_EQ(flinger.DrainQueues(), 1);
  EXPECT_EQ(flinger.DrainQueues(), 1);
  EXPECT_EQ(flinger.DrainQueues(), 0);
  std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {9, 9}, {0, 2}, {0, 3}};
  EXPECT_EQ(seen.messages, expected);
}

TEST_F(Flinger, WatchesFiveQueuesInOrder) {
  for (int32_t q = 0; q < IPC_OUTQ_COUNT; ++q) Put(q, 100 + q);
  EXPECT_EQ(flinger.DrainQueues(), 5);
  std::vector<std::pair<int32_t, int32_t>> expected = {{0, 100}, {1, 101}, {2, 102}, {7, 107}, {9, 109}};
  EXPECT_EQ(seen.messages, expected);
  // The internal queues are for waiting callers, never drained here.
  EXPECT_EQ(flinger.DrainQueues(), 0);
  EXPECT_FALSE(RecordQueueIsEmpty(1, RecordQueueTableGet(IPC_OUTQ_INTERNAL_APPOUT, &table)));
}

TEST_F(Flinger, IdleTest) {
  EXPECT_EQ(flinger.IsIdle(), 1);
  Put(IPC_OUTQ_INTERNAL_APPOUT, 1);
  // A message in an internal queue does not make the flinger busy; one in a watched queue does.
  EXPECT_EQ(flinger.IsIdle(), 1);
  Put(IPC_OUTQ_ALERTOUT, 2);
  EXPECT_EQ(flinger.IsIdle(), 0);
  struct Answer {
    static int32_t Idle(void*) { return 1; }
  };
  // The callback's answer replaces the look at the queues: message 2 is still waiting, yet the
  // result is 1.
  flinger.SetDrainCallback(nullptr, nullptr, &Answer::Idle, nullptr);
  EXPECT_EQ(flinger.IsIdle(), 1);
}

TEST_F(Flinger, AShortMessageAfterALongOneShowsNoStaleText) {
  Put(IPC_OUTQ_ALBUMOUT, 1, "a long text of the first message");
  Put(IPC_OUTQ_ALBUMOUT, 2, "short");
  // Both messages share a queue, so it takes two passes to deliver them.
  flinger.DrainQueues();
  flinger.DrainQueues();
  std::vector<int32_t> expected = {32, 5};
  EXPECT_EQ(seen.lengths, expected);
}

TEST_F(Flinger, AMissingQueueCountsAsEmpty) {
  table.queues[IPC_OUTQ_COMMOUT] = nullptr;
  Put(IPC_OUTQ_APPOUT, 1);
  EXPECT_EQ(flinger.DrainQueues(), 1);
  EXPECT_EQ(flinger.IsIdle(), 1);
  // Puts the slot back before TearDown hands the table to IPCOutQueuesDestroy.
  table.queues[IPC_OUTQ_COMMOUT] = &queues->queues[IPC_OUTQ_COMMOUT];
}

}  // namespace
