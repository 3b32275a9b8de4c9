// The cloud-storage event tasks of the cloud-service family.
//
// IPCAppGetEventListByTime reads one time window of a channel's events in
// pages of IPC_EVENT_PAGE_LIMIT along the cloud's nextTimestamp, appending
// each page to the channel's by-time list of the cloud-service context; it
// posts kind 2 with the address of the cloud that answered. A page that
// cannot be read ends the task with IPC_ERR and stores nothing: its cursor
// was not read, and asking with the old one would repeat the same page.
//
// IPCAppGetEventListOneDay empties the channel's list, posts one window
// task per hour (24) and, once each has answered, sorts the list by time.
// Its result is the first failure of an hour (the codes are not ORed: an OR
// of two negative codes names neither), with that hour's sub-code. Hour
// tasks still running when it ends are withdrawn with their results.
//
// IPCAppDeleteCloudEvents deletes the given events in batches of at most
// QZW_EVENT_BATCH_MAX and removes from the context what the cloud deleted;
// the time stamps the cloud refused stay. It posts kind 1 with the number
// refused when there were any.
//
// Threads: the executor thread (the context's own locks guard its lists).
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"
#include "engine/tasks/ipc_fan_out_task.h"

#define IPC_EVENT_PAGE_LIMIT 10
#define IPC_EVENT_HOURS 24
#define IPC_EVENT_HOUR_MS 3600000LL

class IPCAppGetEventListByTime : public IPCCloudServiceBaseExecutorTask {
 public:
  IPCAppGetEventListByTime(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* cloudDeviceId,
                           int32_t channel, int64_t startMs, int64_t endMs);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
  // Withdraws the pending request, then the base's cancel.
  int32_t Cancel() override;

 private:
  int64_t llEndMs = 0;
  int64_t llCursorMs = 0;
};

class IPCAppGetEventListOneDay : public IPCFanOutExecutorTask {
 public:
  IPCAppGetEventListOneDay(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* cloudDeviceId,
                           int32_t channel, int64_t dayStartMs, int64_t dayEndMs);
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 private:
  char acCloudDeviceId[IPC_SERVICE_TASK_DEVICE_ID_BYTES] = {};
  int32_t iChannel = 0;
  int64_t llDayStartMs = 0;
};

class IPCAppDeleteCloudEvents : public IPCCloudServiceBaseExecutorTask {
 public:
  IPCAppDeleteCloudEvents(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* cloudDeviceId, int32_t channel,
                          const int64_t* timestamps, int32_t count);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  std::vector<int64_t> stamps;
  int32_t iRemaining = 0;
  int32_t iFailed = 0;
  int32_t iBatch = 0;
};
