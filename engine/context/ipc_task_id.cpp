/*
 * Hands out engine task request ids from one shared generator with tag 1.
 */
#include "engine/context/ipc_task_id.h"

SequenceIdGenerator* IPCTaskIdGenerator() {
  static SequenceIdGenerator generator(1);
  return &generator;
}

uint32_t IPCNextTaskRequestId() { return IPCTaskIdGenerator()->Next(); }
