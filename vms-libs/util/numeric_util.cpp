/*
 * Works out small numeric results on values and arrays that the caller owns: wrapped angles,
 * directions in degrees, ordered insertion, extremes, sorting, selection and square roots. The
 * public functions for integer extremes, sorting and selection check or fix a few arguments and
 * hand over to file-local helpers, which work in place and allocate nothing. What outlives a call
 * is a processor flag and the square root tables, both set up on first use and only read
 * afterwards.
 */
#include "vms-libs/util/numeric_util.h"

#include <math.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define NUMERIC_HAVE_X86 1
#endif

#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_result.h"

namespace {


// round(atan(i / 128)) in degrees, i = 0..128.
const uint8_t kAtanTable[129] = {
    0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  8,  9,  9,
    10, 10, 11, 11, 11, 12, 12, 13, 13, 14, 14, 14, 15, 15, 16, 16, 17, 17, 17, 18, 18, 19,
    19, 19, 20, 20, 21, 21, 21, 22, 22, 22, 23, 23, 24, 24, 24, 25, 25, 25, 26, 26, 27, 27,
    27, 28, 28, 28, 29, 29, 29, 30, 30, 30, 31, 31, 31, 32, 32, 32, 33, 33, 33, 34, 34, 34,
    35, 35, 35, 35, 36, 36, 36, 37, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39, 40, 40, 40, 40,
    41, 41, 41, 41, 42, 42, 42, 42, 43, 43, 43, 43, 44, 44, 44, 44, 45, 45, 45};

}  // namespace

int32_t Identity(int32_t value) { return value; }

// Shifts by whole ranges until the sum lies in the interval: with [0, 360), 350 + 20 gives 370 and
// comes back as 10.
float WrapAngle(float a, float b, float lo, float hi) {
  if (lo > hi) {
    float t = lo;
    lo = hi;
    hi = t;
  }
  float v = a + b;
  float range = hi - lo;
  if (!isfinite(v) || !isfinite(range)) return v;
  if (range <= 0.0f) return lo;
  if (v >= lo && v < hi) return v;
  // fmod instead of a loop of additions: same place, bounded time.
  float r = fmodf(v - lo, range);
  // fmodf keeps the sign of its first argument, so -10 in [0, 360) leaves -10 here and needs one
  // range added to become 350.
  if (r < 0.0f) r += range;
  v = lo + r;
  // Adding the range to a tiny negative remainder can round to exactly hi, which is outside the
  // half-open interval.
  if (v >= hi) v -= range;
  if (v < lo) v = lo;
  return v;
}

// For a = 10, b = 350 in [0, 360) the difference -340 wraps to 20, which is below 180, so the
// result is 1. The bounds are swapped here as well because the midpoint needs them in order.
int32_t IsAngleInLowerHalf(float a, float b, float lo, float hi) {
  if (lo > hi) {
    float t = lo;
    lo = hi;
    hi = t;
  }
  float w = WrapAngle(a, -b, lo, hi);
  return w < lo + (hi - lo) / 2.0f ? 1 : 0;
}

int32_t Atan2Degrees(int16_t y, int16_t x) {
  if (x == 0) {
    if (y == 0) return 0;
    return y > 0 ? 90 : 270;
  }
  if (y == 0) return x > 0 ? 0 : 180;
  // Widening before the negation keeps -32768 representable.
  int32_t a = y < 0 ? -(int32_t)y : y;
  int32_t b = x < 0 ? -(int32_t)x : x;
  int32_t mn = a < b ? a : b;
  int32_t mx = a < b ? b : a;
  // Dividing the smaller side by the larger keeps the index in 0..128, and adding mx / 2 rounds it
  // to the nearest step. For y = 1, x = 2 it is (1 + 128) / 2 = 64, which reads 27 degrees.
  int32_t g = kAtanTable[(mx / 2 + mn * 128) / mx];
  // The table covers the first 45 degrees, the rest follows by mirroring. For y = -2, x = -1 the
  // 27 becomes 63, then 117, then 243.
  if (a > b) g = 90 - g;
  if (x < 0) g = 180 - g;
  int32_t result = y < 0 ? 360 - g : g;
  // A direction just below the positive x axis rounds to 360: that is 0.
  return result == 360 ? 0 : result;
}

int32_t PopCount32(uint32_t value) { return __builtin_popcount(value); }

