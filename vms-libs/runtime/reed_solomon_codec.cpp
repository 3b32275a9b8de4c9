/*
 * Erasure coding whose byte arithmetic runs through two lookup tables, filled by the constructor
 * before any matrix is built. Init derives the parity matrix for one shape; Encode, DecodeRows and
 * Decode only read it and fail until Init has succeeded. Decode gets from DecodeRows the shards to
 * combine and their factors, then applies them byte by byte. Products are XORed into the output,
 * so output buffers have to start at zero.
 */
#include "vms-libs/runtime/reed_solomon_codec.h"

#include <stdlib.h>
#include <string.h>

namespace {

// At least one pointer and one byte are requested, so m = 0 gives a non-null table that Init does
// not take for a failed allocation.
uint8_t** AllocRows(int32_t rows, int32_t columns) {
  uint8_t** m = (uint8_t**)calloc((size_t)(rows > 0 ? rows : 1), sizeof(uint8_t*));
  if (m == nullptr) return nullptr;
  for (int32_t i = 0; i < rows; i++) {
    m[i] = (uint8_t*)calloc((size_t)(columns > 0 ? columns : 1), 1);
    if (m[i] == nullptr) {
      for (int32_t j = 0; j < i; j++) free(m[j]);
      free(m);
      return nullptr;
    }
  }
  return m;
}

void FreeRows(uint8_t** m, int32_t rows) {
  if (m == nullptr) return;
  for (int32_t i = 0; i < rows; i++) free(m[i]);
  free(m);
}

}  // namespace

ReedSolomonCodec::ReedSolomonCodec()
    : encodeMatrix(nullptr), k_(0), m_(0), shardLength_(0), bottomRows(nullptr), topInverse(nullptr) {
  BuildTables();
}

ReedSolomonCodec::~ReedSolomonCodec() { Free(); }

// Repeated doubling lists 2^0 to 2^254; a carry out of bit 7 is folded back, so 0x80 is followed
// by 0x100 ^ 0x11d = 0x1d. Entry 255 is a zero filler, which makes logTable[0] 255.
void ReedSolomonCodec::BuildTables() {
  uint32_t x = 1;
  for (int i = 0; i < 255; i++) {
    expTable[i] = (uint8_t)x;
    x <<= 1;
    if (x & 0x100) x ^= 0x11d;
  }
  expTable[255] = 0;
  for (int i = 0; i < 256; i++) logTable[expTable[i]] = i;
}

// Adds logarithms modulo 255. Zero is tested first because its table entry, 255, would wrap to 0
// and act like a factor of 1.
uint8_t ReedSolomonCodec::Multiply(uint8_t a, uint8_t b) const {
  if (a == 0 || b == 0) return 0;
  return expTable[(logTable[a] + logTable[b]) % 255];
}

uint8_t ReedSolomonCodec::Divide(uint8_t a, uint8_t b) const {
  if (a == 0 || b == 0) return 0;
  return expTable[(logTable[a] - logTable[b] + 255) % 255];
}

int32_t ReedSolomonCodec::Init(int32_t k, int32_t m, int32_t shardLength) {
  if (k < 1 || m < 0 || k + m > RS_MAX_SHARDS || shardLength < 1) return -1;
  // The arguments are checked before this, so a bad shape leaves the old one in place; an
  // allocation failure after it leaves the codec with no shape.
  Free();
  uint8_t** bottom = AllocRows(m, k);
  uint8_t** top = AllocRows(k, k);
  uint8_t** encode = AllocRows(m, k);
  if (bottom == nullptr || top == nullptr || encode == nullptr) {
    FreeRows(bottom, m);
    FreeRows(top, k);
    FreeRows(encode, m);
    return -1;
  }
  for (int32_t i = 0; i < m; i++) {
    for (int32_t j = 0; j < k; j++) bottom[i][j] = expTable[((k + i) * j) % 255];
  }
  for (int32_t i = 0; i < k; i++) {
    for (int32_t j = 0; j < k; j++) top[i][j] = expTable[(i * j) % 255];
  }
  // A Vandermonde matrix of distinct points is never singular.
  Invert(top, k);
  // The inverse would turn the top rows into the identity, which is why data shards stay
  // unchanged. For k = 2, m = 1, top is {1,1},{1,2}, bottom is {1,4} and the parity row becomes
  // {2,3}.
  MatrixMultiply(bottom, top, encode, m, k, k);
  bottomRows = bottom;
  topInverse = top;
  encodeMatrix = encode;
  k_ = k;
  m_ = m;
  shardLength_ = shardLength;
  return 0;
}

void ReedSolomonCodec::Free() {
  FreeRows(topInverse, k_);
  FreeRows(bottomRows, m_);
  FreeRows(encodeMatrix, m_);
  topInverse = bottomRows = encodeMatrix = nullptr;
  k_ = m_ = shardLength_ = 0;
}

void ReedSolomonCodec::MatrixMultiply(uint8_t* const* a, uint8_t* const* b, uint8_t* const* out, int32_t n,
                                      int32_t inner, int32_t columns) const {
  for (int32_t i = 0; i < n; i++) {
    for (int32_t t = 0; t < inner; t++) {
      uint8_t f = a[i][t];
      if (f == 0) continue;
      int32_t lf = logTable[f];
      for (int32_t j = 0; j < columns; j++) {
        uint8_t v = b[t][j];
        if (v != 0) out[i][j] ^= expTable[(lf + logTable[v]) % 255];
      }
    }
  }
}

