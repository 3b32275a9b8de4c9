// The process-wide task id generator (tag 1): every engine task draws its
// request id here, so ids run 0x01000000, 0x01000001, ... in a process.
#pragma once
#include <stdint.h>

#include "vms-libs/util/sequence_id.h"

// Made on first use, so a task constructed before main still finds it.
SequenceIdGenerator* IPCTaskIdGenerator();
uint32_t IPCNextTaskRequestId();
