// The capabilities a shared-in device or channel is shown with: its
// fish-eye lens, its PTZ and its audio, asked all at once and each stored
// with its loaded flag when its answer comes. A query the device or channel
// does not offer is not sent. One result with texts 537 / 538 / 540; the
// first failed answer stands for the task while the others are still
// stored.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/tasks/ipc_fan_out_task.h"

class QZWCOMMHLIPC;

class IPCAPPDevGetShareCapabilityTask : public IPCFanOutExecutorTask {
 public:
  enum Slot : int32_t { kSlotFishEye = 0, kSlotPtz = 1, kSlotAudio = 2, kSlots = 3 };
  // The words of the model's loaded flags each answer sets.
  static constexpr int32_t kLoadedAudio = 1;
  static constexpr int32_t kLoadedPtz = 3;
  static constexpr int32_t kLoadedFishEye = 5;

  IPCAPPDevGetShareCapabilityTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                  int32_t listType, int32_t channelIndex);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 private:
  int32_t SendSlot(QZWCOMMHLIPC* ipc, int32_t slot);
  // Reads one answer and stores it under the device-list lock; 0, or -1
  // when the reader failed.
  int32_t StoreAnswer(int32_t slot, int32_t commId);
  int32_t StoreFishEye(QZWCOMMHLIPC* ipc, int32_t commId);
  int32_t StorePtz(QZWCOMMHLIPC* ipc, int32_t commId);
  int32_t StoreAudio(QZWCOMMHLIPC* ipc, int32_t commId);
  int32_t channelIndex;
  DeviceRoute route;
  int32_t commIds[kSlots] = {0, 0, 0};
};
