// The record-plan executor tasks.
//
// IPCDevRecordPlanTask reads or writes the weekly recording schedule of one
// or more channels of a device, in one step (10 set, 11 get), and keeps the
// plan in the device record. Texts 364/365/366 for a set, 367/368/369 for a
// get; result kind -1.
//
// BATCHGETDEVICERECORDPLANTASK reads the plan of every camera of a list
// that is online in it (and, in the cloud list, not shared in) through one
// record-plan task each, all posted at once; each device's end goes to
// appout as {batch request id, 201 read / 202 failed, device id}, the
// batch's end as {batch request id, 203}. It posts no other result; its
// wait is the fan-out base's bound for sub-tasks.
#pragma once
#include <stdint.h>

#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include <vector>

#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/ipc_fan_out_task.h"

// Channels one task may name.
#define IPC_RECORD_PLAN_CHANNELS 256

// One recording segment as the shell gives it: a word that is not read,
// start and end as seconds of the day, the weekday 0..6 (Sunday first) and
// the record type.
struct IPCRecordPlanSegment {
  int32_t unused;
  int32_t start;
  int32_t end;
  int32_t day;
  int32_t type;
};

class IPCDevRecordPlanTask : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kStepSet = 10;
  static constexpr int32_t kStepGet = 11;

  // channels: count channel values (0 the first channel), 1..255 of them.
  IPCDevRecordPlanTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                       const int32_t* channels, int32_t count);
  ~IPCDevRecordPlanTask() override;

  // The first plan made of count segments and enabled, and the first step
  // made the set. A weekday outside 0..6, more than IPC_PLAN_WINDOWS
  // segments on one day, a negative count or missing segments are refused
  // (-1, the task unchanged): they would not fit the weekly plan.
  int32_t SetRecordPlan(int32_t count, const IPCRecordPlanSegment* segments, int32_t enabled);
  // The get keeps the task as it is.
  int32_t PrepareGet() { return 0; }

  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  int32_t ChannelCount() const { return channelCount; }

 private:
  int32_t channelCount;
  int32_t channelValues[IPC_RECORD_PLAN_CHANNELS];
  RecordPlanChannel* plans;
  int32_t firstStep = kStepGet;
};

class BATCHGETDEVICERECORDPLANTASK : public IPCFanOutExecutorTask {
 public:
  static constexpr int32_t kDeviceRead = 201;
  static constexpr int32_t kDeviceFailed = 202;
  static constexpr int32_t kAllDone = 203;

  BATCHGETDEVICERECORDPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t listType);
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 private:
  int32_t targetList;
  std::vector<int64_t> slotDevices;
};
