// Executor tasks that read what a camera or a recorder's channel can do
// (its streams, its on-screen display), read or set its regions of
// interest, and read or set the device's lock after failed logins.
//
// Each sends its steps on its route, reads every answer and posts exactly
// one result with its texts (result kind -1: the code only). A reader of
// the context's (a Peek function) decides a capability or region step's
// outcome, whatever the answer's result; a direct parser's failure is the
// task's failure, not only its sub-code. A set the device refused leaves
// the model as it was.
//
// Threads: the executor thread only; the model is written under the
// device-list lock.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_channel.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

// The common part: the channel the task addresses (-1 the device itself),
// the route its requests take and the model lock.
class IPCImgsetExecutorTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCImgsetExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                        int32_t channelIndex)
      : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType), iChannelIndex(channelIndex) {}
  // The one result with the plain texts: success, failure, time-out.
  int32_t OnStop() override;

 protected:
  // Runs build with the device's request object and the task's route under
  // the device-list lock: the channel route (the channel's id, the device
  // kind as the forward value) or the device's own. The comm id, or IPC_ERR.
  template <typename Build>
  int32_t SendOnRoute(bool channelRoute, Build build);
  // Runs f under the device-list lock; false when it could not be taken.
  template <typename F>
  bool UnderLock(F f);
  // The device kind, read under the lock (-1 when it cannot be taken).
  int32_t DeviceKind();
  // A peek's outcome into the result: a failed answer keeps its own code,
  // else a failed read is IPC_ERR.
  void TakePeek(int32_t peekResult);

  int32_t iChannelIndex;
};

// The video capability of a camera (its stream capability, falling back to
// the offered configurations, then its stream settings) or of a recorder's
// channel (its limits and stream settings).
class IPCAppDeviceGetCapabilityTask : public IPCImgsetExecutorTask {
 public:
  static constexpr int32_t kStreamCapabilityStep = 11;
  static constexpr int32_t kRecorderCapabilityStep = 12;
  static constexpr int32_t kVideoConfStep = 13;
  static constexpr int32_t kStreamsStep = 14;

  using IPCImgsetExecutorTask::IPCImgsetExecutorTask;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
};

// A camera's OSD capability; a recorder ends at once with result 0 (its
// channels' OSD is read with their OSD settings).
class IPCAppDeviceGetOsdCapabilityTask : public IPCImgsetExecutorTask {
 public:
  static constexpr int32_t kCapabilityStep = 11;
  static constexpr int32_t kNothingStep = 12;

  using IPCImgsetExecutorTask::IPCImgsetExecutorTask;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
};

// The two regions of interest (step 11), then on a recorder the channel's
// switch from the device's list (step 12).
class IPCAppDeviceGetROIRegionInfoTask : public IPCImgsetExecutorTask {
 public:
  static constexpr int32_t kRegionsStep = 11;
  static constexpr int32_t kSwitchStep = 12;

  using IPCImgsetExecutorTask::IPCImgsetExecutorTask;
  int32_t OnStart() override { return SetStep(kRegionsStep); }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
};

// The switches (step 11) only when one differs from the model's, then the
// regions (step 12); both records are kept once the device took the regions.
class IPCAppDeviceSetROIRegionInfoTask : public IPCImgsetExecutorTask {
 public:
  static constexpr int32_t kSwitchStep = 11;
  static constexpr int32_t kRegionsStep = 12;

  IPCAppDeviceSetROIRegionInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                   int32_t listType, int32_t channelIndex, const IPCRoiInfo& mainRoi,
                                   const IPCRoiInfo& minorRoi)
      : IPCImgsetExecutorTask(outRequestId, context, device, listType, channelIndex),
        iMain(mainRoi),
        iMinor(minorRoi) {}
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  IPCRoiInfo iMain;
  IPCRoiInfo iMinor;
};

// The lock after failed logins: read into the model (the get), or sent
// (the set, which leaves the model as it is).
class IPCAppDevGetUnusualDetectionTask : public IPCImgsetExecutorTask {
 public:
  static constexpr int32_t kLockStep = 10;

  IPCAppDevGetUnusualDetectionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                   int32_t listType);
  int32_t OnStart() override { return SetStep(kLockStep); }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  QZWLoginLock_s iLock;
};

class IPCAppDevSetUnusualDetectionTask : public IPCImgsetExecutorTask {
 public:
  static constexpr int32_t kLockStep = 10;

  IPCAppDevSetUnusualDetectionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                   int32_t listType, const QZWLoginLock_s& lock)
      : IPCImgsetExecutorTask(outRequestId, context, device, listType, -1), iLock(lock) {}
  int32_t OnStart() override { return SetStep(kLockStep); }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  QZWLoginLock_s iLock;
};
