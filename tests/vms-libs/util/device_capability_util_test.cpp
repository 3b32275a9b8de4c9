#include <gtest/gtest.h>

#include "vms-libs/util/device_capability_util.h"

namespace {

TEST(DeviceCapabilityUtil, TestsExactlyTheGivenBit) {
  struct Case {
    uint64_t word;
    int32_t bit;
    int32_t set;
  } cases[] = {
      {0x5, 2, 1},
      {0x5, 1, 0},
      {0x5, 34, 0},  // bit 34, not bit 2
      {1ull << 34, 34, 1},
      {1ull << 34, 2, 0},
      {1ull << 32, 32, 1},  // bit 32 (an AI capability) is its own bit
      {1ull << 40, 31, 0},  // bit 31 does not stand for bits 31..63
      {1ull << 31, 31, 1},
      {1ull << 63, 63, 1},
      {~0ull, 64, 0},  // no such bit
      {~0ull, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CapabilityBitSet(c.word, c.bit), c.set) << std::hex << c.word << " bit " << std::dec << c.bit;
    EXPECT_EQ(CapabilityBitClear(c.word, c.bit), 1 - c.set) << std::hex << c.word << " bit " << std::dec << c.bit;
  }
  QZDeviceCapabilityUtil* util = new QZDeviceCapabilityUtil();
  delete util;
}

}  // namespace
