// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/util/record_queue.h"

#include <stddef.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' runtimes keep the heap; ask them.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
// Both variants yield heap bytes in use as a signed number. Only the difference between two
// readings matters to the tests.
#define ALLOCATED_BYTES() ((long long)__sanitizer_get_current_allocated_bytes())
#else
#include <malloc.h>
#define ALLOCATED_BYTES() ((long long)mallinfo2().uordblks)
#endif

#include "vms-libs/util/util_thread.h"
#include "vms-libs/util/util_result.h"

namespace {

// The payload directly follows the header, so a pointer to the whole struct serves as a record.
// Its 600 bytes exceed the largest payload limit used with it, 512, which leaves room to look for
// writes past the end.
struct Rec {
  RecordQueueHeader h;
  uint8_t payload[600];
};

// Derives iParam1 and llParam from the id so that records differ in those fields too. len must lie
// between 0 and 600, because it is used directly as the fill size for the payload.
Rec MakeRec(int32_t id, int32_t sub = 0, int32_t p0 = 0, int32_t len = 0, uint8_t fill = 0) {
  Rec r;
  memset(&r, 0, sizeof(r));
  r.h.iID = id;
  r.h.iSubID = sub;
  r.h.iParam0 = p0;
  r.h.iParam1 = id * 10;
  r.h.llParam = 0x1122334455667788LL + id;
  r.h.iLength = len;
  memset(r.payload, fill, (size_t)len);
  return r;
}

// The drop callback is a plain function that receives just the header, so the ids it sees are
// collected in a global.
std::vector<int32_t> g_dropped;
void RememberDrop(RecordQueueHeader* h) { g_dropped.push_back(h->iID); }

// Ids of every record still deliverable, oldest first, taking them.
std::vector<int32_t> Drain(RecordQueue* q) {
  std::vector<int32_t> ids;
  Rec r;
  while (RecordQueueTake(&r, q) == 0) ids.push_back(r.h.iID);
  return ids;
}

}  // namespace

// Holds a zeroed queue that each test sets up itself with the mode and sizes it needs.
class RecordQueueTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Destroying can still pass leftover records to the callback, so the list is cleared after it.
    // Tests that already destroyed the queue rely on a second destroy being harmless.
    RecordQueueDestroy(&q);
    g_dropped.clear();
  }
  void SendIds(std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) {
      Rec r = MakeRec(id);
      ASSERT_EQ(0, RecordQueueSend(&r, &q));
    }
  }
  RecordQueue q{};
};

// Six 32-bit fields fill the first 24 bytes, which puts the 64-bit llParam on an 8-byte boundary
// without padding.
TEST(RecordQueueHeader, HasTheSharedLayout) {
  EXPECT_EQ(32u, sizeof(RecordQueueHeader));
  EXPECT_EQ(0u, offsetof(RecordQueueHeader, iID));
  EXPECT_EQ(4u, offsetof(RecordQueueHeader, iSubID));
  EXPECT_EQ(8u, offsetof(RecordQueueHeader, iLength));
  EXPECT_EQ(12u, offsetof(RecordQueueHeader, iConsumed));
  EXPECT_EQ(16u, offsetof(RecordQueueHeader, iParam0));
  EXPECT_EQ(20u, offsetof(RecordQueueHeader, iParam1));
  EXPECT_EQ(24u, offsetof(RecordQueueHeader, llParam));
}

