// Tagged sequence ids: (tag << 24) | a 24-bit counter that starts at 0 and
// wraps after 2^24 draws without ever carrying into the tag. Any number of
// threads may draw from one generator.
#pragma once
#include <stdint.h>

#include "vms-libs/util/util_mutex.h"

class SequenceIdGenerator;

// 0; the first id drawn afterwards has counter 0.
[[nodiscard]] int32_t SequenceIdInit(uint32_t tag, SequenceIdGenerator* generator);
uint32_t SequenceIdNext(SequenceIdGenerator* generator);
void SequenceIdReset(SequenceIdGenerator* generator);
uint32_t SequenceIdTag(uint32_t id);
void SequenceIdDestroy(SequenceIdGenerator* generator);

class SequenceIdGenerator {
 public:
  // Init fails only for a null generator, which this never is.
  explicit SequenceIdGenerator(uint32_t tag) { (void)SequenceIdInit(tag, this); }
  ~SequenceIdGenerator() { SequenceIdDestroy(this); }
  SequenceIdGenerator(const SequenceIdGenerator&) = delete;
  SequenceIdGenerator& operator=(const SequenceIdGenerator&) = delete;

  uint32_t Next() { return SequenceIdNext(this); }
  void Reset() { SequenceIdReset(this); }

  uint32_t tag = 0;      // already shifted into bits 24-31
  int32_t counter = -1;  // last number handed out
  UtilMutex mutex{};     // guards counter
};
