// The device list batch tasks: they walk the device list, start one
// sub-task per eligible device and wait for the sub-tasks' results on
// internal-appout, each only for the ids it started.
//
// IPCAPPUPDATEDEVICELISTTASK connects (logs in to) every device present
// in its list type that is online there or was added in add mode 1, and
// reports the number of those devices as its text. IPCAPPUPDATEDEVICE-
// LISTFORNOTSAMEREGIONTASK refreshes, from the cloud of their own region,
// the devices bound in another region that name their application server,
// then saves the list. IPCAppCheckFirmwareUpgradeForAllDevice runs a
// firmware check on every device online in its list type, 20 at a time.
//
// The result of the two update tasks is the first non-zero sub-result (with
// its sub-code), never a combination of codes; the firmware check reports
// its own walk's result. Each wait outlasts the sub-tasks' lifetime, and a
// sub-task still running when its batch task ends (lifetime, cancel) is
// ended with it and its result dropped.
//
// Threads: the executor thread; the list is walked under the device-list
// lock, which is released before any sub-task is created.
#pragma once
#include <stdint.h>

#include <functional>
#include <vector>

#include "engine/device/ipc_device_list.h"
#include "engine/tasks/ipc_fan_out_task.h"

#define IPC_FIRMWARE_CHECK_BATCH 20

class IPCAPPUPDATEDEVICELISTTASK : public IPCFanOutExecutorTask {
 public:
  IPCAPPUPDATEDEVICELISTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t listType);
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;
  int32_t UpdatedCount() const { return iUpdated; }

 private:
  int32_t iTargetList;
  int32_t iUpdated = 0;
};

class IPCAPPUPDATEDEVICELISTFORNOTSAMEREGIONTASK : public IPCFanOutExecutorTask {
 public:
  IPCAPPUPDATEDEVICELISTFORNOTSAMEREGIONTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t listType);
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 private:
  int32_t iTargetList;
};

class IPCAppCheckFirmwareUpgradeForAllDevice : public IPCFanOutExecutorTask {
 public:
  // The per-device check: posts a check of the device in the list type
  // with its result on internal-appout and writes its request id; 0 when
  // posted. It is called without the device-list lock.
  using CheckStarter = std::function<int32_t(uint32_t* outId, IPCDEVICE* device, int32_t listType)>;

  IPCAppCheckFirmwareUpgradeForAllDevice(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t listType,
                                         CheckStarter starter);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;
  int32_t Batches() const { return iBatches; }

 private:
  int32_t iTargetList;
  CheckStarter start;
  int32_t iNextIndex = 0;
  int32_t iBatches = 0;
};