// A slot is the 32-byte header plus the payload limit, rounded up to a multiple of 8: a limit of
// 13 gives 45, so 48. A lossy queue without a lock is refused, as are negative sizes.
TEST(RecordQueueInit, ChecksArgumentsAndSizesSlots) {
  struct Case {
    int32_t locked, lossy, capacity, maxPayload;
    int32_t rc, slotSize;
  } cases[] = {
      {1, 1, 4, 13, 0, 48}, {0, 0, 4, 0, 0, 32},  {1, 0, 2, 8, 0, 40},  {1, 1, 0, 512, 0, 544},
      {0, 1, 4, 8, -1, 0},  {1, 0, -1, 8, -1, 0}, {1, 0, 4, -1, -1, 0},
  };
  for (const Case& c : cases) {
    RecordQueue q;
    // Starts from garbage, so the fields checked below must have been written by the set-up,
    // including when it refuses.
    memset(&q, 0x5A, sizeof(q));
    EXPECT_EQ(c.rc, RecordQueueInit(c.locked, c.lossy, c.capacity, c.maxPayload, &q)) << c.maxPayload;
    EXPECT_EQ(c.slotSize, q.slotSize);
    if (c.rc == 0) {
      // The ring has one slot more than the capacity: four records of 48 bytes take 240 bytes, and
      // capacity 0 still has one slot.
      EXPECT_EQ(c.slotSize * (c.capacity + 1), q.ringBytes);
      EXPECT_EQ(0u, (uintptr_t)q.ring % 8);
      EXPECT_EQ(1, RecordQueueIsEmpty(1, &q));
    } else {
      // A refused set-up leaves the queue cleared: sends -2, receives -1.
      EXPECT_EQ(nullptr, q.ring);
      EXPECT_EQ(0, q.locked);
      Rec r = MakeRec(1);
      EXPECT_EQ(UTIL_ERR_FULL, RecordQueueSend(&r, &q));
      EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueTake(&r, &q));
    }
    RecordQueueDestroy(&q);
  }
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueInit(1, 0, 1, 0, nullptr));
  RecordQueue huge;
  // Adding the header to this payload limit already exceeds 32 bits, so the size must be refused
  // instead of wrapping to a small one.
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueInit(1, 0, 0x7FFFFFFF, 0x7FFFFFFF, &huge));
}

TEST_F(RecordQueueTest, HoldsCapacityRecordsStrictRefusesTheNext) {
  for (int32_t cap : {1, 3}) {
    ASSERT_EQ(0, RecordQueueInit(1, 0, cap, 0, &q));
    for (int32_t i = 0; i < cap; i++) {
      Rec r = MakeRec(i);
      EXPECT_EQ(0, RecordQueueSend(&r, &q));
    }
    EXPECT_EQ(1, RecordQueueIsFull(1, &q));
    Rec r = MakeRec(99);
    EXPECT_EQ(UTIL_ERR_FULL, RecordQueueSend(&r, &q));
    EXPECT_EQ(cap, RecordQueueCount(&q));
    // The oldest record is still 0, so the refused send overwrote nothing.
    EXPECT_EQ(0, Drain(&q).front());
    RecordQueueDestroy(&q);
  }
}

TEST_F(RecordQueueTest, LossyDropsTheOldestUnconsumedWithoutTheCallback) {
  ASSERT_EQ(0, RecordQueueInit(1, 1, 3, 0, &q));
  RecordQueueSetDropCallback(RememberDrop, &q);
  SendIds({1, 2, 3});
  // Take 2 by key (lossy: 1 stays), then overflow: 1 goes, the taken slot
  // of 2 is passed with it, and 3 becomes the oldest.
  ASSERT_EQ(0, RecordQueueReceiveById(2, nullptr, 1, &q));
  SendIds({4});
  // The overflow released two slots for one new record, leaving 3 and 4. Sending 5 then fills the
  // queue without another drop.
  EXPECT_EQ(2, RecordQueueCount(&q));
  SendIds({5});
  EXPECT_EQ(3, RecordQueueCount(&q));
  EXPECT_EQ(std::vector<int32_t>({3, 4, 5}), Drain(&q));
  // Records lost to overflow are not reported, even with a callback set.
  EXPECT_TRUE(g_dropped.empty());
}

// With no room at all, a strict queue is full from the start, while a lossy one accepts the send
// and discards the record.
TEST_F(RecordQueueTest, CapacityZero) {
  ASSERT_EQ(0, RecordQueueInit(1, 0, 0, 0, &q));
  Rec r = MakeRec(1);
  EXPECT_EQ(UTIL_ERR_FULL, RecordQueueSend(&r, &q));
  RecordQueueDestroy(&q);
  ASSERT_EQ(0, RecordQueueInit(1, 1, 0, 0, &q));
  // Success here does not mean the record can be received: the queue is still empty afterwards.
  EXPECT_EQ(0, RecordQueueSend(&r, &q));
  EXPECT_EQ(1, RecordQueueIsEmpty(1, &q));
  EXPECT_EQ(UTIL_ERR_EMPTY, RecordQueueTake(&r, &q));
}

