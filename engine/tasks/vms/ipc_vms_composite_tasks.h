// The VMS composite handler tasks: each posts VMS device executor tasks
// through their request functions, waits for each result on
// internal-appout, and posts one completion of its own (to appout unless
// its creator set another queue). Their creator fills their fields before
// posting them to the handler thread.
//
//   VMSDeviceByDeviceIdTASK                one device by id, or a list of up
//                                          to IPC_VMS_COMPOSITE_IDS (all
//                                          posted before the first wait);
//                                          type 0, value the id's low word
//   VMSDeviceInRegionBatchPassthroughTASK  a page of a site; type 1, payload
//                                          the site id
//   VMSDeviceInRegionBatchTASK             a region (region id above 0),
//                                          then the cloud list's update;
//                                          type 0, value the region id
//   VMSOnlyDeviceInRegionTASK              the region only; the same result
//   VMSDeviceInSiteTASK                    a site's device list (VMS id not
//                                          empty); type 0, value -1
//
// A wait is entered only for a posted task (a refused post is a finished
// request, its code counted), and each wait is bounded at twice the awaited
// task's lifetime, so that the one handler thread never hangs on a lost
// result. The completion carries the first failure of the awaited tasks
// (or of a refused post, or -2 for a wait that ran out), 0 when all went
// well: a batch that failed is not reported as done.
//
// Threads: Run on the handler thread; the awaited tasks run on the executor.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/context/ipc_thread_task.h"
#include "engine/tasks/vms/ipc_vms_device_tasks.h"

// The most ids of the list form of VMSDeviceByDeviceIdTASK.
#define IPC_VMS_COMPOSITE_IDS 64

class IPCVmsCompositeTask : public IPCThreadTask {
 public:
  IPCVmsCompositeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  // The VMS id (cut to IPC_VMS_DEVICE_ID_BYTES - 1 characters).
  void SetVmsId(const char* vmsId);

 protected:
  // Waits (at most limitMs) for the result of a posted request; posted is
  // the request function's result. The first failure is kept.
  void Await(uint32_t requestId, int32_t posted, int32_t limitMs);
  void Fail(int32_t code);

  char acVmsId[IPC_VMS_DEVICE_ID_BYTES] = {};
};

class VMSDeviceByDeviceIdTASK : public IPCVmsCompositeTask {
 public:
  using IPCVmsCompositeTask::IPCVmsCompositeTask;
  // One device (id at least 1).
  void SetDevice(int64_t deviceId) { llDeviceId = deviceId; }
  // The list form (the single id below 1): IPC_OK, or IPC_ERR_ARGUMENT
  // (nothing taken) for more than IPC_VMS_COMPOSITE_IDS ids or a null list.
  int32_t SetDevices(const int64_t* ids, int32_t count);
  int32_t Run() override;

 private:
  int64_t llDeviceId = 0;
  int32_t iDeviceCount = 0;
  int64_t allDeviceIds[IPC_VMS_COMPOSITE_IDS] = {};
};

class VMSDeviceInRegionBatchPassthroughTASK : public IPCVmsCompositeTask {
 public:
  using IPCVmsCompositeTask::IPCVmsCompositeTask;
  void SetPage(int64_t siteId, int32_t pageNumber) {
    llSiteId = siteId;
    iPageNumber = pageNumber;
  }
  int32_t Run() override;

 private:
  int64_t llSiteId = 0;
  int32_t iPageNumber = 0;
};

class VMSOnlyDeviceInRegionTASK : public IPCVmsCompositeTask {
 public:
  using IPCVmsCompositeTask::IPCVmsCompositeTask;
  void SetRegion(int32_t projectId, int32_t regionId) {
    iProjectId = projectId;
    iRegionId = regionId;
  }
  int32_t Run() override;

 protected:
  // Fetches the region when its id is above 0.
  void FetchRegion();
  int32_t iRegionId = 0;
  int32_t iProjectId = 0;
};

class VMSDeviceInRegionBatchTASK : public VMSOnlyDeviceInRegionTASK {
 public:
  using VMSOnlyDeviceInRegionTASK::VMSOnlyDeviceInRegionTASK;
  int32_t Run() override;
};

class VMSDeviceInSiteTASK : public IPCVmsCompositeTask {
 public:
  using IPCVmsCompositeTask::IPCVmsCompositeTask;
  void SetSite(int64_t siteId, std::vector<std::string> deviceTypes) {
    llSiteId = siteId;
    deviceTypes_.swap(deviceTypes);
  }
  int32_t Run() override;

 private:
  int64_t llSiteId = 0;
  std::vector<std::string> deviceTypes_;
};