// Equal values keep their order, as x goes behind those already present. In a full ascending list
// 1, 3, 5 with capacity 3, inserting 2 gives 1, 2, 3: the 5 drops out and the index is 1.
int32_t InsertSorted(float x, int32_t descending, int32_t* count, int32_t capacity, float* values) {
  if (count == nullptr || values == nullptr || capacity <= 0) return UTIL_ERR_FAILED;
  int32_t n = *count;
  if (n < 0) n = 0;
  if (n > capacity) n = capacity;
  int32_t i = 0;
  while (i < n && !(descending ? values[i] < x : values[i] > x)) i++;
  if (i >= capacity) return UTIL_ERR_FAILED;
  // In a full list the shift starts at the last place and overwrites its value, so nothing is
  // written beyond capacity.
  int32_t top = n < capacity ? n : capacity - 1;
  for (int32_t j = top; j > i; j--) values[j] = values[j - 1];
  values[i] = x;
  if (n < capacity) n++;
  *count = n;
  return i;
}

// The first element is read whatever count says, so a non-null array must hold at least one value.
// A NaN in first place stays the result, a later one is passed over.
float MaxFloat(int32_t count, const float* values) {
  if (values == nullptr) return 0.0f;
  float m = values[0];
  for (int32_t i = 1; i < count; i++) {
    if (values[i] > m) m = values[i];
  }
  return m;
}

float MinFloat(int32_t count, const float* values) {
  if (values == nullptr) return 0.0f;
  float m = values[0];
  for (int32_t i = 1; i < count; i++) {
    if (values[i] < m) m = values[i];
  }
  return m;
}

namespace {

#ifdef NUMERIC_HAVE_X86
// Keeps eight running extremes in two vectors and folds them into one at the end. The first eight
// values are loaded unconditionally, so count must be at least 8. With 19 values the vectors cover
// 0..15 and the last loop takes 16..18. Unaligned loads let the array start anywhere.
__attribute__((target("sse4.1"))) int32_t ExtremeIntSse(int32_t count, const int32_t* values, bool max) {
  __m128i a = _mm_loadu_si128((const __m128i*)values);
  __m128i b = _mm_loadu_si128((const __m128i*)(values + 4));
  int32_t i = 8;
  for (; i + 8 <= count; i += 8) {
    __m128i c = _mm_loadu_si128((const __m128i*)(values + i));
    __m128i d = _mm_loadu_si128((const __m128i*)(values + i + 4));
    a = max ? _mm_max_epi32(a, c) : _mm_min_epi32(a, c);
    b = max ? _mm_max_epi32(b, d) : _mm_min_epi32(b, d);
  }
  a = max ? _mm_max_epi32(a, b) : _mm_min_epi32(a, b);
  int32_t lanes[4];
  _mm_storeu_si128((__m128i*)lanes, a);
  int32_t m = lanes[0];
  for (int32_t j = 1; j < 4; j++) m = max ? (lanes[j] > m ? lanes[j] : m) : (lanes[j] < m ? lanes[j] : m);
  for (; i < count; i++) m = max ? (values[i] > m ? values[i] : m) : (values[i] < m ? values[i] : m);
  return m;
}
#endif

int32_t ExtremeInt(int32_t count, const int32_t* values, bool max) {
  if (values == nullptr) return 0;
#ifdef NUMERIC_HAVE_X86
  // The target attribute lets the SSE4.1 code compile in a build for older processors, so this
  // run-time test must guard the call.
  static const bool haveSse41 = __builtin_cpu_supports("sse4.1");
  if (count >= 8 && haveSse41) return ExtremeIntSse(count, values, max);
#endif
  int32_t m = values[0];
  for (int32_t i = 1; i < count; i++) m = max ? (values[i] > m ? values[i] : m) : (values[i] < m ? values[i] : m);
  return m;
}

// Both bounds are inclusive. The order of equal values is not kept: 3, 2, 2 ends with the two 2s
// exchanged, which shows in their companions.
void QuickSortRange(int32_t* v, int32_t* c, bool descending, int32_t lo, int32_t hi) {
  // Recurse into the smaller side and loop on the larger: the depth stays
  // logarithmic even on sorted input.
  while (lo < hi) {
    int32_t i = lo, j = hi;
    int32_t pivot = v[lo];
    // Saving the pivot and its companion leaves a hole at lo. The scan from the right therefore
    // has to run first to fill it, and the hole then moves from side to side until i and j meet,
    // where the pivot belongs.
    int32_t pivotCompanion = c != nullptr ? c[lo] : 0;
    while (i < j) {
      while (i < j && (descending ? v[j] <= pivot : v[j] >= pivot)) j--;
      v[i] = v[j];
      if (c != nullptr) c[i] = c[j];
      while (i < j && (descending ? v[i] >= pivot : v[i] <= pivot)) i++;
      v[j] = v[i];
      if (c != nullptr) c[j] = c[i];
    }
    v[i] = pivot;
    if (c != nullptr) c[i] = pivotCompanion;
    if (i - lo < hi - i) {
      QuickSortRange(v, c, descending, lo, i - 1);
      lo = i + 1;
    } else {
      QuickSortRange(v, c, descending, i + 1, hi);
      hi = i - 1;
    }
  }
}

// Partial exchange sort that reorders the caller's array and costs about (k + 1) * n comparisons,
// so it suits small k. Ascending with k = 1, the values 5, 2, 9, 1 become 1, 2, 9, 5 and the
// result is 2.
template <typename T>
T SelectKth(int32_t k, int32_t descending, int32_t n, T* values) {
  if (values == nullptr || k < 0 || k >= n) return 0;
  for (int32_t i = 0; i <= k; i++) {
    for (int32_t j = i + 1; j < n; j++) {
      if (descending ? values[j] > values[i] : values[j] < values[i]) {
        T t = values[i];
        values[i] = values[j];
        values[j] = t;
      }
    }
  }
  return values[k];
}

// floor(64 * sqrt(i)) without floating-point rounding doubts.
uint16_t SqrtQ6(uint32_t i) {
  // 64 * sqrt(i) equals sqrt(4096 * i), so the floor can be checked in integers. For i = 2 the
  // target is 8192, and 90 * 90 = 8100 fits while 91 * 91 = 8281 does not.
  uint64_t target = (uint64_t)i * 4096u;
  uint64_t r = (uint64_t)sqrt((double)target);
  while (r * r > target) r--;
  while ((r + 1) * (r + 1) <= target) r++;
  return (uint16_t)r;
}

// The storage is an exact fit: 3 blocks of 1024 entries, 12 of 512, 48 of 256 and 192 of 128 make
// 46080. Changing the step rule changes this sum. The sub pointers lead into the object's own
// storage, so a plain copy would still point at the source.
struct Sqrt16Tables {
  uint16_t direct[1024];
  uint8_t shift[256];
  uint16_t* sub[256];
  uint16_t storage[46080];