TEST_F(RecordQueueTest, PayloadLimits) {
  // The limit is inclusive: with 13, a length of 13 passes and 14 is refused.
  struct Case {
    int32_t maxPayload, length, rc;
  } cases[] = {{13, 13, 0}, {13, 14, -1}, {13, 0, 0}, {0, 0, 0}, {0, 1, -1}, {13, -1, -1}};
  for (const Case& c : cases) {
    ASSERT_EQ(0, RecordQueueInit(1, 1, 4, c.maxPayload, &q));
    // A negative length would become a huge fill size in MakeRec, so the record is built with 0
    // and the tested length is put in afterwards.
    Rec r = MakeRec(1, 0, 0, c.length > 0 ? c.length : 0, 0xAB);
    r.h.iLength = c.length;
    EXPECT_EQ(c.rc, RecordQueueSend(&r, &q)) << c.maxPayload << "/" << c.length;
    EXPECT_EQ(c.rc == 0 ? 1 : 0, RecordQueueCount(&q));
    RecordQueueDestroy(&q);
  }
}

TEST_F(RecordQueueTest, RecordsKeepHeaderAndPayloadAcrossTheRingsWrap) {
  // Capacity 3 means four slots, so twenty records go round the ring five times.
  ASSERT_EQ(0, RecordQueueInit(1, 0, 3, 512, &q));
  for (int32_t i = 0; i < 20; i++) {
    // The lengths run through 0 to 512 in an irregular order, for example 5 when i is 14, since
    // 518 % 513 is 5.
    Rec in = MakeRec(i, i + 1, i + 2, (i * 37) % 513, (uint8_t)i);
    in.h.iConsumed = 1;  // ignored by the queue
    ASSERT_EQ(0, RecordQueueSend(&in, &q));
    Rec out;
    // 0xEE differs from all fill bytes used here, 0 to 19, so an extra copied byte would show.
    memset(&out, 0xEE, sizeof(out));
    ASSERT_EQ(0, RecordQueueTake(&out, &q));
    // The queue hands the record back with this field zero, so the expected copy must be reset
    // before the comparison.
    in.h.iConsumed = 0;
    EXPECT_EQ(0, memcmp(&in, &out, sizeof(RecordQueueHeader) + in.h.iLength)) << i;
    // Only 32 + iLength bytes are copied out.
    EXPECT_EQ(0xEE, out.payload[in.h.iLength]);
  }
}

// Strict mode keeps no gaps behind a keyed take: fetching 3 discards 1 and 2, and the callback
// gets them oldest first.
TEST_F(RecordQueueTest, KeyedTakeInStrictModeDropsEverythingOlder) {
  ASSERT_EQ(0, RecordQueueInit(1, 0, 8, 0, &q));
  RecordQueueSetDropCallback(RememberDrop, &q);
  SendIds({1, 2, 3});
  Rec r;
  ASSERT_EQ(0, RecordQueueReceiveById(3, &r, 1, &q));
  EXPECT_EQ(3, r.h.iID);
  EXPECT_EQ(std::vector<int32_t>({1, 2}), g_dropped);
  EXPECT_EQ(1, RecordQueueIsEmpty(1, &q));
}

TEST_F(RecordQueueTest, KeyedTakeInLossyModeLeavesOlderRecords) {
  ASSERT_EQ(0, RecordQueueInit(1, 1, 8, 0, &q));
  RecordQueueSetDropCallback(RememberDrop, &q);
  SendIds({1, 2, 3});
  Rec r;
  ASSERT_EQ(0, RecordQueueReceiveById(3, &r, 1, &q));
  EXPECT_EQ(3, r.h.iID);
  EXPECT_EQ(3, RecordQueueCount(&q));  // the taken slot waits for the head
  // The taken slot of 3 still counted above. Draining 1 and 2 brings the head to it, and it is
  // passed over without being delivered again.
  EXPECT_EQ(std::vector<int32_t>({1, 2}), Drain(&q));
  EXPECT_TRUE(g_dropped.empty());
  EXPECT_EQ(1, RecordQueueIsEmpty(1, &q));
}

