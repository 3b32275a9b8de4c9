#include <gtest/gtest.h>

#include "engine/comm/comm_value_page.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/plat_clock.h"

namespace {

Tag MakeTag(int32_t key, int32_t instance = -1, int32_t subkey = -1) {
  return Tag{0, key, subkey, instance, -1, -1, -1};
}

class CommValuePageTest : public ::testing::Test {
 protected:
  void TearDown() override { PlatClockSetWallOffsetMs(0); }
  void AdvanceWall(int64_t seconds) {
    offsetMs_ += seconds * 1000;
    PlatClockSetWallOffsetMs(offsetMs_);
  }
  CommValuePage page_;
  int64_t offsetMs_ = 0;
};

TEST_F(CommValuePageTest, TakeRemovesTheValue) {
  Tag tag = MakeTag(3);
  ASSERT_EQ(page_.PutInt(7, 42, &tag), 0);
  int32_t value = 0;
  EXPECT_EQ(page_.TakeInt(7, &value, &tag), 0);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(page_.TakeInt(7, &value, &tag), -1);

  ASSERT_EQ(page_.PutLong(7, -5000000000LL, &tag), 0);
  int64_t wide = 0;
  EXPECT_EQ(page_.TakeLong(7, &wide, &tag), 0);
  EXPECT_EQ(wide, -5000000000LL);
  ASSERT_EQ(page_.PutInt(7, 0x1234, &tag), 0);
  uint8_t byte = 0;
  EXPECT_EQ(page_.TakeByte(7, &byte, &tag), 0);
  EXPECT_EQ(byte, 0x34);
}

TEST_F(CommValuePageTest, MatchesOnCommIdAndFiveIndexes) {
  Tag a = MakeTag(1, 2, 3);
  Tag b = a;
  b.iInstanceSuffix = 9;  // carried, not matched
  ASSERT_EQ(page_.PutInt(1, 10, &a), 0);
  ASSERT_EQ(page_.PutInt(2, 20, &a), 0);
  int32_t suffix = 0;
  ASSERT_EQ(page_.PutInt(3, 30, &b), 0);
  EXPECT_EQ(page_.GetInstanceSuffix(3, &suffix, &a), 0);
  EXPECT_EQ(suffix, 9);
  Tag other = a;
  other.iSubInstanceIdx = 0;
  int32_t v = 0;
  EXPECT_EQ(page_.TakeInt(1, &v, &other), -1);
  EXPECT_EQ(page_.TakeInt(2, &v, &a), 0);
  EXPECT_EQ(v, 20);
  EXPECT_EQ(page_.TakeInt(1, &v, &a), 0);
  EXPECT_EQ(v, 10);
  EXPECT_EQ(page_.TakeInt(3, &v, &a), 0);  // GetInstanceSuffix left it there
  EXPECT_EQ(page_.GetCommIndex(1), -1);
}

TEST_F(CommValuePageTest, InlineAndHeapTexts) {
  const size_t lengths[] = {0, 1, 287, 288, 5000};
  for (size_t len : lengths) {
    std::string text(len, 'a' + (char)(len % 26));
    Tag tag = MakeTag((int32_t)len);
    ASSERT_EQ(page_.PutString(5, text.c_str(), &tag), 0);
    CommValue* slot = page_.FindValue(5, &tag);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->iOnHeap, len >= 288 ? 1 : 0) << len;
    std::string out;
    EXPECT_EQ(page_.TakeString(5, &out, &tag), 0);
    EXPECT_EQ(out, text);
  }
  Tag tag = MakeTag(1);
  ASSERT_EQ(page_.PutString(5, nullptr, &tag), 0);
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(page_.TakeChar(5, buffer, sizeof(buffer), &tag), 0);
  EXPECT_STREQ(buffer, "");
  // A text longer than the caller's buffer is cut there.
  ASSERT_EQ(page_.PutString(5, std::string(400, 'z').c_str(), &tag), 0);
  EXPECT_EQ(page_.TakeChar(5, buffer, sizeof(buffer), &tag), 0);
  EXPECT_STREQ(buffer, "zzzzzzz");
  // An owned pointer is the caller's malloc'ed text.
  char* owned = strdup("{\"a\":1}");
  ASSERT_EQ(page_.PutOwnedPointer(5, owned, &tag), 0);
  std::string out;
  EXPECT_EQ(page_.TakeString(5, &out, &tag), 0);
  EXPECT_EQ(out, "{\"a\":1}");
}

