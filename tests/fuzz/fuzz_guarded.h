// Records the fuzzed readers write into, with bytes around them that no
// reader may touch: a write past the room a reader was given shows as a
// changed guard byte (abort), even where the sanitizer sees only one
// object.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace fuzz {

const uint8_t kGuardByte = 0xA5;

// One record, cleared, between 32 guard bytes on each side.
template <typename T>
struct GuardedRecord {
  uint8_t before[32];
  T record;
  uint8_t after[32];
  GuardedRecord() {
    memset(before, kGuardByte, sizeof(before));
    memset(&record, 0, sizeof(record));
    memset(after, kGuardByte, sizeof(after));
  }
  void Check() const {
    for (uint8_t b : before)
      if (b != kGuardByte) abort();
    for (uint8_t b : after)
      if (b != kGuardByte) abort();
  }
};

// N records, cleared (a reader keeps what a reply leaves out), and one
// record's size of guard bytes past them.
template <typename T, size_t N>
struct GuardedArray {
  T items[N];
  uint8_t guard[sizeof(T)];
  GuardedArray() {
    memset(items, 0, sizeof(items));
    memset(guard, kGuardByte, sizeof(guard));
  }
  void Check() const {
    for (uint8_t b : guard)
      if (b != kGuardByte) abort();
  }
};

}  // namespace fuzz