// Flag 1 compares iID, 2 compares iSubID and 4 compares iParam0; sums require all chosen fields to
// match, and 0 accepts the oldest record. For flags 7 with 1, 20 and 100, a fails on iSubID, b on
// iID and c on iParam0, so nothing is found.
TEST_F(RecordQueueTest, MatchByEveryKeyAndCombination) {
  ASSERT_EQ(0, RecordQueueInit(1, 1, 8, 0, &q));
  Rec a = MakeRec(1, 10, 100), b = MakeRec(2, 20, 100), c = MakeRec(1, 20, 300);
  ASSERT_EQ(0, RecordQueueSend(&a, &q));
  ASSERT_EQ(0, RecordQueueSend(&b, &q));
  ASSERT_EQ(0, RecordQueueSend(&c, &q));
  struct Case {
    int32_t id, sub, p0, flags;
    int32_t rc, found;
  } cases[] = {
      {1, 0, 0, 1, 0, 1},   {0, 20, 0, 2, 0, 2},  {0, 0, 300, 4, 0, 1}, {1, 20, 0, 3, 0, 1},
      {2, 0, 100, 5, 0, 2}, {1, 20, 100, 7, -3, 0}, {9, 0, 0, 1, -3, 0}, {0, 0, 0, 0, 0, 1},
  };
  // The lookups consume nothing, so each case searches the same three records.
  for (const Case& k : cases) {
    RecordQueueHeader key = {};
    key.iID = k.id;
    key.iSubID = k.sub;
    key.iParam0 = k.p0;
    Rec r;
    memset(&r, 0, sizeof(r));
    EXPECT_EQ(k.rc, RecordQueueReceiveMatch(&key, k.flags, &r, 0, 1, &q)) << k.flags;
    if (k.rc == 0) {
      EXPECT_EQ(k.found, r.h.iID) << k.flags;
    }
  }
  Rec r;
  // Both b and c have iSubID 20; the older one, b, is returned.
  EXPECT_EQ(0, RecordQueueReceiveBySubId(20, &r, 0, &q));
  EXPECT_EQ(2, r.h.iID);
  EXPECT_EQ(0, RecordQueueReceiveByParam(300, &r, 0, &q));
  EXPECT_EQ(20, r.h.iSubID);
  EXPECT_EQ(3, RecordQueueCount(&q));  // consume 0 changed nothing
  // A taken record no longer matches.
  EXPECT_EQ(0, RecordQueueReceiveByParam(300, nullptr, 1, &q));
  EXPECT_EQ(UTIL_ERR_EMPTY, RecordQueueReceiveByParam(300, nullptr, 1, &q));
}

TEST_F(RecordQueueTest, LookWithoutConsumingLeavesTheQueueAsItWas) {
  ASSERT_EQ(0, RecordQueueInit(1, 0, 4, 0, &q));
  Rec in = MakeRec(5);
  in.h.iConsumed = 1;
  ASSERT_EQ(0, RecordQueueSend(&in, &q));
  Rec r;
  EXPECT_EQ(0, RecordQueueReceiveFirst(&r, 0, &q));
  EXPECT_EQ(0, r.h.iConsumed);
  EXPECT_EQ(0, RecordQueueReceiveById(5, &r, 0, &q));
  // A null output is accepted and means that nothing is copied out.
  EXPECT_EQ(0, RecordQueueReceiveFirst(nullptr, 0, &q));
  EXPECT_EQ(1, RecordQueueCount(&q));
  // Taking into null discards the record, after which the looks below find nothing.
  EXPECT_EQ(0, RecordQueueTake(nullptr, &q));
  EXPECT_EQ(UTIL_ERR_EMPTY, RecordQueueReceiveFirst(&r, 0, &q));
  EXPECT_EQ(UTIL_ERR_EMPTY, RecordQueueReceiveById(5, &r, 0, &q));
}