TEST_F(CommValuePageTest, ExpiredHeapSlotIsReusedWithoutLeak) {
  Tag tag = MakeTag(1);
  ASSERT_EQ(page_.PutString(9, std::string(1000, 'h').c_str(), &tag), 0);
  CommValue* first = page_.FindValue(9, &tag);
  AdvanceWall(COMM_VALUE_LIFETIME_S + 1);
  Tag intTag = MakeTag(2);
  ASSERT_EQ(page_.PutInt(10, 77, &intTag), 0);
  // The expired slot came first in page order, so it was reused.
  CommValue* reused = page_.FindValue(10, &intTag);
  EXPECT_EQ(reused, first);
  EXPECT_EQ(reused->iOnHeap, 0);
  EXPECT_EQ(page_.FindValue(9, &tag), nullptr);
}

// Slots are taken in page order whatever was freed or expired meanwhile:
// the order decides which of two values with one tag a find returns.
TEST_F(CommValuePageTest, NewValuesTakeTheFirstFreeOrExpiredSlotInPageOrder) {
  const int32_t n = COMM_VALUE_PAGE_SLOTS + 40;
  CommValue* slots[n];
  for (int32_t i = 0; i < n; i++) {
    Tag tag = MakeTag(i);
    ASSERT_EQ(page_.PutInt(1, i, &tag), 0);
    slots[i] = page_.FindValue(1, &tag);
  }
  struct Step {
    const char* title;
    int32_t freed;  // the value taken first, -1 for none
    int32_t expect;  // the slot the next value lands in
  } steps[] = {
      {"a hole on the second page", COMM_VALUE_PAGE_SLOTS + 5, COMM_VALUE_PAGE_SLOTS + 5},
      {"a hole on the first page", 17, 17},
      {"the slot after the last", -1, -2},
  };
  int32_t next = 1000;
  for (const Step& s : steps) {
    if (s.freed >= 0) {
      Tag tag = MakeTag(s.freed);
      int32_t v = 0;
      ASSERT_EQ(page_.TakeInt(1, &v, &tag), 0) << s.title;
    }
    Tag tag = MakeTag(next);
    ASSERT_EQ(page_.PutInt(2, next, &tag), 0);
    CommValue* got = page_.FindValue(2, &tag);
    if (s.expect >= 0) {
      EXPECT_EQ(slots[s.expect], got) << s.title;
    } else {
      for (CommValue* taken : slots) EXPECT_NE(taken, got) << s.title;
    }
    next++;
  }
  // A value left for its lifetime frees its slot for the next value, even
  // one far before the last slot taken.
  AdvanceWall(COMM_VALUE_LIFETIME_S + 1);
  Tag tag = MakeTag(next);
  ASSERT_EQ(page_.PutInt(3, 1, &tag), 0);
  EXPECT_EQ(slots[0], page_.FindValue(3, &tag));
}

TEST_F(CommValuePageTest, PagesGrowAndIdlePagesAreSwept) {
  for (int32_t i = 0; i < COMM_VALUE_PAGE_SLOTS + 1; i++) {
    Tag tag = MakeTag(i);
    ASSERT_EQ(page_.PutString(i < COMM_VALUE_PAGE_SLOTS ? 1 : 2, std::string(300, 'p').c_str(), &tag), 0);
  }
  EXPECT_EQ(page_.GetPageCount(), 2);
  EXPECT_EQ(page_.GetCommIndex(2), 0);
  page_.SweepExpiredPages();
  EXPECT_EQ(page_.GetPageCount(), 2);
  AdvanceWall(COMM_VALUE_PAGE_LIFETIME_S + 1);
  page_.SweepExpiredPages();
  EXPECT_EQ(page_.GetPageCount(), 1);
  Tag last = MakeTag(COMM_VALUE_PAGE_SLOTS);
  EXPECT_EQ(page_.FindValue(2, &last), nullptr);
  // The first page is never dropped.
  Tag firstTag = MakeTag(0);
  EXPECT_NE(page_.FindValue(1, &firstTag), nullptr);
}

