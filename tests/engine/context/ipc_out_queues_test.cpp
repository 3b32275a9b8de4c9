/*
 * Checks the block of ten outgoing record queues that is created into a shared queue table and
 * reached from there by number. The fixture first puts an unrelated queue at number 20, then
 * creates the block, which fills numbers 0 to 9. The tests read the queues through the table and
 * the accessors, fill one past its capacity and destroy the block. The unrelated queue shows that
 * destroying removes the block's own entries and no others.
 */
#include <gtest/gtest.h>

#include "engine/context/ipc_out_queues.h"

#include <string.h>

#include <string>

#include "engine/context/qz_message.h"

namespace {

class OutQueuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RecordQueueInit(1, 1, 4, 0, &foreign), 0);
    ASSERT_EQ(RecordQueueTableSet(&foreign, 20, &table), 20);
    block = IPCOutQueuesCreate(&table);
    ASSERT_NE(block, nullptr);
  }
  // The block goes first, while the table and the foreign queue still exist. A test that has
  // destroyed the block itself leaves null here, which is refused with -1 and does no harm.
  void TearDown() override {
    IPCOutQueuesDestroy(block, &table);
    RecordQueueDestroy(&foreign);
  }
  // The text is copied without a length check, so it must fit acText. The length leaves out the
  // terminator.
  static int32_t SendText(const std::string& text, RecordQueue* q) {
    QZMESSAGE m;
    QZMessageClear(&m);
    memcpy(m.acText, text.data(), text.size());
    m.iLength = static_cast<int32_t>(text.size());
    return QZMessageSend(&m, q);
  }
  RecordQueueTable table{};
  RecordQueue foreign;
  IPCOutQueues* block = nullptr;
};

TEST_F(OutQueuesTest, TenQueuesAtTheirNumbers) {
  struct Row {
    int32_t number;
    const char* name;
    int32_t limit;
  } rows[] = {{0, "appout", 64},
              {1, "commout", 64},
              {2, "albumout", 512},
              {3, "internal-appout", 64},
              {4, "internal-commout", 64},
              {5, "internal-albumout", 64},
              {6, "internal-pushout", 64},
              {7, "alertout", 512},
              {8, "internal-alertout", 64},
              {9, "downloaderout", 512}};
  for (const Row& r : rows) {
    EXPECT_STREQ(IPCOutQueueName(r.number), r.name);
    EXPECT_EQ(IPCOutQueuePayloadLimit(r.number), r.limit);
    RecordQueue* q = RecordQueueTableGet(r.number, &table);
    // The table points into the block itself, so the block must live as long as its entries are in
    // use.
    ASSERT_EQ(q, &block->queues[r.number]);
    EXPECT_EQ(q->locked, 1);
    EXPECT_EQ(q->lossy, 1);
    EXPECT_EQ(q->capacity, 256);
    EXPECT_EQ(q->maxPayload, r.limit);
  }
  EXPECT_EQ(IPCOutQueueName(10), nullptr);
  EXPECT_EQ(IPCOutQueuePayloadLimit(-1), -1);
  EXPECT_EQ(RecordQueueTableGet(10, &table), nullptr);
}

TEST_F(OutQueuesTest, AccessorsPickTheWaitingVariant) {
  // Flag 0 gives the plain queue and 1 its internal one: 0 and 3 for app, 1 and 4 for comm.
  EXPECT_EQ(IPCOutQueueGetApp(0, &table), &block->queues[0]);
  EXPECT_EQ(IPCOutQueueGetApp(1, &table), &block->queues[3]);
  EXPECT_EQ(IPCOutQueueGetComm(0, &table), &block->queues[1]);
  EXPECT_EQ(IPCOutQueueGetComm(1, &table), &block->queues[4]);
  EXPECT_EQ(IPCOutQueueGetApp(0, nullptr), nullptr);
}

TEST_F(OutQueuesTest, PayloadLimitAndOverwriteWhenFull) {
  // One byte over the limit of 64 but well under the 512 of albumout.
  std::string text65(65, 't');
  EXPECT_EQ(SendText(text65, IPCOutQueueGetApp(0, &table)), -1);
  EXPECT_EQ(SendText(text65, RecordQueueTableGet(IPC_OUTQ_ALBUMOUT, &table)), 0);

  RecordQueue* app = IPCOutQueueGetApp(0, &table);
  // One post more than the 256 places. The queue is lossy, so the last post succeeds and pushes
  // out the oldest.
  for (int32_t i = 0; i < 257; ++i) {
    ASSERT_EQ(RecordQueuePost(i, 0, 0, 0, 0, app), 0);
  }
  EXPECT_EQ(RecordQueueCount(app), 256);
  RecordQueueHeader first;
  ASSERT_EQ(RecordQueueTake(&first, app), 0);
  EXPECT_EQ(first.iID, 1);  // message 0 was overwritten
}

TEST_F(OutQueuesTest, DestroyForgetsOnlyItsOwnEntries) {
  IPCOutQueuesDestroy(block, &table);
  // Keeps TearDown from destroying the same block twice.
  block = nullptr;
  for (int32_t i = 0; i < IPC_OUTQ_COUNT; ++i) EXPECT_EQ(RecordQueueTableGet(i, &table), nullptr);
  EXPECT_EQ(RecordQueueTableGet(20, &table), &foreign);
  EXPECT_EQ(IPCOutQueuesDestroy(nullptr, &table), -1);
  EXPECT_EQ(IPCOutQueuesCreate(nullptr), nullptr);
}

}  // namespace