// Positions start at 0 and skip taken records. Unlike a keyed take, a take by position in strict
// mode leaves older records in place: 1 is still there after 2 is taken.
TEST_F(RecordQueueTest, NthReceiveCountsUnconsumedRecordsOnly) {
  ASSERT_EQ(0, RecordQueueInit(0, 0, 4, 0, &q));  // also unlocked
  RecordQueueSetDropCallback(RememberDrop, &q);
  SendIds({1, 2, 3});
  Rec r;
  ASSERT_EQ(0, RecordQueueReceiveNth(&r, 1, 1, &q));
  EXPECT_EQ(2, r.h.iID);
  ASSERT_EQ(0, RecordQueueReceiveNth(&r, 1, 0, &q));
  EXPECT_EQ(3, r.h.iID);  // 2 is taken: the second unconsumed is now 3
  // A negative position is treated as 0.
  ASSERT_EQ(0, RecordQueueReceiveNth(&r, -5, 0, &q));
  EXPECT_EQ(1, r.h.iID);
  // Records 1 and 3 remain, so position 2 is past the end.
  EXPECT_EQ(UTIL_ERR_EMPTY, RecordQueueReceiveNth(&r, 2, 0, &q));
  EXPECT_EQ(std::vector<int32_t>({1, 3}), Drain(&q));
  EXPECT_TRUE(g_dropped.empty());
  EXPECT_EQ(1, RecordQueueIsEmpty(0, &q));
}

// Builds the record from plain arguments, in the order iID, iSubID, iParam0, iParam1, llParam. It
// has no payload, so it fits a queue whose payload limit is 0.
TEST_F(RecordQueueTest, PostSendsAHeaderOnlyRecord) {
  ASSERT_EQ(0, RecordQueueInit(1, 0, 2, 0, &q));
  EXPECT_EQ(0, RecordQueuePost(7, 8, 9, 10, -11, &q));
  Rec r;
  ASSERT_EQ(0, RecordQueueTake(&r, &q));
  EXPECT_EQ(7, r.h.iID);
  EXPECT_EQ(8, r.h.iSubID);
  EXPECT_EQ(0, r.h.iLength);
  EXPECT_EQ(9, r.h.iParam0);
  EXPECT_EQ(10, r.h.iParam1);
  EXPECT_EQ(-11, r.h.llParam);
}

// The lock is held from Begin to End, so reads and takes in between see a queue that other threads
// cannot change.
TEST_F(RecordQueueTest, IteratorWalksALockedQueueUnderItsLock) {
  ASSERT_EQ(0, RecordQueueInit(1, 0, 8, 0, &q));
  SendIds({1, 2, 3});
  ASSERT_EQ(0, RecordQueueReceiveNth(nullptr, 1, 1, &q));  // 2 taken: skipped by Next
  RecordQueueIterator it;
  ASSERT_EQ(0, RecordQueueIterBegin(&q, &it));
  // Even the thread that runs the iterator cannot get the mutex again, so code inside the walk
  // must not call anything that locks this queue.
  EXPECT_EQ(258, UtilMutexTryLock(&q.mutex));
  std::vector<int32_t> seen;
  while (RecordQueueIterHasMore(&it)) {
    Rec r;
    ASSERT_EQ(0, RecordQueueIterRead(&r, &it));
    seen.push_back(r.h.iID);
    // Taking does not move the iterator; Next is still needed. From 1 it steps over the taken 2
    // and lands on 3.
    EXPECT_EQ(0, RecordQueueIterTake(&it));
    EXPECT_EQ(0, RecordQueueIterNext(&it));
  }
  Rec r;
  // Past the last record both calls report empty, and End is still required to release the lock.
  EXPECT_EQ(UTIL_ERR_EMPTY, RecordQueueIterRead(&r, &it));
  EXPECT_EQ(UTIL_ERR_EMPTY, RecordQueueIterTake(&it));
  EXPECT_EQ(0, RecordQueueIterEnd(&it));
  EXPECT_EQ(nullptr, it.queue);
  // A successful try leaves the mutex locked, so it is released before the emptiness check, which
  // locks the queue itself.
  EXPECT_EQ(0, UtilMutexTryLock(&q.mutex));
  UtilMutexUnlock(&q.mutex);
  EXPECT_EQ(std::vector<int32_t>({1, 3}), seen);
  EXPECT_EQ(1, RecordQueueIsEmpty(1, &q));
}

