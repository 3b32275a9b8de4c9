// Executor tasks that read what a device's detections set off, and the
// message push switches of a device and its channels.
//
// The plan and event enables task reads the channel alarm's plan (a device
// without sound or light linkage: the task ends there) or its two arming
// schedules, each into its own table, then the notify lists and alarm
// sounds of the kinds its linkage names (none named: it ends there too). The push infos task reads the push plan and the notify
// lists of the kinds the device pushes, then the device's WeChat binding
// from the message-alarm service (a failed binding query keeps the state
// the model had and does not fail the task). The message push task reads
// or writes push switches eight entries a request, walking every batch
// and reporting the first failure. One result each, with its texts.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/tasks/detect_alarm/ipc_alarm_push_executor_tasks.h"
#include "engine/tasks/ipc_base_executor_task.h"

// A two-step read of one channel (channelIndex -1: the device itself),
// routed to that channel with the device kind as the forward value.
class IPCAlarmChannelReadTask : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kFirstStep = 11;
  static constexpr int32_t kSecondStep = 12;
  IPCAlarmChannelReadTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                          int32_t channelIndex);
  int32_t OnStart() override;
  int32_t channelIndex;

 protected:
  DeviceRoute Route() const;
};

// First step: the plan or the arming schedules; second: the enables.
class IPCAppDeviceGetMsgAlarmPlanAndEventEnablesTask : public IPCAlarmChannelReadTask {
 public:
  using IPCAlarmChannelReadTask::IPCAlarmChannelReadTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  // Whether the linkage names a kind whose notify list can be asked.
  bool LinksAKind();
  int32_t sound = 0, light = 0;
};

// First step: the push plan and notify lists; second: the WeChat binding.
class IPCAppDeviceGetMsgPushInfosTask : public IPCAlarmChannelReadTask {
 public:
  using IPCAlarmChannelReadTask::IPCAlarmChannelReadTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
};

// mode 0 reads the switches of the listed entries, 1 writes them.
class IPCAPPDEVMESSAGEPUSHTASK : public IPCAlarmBatchTask {
 public:
  IPCAPPDEVMESSAGEPUSHTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                           int32_t mode);
  int32_t Send(int32_t step) override;
  int32_t OnStop() override;
  int32_t mode;
  int32_t values[IPC_DEFENCE_TASK_CHANNELS] = {};
  int32_t channelIndexes[IPC_DEFENCE_TASK_CHANNELS] = {};

 protected:
  int32_t StoreBatch() override;
};
