// The message push tasks of the executor thread: the push plans of every
// channel of a device, read eight channels a request, and the defence set
// of push and alarm switches, written eight channels a request (one on a
// multi-sensor device).
//
// Both walk every batch: a batch that fails does not stop the ones after
// it, and the task reports the first failure (a later success does not
// hide it). What a batch read or wrote is stored in the model under the
// device-list lock as soon as its answer is in; a switch the request did
// not carry keeps its value in the model. One result each: 537 / 538 / 540.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"

#define IPC_PUSH_TASK_CHANNELS 256
#define IPC_DEFENCE_TASK_CHANNELS 257
#define IPC_PUSH_TASK_BATCH 8

// Walks batches of a channel list; the subclasses send and read one.
class IPCAlarmBatchTask : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kStep = 11;
  using IPCSimpleBaseExecutorTask::IPCSimpleBaseExecutorTask;
  int32_t OnStart() override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  int32_t channelCount = 0;
  int32_t batchStart = 0;
  int32_t batchSize = 0;

 protected:
  // The batch size from batchStart; what the answer of a batch stores.
  virtual int32_t BatchLimit() { return IPC_PUSH_TASK_BATCH; }
  virtual int32_t StoreBatch() = 0;

 private:
  int32_t firstError = IPC_OK;
  int32_t firstSubCode = 0;
};

class IPCAppGetMsgPushPlanTask : public IPCAlarmBatchTask {
 public:
  IPCAppGetMsgPushPlanTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  int32_t Send(int32_t step) override;
  int32_t channelIndexes[IPC_PUSH_TASK_CHANNELS + 1] = {};

 protected:
  int32_t StoreBatch() override;
};

class IPCAppDevSetDefenceConfigTask : public IPCAlarmBatchTask {
 public:
  IPCAppDevSetDefenceConfigTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                int32_t listType);
  int32_t Send(int32_t step) override;

  int32_t hasPush = 0, hasAlarm = 0;
  int32_t pushValues[IPC_DEFENCE_TASK_CHANNELS] = {};
  int32_t alarmValues[IPC_DEFENCE_TASK_CHANNELS] = {};
  int32_t channelIndexes[IPC_DEFENCE_TASK_CHANNELS] = {};

 protected:
  int32_t BatchLimit() override;
  int32_t StoreBatch() override;

 private:
  int32_t sound = 0, light = 0;  // the linkages of the batch's first channel
  int32_t sent = 0;              // the batch went out (a batch may have nothing to send)
};