// The take looks the record up by id from the oldest end, not by the iterator's position. With ids
// 1, 2, 1 and the iterator on the last, the first 1 is consumed and 2 becomes the oldest.
TEST_F(RecordQueueTest, IteratorTakeConsumesTheFirstRecordWithThatId) {
  ASSERT_EQ(0, RecordQueueInit(1, 1, 8, 0, &q));
  SendIds({1, 2, 1});
  RecordQueueIterator it;
  ASSERT_EQ(0, RecordQueueIterBegin(&q, &it));
  RecordQueueIterNext(&it);
  RecordQueueIterNext(&it);  // at the second record with id 1
  EXPECT_EQ(0, RecordQueueIterTake(&it));
  RecordQueueIterEnd(&it);
  Rec r;
  ASSERT_EQ(0, RecordQueueTake(&r, &q));
  EXPECT_EQ(2, r.h.iID);  // the first id 1 is gone
}

// An iterator depends on holding the queue's lock, so a queue set up without one is refused.
TEST(RecordQueueIterator, RefusesAnUnlockedQueue) {
  RecordQueue q{};
  ASSERT_EQ(0, RecordQueueInit(0, 0, 2, 0, &q));
  RecordQueueIterator it;
  memset(&it, 0x5A, sizeof(it));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueIterBegin(&q, &it));
  // The refused Begin overwrote the garbage with null, which is what lets HasMore and End be
  // called on it without harm.
  EXPECT_EQ(nullptr, it.queue);
  EXPECT_EQ(0, RecordQueueIterHasMore(&it));
  EXPECT_EQ(0, RecordQueueIterEnd(&it));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueLock(&q));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueUnlock(&q));
  RecordQueueDestroy(&q);
}

TEST_F(RecordQueueTest, FlushAndDestroyPassUnconsumedRecordsToTheCallback) {
  ASSERT_EQ(0, RecordQueueInit(1, 1, 8, 0, &q));
  RecordQueueSetDropCallback(RememberDrop, &q);
  SendIds({1, 2, 3});
  // Already consumed, so the flush must not report 2 as dropped.
  RecordQueueReceiveById(2, nullptr, 1, &q);
  EXPECT_EQ(0, RecordQueueFlush(&q));
  EXPECT_EQ(std::vector<int32_t>({1, 3}), g_dropped);
  EXPECT_EQ(1, RecordQueueIsEmpty(1, &q));
  g_dropped.clear();
  SendIds({4, 5});
  // Destroying reports the remaining records as a flush does, so the callback must still be usable
  // at that time.
  EXPECT_EQ(0, RecordQueueDestroy(&q));
  EXPECT_EQ(std::vector<int32_t>({4, 5}), g_dropped);
  Rec r = MakeRec(6);
  // A destroyed queue acts like one whose set-up was refused: sends see it as full and receives
  // fail, though its count is 0.
  EXPECT_EQ(UTIL_ERR_FULL, RecordQueueSend(&r, &q));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueTake(&r, &q));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueReceiveById(6, &r, 1, &q));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueReceiveNth(&r, 0, 1, &q));
  EXPECT_EQ(0, RecordQueueCount(&q));
  EXPECT_EQ(1, RecordQueueIsFull(1, &q));
  EXPECT_EQ(0, RecordQueueDestroy(&q));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueDestroy(nullptr));
}

TEST_F(RecordQueueTest, SendSignalsBothNotifyEventsAlsoWhenFull) {
  NotifyEvent n1{}, n2{};
  NotifyEventCreate(&n1);
  NotifyEventCreate(&n2);
  ASSERT_EQ(0, RecordQueueInit(1, 0, 1, 4, &q));
  RecordQueueSetNotify(&n1, &n2, &q);
  // Count a waiter in, so each signal leaves a count on the semaphore.
  n1.event.waiters = n2.event.waiters = 1;
  Rec ok = MakeRec(1), tooLong = MakeRec(2, 0, 0, 5);
  // A record over the payload limit is refused before the events are signalled, so both semaphores
  // stay at 0.
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueSend(&tooLong, &q));
  EXPECT_EQ(0, PlatSemCount(n1.event.semaphore));
  EXPECT_EQ(0, RecordQueueSend(&ok, &q));
  // The full queue refuses the record but still signals, so the successful send and this one add
  // up to 2.
  EXPECT_EQ(UTIL_ERR_FULL, RecordQueueSend(&ok, &q));
  EXPECT_EQ(2, PlatSemCount(n1.event.semaphore));
  EXPECT_EQ(2, PlatSemCount(n2.event.semaphore));
  // The queue keeps pointers to the events, so it goes first and they are destroyed after it.
  RecordQueueDestroy(&q);
  NotifyEventDestroy(&n1);
  NotifyEventDestroy(&n2);
}

