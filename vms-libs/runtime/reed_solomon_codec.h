// Systematic Reed-Solomon erasure code over GF(2^8) (polynomial 0x11d,
// generator 2): k data shards are extended by m parity shards so that any k
// of the k + m rebuild the data. The encoding matrix comes from the
// Vandermonde matrix of the points 2^r, r = 0..k+m-1, which keeps every k of
// its rows invertible only while k + m <= 255.
#pragma once
#include <stdint.h>

#define RS_MAX_SHARDS 255

class ReedSolomonCodec {
 public:
  ReedSolomonCodec();
  ~ReedSolomonCodec();
  ReedSolomonCodec(const ReedSolomonCodec&) = delete;
  ReedSolomonCodec& operator=(const ReedSolomonCodec&) = delete;

  // Fills the exponent and logarithm tables.
  void BuildTables();
  // Builds the matrices for k data and m parity shards of shardLength
  // bytes (a shape set before is freed first). 0, or -1 unless k >= 1,
  // m >= 0, k + m <= 255 and shardLength >= 1 (nothing set then).
  [[nodiscard]] int32_t Init(int32_t k, int32_t m, int32_t shardLength);
  void Free();

  // parity[i][j] ^= sum over t of E[i][t] * data[t][j]; the parity shards
  // must be zero beforehand. -1 without a shape.
  int32_t Encode(uint8_t* const* data, uint8_t* const* parity) const;
  // Rebuilds every data shard whose present flag (k + m flags) is 0. 0, or
  // -1 when fewer than k shards are present (nothing rebuilt).
  int32_t Decode(uint8_t* const* data, uint8_t* const* parity, const uint8_t* present) const;

  // out[i][j] ^= sum over t of a[i][t] * b[t][j] (out zeroed by the caller).
  void MatrixMultiply(uint8_t* const* a, uint8_t* const* b, uint8_t* const* out, int32_t n, int32_t inner,
                      int32_t columns) const;
  // Gauss-Jordan inversion in place; 0, or -1 when singular or size is
  // outside 1..256.
  int32_t Invert(uint8_t* const* matrix, int32_t size) const;

  uint8_t Multiply(uint8_t a, uint8_t b) const;
  uint8_t Divide(uint8_t a, uint8_t b) const;  // b != 0

  int32_t K() const { return k_; }
  int32_t M() const { return m_; }
  int32_t ShardLength() const { return shardLength_; }
  const uint8_t* EncodeRow(int32_t i) const { return encodeMatrix ? encodeMatrix[i] : nullptr; }
  const uint8_t* ExpTable() const { return expTable; }
  const int32_t* LogTable() const { return logTable; }

  // The decode matrix for the given present flags: for each missing data
  // position (in increasing order) its row of the inverse, over the first k
  // present shards (data before parity, by index). Rows are k bytes each in
  // rowsOut (k * k bytes room). Returns the number of missing positions, or
  // -1 when fewer than k shards are present.
  int32_t DecodeRows(const uint8_t* present, int32_t* missing, int32_t* received, uint8_t* rowsOut) const;

 private:
  uint8_t** encodeMatrix;
  int32_t k_;
  int32_t m_;
  int32_t shardLength_;
  uint8_t expTable[256];
  int32_t logTable[256];
  uint8_t** bottomRows;
  uint8_t** topInverse;
};
