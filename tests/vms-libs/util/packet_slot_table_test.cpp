/*
 * Exercises a table that keeps packets from several lanes in one shared byte buffer, with a slot
 * recording each packet's lane, sequence and place. Packets go in through the add or set-slot
 * calls, are collected per lane in sequence order, and leave by data pointer, by popping a lane or
 * by eviction. The tests write the lane queue and the lowest sequence of a lane straight into the
 * table, because gathering and popping read them. Initialising comes before allocating the buffer,
 * and the buffer is released after each test.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/packet_slot_table.h"

#include <string.h>

#include <memory>
#include <vector>

#include "vms-libs/util/util_result.h"

namespace {

// Gives each test a fresh table with a buffer of 1000 bytes, the size all offsets and lengths in
// the tests are worked out from. If the allocation fails, the test body is skipped but TearDown
// still runs.
class PacketSlotTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t = std::make_unique<PacketSlotTable>();
    memset(t.get(), 0, sizeof(PacketSlotTable));
    PacketSlotTableInit(t.get());
    ASSERT_EQ(PacketSlotTableAllocData(t.get(), 1000), 0);
  }
  void TearDown() override { PacketSlotTableFreeData(t.get()); }
  int32_t Start(int32_t slot) { return t->slots[slot].start; }
  std::unique_ptr<PacketSlotTable> t;
};

TEST_F(PacketSlotTableTest, InitFreesEverything) {
  EXPECT_EQ(t->mode, 1);
  // A value of -1 marks a free slot and an unused lane, since 0 is a valid lane and sequence.
  // Index 1023 and lane 63 are the last ones.
  EXPECT_EQ(t->slots[0].lane, -1);
  EXPECT_EQ(t->slots[1023].sequence, -1);
  EXPECT_EQ(t->laneLowest[63], -1);
  EXPECT_EQ(PacketSlotTableFrontLane(t.get()), -1);
  EXPECT_EQ(PacketSlotTableBackLane(t.get()), -1);
  EXPECT_EQ(PacketSlotTableSlotLength(t.get(), 0), 0);
  EXPECT_EQ(PacketSlotTableSlotData(t.get(), 0), nullptr);
}

TEST_F(PacketSlotTableTest, PlacesPacketsAtStartEndAndInGaps) {
  uint8_t bytes[400];
  for (int i = 0; i < 400; i++) bytes[i] = (uint8_t)i;
  // The arguments after the length are lane, sequence, first flag and last flag. The return value
  // is the slot index used, or a negative error.
  EXPECT_EQ(PacketSlotTableAdd(t.get(), bytes, 100, 0, 0, 0, 0), 0);
  EXPECT_EQ(Start(0), 0);
  EXPECT_EQ(PacketSlotTableAdd(t.get(), bytes, 100, 0, 1, 0, 0), 1);
  EXPECT_EQ(Start(1), 100);
  EXPECT_EQ(PacketSlotTableSlotLength(t.get(), 1), 100);
  EXPECT_EQ(memcmp(PacketSlotTableSlotData(t.get(), 1), bytes, 100), 0);
  // Already present: 0, nothing stored.
  EXPECT_EQ(PacketSlotTableAdd(t.get(), bytes, 50, 0, 1, 0, 0), 0);
  // A return of 0 could also mean slot 0, so the untouched slot 2 is what proves that the
  // duplicate was not stored.
  EXPECT_EQ(t->slots[2].lane, -1);
  // Longer than the buffer.
  EXPECT_EQ(PacketSlotTableAdd(t.get(), bytes, 1001, 0, 9, 0, 0), UTIL_ERR_NO_FIT);

  // 100 + 100 + 400 + 400 fills the buffer exactly, so even a single byte more is refused.
  ASSERT_EQ(PacketSlotTableAdd(t.get(), bytes, 400, 0, 2, 0, 0), 2);  // 200..600
  ASSERT_EQ(PacketSlotTableAdd(t.get(), bytes, 400, 0, 3, 0, 0), 3);  // 600..1000
  EXPECT_EQ(PacketSlotTableAdd(t.get(), bytes, 1, 0, 4, 0, 0), UTIL_ERR_FULL) << "full buffer";

  // Freeing the packet at 100 opens a 100-byte gap; the packet at 0 going
  // leaves room at the start.
  ASSERT_EQ(PacketSlotTableRemoveByData(t.get(), t->data + 100), 0);
  // The only gap runs from 100 to 200, so 101 bytes fail while 60 fit. The freed slot 1 is reused
  // along with the space.
  EXPECT_EQ(PacketSlotTableAdd(t.get(), bytes, 101, 0, 5, 0, 0), UTIL_ERR_FULL);
  EXPECT_EQ(PacketSlotTableAdd(t.get(), bytes, 60, 0, 5, 0, 0), 1);
  EXPECT_EQ(Start(1), 100);
  ASSERT_EQ(PacketSlotTableRemoveByData(t.get(), t->data + 0), 0);
  EXPECT_EQ(PacketSlotTableAdd(t.get(), bytes, 100, 0, 6, 0, 0), 0);
  EXPECT_EQ(Start(0), 0);
  // Byte 7 lies inside the packet at 0. Removal needs the address where a packet starts.
  EXPECT_EQ(PacketSlotTableRemoveByData(t.get(), t->data + 7), UTIL_ERR_FAILED);
}

TEST_F(PacketSlotTableTest, RefusesBadLaneAndRunsOutOfSlots) {
  // Lanes run from 0 to 63, and a negative length is refused too.
  EXPECT_EQ(PacketSlotTableAdd(t.get(), nullptr, 1, 64, 0, 0, 0), UTIL_ERR_FAILED);
  EXPECT_EQ(PacketSlotTableAdd(t.get(), nullptr, -1, 0, 0, 0, 0), UTIL_ERR_FAILED);
  // Packets of length 0 use a slot but no buffer space, so here the slots run out first. The later
  // sequence 5000 is new, which keeps the duplicate rule from answering.
  for (int i = 0; i < PACKET_SLOT_COUNT; i++) ASSERT_EQ(PacketSlotTableAdd(t.get(), nullptr, 0, 1, i, 0, 0), i);
  EXPECT_EQ(PacketSlotTableAdd(t.get(), nullptr, 0, 1, 5000, 0, 0), UTIL_ERR_FULL);
}

TEST_F(PacketSlotTableTest, GatherOrdersByNextSequenceAndTellsCompleteness) {
  const char* parts[] = {"c", "a", "b"};
  // The packets arrive as 12, 10, 11, so slot order and sequence order differ, and only the true
  // ends carry the first and last flags.
  int32_t seqs[] = {12, 10, 11};
  for (int i = 0; i < 3; i++) {
    ASSERT_GE(PacketSlotTableAdd(t.get(), parts[i], 1, 3, seqs[i], seqs[i] == 10, seqs[i] == 12), 0);
  }
  int32_t complete = -1, count = -1;
  uint8_t* ptrs[PACKET_SLOT_COUNT];
  int32_t lens[PACKET_SLOT_COUNT];
  // No lowest sequence recorded: nothing.
  ASSERT_EQ(PacketSlotTableGatherLane(t.get(), 3, &complete, &count, ptrs, lens), 0);
  EXPECT_EQ(complete, 0);
  EXPECT_EQ(count, 0);

  // Gathering starts from this value, which the test has to set itself after adding.
  t->laneLowest[3] = 10;
  ASSERT_EQ(PacketSlotTableGatherLane(t.get(), 3, &complete, &count, ptrs, lens), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(complete, 1) << "10, 11 and 12 with first and last flags are the whole run";
  std::string joined;
  for (int i = 0; i < count; i++) joined.append((const char*)ptrs[i], (size_t)lens[i]);
  EXPECT_EQ(joined, "abc");

  // The middle packet goes: incomplete, and the lowest stays 10.
  ASSERT_EQ(PacketSlotTableRemoveByData(t.get(), ptrs[1]), 0);
  EXPECT_EQ(t->laneLowest[3], 10);
  ASSERT_EQ(PacketSlotTableGatherLane(t.get(), 3, &complete, &count, ptrs, lens), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(complete, 0);
  // The first one goes: the lowest is recomputed from what is left.
  ASSERT_EQ(PacketSlotTableRemoveByData(t.get(), ptrs[0]), 0);
  // Sequence 11 went earlier, so with 10 gone the lowest one left is 12. The pointers used here
  // come from the second gather, which found only "a" and "c".
  EXPECT_EQ(t->laneLowest[3], 12);
  ASSERT_EQ(PacketSlotTableRemoveByData(t.get(), ptrs[1]), 0);
  EXPECT_EQ(t->laneLowest[3], -1);
}

TEST_F(PacketSlotTableTest, LaneQueuePopFreesTheFrontLane) {
  PacketSlotTableAdd(t.get(), nullptr, 10, 4, 0, 0, 0);
  PacketSlotTableAdd(t.get(), nullptr, 10, 5, 0, 0, 0);
  PacketSlotTableAdd(t.get(), nullptr, 10, 4, 1, 0, 0);
  // The queue is filled by hand: laneWrite is the next place to write, laneRead the next to read,
  // and the queue is empty when they meet.
  t->laneQueue[0] = 4;
  t->laneQueue[1] = 5;
  t->laneWrite = 2;
  EXPECT_EQ(PacketSlotTableFrontLane(t.get()), 4);
  EXPECT_EQ(PacketSlotTableBackLane(t.get()), 5);
  EXPECT_EQ(PacketSlotTablePopLane(t.get()), 0);
  // Lane 4 owned slots 0 and 2, and popping frees both while leaving lane 5's slot 1 alone.
  EXPECT_EQ(t->slots[0].lane, -1);
  EXPECT_EQ(t->slots[2].lane, -1);
  EXPECT_EQ(t->slots[1].lane, 5);
  EXPECT_EQ(PacketSlotTableFrontLane(t.get()), 5);
  PacketSlotTablePopLane(t.get());
  EXPECT_EQ(PacketSlotTableFrontLane(t.get()), -1);
  EXPECT_EQ(PacketSlotTablePopLane(t.get()), 0) << "popping an empty queue does nothing";
  EXPECT_EQ(t->laneRead, 2);
}

TEST_F(PacketSlotTableTest, EvictionRunsRoundTheSlotsAndSetSlotChecksRange) {
  PacketSlotTableAdd(t.get(), nullptr, 10, 0, 0, 0, 0);
  EXPECT_EQ(PacketSlotTableEvictNext(t.get()), 0);
  EXPECT_EQ(t->slots[0].lane, -1);
  // Eviction frees the slot at evictIndex and then advances it; after the last slot, 1023, it
  // starts again at 0.
  t->evictIndex = 1023;
  PacketSlotTableEvictNext(t.get());
  EXPECT_EQ(t->evictIndex, 0);

  // 990 + 10 ends exactly at the buffer's 1000 bytes and is accepted; starting at 991 would end at
  // 1001.
  EXPECT_EQ(PacketSlotTableSetSlot(t.get(), 7, 990, "0123456789", 10, 2, 8, 1, 1), 0);
  EXPECT_EQ(memcmp(PacketSlotTableSlotData(t.get(), 7), "0123456789", 10), 0);
  EXPECT_EQ(PacketSlotTableSetSlot(t.get(), 7, 991, "0123456789", 10, 2, 8, 1, 1), UTIL_ERR_FAILED);
  EXPECT_EQ(PacketSlotTableSetSlot(t.get(), 1024, 0, nullptr, 0, 2, 8, 1, 1), UTIL_ERR_FAILED);
}

}  // namespace