// Compares heap use before and after 1000 rounds of sends and receives, with both record buffers
// created before the first reading.
TEST_F(RecordQueueTest, SendAndReceiveAllocateNothing) {
  ASSERT_EQ(0, RecordQueueInit(1, 1, 16, 512, &q));
  Rec r = MakeRec(1, 2, 3, 512, 7), out;
  long long before = ALLOCATED_BYTES();
  // Failures are summed and checked after the second reading, so no assertion runs between the two
  // readings.
  int failures = 0;
  for (int i = 0; i < 1000; i++) {
    r.h.iID = i;
    failures += RecordQueueSend(&r, &q) != 0;
    // Finding nothing is a normal outcome here, as in the first rounds where the wanted id is
    // negative, so only -1 counts as a failure. Odd rounds consume the match and even rounds just
    // look.
    failures += RecordQueueReceiveById(i - 3, &out, i & 1, &q) == -1;
    failures += RecordQueueReceiveNth(&out, 2, 0, &q) == -1;
    if (i % 3 == 0) failures += RecordQueueTake(&out, &q) == -1;
  }
  long long after = ALLOCATED_BYTES();
  EXPECT_EQ(0, failures);
  EXPECT_EQ(before, after);
}

TEST(RecordQueueTable, AddSetGetAndForward) {
  RecordQueueTable table{};
  RecordQueue a{}, b{}, c{};
  ASSERT_EQ(0, RecordQueueInit(1, 0, 2, 0, &a));
  ASSERT_EQ(0, RecordQueueInit(1, 0, 2, 0, &b));
  ASSERT_EQ(0, RecordQueueInit(1, 0, 2, 0, &c));
  EXPECT_EQ(0, RecordQueueTableSet(&a, 0, &table));
  // A successful Set returns the index it filled, so success is not always 0.
  EXPECT_EQ(2, RecordQueueTableSet(&b, 2, &table));
  // Add uses the lowest free index: 0 and 2 are taken, so this one goes to 1.
  EXPECT_EQ(1, RecordQueueTableAdd(&c, &table));
  // An occupied index is refused and keeps its queue, as the lookup of b below confirms.
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueTableSet(&c, 2, &table));
  EXPECT_EQ(&b, RecordQueueTableGet(2, &table));
  EXPECT_EQ(nullptr, RecordQueueTableGet(5, &table));
  // Indexes outside the table are refused, not read or written.
  EXPECT_EQ(nullptr, RecordQueueTableGet(64, &table));
  EXPECT_EQ(nullptr, RecordQueueTableGet(-1, &table));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueTableSet(&c, 64, &table));

  Rec r = MakeRec(42);
  // A free index inside the table and an index outside it give different errors.
  EXPECT_EQ(UTIL_ERR_NO_ENTRY, RecordQueueTableSend(&r, 5, &table));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueTableSend(&r, 64, &table));
  EXPECT_EQ(0, RecordQueueTableSend(&r, 2, &table));
  Rec out;
  // The 0 asks for a look without consuming, so the take that follows still gets the record.
  EXPECT_EQ(0, RecordQueueTableReceive(&out, 0, 2, &table));
  EXPECT_EQ(0, RecordQueueTableTake(&out, 2, &table));
  EXPECT_EQ(42, out.h.iID);
  EXPECT_EQ(UTIL_ERR_EMPTY, RecordQueueTableTake(&out, 2, &table));
  EXPECT_EQ(UTIL_ERR_NO_ENTRY, RecordQueueTableReceive(&out, 1, 9, &table));

  // The same queue may sit at many indexes. Three are in use, so 61 more fill the table up to
  // index 63.
  for (int i = 3; i < 64; i++) EXPECT_EQ(i, RecordQueueTableAdd(&a, &table));
  EXPECT_EQ(UTIL_ERR_FAILED, RecordQueueTableAdd(&a, &table));
  // The table does not own its queues; each is destroyed once, however many indexes refer to it.
  RecordQueueDestroy(&a);
  RecordQueueDestroy(&b);
  RecordQueueDestroy(&c);
}

