// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/util/sequence_id.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "vms-libs/util/util_result.h"

namespace {

TEST(SequenceIdTest, TagInTopBitsCounterFromZeroAndReset) {
  SequenceIdGenerator gen(5);
  EXPECT_EQ(gen.Next(), 5u << 24);
  EXPECT_EQ(gen.Next(), (5u << 24) + 1);
  EXPECT_EQ(SequenceIdNext(&gen), (5u << 24) + 2);
  gen.Reset();
  uint32_t id = gen.Next();
  EXPECT_EQ(id, 5u << 24);
  EXPECT_EQ(SequenceIdTag(id), 5u);
  EXPECT_EQ(SequenceIdTag((5u << 24) + 0xFFFFFF), 5u);
}

TEST(SequenceIdTest, Tag255DoesNotOverflow) {
  SequenceIdGenerator gen(255);
  EXPECT_EQ(gen.Next(), 0xFF000000u);
  EXPECT_EQ(SequenceIdTag(gen.Next()), 255u);
}

TEST(SequenceIdTest, CounterWrapsWithoutTouchingTheTag) {
  SequenceIdGenerator gen(1);
  uint32_t first = gen.Next();
  EXPECT_EQ(first, 1u << 24);
  // Jump to the end of the 24-bit range instead of drawing 2^24 ids.
  gen.counter = 0xFFFFFE;
  EXPECT_EQ(gen.Next(), (1u << 24) | 0xFFFFFF);  // id number 2^24
  EXPECT_EQ(gen.Next(), first);                   // id number 2^24 + 1
  // The 32-bit counter itself wraps too.
  gen.counter = -2;
  EXPECT_EQ(gen.Next(), (1u << 24) | 0xFFFFFF);
  EXPECT_EQ(gen.Next(), first);
}

TEST(SequenceIdTest, CWrappersInitAndDestroy) {
  SequenceIdGenerator gen(3);
  gen.Next();
  EXPECT_EQ(SequenceIdInit(9, &gen), 0);
  EXPECT_EQ(SequenceIdNext(&gen), 9u << 24);
  EXPECT_EQ(SequenceIdInit(1, nullptr), UTIL_ERR_FAILED);
}

TEST(SequenceIdTest, ThreadsDrawDistinctIds) {
  SequenceIdGenerator gen(1);
  const int kThreads = 4, kEach = 2000;
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; i++) drawn[t].push_back(gen.Next());
    });
  for (auto& th : threads) th.join();
  std::vector<uint32_t> all;
  for (auto& v : drawn) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), (size_t)kThreads * kEach);
  for (size_t i = 0; i < all.size(); i++) EXPECT_EQ(all[i], (1u << 24) + i);
}

}  // namespace
