// The slots of a method queue block, made run by run as the block is used.
#include <stdint.h>
#include <stdlib.h>

#include "engine/comm/qzwcomm_types.h"

MethodSlots::~MethodSlots() {
  for (CommMethod*& run : run_) {
    free(run);
    run = nullptr;
  }
  made_ = 0;
}

bool MethodSlots::MakeUpTo(int count) {
  if (count > QZWCOMM_QUEUE_BLOCK_SLOTS) count = QZWCOMM_QUEUE_BLOCK_SLOTS;
  while (made_ < count) {
    const int run = RunOf(made_);
    // The C allocator, uncleared: a slot is cleared when it takes a method,
    // and pages of slots never used stay untouched.
    CommMethod* slots = static_cast<CommMethod*>(malloc(sizeof(CommMethod) * (size_t)RunLength(run)));
    if (slots == nullptr) return false;
    run_[run] = slots;
    made_ = RunStart(run) + RunLength(run);
  }
  return true;
}

bool MethodSlots::Holds(const CommMethod* method) const {
  const uintptr_t at = reinterpret_cast<uintptr_t>(method);
  for (int run = 0; run < kRuns; run++) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(run_[run]);
    if (run_[run] != nullptr && at >= first && at < first + sizeof(CommMethod) * (size_t)RunLength(run)) return true;
  }
  return false;
}