// A producer and a consumer on two threads, the consumer sleeping on the
// queue's notify event: every record arrives, in order, intact.
TEST_F(RecordQueueTest, ProducerAndConsumerThreads) {
  ASSERT_EQ(0, RecordQueueInit(1, 0, 8, 64, &q));
  NotifyEvent ne{};
  NotifyEventCreate(&ne);
  RecordQueueSetNotify(&ne, nullptr, &q);
  const int kRecords = 5000;
  std::atomic<bool> consumerGone{false};  // a stalled consumer ends the producer too
  std::thread producer([&] {
    for (int i = 0; i < kRecords && !consumerGone; i++) {
      // Length and fill follow from the id, so the consumer can work out what to expect. Record
      // 66, for instance, has one payload byte with the value 66.
      Rec r = MakeRec(i, 0, 0, i % 65, (uint8_t)i);
      while (RecordQueueSend(&r, &q) == UTIL_ERR_FULL && !consumerGone) std::this_thread::yield();
    }
  });
  int next = 0, bad = 0, stalls = 0;
  Rec r;
  while (next < kRecords && stalls == 0) {
    // The event's lock is held across the empty check and into the wait, so a send in between
    // cannot signal unnoticed. The check repeats after each wake because a wake does not prove
    // that a record is there.
    EXPECT_EQ(0, NotifyEventLock(&ne));
    while (RecordQueueIsEmpty(1, &q)) {
      if (NotifyEventTimedWait(5000, &ne) == UTIL_ERR_TIMEOUT) {
        stalls++;
        break;
      }
    }
    NotifyEventUnlock(&ne);
    // Takes all available records before waiting again, since one wake can stand for several
    // sends.
    while (RecordQueueTake(&r, &q) == 0) {
      if (r.h.iID != next || r.h.iLength != next % 65 ||
          (r.h.iLength && r.payload[r.h.iLength - 1] != (uint8_t)next))
        bad++;
      next++;
    }
  }
  // Must be set before the join: after a stall the producer may be retrying on a full queue and
  // would not finish otherwise.
  consumerGone = true;
  producer.join();
  EXPECT_EQ(0, stalls);
  EXPECT_EQ(0, bad);
  EXPECT_EQ(kRecords, next);
  RecordQueueDestroy(&q);
  NotifyEventDestroy(&ne);
}

// Several producers overflow a lossy queue while a consumer takes by key:
// the queue never holds more than its capacity and every record taken is
// one that was sent.
TEST_F(RecordQueueTest, LossyQueueUnderContention) {
  ASSERT_EQ(0, RecordQueueInit(1, 1, 16, 32, &q));
  std::atomic<bool> stop{false};
  std::atomic<int> overfull{0};
  std::vector<std::thread> producers;
  // Ids start 100000 apart and each producer sends 3000, so they never collide. The producer's
  // number is stored both in iSubID and in the payload, so a mix of two records would show.
  for (int p = 0; p < 3; p++) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < 3000; i++) {
        Rec r = MakeRec(p * 100000 + i, p, i % 7, 32, (uint8_t)p);
        // A lossy queue makes room by dropping, so sends must succeed even when the consumer falls
        // behind.
        EXPECT_EQ(0, RecordQueueSend(&r, &q));
        if (RecordQueueCount(&q) > 16) overfull++;
      }
    });
  }
  std::thread consumer([&] {
    Rec r;
    while (!stop) {
      // Picks records by iParam0, which often takes one from behind the head, while the plain take
      // below works at the head. Both may find the queue empty, so their results are ignored.
      RecordQueueReceiveByParam(3, &r, 1, &q);
      RecordQueueTake(&r, &q);
    }
  });
  // The producers finish first and only then is the consumer told to stop, so it competes with
  // them for the whole run.
  for (auto& t : producers) t.join();
  stop = true;
  consumer.join();
  EXPECT_EQ(0, overfull.load());
  Rec r;
  // With all threads joined, the records left in the queue are checked for a payload that matches
  // their iSubID.
  int bad = 0;
  while (RecordQueueTake(&r, &q) == 0) bad += r.payload[0] != (uint8_t)r.h.iSubID;
  EXPECT_EQ(0, bad);
}
