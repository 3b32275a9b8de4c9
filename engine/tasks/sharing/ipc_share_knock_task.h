// IPCAPPDEVICESHAREKNOCKTASK tells a device that some of its shares changed,
// so that it drops or takes them at once instead of at its next check: one
// "device_share" "update_share_info" request with the share ids, their
// sequence numbers, the mandatory value and the share kind, sent on the
// device's route of its list (through the cloud for a cloud device).
//
// With the refresh flag the task first asks the cloud for each intimate
// share (CloudReqGetIntimateShareInfo, one sub-task per entry), which sets
// the received list's sequence numbers, and sends those.
//
// Contract: posted by IPCAPPCONTEXT::CloudReqKnockShare with its result on
// internal-appout; one result (537 / 538 / 540). A device that refuses the
// knock, or any share the knock names (its check in the reply of a
// passthrough for a share), gives its code, never success.
//
// Threads: the executor thread.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

class IPCAPPDEVICESHAREKNOCKTASK : public IPCSimpleBaseExecutorTask {
 public:
  // The entries are copied (count 0 sends the request without items).
  IPCAPPDEVICESHAREKNOCKTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                             const QZWShareEntry_s* entries, int32_t count, int32_t mandatory, int32_t shareType,
                             int32_t refresh);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  // After the send: the device's check of each share, a refusal failing
  // the task with the device's code.
  void ReadShareChecks();
  std::vector<QZWShareEntry_s> entries;
  int32_t iMandatory = 1;
  int32_t iShareType = 0;
  int32_t iRefresh = 0;
  int32_t iPassthroughId = -1;
  size_t next = 0;
};
