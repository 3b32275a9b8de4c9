// The firmware check executor task of a device or of one recorder channel.
//
// IPCDevCheckUpgradeTask has the device ask its cloud for new firmware
// (step 10), follows the check through its state at most once a second
// (step 11: "action_status" 4 done, 0 failed, 5 timed out, anything else
// still checking, for at most kMaxPolls polls), then reads what the check
// found (step 12) into the device's blocks, or the channel's for a channel
// index of 0 or more. A progress entry of the task's request id lives in
// the context while it runs and is removed at its end. Texts 238, 239,
// 240; result kind -1. It keeps the executor's 15 s lifetime, so a check
// that never settles ends with -2 at the latest then.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/tasks/ipc_base_executor_task.h"

class IPCDevCheckUpgradeTask : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kStepCheck = 10;
  static constexpr int32_t kStepStatus = 11;
  static constexpr int32_t kStepInfo = 12;
  // Polls answered without a final state before the check counts as timed out.
  static constexpr int32_t kMaxPolls = 16;
  // The device's "action_status" of its check.
  static constexpr int32_t kCheckFailed = 0;
  static constexpr int32_t kCheckDone = 4;
  static constexpr int32_t kCheckTimedOut = 5;
  static constexpr uint64_t kPollGapMs = 1000;

  // channelIndex -1 checks the device itself, else the recorder channel of
  // that 0-based index (its route names the channel's id).
  IPCDevCheckUpgradeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                         int32_t channelIndex);

  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  void ProgressEntry(int32_t state);
  int32_t OnStatus();
  // Counts a poll without a final state: the next poll, or -2 after the last.
  int32_t CountPoll();
  // Reads the check's findings into the record; the reader's code.
  int32_t StoreFindings();

  int32_t pollCount = 0;
  int32_t channelIndex;
  uint64_t lastMs = 0;  // monotonic: the last request or answer
  DeviceRoute route;
};
