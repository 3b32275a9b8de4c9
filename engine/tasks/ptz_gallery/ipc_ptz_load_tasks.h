// The executor tasks that keep the engine's copy of a channel's presets,
// tours and PTZ plan in step with the device.
//
// IPCAPPDEVICELOADTOURINFOSTASK reads the tour switch, the scan tour and
// the weekday plans in one get (step 10), then the presets (step 11), page
// by page on a PTZ device: a page repeats nothing already read, and the
// paging ends at a short page or one that brought no new preset, so a
// device that answers the same page again cannot hold the task. On the
// last page the stored order in dev.db is brought in line: pictures of
// presets the device no longer has are deleted, read-only presets dropped.
//
// IPCAppDeviceGetPTZCapabilityTask reads a recorder channel's PTZ capability.
//
// IPCAPPDEVICEREMOVEPRESETTASK and IPCAPPDEVICEREMOVETOURTASK remove some
// or all presets (tours) on the device and then in the engine: records,
// pictures, stored order and the plan windows that call a removed preset.
// A device that says the item is gone already (-64321) counts as done.
//
// Threads: the executor thread; list, picture and dev.db changes under
// the device-list lock.
#pragma once
#include <stdint.h>
#include <string.h>

#include "engine/device/device_route.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_preset_rules.h"

class QZWCOMMHLIPC;

// The base: the channel, its route and the list lock.
class IPCPtzExecutorTask : public IPCSimpleBaseExecutorTask {
 public:
  // The device's answer for an item it no longer has.
  static constexpr int32_t kAlreadyGone = -64321;

  IPCPtzExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                     int32_t channelIndex);
  int32_t GetChannelIndex() const { return channelIndex; }

 protected:
  // Queues send(ipc, queue, route) under the lock on the channel's route.
  template <typename Send>
  int32_t SendOnChannel(Send send) {
    QZWCOMMHLIPC* ipc = nullptr;
    if (!Lock(&ipc)) return IPC_ERR;
    int32_t id = send(ipc, CommAnswerQueue(), route);
    Unlock();
    return id;
  }
  // Takes the device-list lock (and the route and request object under it).
  bool Lock(QZWCOMMHLIPC** ipc);
  // The answer, with the device's kAlreadyGone taken as success; true on success.
  bool AcceptAlreadyGone();
  void Unlock();

  int32_t channelIndex;
  DeviceRoute route{};
};

class IPCAPPDEVICELOADTOURINFOSTASK : public IPCPtzExecutorTask {
 public:
  static constexpr int32_t kStepTours = 10;
  static constexpr int32_t kStepPresets = 11;

  IPCAPPDEVICELOADTOURINFOSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                                int32_t channelIndex);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  const PtzPresetPager& GetPager() const { return pager; }

 private:
  int32_t TourResponse();
  int32_t PresetResponse();
  PtzPresetPager pager;
  int32_t withTour = 0, withPlan = 0, withPtz = 0;
};

// The PTZ capability of a recorder's channel (step 12), kept on the
// channel when it has a PTZ of its own; a camera's comes with its login,
// so for one nothing is sent (step 11) and the task ends with success.
class IPCAppDeviceGetPTZCapabilityTask : public IPCPtzExecutorTask {
 public:
  static constexpr int32_t kStepCamera = 11;
  static constexpr int32_t kStepRecorder = 12;

  using IPCPtzExecutorTask::IPCPtzExecutorTask;
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
};

// The base of the removals: some ids (at most Room) or, clearAll 1, all.
template <int32_t Room>
class IPCPtzRemoveTask : public IPCPtzExecutorTask {
 public:
  IPCPtzRemoveTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                   int32_t channelIndex, int32_t clearAll, const int32_t* ids, int32_t count)
      : IPCPtzExecutorTask(outRequestId, context, device, listType, channelIndex), clearAll(clearAll) {
    memset(this->ids, 0, sizeof(this->ids));
    this->count = ids == nullptr || count <= 0 ? 0 : count < Room ? count : Room;
    if (this->count > 0) memcpy(this->ids, ids, sizeof(int32_t) * (size_t)this->count);
  }
  int32_t OnStart() override { return SetStep(0); }

 protected:
  // Takes the device's answer (kAlreadyGone counts as done); true when it
  // succeeded, with the device-list lock held.
  bool DoneOnDevice() { return AcceptAlreadyGone() && Lock(nullptr); }

  int32_t clearAll, count;
  int32_t ids[Room];
};

// clearAll 1: every preset; else the ids (count, at most QZW_PRESET_REMOVE_MAX).
class IPCAPPDEVICEREMOVEPRESETTASK : public IPCPtzRemoveTask<QZW_PRESET_REMOVE_MAX> {
 public:
  using IPCPtzRemoveTask::IPCPtzRemoveTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
};

// clearAll 1: every tour; else the numbers (count, at most QZW_TOUR_MAX).
class IPCAPPDEVICEREMOVETOURTASK : public IPCPtzRemoveTask<QZW_TOUR_MAX> {
 public:
  using IPCPtzRemoveTask::IPCPtzRemoveTask;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;
};
