// The cloud call of a device removal: the unbind of a device from the
// account on the default cloud object. A thin call of the request class,
// kept here so the removal does not depend on its argument order.
//
// Threads: the caller's; the request object guards its engine.
#pragma once
#include <stdint.h>

#include "vms-libs/util/record_queue.h"

class QZWCOMMHL;

namespace IPCListLoadCalls {

// Queues "unbindDevice" for the cloud device id on cloud (the default cloud
// object); the comm id, or a code below 1 when nothing was queued.
int32_t RequestUnbindDevice(QZWCOMMHL* cloud, const char* cloudDeviceId, RecordQueue* answers);

}  // namespace IPCListLoadCalls
