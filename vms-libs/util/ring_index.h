// Index arithmetic shared by the rings: n slots, one always kept free, so
// read == write means empty. Callers pass indices in [0, n), n > 0.
#pragma once
#include <stdint.h>

// a modulo n, never negative.
inline int32_t RingMod(int64_t a, int32_t n) {
  int64_t m = a % n;
  return (int32_t)(m < 0 ? m + n : m);
}

// Slots in use.
inline int32_t RingUsed(int32_t read, int32_t write, int32_t n) {
  return RingMod((int64_t)write - read, n);
}

// Slots in use from read on before the storage wraps.
inline int32_t RingContiguousUsed(int32_t read, int32_t write, int32_t n) {
  return write >= read ? write - read : n - read;
}

// Free slots from write on before the storage wraps or the free slot is met.
inline int32_t RingContiguousSpace(int32_t read, int32_t write, int32_t n) {
  if (write < read) return read - write - 1;
  return n - write - (read == 0 ? 1 : 0);
}
