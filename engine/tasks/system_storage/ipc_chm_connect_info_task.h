// The connect information of a recorder's channel cameras: each listed
// channel's camera is asked, all at once through the recorder, for its
// fish-eye capability and then its basic information; the capability and
// the camera's kind are kept in the channel record. The
// channels listed are the one of the id, or (channel -1) every channel whose
// capability text has bit 29. One result with texts 537 / 538 / 540; an
// answer with an error fails the task while the other channels are still
// stored.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/tasks/ipc_fan_out_task.h"

class IPCAppGetNVRChannelConnectInfoTask : public IPCFanOutExecutorTask {
 public:
  static constexpr int32_t kListedBit = 29;
  static constexpr int32_t kMaxListed = 256;
  IPCAppGetNVRChannelConnectInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                     int32_t listType, int32_t channelIndex);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 private:
  void StoreKind(int32_t channel, int32_t commId);
  void StoreFishEye(int32_t channel, int32_t commId);
  int32_t channelIndex;
  std::vector<int32_t> channels;  // 0-based indexes
  std::vector<int32_t> commIds;   // one per channel, 0 when not sent
};
