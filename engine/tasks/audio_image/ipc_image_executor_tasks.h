// Executor tasks of the image family that take more than one request or
// address a channel by the index of the caller's id: one image option (or
// the area-compensation list) of a scene, and the mains frequency with the
// sensor frame rate that goes with it.
//
// Each sends its steps on the route of its device, reads every answer, and
// posts exactly one result with its texts. A set the device refused leaves
// the model as it was: a record is stored only after an answer of result 0.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

// The common part: the channel the task addresses (-1 the device itself)
// and its first step, set at construction.
class IPCImageExecutorTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCImageExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                       int32_t channelIndex, int32_t firstStep)
      : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType), iChannelIndex(channelIndex) {
    SetStep(firstStep);
  }
  int32_t OnStart() override { return 0; }

 protected:
  int32_t iChannelIndex;
};

// One option of the scene's tuning (step 11), or the scene's
// area-compensation rectangle (step 12) when areaCompensation is set; the
// whole record goes to the channel's image settings on a recorder, the
// device's otherwise.
class IPCAppDeviceSetImageOptionTask : public IPCImageExecutorTask {
 public:
  static constexpr int32_t kOptionStep = 11;
  static constexpr int32_t kAreaStep = 12;

  IPCAppDeviceSetImageOptionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                 int32_t listType, int32_t channelIndex, const ImageOptionInfo& options,
                                 int32_t optionKind, int32_t sceneKind, int32_t areaCompensation);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  ImageOptionInfo iOptions;
  int32_t iSceneKind;
  int32_t iOptionKind;
};

// The mains flicker text (step 10) then the sensor frame rate (step 11),
// read into one record or sent from it; after the second answer the record
// is the device's mains-frequency block.
class IPCAppDevMainsFrequencyTask : public IPCImageExecutorTask {
 public:
  static constexpr int32_t kFlickerStep = 10;
  static constexpr int32_t kFramerateStep = 11;

  IPCAppDevMainsFrequencyTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                              const FlickerSettingInfo* settings);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  bool iSet;
  FlickerSettingInfo iSettings;
};

class IPCAppDevGetHZTask : public IPCAppDevMainsFrequencyTask {
 public:
  IPCAppDevGetHZTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType)
      : IPCAppDevMainsFrequencyTask(outRequestId, context, device, listType, nullptr) {}
};

class IPCAppDevSetHZTask : public IPCAppDevMainsFrequencyTask {
 public:
  IPCAppDevSetHZTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                     const FlickerSettingInfo& settings)
      : IPCAppDevMainsFrequencyTask(outRequestId, context, device, listType, &settings) {}
};

// The lens-mask switch of a channel (-1 the device itself), read into the
// task and posted as the result's value (result kind 0); the model keeps
// no copy of it.
class IPCAPPDEVICEGETLENSMASKTASK : public IPCImageExecutorTask {
 public:
  static constexpr int32_t kLensMaskStep = 0;

  IPCAPPDEVICEGETLENSMASKTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                              int32_t channelIndex);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  int32_t iLensMask = 0;
  DeviceRoute route_{};  // as the request was sent
};

// The privacy cover of a channel (-1 the device): its regions (step 11),
// then on a recorder the channel's switch (step 12).
class IPCAppDeviceGetCoverRegionInfoTask : public IPCImageExecutorTask {
 public:
  static constexpr int32_t kRegionsStep = 11;
  static constexpr int32_t kSwitchStep = 12;

  IPCAppDeviceGetCoverRegionInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                     int32_t listType, int32_t channelIndex);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
};

// The switch (step 11) only when it differs from the model's, then the
// regions (step 12); the record is kept once the device took the regions.
class IPCAppDeviceSetCoverRegionInfoTask : public IPCImageExecutorTask {
 public:
  static constexpr int32_t kSwitchStep = 11;
  static constexpr int32_t kRegionsStep = 12;

  IPCAppDeviceSetCoverRegionInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                     int32_t listType, int32_t channelIndex, const CoverRegionInfo& cover);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  CoverRegionInfo iCover;
};