  Sqrt16Tables() {
    for (uint32_t i = 0; i < 1024; i++) direct[i] = SqrtQ6(i);
    shift[0] = 0;
    sub[0] = nullptr;
    size_t used = 0;
    for (uint32_t b = 1; b < 256; b++) {
      // The step 2^s stays within sqrt(b), where the function grows by at
      // most one unit per step.
      uint8_t s = 0;
      while ((1u << (2 * (s + 1))) <= b) s++;
      shift[b] = s;
      sub[b] = storage + used;
      uint32_t n = 1024u >> s;
      for (uint32_t j = 0; j < n; j++) sub[b][j] = SqrtQ6(b * 1024u + (j << s));
      used += n;
    }
  }
};

// Built on the first call; C++ makes initialisation of a local static wait for a concurrent first
// caller.
const Sqrt16Tables& Tables() {
  static const Sqrt16Tables tables;
  return tables;
}

}  // namespace

int32_t MaxInt(int32_t count, const int32_t* values) { return ExtremeInt(count, values, true); }
int32_t MinInt(int32_t count, const int32_t* values) { return ExtremeInt(count, values, false); }

// hi is the index of the last element, not a count, and neither bound is checked against the
// array. With lo >= hi nothing moves.
int32_t QuickSortWithIndex(int32_t* values, int32_t* companions, int32_t order, int32_t lo, int32_t hi) {
  if (order != 0 && order != 1) {
    QZWLog(QZWLOG_MOD_NUMERIC, QZWLOG_INFO, "wrong order.\n");
    return UTIL_ERR_FAILED;
  }
  if (values == nullptr) return UTIL_ERR_FAILED;
  QuickSortRange(values, companions, order == 1, lo, hi);
  return 0;
}

float SelectKthFloat(int32_t k, int32_t descending, int32_t n, float* values) {
  return SelectKth<float>(k, descending, n, values);
}

int32_t SelectKthInt(int32_t k, int32_t descending, int32_t n, int32_t* values) {
  return SelectKth<int32_t>(k, descending, n, values);
}

uint16_t TableLookup16(uint32_t index) {
  if (index >= 262144u) return 0;
  const Sqrt16Tables& t = Tables();
  if (index < 1024u) return t.direct[index];
  // Index 5000 lies in block 4 at remainder 904. The shift there is 1, so entry 452 is read, which
  // 5001 shares, and the result is 4525.
  uint32_t b = index / 1024u;
  return t.sub[b][(index % 1024u) >> t.shift[b]];
}
