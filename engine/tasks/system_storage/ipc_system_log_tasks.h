// The device log tasks of the executor thread: clear the system log, ask
// for a download address of the logs of a time span, read one page of log
// lines into the device model. Each posts exactly one result.
//
// The download address is kept in the task and copied into the caller's
// buffer (QZW_LOG_URL_SIZE bytes, zero-terminated) on the executor thread
// just before the result is posted, so a caller that reads it after its
// result sees a whole text; the buffer must outlive the task.
//
// Threads: the executor thread.
#pragma once
#include <stdint.h>

#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/system_storage/ipc_system_time_tasks.h"

class IPCAppDevCleanLogTask : public IPCSystemExecutorTask {
 public:
  IPCAppDevCleanLogTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  IPC_SYSTEM_EXECUTOR_STEPS;
};

class IPCAppDevDownloadLogTask : public IPCSystemExecutorTask {
 public:
  IPCAppDevDownloadLogTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                           int32_t startTime, int32_t endTime, int32_t type, char* callerUrl);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  int32_t startTime, endTime, type;
  char* callerUrl;
  char url[QZW_LOG_URL_SIZE] = "";
};

class IPCAppDevGetDeviceLogTask : public IPCSystemExecutorTask {
 public:
  // record: the caller's page record; its first words are the query.
  IPCAppDevGetDeviceLogTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                            const QZWLogPage_s& record);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  QZWLogPage_s record;
  QZWLogQuery_s query;
};
