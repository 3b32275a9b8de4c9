// The daylight-saving and time-zone tasks of the executor thread: read the
// device's daylight-saving settings into the device model, write them, set
// the time zone. Each posts exactly one result.
//
// The set tasks copy what they send (the record, the two zone texts), so a
// caller's values may go as soon as the request function returns.
//
// Threads: the executor thread.
#pragma once
#include <stdint.h>

#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/system_storage/ipc_system_time_tasks.h"

class IPCAppDevGetDSTInfoTask : public IPCSystemExecutorTask {
 public:
  IPCAppDevGetDSTInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  QZWDstConfig_s dst;
};

class IPCAppDevSetDSTInfoTask : public IPCSystemExecutorTask {
 public:
  IPCAppDevSetDSTInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                          const QZWDstConfig_s& dst);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  QZWDstConfig_s dst;
};

class IPCAppDevSetTimeZoneTask : public IPCSystemExecutorTask {
 public:
  // The request function refuses texts longer than QZW_CLOCK_TEXT_SIZE.
  IPCAppDevSetTimeZoneTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                           const char* zoneId, const char* timezone);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  char zoneId[QZW_CLOCK_TEXT_SIZE + 1] = "";
  char timezone[QZW_CLOCK_TEXT_SIZE + 1] = "";
};