int32_t ReedSolomonCodec::Invert(uint8_t* const* a, int32_t n) const {
  if (a == nullptr || n < 1 || n > 256) return -1;
  int32_t pivotCount[256] = {0};
  int32_t rowOf[256], columnOf[256];
  for (int32_t step = 0; step < n; step++) {
    // Full pivoting: the largest byte value among unpivoted rows and
    // columns; the later one on ties.
    int32_t big = -1, prow = -1, pcol = -1;
    for (int32_t r = 0; r < n; r++) {
      if (pivotCount[r] == 1) continue;
      for (int32_t c = 0; c < n; c++) {
        if (pivotCount[c] == 0) {
          if (a[r][c] >= big) {
            big = a[r][c];
            prow = r;
            pcol = c;
          }
        } else if (pivotCount[c] > 1) {
          return -1;
        }
      }
    }
    if (pcol < 0) return -1;
    // The swap below moves the pivot to row pcol, so one count per index marks both that row and
    // that column as used.
    pivotCount[pcol]++;
    if (prow != pcol) {
      for (int32_t c = 0; c < n; c++) {
        uint8_t t = a[prow][c];
        a[prow][c] = a[pcol][c];
        a[pcol][c] = t;
      }
    }
    rowOf[step] = prow;
    columnOf[step] = pcol;
    uint8_t* pivotRow = a[pcol];
    uint8_t pivot = pivotRow[pcol];
    if (pivot == 0) return -1;
    // Storing 1 before the division leaves 1/pivot in this slot, which lets the inverse build up
    // in the same storage as the input.
    pivotRow[pcol] = 1;
    if (pivot != 1) {
      for (int32_t c = 0; c < n; c++) pivotRow[c] = Divide(pivotRow[c], pivot);
    }
    for (int32_t r = 0; r < n; r++) {
      if (r == pcol) continue;
      uint8_t f = a[r][pcol];
      if (f == 0) continue;
      a[r][pcol] = 0;
      for (int32_t c = 0; c < n; c++) a[r][c] ^= Multiply(pivotRow[c], f);
    }
  }
  // Row swaps of the input show up as column swaps in the inverse, so they are undone here, last
  // one first.
  for (int32_t step = n - 1; step >= 0; step--) {
    if (rowOf[step] == columnOf[step]) continue;
    for (int32_t r = 0; r < n; r++) {
      uint8_t t = a[r][rowOf[step]];
      a[r][rowOf[step]] = a[r][columnOf[step]];
      a[r][columnOf[step]] = t;
    }
  }
  return 0;
}

int32_t ReedSolomonCodec::Encode(uint8_t* const* data, uint8_t* const* parity) const {
  if (encodeMatrix == nullptr || data == nullptr || (m_ > 0 && parity == nullptr)) return -1;
  MatrixMultiply(encodeMatrix, data, parity, m_, k_, shardLength_);
  return 0;
}

// Each row of d states one received shard as a combination of the data shards, so the inverse
// states the data in terms of what was received. With k = 2, m = 1 and present {0,1,1}, received
// is {1,2}, d is {0,1},{2,3}, and the row returned for shard 0 is {143,142}.
int32_t ReedSolomonCodec::DecodeRows(const uint8_t* present, int32_t* missing, int32_t* received,
                                     uint8_t* rowsOut) const {
  const int32_t k = k_;
  uint8_t** d = AllocRows(k, k);
  if (d == nullptr) return -1;
  int32_t rows = 0, missingCount = 0;
  for (int32_t p = 0; p < k; p++) {
    if (present[p]) {
      d[rows][p] = 1;
      received[rows++] = p;
    } else {
      missing[missingCount++] = p;
    }
  }
  for (int32_t i = 0; i < m_ && rows < k; i++) {
    if (!present[k + i]) continue;
    memcpy(d[rows], encodeMatrix[i], (size_t)k);
    received[rows++] = k + i;
  }
  int32_t result = -1;
  if (rows == k && Invert(d, k) == 0) {
    for (int32_t j = 0; j < missingCount; j++) memcpy(rowsOut + (size_t)j * k, d[missing[j]], (size_t)k);
    result = missingCount;
  }
  FreeRows(d, k);
  return result;
}

int32_t ReedSolomonCodec::Decode(uint8_t* const* data, uint8_t* const* parity, const uint8_t* present) const {
  if (encodeMatrix == nullptr || data == nullptr || present == nullptr) return -1;
  const int32_t k = k_;
  int32_t missing[RS_MAX_SHARDS], received[RS_MAX_SHARDS];
  uint8_t* rows = (uint8_t*)malloc((size_t)k * (size_t)k);
  if (rows == nullptr) return -1;
  int32_t missingCount = DecodeRows(present, missing, received, rows);
  if (missingCount < 0) {
    free(rows);
    return -1;
  }
  for (int32_t j = 0; j < missingCount; j++) {
    uint8_t* out = data[missing[j]];
    // The caller supplies buffers for missing shards too. Clearing one loses no input, since
    // received never lists a missing shard.
    memset(out, 0, (size_t)shardLength_);
    const uint8_t* row = rows + (size_t)j * k;
    for (int32_t g = 0; g < k; g++) {
      uint8_t f = row[g];
      if (f == 0) continue;
      const uint8_t* in = received[g] < k ? data[received[g]] : parity[received[g] - k];
      for (int32_t b = 0; b < shardLength_; b++) out[b] ^= Multiply(f, in[b]);
    }
  }
  free(rows);
  return 0;
}
