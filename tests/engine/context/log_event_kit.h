// An event record as the producers of the log service post it on its event
// queue: the queue's header (record id, the event's length, the activity)
// and the event, of which only the type is set here.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "engine/context/app_log_service_context.h"
#include "vms-libs/util/record_queue.h"

namespace logkit {

struct EventRecord {
  RecordQueueHeader head;
  IPCAppLogServiceEvent event;
};

// bytes below the event's size carry only its leading part.
inline EventRecord MakeEvent(int64_t activity, const char* type, size_t bytes = sizeof(IPCAppLogServiceEvent)) {
  EventRecord record{};
  record.head.iID = IPC_LOG_EVENT_RECORD_ID;
  record.head.iLength = static_cast<int32_t>(bytes);
  record.head.llParam = activity;
  strncpy(record.event.type, type, sizeof(record.event.type) - 1);
  return record;
}

}  // namespace logkit
