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
//
// The defence set with a lens-mask list then sets the lens mask of each
// listed channel that has one and whose value is 0 or more, one request
// each, all sent in one pass; later passes take their answers without
// waiting (their contents are not read) and the task ends in the pass that
// finds none outstanding, within its lifetime. It does so only when every
// batch went through.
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
  // The step after the last batch when every batch went through; -1 ends.
  virtual int32_t StepAfterBatches() { return -1; }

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
  static constexpr int32_t kLensMaskStep = 12;
  IPCAppDevSetDefenceConfigTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                int32_t listType);
  int32_t Send(int32_t step) override;

  int32_t hasPush = 0, hasAlarm = 0, hasLensMask = 0;
  int32_t pushValues[IPC_DEFENCE_TASK_CHANNELS] = {};
  int32_t alarmValues[IPC_DEFENCE_TASK_CHANNELS] = {};
  int32_t lensMaskValues[IPC_DEFENCE_TASK_CHANNELS] = {};
  int32_t channelIndexes[IPC_DEFENCE_TASK_CHANNELS] = {};

 protected:
  int32_t BatchLimit() override;
  int32_t StoreBatch() override;
  int32_t StepAfterBatches() override { return hasLensMask != 0 ? kLensMaskStep : -1; }

 private:
  // The lens-mask pass: the first sends the sets, the later ones take
  // their answers; kNoRequest always (nothing for the step machine to wait on).
  int32_t SendLensMasks();
  int32_t TakeLensMaskAnswers();
  int32_t sound = 0, light = 0;  // the linkages of the batch's first channel
  int32_t sent = 0;              // the batch went out (a batch may have nothing to send)
  int32_t lensMasksSent = 0;     // the lens-mask sets went out
  // Per listed channel the comm id of its lens-mask set still unanswered, 0 none.
  int32_t lensMaskIds[IPC_DEFENCE_TASK_CHANNELS] = {};
};
