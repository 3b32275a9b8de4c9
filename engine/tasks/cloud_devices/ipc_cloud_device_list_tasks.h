// The tasks that bring the account's cloud devices into the device list
// (list type 0) and refresh one of them from the cloud of its own region.
//
// IPCAPPGETDEVICELISTFROMCLOUDTASK pages through the account's cameras and
// recorders, 20 a page, collecting a record per device with a MAC, and
// merges the collection once the last page is in (IPCMergeCloudDevices).
// A page that fails ends the task with nothing merged. An account above the
// cloud list's cap loads up to the cap and ends with IPC_ERR_DEVICE_LIMIT,
// the account's device count as its sub-code.
//
// IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK asks the cloud object of the
// device's region for one device and writes the answer into the listed
// record, which it finds again by its id when the answer is there: a record
// gone meanwhile is left alone (IPC_ERR_NO_DEVICE).
//
// A request whose answer the task does not take (its time-out, the
// lifetime, a cancel) is withdrawn (IPCWithdrawCommRequest).
//
// Threads: the executor thread; every record access under the device-list
// lock.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_list.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/cloud_devices/ipc_cloud_device_merge.h"

class QZWCOMMHLCLOUD;

class IPCAPPGETDEVICELISTFROMCLOUDTASK : public IPCSimpleBaseExecutorTask {
 public:
  // Every page has its command time-out; the lifetime covers the pages of
  // a full cloud list.
  static constexpr int32_t kLifetimeSeconds = 120;

  IPCAPPGETDEVICELISTFROMCLOUDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  const IPCCloudMergeOutcome& Outcome() const { return outcome; }

 private:
  QZWCOMMHLCLOUD* Cloud() const;
  int32_t Merge();
  IPCDEVICELIST collected;
  IPCCloudListPaging paging;
  IPCCloudMergeOutcome outcome{0, 0, 0, 0};
  int32_t iMerged = 0;
  int32_t iPendingComm = 0;  // the page asked for and not answered yet
};

class IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK : public IPCSimpleBaseExecutorTask {
 public:
  // cloud: the object of the device's region; the device is named by its
  // id, the cloud id is copied.
  IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                              const char* cloudDeviceId, int64_t deviceId, QZWCOMMHLCLOUD* cloud);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  char acCloudId[IPC_CLOUD_ID_TEXT_SIZE] = {};
  int64_t llDeviceId = 0;
  QZWCOMMHLCLOUD* pCloud = nullptr;
  int32_t iPendingComm = 0;
};
