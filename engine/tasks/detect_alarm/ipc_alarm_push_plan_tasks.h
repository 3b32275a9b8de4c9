// The message push plan set of a device's channels (handler thread).
//
// IPCAPPDEVSETMESSAGEPUSHPLANTASK writes the push plans of up to
// IPC_PUSH_PLAN_TASK_CHANNELS channels in batches of
// IPC_PUSH_PLAN_BATCH channels, one request each (fewer where plans with
// many items would not fit in one: QZWCOMMHLIPC::PushPlanBatchSize), sent to the device itself
// (channel -1, no recorder forward). Each batch the device took is stored
// in the device model under the device-list lock before the next is sent;
// the first batch that is not sent or not taken ends the task with its
// result, and the batches stored before it stay stored (the device has
// them too). One result: texts 256 / 257 / 258.
//
// Threads: the handler thread (Run); the model is written under the
// device-list lock, never held across a wait.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_records.h"
#include "engine/tasks/ipc_base_device_task.h"

#define IPC_PUSH_PLAN_TASK_CHANNELS 256
#define IPC_PUSH_PLAN_BATCH 8

class IPCAPPDEVSETMESSAGEPUSHPLANTASK : public IPCBaseDeviceTask {
 public:
  static constexpr int32_t kSuccessText = 256;
  static constexpr int32_t kFailureText = 257;
  static constexpr int32_t kTimeoutText = 258;

  IPCAPPDEVSETMESSAGEPUSHPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  // Copies count entries of each list (6 plan items an entry); IPC_OK, or
  // IPC_ERR_ARGUMENT (nothing kept) for a null list or a count outside
  // 1..IPC_PUSH_PLAN_TASK_CHANNELS.
  int32_t SetPlans(const int32_t* indexes, const int32_t* enabled, const QZWPlan_s* plans, const int32_t* counts,
                   int32_t count);
  int32_t Run() override;

  int32_t channelCount = 0;
  int32_t channelIndexes[IPC_PUSH_PLAN_TASK_CHANNELS] = {};
  int32_t enabledFlags[IPC_PUSH_PLAN_TASK_CHANNELS] = {};
  QZWPlan_s planBlocks[IPC_PUSH_PLAN_TASK_CHANNELS * IPC_PLAN_PERIODS] = {};
  int32_t itemCounts[IPC_PUSH_PLAN_TASK_CHANNELS] = {};

 private:
  // Sends batch [first, first + n) and waits for it; IPC_OK when taken.
  int32_t SendBatch(int32_t first, int32_t n);
};
