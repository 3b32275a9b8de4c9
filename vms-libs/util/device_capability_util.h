// Tests of one bit of a device's 64-bit capability word.
#pragma once
#include <stdint.h>

// The class has no state; it stands beside the bit tests for callers that
// hold an object of it.
class QZDeviceCapabilityUtil {
 public:
  QZDeviceCapabilityUtil();
  virtual ~QZDeviceCapabilityUtil();
};

// 1 when bit (0..63) of the word is set, else 0; 0 for a bit outside 0..63.
int32_t CapabilityBitSet(uint64_t capability, int32_t bit);
// 1 when bit (0..63) of the word is clear, else 0; 1 for a bit outside
// 0..63 (the word has no such bit).
int32_t CapabilityBitClear(uint64_t capability, int32_t bit);
