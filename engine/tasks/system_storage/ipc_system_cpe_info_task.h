// The watch of a wireless bridge's link: the WDS link to the far unit (5
// GHz) with the far unit's LAN side, then the near unit's WAN and system
// state, again every 5 s. Each answered read is stored in the bridge's
// status block of the device record (ipc_device_cpe_status.h), and each
// answered WAN read posts a progress message (request id, current result,
// payload 0, no text). The task has no end of its own: its lifetime
// (or a cancel) ends it, with its one result. A failed read is no result:
// the next poll may answer. It works on its own device with list type 3
// and needs no device login before its first request.
//
// Threads: the executor thread; the request object is taken under the
// device-list lock.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_route.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_cpe_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

class IPCAPPDEVGETCPEINFOTASK : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kStepWds = 11;
  static constexpr int32_t kStepNetwork = 12;
  static constexpr uint64_t kPollGapMs = 5000;

  IPCAPPDEVGETCPEINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  // What the last answered poll read.
  const QZWCPEWdsConfig_s& WdsConfig() const { return wdsConfig; }
  const QZWCPEWdsStatus_s& WdsStatus() const { return wdsStatus; }
  const QZWCPELanInfo_s& LanInfo() const { return lanInfo; }
  const QZWWanStatus_s& WanStatus() const { return wanStatus; }
  int32_t Polls() const { return polls; }

 private:
  int32_t NextPoll();
  void PostProgress();

  DeviceRoute route;
  uint64_t lastPollMs = 0;
  bool polled = false;  // false until the first poll ended
  int32_t polls = 0;
  QZWCPEWdsConfig_s wdsConfig{};
  QZWCPEWdsStatus_s wdsStatus{};
  QZWCPELanInfo_s lanInfo{};
  QZWWanStatus_s wanStatus{};
  QZWDeviceSys_s sys{};
};
