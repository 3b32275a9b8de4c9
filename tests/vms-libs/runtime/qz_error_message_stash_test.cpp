// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/qz_error_message_stash.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each hook writes a text of its own, so a test can tell from the buffer which of them Fetch
// turned to.
class TestStash : public QZERRORMESSAGESTASH {
 public:
  int32_t GetDefaultText(char* text, int32_t code) override {
    snprintf(text, QZ_STASH_TEXT_MAX, "default %d", code);
    return 7;
  }
  int32_t GetMissingText(char* text, int32_t* code) override {
    snprintf(text, QZ_STASH_TEXT_MAX, "missing");
    *code = -1;
    // Fetch does not hand this 0 on: for a dropped number it returns RT_REFUSED, while the text
    // and the code set here do reach the caller.
    return 0;
  }
};

TEST(ErrorStash, InitRefusesBadSizes) {
  TestStash stash;
  EXPECT_EQ(stash.Init(0, 512), RT_ERROR);
  // 513 is one past the largest text size accepted; 512 passes at the end of this test, on the
  // same object that refused the earlier sizes.
  EXPECT_EQ(stash.Init(32, 513), RT_ERROR);
  EXPECT_EQ(stash.Init(32, RT_ERROR), -1);
  EXPECT_EQ(stash.Stash(1, 2, "x"), RT_ERROR);  // never initialised
  EXPECT_EQ(stash.Init(32, 512), 0);
}

TEST(ErrorStash, NumbersAreTaggedAndTheOldestIsDropped) {
  TestStash stash;
  ASSERT_EQ(stash.Init(32, 512), 0);
  std::vector<int32_t> numbers;
  // 33 entries go into 32 places, so the last one pushes out numbers[0], and numbers[1] becomes
  // the oldest that can still be fetched.
  for (int i = 0; i < 33; i++) {
    int32_t n = stash.Stash(-i, i * 10, ("text " + std::to_string(i)).c_str());
    ASSERT_GT(n, 0);
    // The top byte is the tag 1 and the lower 24 bits count up by one, which keeps the numbers
    // positive and apart from plain negative codes such as -16.
    EXPECT_EQ(static_cast<uint32_t>(n) >> 24, 1u);
    if (!numbers.empty()) {
      EXPECT_EQ(n, numbers.back() + 1);
    }
    numbers.push_back(n);
  }
  // Starting from 5 shows that Fetch writes both outputs, even when it refuses the number.
  int32_t code = 5, value = 5;
  char text[QZ_STASH_TEXT_MAX];
  EXPECT_EQ(stash.Fetch(&code, &value, text, numbers[0]), RT_REFUSED);
  EXPECT_STREQ(text, "missing");
  EXPECT_EQ(code, RT_ERROR);
  EXPECT_EQ(value, 0);
  for (int round = 0; round < 2; round++) {  // fetching does not consume
    ASSERT_EQ(stash.Fetch(&code, &value, text, numbers[1]), 0);
    EXPECT_STREQ(text, "text 1");
    // Entry 1 was stashed with code -1, which equals RT_ERROR, and with value 1 * 10 = 10.
    EXPECT_EQ(code, RT_ERROR);
    EXPECT_EQ(value, 10);
  }
  // Each output may be null; the return value alone tells that the newest entry is there.
  EXPECT_EQ(stash.Fetch(nullptr, nullptr, nullptr, numbers[32]), 0);
}

TEST(ErrorStash, TextLimitAndPlainCodes) {
  TestStash stash;
  ASSERT_EQ(stash.Init(4, 16), 0);
  EXPECT_GT(stash.Stash(0, 0, std::string(15, 'a').c_str()), 0);
  // The limit of 16 includes the terminator: 15 characters fit, and 16 are refused, not cut short.
  EXPECT_EQ(stash.Stash(0, 0, std::string(16, 'a').c_str()), RT_ERROR);
  int32_t code = 3, value = 3;
  char text[QZ_STASH_TEXT_MAX];
  // A negative number is taken as a plain code: GetDefaultText fills the text, its 7 is returned,
  // and code and value become 0.
  EXPECT_EQ(stash.Fetch(&code, &value, text, -16), 7);
  EXPECT_STREQ(text, "default -16");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(value, 0);
}

TEST(ErrorStash, ConcurrentStashersGetDistinctNumbers) {
  TestStash stash;
  // 4 threads with 50 entries each make 200, below the 256 places, so nothing is dropped during
  // the test.
  ASSERT_EQ(stash.Init(256, 64), 0);
  std::vector<int32_t> got(4 * 50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      // Each thread writes only its own 50 elements, thread 2 for example 100 to 149, so the
      // vector needs no lock.
      for (int i = 0; i < 50; i++) got[t * 50 + i] = stash.Stash(t, i, "concurrent");
    });
  }
  for (auto& th : threads) th.join();
  // Sorting puts equal numbers side by side for adjacent_find, and puts the smallest in front,
  // where one check covers every failed call.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
  EXPECT_GT(got.front(), 0);
  int32_t value = -1;
  EXPECT_EQ(stash.Fetch(nullptr, &value, nullptr, got.back()), 0);
}

}  // namespace
