/*
 * Checks a Reed-Solomon erasure codec from its field arithmetic up to rebuilding lost shards.
 * Products are compared with a slow bitwise multiplier, inverses are multiplied back to the
 * identity, and decoded data is compared with a saved copy. Encode and Decode need a successful
 * Init first, while the table, Multiply and matrix calls are used without one. Random input comes
 * from fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/reed_solomon_codec.h"

#include <random>
#include <vector>

namespace {

// Carry-less multiplication reduced by 0x11d, bit by bit.
uint8_t SlowMultiply(uint8_t a, uint8_t b) {
  uint32_t r = 0;
  for (int i = 0; i < 8; i++) {
    if (b & (1 << i)) r ^= (uint32_t)a << i;
  }
  // Goes from the top bit down because each xor can set lower bits again. For 0x80 times 2, r is
  // 0x100; bit 8 is set, and the xor with 0x11d leaves 0x1d.
  for (int bit = 15; bit >= 8; bit--) {
    if (r & (1u << bit)) r ^= 0x11du << (bit - 8);
  }
  return (uint8_t)r;
}

TEST(ReedSolomonCodec, FieldTables) {
  ReedSolomonCodec c;
  EXPECT_EQ(c.ExpTable()[8], 0x1d) << "2^8 reduced by 0x11d";
  EXPECT_EQ(c.ExpTable()[0], 1);
  EXPECT_EQ(c.ExpTable()[255], 0);
  EXPECT_EQ(c.LogTable()[1], 0);
  // Zero has no logarithm, so its slot holds 255, outside the exponents 0 to 254.
  EXPECT_EQ(c.LogTable()[0], 255);
  for (int a = 1; a < 256; a++) {
    EXPECT_EQ(c.Multiply((uint8_t)a, c.Divide(1, (uint8_t)a)), 1) << a;
    // Steps of 17 reach both 0 and 255, so multiplying by zero is covered too.
    for (int b = 0; b < 256; b += 17) ASSERT_EQ(c.Multiply((uint8_t)a, (uint8_t)b), SlowMultiply((uint8_t)a, (uint8_t)b));
  }
}

// Owns the shard bytes and offers them as the pointer array the codec takes. The pointers are
// taken once, so a row must keep its buffer: refill it at the same length, never resize it or copy
// the struct.
struct Rows {
  std::vector<std::vector<uint8_t>> store;
  std::vector<uint8_t*> ptrs;
  Rows(int rows, int columns) : store((size_t)rows, std::vector<uint8_t>((size_t)columns)) {
    for (auto& r : store) ptrs.push_back(r.data());
  }
  uint8_t* const* P() { return ptrs.data(); }
};

TEST(ReedSolomonCodec, InvertGivesTheInverseAndFindsSingularMatrices) {
  ReedSolomonCodec c;
  std::mt19937 rng(1);
  for (int n : {1, 2, 5, 17}) {
    Rows a(n, n), inv(n, n), product(n, n);
    // Invert works in place, so the matrix is kept twice: a stays as it was for the product check.
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) a.store[i][j] = inv.store[i][j] = (uint8_t)rng();
    if (c.Invert(inv.P(), n) != 0) continue;  // a random singular one
    c.MatrixMultiply(a.P(), inv.P(), product.P(), n, n, n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) ASSERT_EQ(product.store[i][j], i == j ? 1 : 0) << n;
  }
  Rows s(3, 3);
  // The first and last rows are equal, so no inverse exists.
  uint8_t vals[3][3] = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) s.store[i][j] = vals[i][j];
  EXPECT_EQ(c.Invert(s.P(), 3), -1);
  EXPECT_EQ(c.Invert(s.P(), 0), -1);
}

TEST(ReedSolomonCodec, RefusesMoreThan255Shards) {
  ReedSolomonCodec c;
  // 200 + 56 makes 256 shards, one too many; 200 + 55 below is exactly 255.
  EXPECT_EQ(c.Init(200, 56, 1), -1);
  EXPECT_EQ(c.Init(0, 2, 1), -1);
  EXPECT_EQ(c.Init(4, -1, 1), -1);
  EXPECT_EQ(c.Init(4, 2, 0), -1);
  EXPECT_EQ(c.Init(200, 55, 1), 0);
  EXPECT_EQ(c.K(), 200);
}

// Encodes random shards, then for every subset of up to m lost shards
// rebuilds the data from the rest.
void CheckEveryLossPattern(int k, int m, int len) {
  ReedSolomonCodec c;
  ASSERT_EQ(c.Init(k, m, len), 0);
  std::mt19937 rng((unsigned)(k * 31 + m));
  Rows data(k, len), parity(m, len);
  for (auto& r : data.store)
    for (auto& b : r) b = (uint8_t)rng();
  ASSERT_EQ(c.Encode(data.P(), parity.P()), 0);
  const std::vector<std::vector<uint8_t>> original = data.store;
  int n = k + m, patterns = 0;
  // Each set bit is a lost shard, data in the low k bits and parity above. For k=4, m=2 the masks
  // with at most two bits are 1 + 6 + 15 = 22 of 64.
  for (uint32_t mask = 0; mask < (1u << n); mask++) {
    if (__builtin_popcount(mask) > m) continue;
    std::vector<uint8_t> present((size_t)n);
    for (int i = 0; i < n; i++) present[i] = (mask >> i) & 1 ? 0 : 1;
    Rows d(k, len), p(m, len);
    // Because original is const, the chosen value is copied into the row, not moved, which keeps
    // the buffer that d.ptrs points to.
    for (int i = 0; i < k; i++) d.store[i] = present[i] ? original[i] : std::vector<uint8_t>((size_t)len, 0xAA);
    for (int i = 0; i < m; i++) p.store[i] = parity.store[i];
    ASSERT_EQ(c.Decode(d.P(), p.P(), present.data()), 0) << "mask " << mask;
    for (int i = 0; i < k; i++) ASSERT_EQ(d.store[i], original[i]) << "k=" << k << " m=" << m << " mask " << mask;
    patterns++;
  }
  EXPECT_GT(patterns, 0);
}

TEST(ReedSolomonCodec, RebuildsEveryPatternOfUpToMLosses) {
  CheckEveryLossPattern(4, 2, 16);
  CheckEveryLossPattern(5, 3, 8);
  CheckEveryLossPattern(10, 4, 4);
  CheckEveryLossPattern(1, 3, 4);
  // Without parity only mask 0 passes the filter, so Decode has nothing to rebuild.
  CheckEveryLossPattern(6, 0, 4);
}

TEST(ReedSolomonCodec, WidestShapeUsesTheLastParityRows) {
  const int k = 200, m = 55, len = 3;
  ReedSolomonCodec c;
  ASSERT_EQ(c.Init(k, m, len), 0);
  std::mt19937 rng(9);
  Rows data(k, len), parity(m, len);
  for (auto& r : data.store)
    for (auto& b : r) b = (uint8_t)rng();
  c.Encode(data.P(), parity.P());
  auto original = data.store;
  // Lose the first 55 data shards: every parity row, up to the point 2^254,
  // takes part.
  std::vector<uint8_t> present((size_t)(k + m), 1);
  for (int i = 0; i < m; i++) {
    present[i] = 0;
    data.store[i].assign(len, 0);
  }
  ASSERT_EQ(c.Decode(data.P(), parity.P(), present.data()), 0);
  EXPECT_EQ(data.store, original);
}

TEST(ReedSolomonCodec, TooFewShardsRebuildsNothing) {
  ReedSolomonCodec c;
  ASSERT_EQ(c.Init(4, 2, 2), 0);
  Rows data(4, 2), parity(2, 2);
  for (int i = 0; i < 4; i++) data.store[i] = {(uint8_t)i, (uint8_t)(i * 3)};
  c.Encode(data.P(), parity.P());
  // Data shard 3 and two parity shards make three, but k is 4. The 0x77 filler must survive the
  // refused Decode.
  uint8_t present[6] = {0, 0, 0, 1, 1, 1};  // three lost, two parity
  data.store[0] = data.store[1] = data.store[2] = {0x77, 0x77};
  EXPECT_EQ(c.Decode(data.P(), parity.P(), present), -1);
  EXPECT_EQ(data.store[0], (std::vector<uint8_t>{0x77, 0x77}));
}

}  // namespace
