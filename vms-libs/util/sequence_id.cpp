// Tagged sequence id generator.
#include "vms-libs/util/sequence_id.h"

#include "vms-libs/util/util_result.h"

int32_t SequenceIdInit(uint32_t tag, SequenceIdGenerator* generator) {
  if (!generator) return UTIL_ERR_FAILED;
  // A generator that is initialised again keeps its lock.
  if (!generator->mutex.handle) UtilMutexCreate(&generator->mutex);
  generator->tag = (tag & 0xFFu) << 24;
  generator->counter = -1;
  return 0;
}

uint32_t SequenceIdNext(SequenceIdGenerator* generator) {
  bool locked = UtilMutexLock(&generator->mutex) == 0;
  // Unsigned arithmetic: the counter wraps without signed overflow.
  uint32_t next = (uint32_t)generator->counter + 1u;
  generator->counter = (int32_t)next;
  uint32_t id = (next & 0xFFFFFFu) | generator->tag;
  if (locked) UtilMutexUnlock(&generator->mutex);
  return id;
}

void SequenceIdReset(SequenceIdGenerator* generator) {
  if (!generator) return;
  bool locked = UtilMutexLock(&generator->mutex) == 0;
  generator->counter = -1;
  if (locked) UtilMutexUnlock(&generator->mutex);
}

uint32_t SequenceIdTag(uint32_t id) { return (id >> 24) & 0xFFu; }

void SequenceIdDestroy(SequenceIdGenerator* generator) {
  if (generator && generator->mutex.handle) UtilMutexDestroy(&generator->mutex);
}
