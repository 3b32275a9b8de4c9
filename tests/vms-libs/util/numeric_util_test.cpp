/*
 * Checks the numeric helpers against two kinds of reference: hand-worked tables for edge cases,
 * and the standard library's results over grids or random arrays. The random inputs come from
 * generators with fixed seeds, so a failure repeats on the next run. The sorting and selecting
 * helpers work in place on the caller's array, so those tests check the array as well as the
 * return value. The one test that touches shared state is the wrong-order sort, which sets up the
 * process-wide log and resets it again.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/numeric_util.h"

#include <math.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_result.h"

namespace {

// Arguments are y first, then x, as with atan2, and the result is a rounded whole degree. 1 over 2
// is 26.57 degrees and gives 27. Just below a full turn the result wraps: -1 over 1000 is 359.94,
// which must come out as 0 and not 360.
TEST(NumericUtil, Atan2DegreesKnownAnswers) {
  struct Case {
    int16_t y, x;
    int32_t degrees;
  } cases[] = {{1, 1, 45},      {1, -1, 135},    {-1, -1, 225},  {0, -5, 180},   {0, 0, 0},
               {0, 9, 0},       {3, 0, 90},      {-3, 0, 270},   {1, 2, 27},     {2, 1, 63},
               {-1, 2, 333},    {100, 173, 30},  {173, -100, 120}, {-1, 1000, 0}, {-1, -1000, 180},
               {32767, -32768, 135}, {-32768, 1, 270}};
  for (const Case& c : cases) {
    EXPECT_EQ(Atan2Degrees(c.y, c.x), c.degrees) << "y=" << c.y << " x=" << c.x;
  }
  // Against the library atan2 over a grid: within one degree, always 0..359.
  for (int y = -40; y <= 40; y += 3) {
    for (int x = -40; x <= 40; x += 3) {
      int32_t d = Atan2Degrees((int16_t)y, (int16_t)x);
      ASSERT_GE(d, 0);
      ASSERT_LT(d, 360);
      if (x == 0 && y == 0) continue;
      // atan2 yields -180 to 180, so negative angles are moved up a full turn to match the 0 to
      // 359 range of the helper.
      double exact = atan2((double)y, (double)x) * 180.0 / M_PI;
      if (exact < 0) exact += 360.0;
      double diff = fabs(exact - d);
      // The distance is taken the short way round the circle: 359.9 against 0 differs by 359.9
      // directly but by only 0.1 across the wrap.
      EXPECT_LE(std::min(diff, 360.0 - diff), 1.0) << "y=" << y << " x=" << x;
    }
  }
}

// WrapAngle adds the first two values and brings the sum into the range from lo up to but not
// including hi: 170 + 20 = 190 becomes -170, and 720 becomes 0. Several turns may be needed:
// -1080.5 plus four turns is 359.5. Bounds given in reverse order act as if swapped, and an empty
// range returns its single value.
TEST(NumericUtil, WrapAngleAndLowerHalf) {
  struct Case {
    float a, b, lo, hi, expected;
  } cases[] = {{350, 20, 0, 360, 10},   {10, -20, 0, 360, 350},   {170, 20, -180, 180, -170},
               {5, 5, 360, 0, 10},      {720, 0, 0, 360, 0},      {-1080.5f, 0, 0, 360, 359.5f},
               {100, 0, 0, 360, 100},   {7, 0, 3, 3, 3}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(WrapAngle(c.a, c.b, c.lo, c.hi), c.expected) << c.a << "+" << c.b;
  }
  // The second angle is subtracted from the first, the difference is wrapped into the range, and
  // the answer is 1 when it lies below the middle. For 0 to 360, 10 - 5 = 5 is below 180. For -180
  // to 180 the middle is 0, and the middle itself counts as the upper half.
  EXPECT_EQ(IsAngleInLowerHalf(10, 5, 0, 360), 1);
  EXPECT_EQ(IsAngleInLowerHalf(5, 10, 0, 360), 0);   // 355
  EXPECT_EQ(IsAngleInLowerHalf(200, 10, 0, 360), 0);  // 190
  EXPECT_EQ(IsAngleInLowerHalf(0, 0, -180, 180), 0);
  EXPECT_EQ(IsAngleInLowerHalf(-1, 0, -180, 180), 1);
}

TEST(NumericUtil, PopCountAndIdentity) {
  EXPECT_EQ(PopCount32(0xF0F0u), 8);
  EXPECT_EQ(PopCount32(0u), 0);
  EXPECT_EQ(PopCount32(0xFFFFFFFFu), 32);
  // Only the highest and lowest bits are set, so both ends of the word must be counted.
  EXPECT_EQ(PopCount32(0x80000001u), 2);
  EXPECT_EQ(Identity(-17), -17);
}

// The second argument picks the order, 0 ascending and 1 descending. The count is updated through
// its pointer, the capacity limits it, and the return value is the index where the value landed.
TEST(NumericUtil, InsertSorted) {
  float v[4] = {1.0f, 3.0f};
  int32_t count = 2;
  EXPECT_EQ(InsertSorted(2.0f, 0, &count, 4, v), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(InsertSorted(0.5f, 0, &count, 4, v), 0);
  EXPECT_EQ(count, 4);
  // Full: the largest value drops off the end.
  EXPECT_EQ(InsertSorted(1.5f, 0, &count, 4, v), 2);
  // With 0.5, 1, 2, 3 in four places, 1.5 goes to index 2 and pushes out the 3, so the count stays
  // at the capacity.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.5f, 1, 1.5f, 2}));
  // Its place lies beyond capacity: refused, nothing changed.
  EXPECT_EQ(InsertSorted(9.0f, 0, &count, 4, v), UTIL_ERR_FAILED);
  EXPECT_EQ(v[3], 2.0f);

  float d[3] = {9.0f, 5.0f};
  int32_t dc = 2;
  EXPECT_EQ(InsertSorted(7.0f, 1, &dc, 3, d), 1);
  EXPECT_EQ(std::vector<float>(d, d + 3), (std::vector<float>{9, 7, 5}));
  EXPECT_EQ(InsertSorted(5.0f, 1, &dc, 3, d), UTIL_ERR_FAILED) << "equal values go after, which is beyond capacity";
}

TEST(NumericUtil, MinMaxMatchPlainScan) {
  std::mt19937 rng(3);
  // Lengths just below, at and just above 8 would expose a scan that works in blocks and
  // mishandles the leftover elements.
  for (int n : {1, 7, 8, 9, 16, 33, 100}) {
    std::vector<int32_t> iv(n);
    std::vector<float> fv(n);
    for (int i = 0; i < n; i++) {
      // The values run from -1000000000 to 999999999, so negative numbers take part in the
      // comparison.
      iv[i] = (int32_t)(rng() % 2000000000u) - 1000000000;
      fv[i] = (float)iv[i] / 7.0f;
    }
    EXPECT_EQ(MaxInt(n, iv.data()), *std::max_element(iv.begin(), iv.end())) << n;
    EXPECT_EQ(MinInt(n, iv.data()), *std::min_element(iv.begin(), iv.end())) << n;
    EXPECT_EQ(MaxFloat(n, fv.data()), *std::max_element(fv.begin(), fv.end())) << n;
    EXPECT_EQ(MinFloat(n, fv.data()), *std::min_element(fv.begin(), fv.end())) << n;
  }
  int32_t one[] = {42, 99};
  EXPECT_EQ(MaxInt(0, one), 42) << "count 0 gives the first value";
}

TEST(NumericUtil, QuickSortWithIndexMovesCompanions) {
  std::mt19937 rng(5);
  for (int order : {0, 1}) {
    for (int n : {1, 2, 10, 500}) {
      std::vector<int32_t> v(n), c(n);
      for (int i = 0; i < n; i++) {
        v[i] = (int32_t)(rng() % 50);
        // The companion holds both the value and the original index. Since i stays below 1000,
        // dividing by 1000 gives the value back: value 37 at index 412 is 37412. Values below 50
        // make duplicates plentiful in the longer arrays.
        c[i] = v[i] * 1000 + i;
      }
      // Both bounds are inclusive, hence n - 1; with one element they are both 0.
      ASSERT_EQ(QuickSortWithIndex(v.data(), c.data(), order, 0, n - 1), 0);
      for (int i = 0; i < n; i++) {
        EXPECT_EQ(c[i] / 1000, v[i]) << "companion travels with its value";
        if (i > 0) {
          EXPECT_TRUE(order == 0 ? v[i - 1] <= v[i] : v[i - 1] >= v[i]);
        }
      }
    }
  }
  // Already sorted the other way round: the worst case for this pivot.
  std::vector<int32_t> big(3000);
  for (size_t i = 0; i < big.size(); i++) big[i] = (int32_t)i;
  EXPECT_EQ(QuickSortWithIndex(big.data(), nullptr, 1, 0, (int32_t)big.size() - 1), 0);
  EXPECT_EQ(big.front(), 2999);
  EXPECT_EQ(big.back(), 0);
  // Only part of the array.
  int32_t part[] = {9, 3, 2, 1, 0};
  // Only positions 1 to 3 are sorted, so the 9 in front and the 0 behind must stay where they are.
  QuickSortWithIndex(part, nullptr, 0, 1, 3);
  EXPECT_EQ(std::vector<int32_t>(part, part + 5), (std::vector<int32_t>{9, 1, 2, 3, 0}));
}

TEST(NumericUtil, QuickSortWrongOrderIsLogged) {
  QZWLogReset();
  QZWLogSetModule(1, QZWLOG_MOD_NUMERIC);
  QZWLogSetLevel(QZWLOG_INFO);
  QZWLogSetTimeMode(2);
  int32_t v[] = {2, 1};
  testing::internal::CaptureStdout();
  int32_t rc = QuickSortWithIndex(v, nullptr, 2, 0, 1);
  std::string out = testing::internal::GetCapturedStdout();
  // The log settings are shared by the process, so they are reset before the checks and do not
  // reach later tests.
  QZWLogReset();
  EXPECT_EQ(rc, -1);
  EXPECT_NE(out.find("wrong order.\n"), std::string::npos) << out;
  EXPECT_EQ(v[0], 2) << "nothing sorted";
}

// k counts from 0. The second argument selects from the smallest end when 0 and from the largest
// end when 1, so k = 1 with order 1 is the second largest, 4.
TEST(NumericUtil, SelectKth) {
  int32_t iv[] = {5, 1, 4, 2, 3};
  EXPECT_EQ(SelectKthInt(0, 0, 5, iv), 1);
  EXPECT_EQ(SelectKthInt(2, 0, 5, iv), 3);
  // Selection reorders the caller's array: after asking for k = 2 the first three places hold the
  // three smallest values in order.
  EXPECT_EQ(std::vector<int32_t>(iv, iv + 3), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(SelectKthInt(1, 1, 5, iv), 4);
  float fv[] = {0.5f, 2.5f, 1.5f};
  EXPECT_EQ(SelectKthFloat(2, 0, 3, fv), 2.5f);
  EXPECT_EQ(SelectKthFloat(0, 1, 3, fv), 2.5f);
  EXPECT_EQ(SelectKthInt(5, 0, 5, iv), 0) << "k beyond n";
}

// The expected values follow floor(64 * sqrt(index)): 100 gives 640, and 1023 gives 2046 from
// 2046.9. From 262144, which is 512 squared, the result is 0.
TEST(NumericUtil, TableLookup16) {
  struct Case {
    uint32_t index;
    uint16_t value;
  } cases[] = {{0, 0}, {1, 64}, {4, 128}, {100, 640}, {1023, 2046}, {1024, 2048},
               {4096, 4096}, {65536, 16384}, {262143, 32767}, {262144, 0}, {1000000, 0}};
  for (const Case& c : cases) EXPECT_EQ(TableLookup16(c.index), c.value) << c.index;
  for (uint32_t i = 0; i < 262144; i += 37) {
    double exact = floor(64.0 * sqrt((double)i));
    // The lookup may fall one below the exact value but must not exceed it.
    ASSERT_LE(fabs(exact - TableLookup16(i)), 1.0) << i;
    ASSERT_LE(TableLookup16(i), exact) << i;
  }
}

}  // namespace