// The values put while the clock is held carry the second of the first
// hold, however far the clock moves meanwhile; once released the clock is
// read again.
TEST_F(CommValuePageTest, HeldClockStampsEveryValueWithOneSecond) {
  Tag early = MakeTag(1), late = MakeTag(2), after = MakeTag(3);
  {
    CommValuePageHold hold(&page_);
    ASSERT_EQ(page_.PutInt(4, 1, &early), 0);
    AdvanceWall(100);
    page_.HoldClock();  // a nested hold keeps the first second
    ASSERT_EQ(page_.PutInt(4, 2, &late), 0);
    page_.ReleaseClock();
  }
  ASSERT_EQ(page_.PutInt(4, 3, &after), 0);
  int64_t earlyExpiry = page_.FindValue(4, &early)->llExpiry;
  EXPECT_EQ(page_.FindValue(4, &late)->llExpiry, earlyExpiry);
  // The wall clock may pass a second of its own between the puts.
  int64_t afterExpiry = page_.FindValue(4, &after)->llExpiry;
  EXPECT_GE(afterExpiry, earlyExpiry + 100);
  EXPECT_LE(afterExpiry, earlyExpiry + 101);
}

TEST_F(CommValuePageTest, RemoveCommSpansPages) {
  for (int32_t i = 0; i < COMM_VALUE_PAGE_SLOTS + 10; i++) {
    Tag tag = MakeTag(i);
    ASSERT_EQ(page_.PutString(i % 2 ? 3 : 4, std::string(i, 'r').c_str(), &tag), 0);
  }
  EXPECT_EQ(page_.RemoveComm(3), -1);
  int32_t left3 = 0, left4 = 0, slots = 0;
  CommPageWalk walk;
  for (walk.PageWalkBegin(&page_); walk.PageWalkCurrent(); walk.PageWalkNext()) {
    CommValue* slot = walk.PageWalkCurrent();
    slots++;
    left3 += slot->iCommID == 3;
    left4 += slot->iCommID == 4;
  }
  walk.PageWalkEnd();
  // Every slot that held a value is visited, freed or not; the second
  // page's slots after the last one used never were.
  EXPECT_EQ(slots, COMM_VALUE_PAGE_SLOTS + 10);
  EXPECT_EQ(left3, 0);
  EXPECT_EQ(left4, (COMM_VALUE_PAGE_SLOTS + 10) / 2);
}

TEST_F(CommValuePageTest, WalkReleasesSlotsUnderTheLock) {
  Tag tag = MakeTag(1);
  ASSERT_EQ(page_.PutString(6, std::string(500, 'w').c_str(), &tag), 0);
  ASSERT_EQ(page_.PutInt(6, 1, &tag), 0);
  {
    CommPageWalk walk;
    walk.PageWalkBegin(&page_);
    for (CommValue* slot; (slot = walk.PageWalkCurrent()) != nullptr; walk.PageWalkNext()) {
      if (slot->iCommID != 6) continue;
      // The store's own calls work inside a walk (the lock is recursive).
      EXPECT_EQ(page_.GetCommIndex(6), 0);
      walk.ReleaseCurrent();
      EXPECT_EQ(slot->iCommID, -1);
      EXPECT_EQ(slot->tag.iCommIdx, -1);
      EXPECT_EQ(slot->iOnHeap, 0);
    }
    // Destruction ends the walk.
  }
  EXPECT_EQ(page_.GetCommIndex(6), -1);
  EXPECT_EQ(page_.PutInt(6, 1, nullptr), -1);
}

}  // namespace
