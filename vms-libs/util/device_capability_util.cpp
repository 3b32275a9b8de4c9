#include "vms-libs/util/device_capability_util.h"

QZDeviceCapabilityUtil::QZDeviceCapabilityUtil() {}

QZDeviceCapabilityUtil::~QZDeviceCapabilityUtil() {}

// The mask is built in 64 bits, so bits 32..63 are tested one by one.
int32_t CapabilityBitSet(uint64_t capability, int32_t bit) {
  if (bit < 0 || bit > 63) return 0;
  return (capability >> bit) & 1u ? 1 : 0;
}

int32_t CapabilityBitClear(uint64_t capability, int32_t bit) {
  return CapabilityBitSet(capability, bit) ? 0 : 1;
}
