// The VMS device conversion tasks: each fetches VMS device records through
// the family's request object and turns them into device records that join
// the cloud device list (list type 0) under the device-list lock.
//
//   IPCAppVMSDeviceInRegionTask       the devices of one region of a project;
//                                      the project's listed devices are
//                                      replaced by them (at most
//                                      IPC_LIST_DEVICE_LIMIT in the cloud list)
//   IPCAppVMSDevicePassthroughTask    one page of a site's devices
//   IPCAppVMSDeviceByDeviceIdTask     one device by its VMS device id
//
// The last two derive from IPCAppVMSDeviceParseTask, which adds to the
// common conversion what the device's own capability replies give. A
// device converted again updates its listed record in place. Converted
// records belong to the task; the list receives copies.
//
// Results: the region and page tasks post 537 "Success", 538 "Failed" or
// 540 "Timeout" with result type -1; the by-id task posts an empty text,
// type 1 and the VMS device id as the payload. A request that failed keeps
// its code (-2 for no answer in the command time-out, -13 for a cancel),
// but for the server's word that it cannot read a device's module document,
// after which the page and by-id tasks go on with the made-up module document; a
// reply of more records than one merge takes (IPC_VMS_MERGE_MAX), or a
// by-id reply without a device, ends with -1 and merges nothing, where
// asking again would only repeat the same reply.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/device/ipc_device_list.h"
#include "engine/requests/vms/vms_region_device.h"
#include "engine/tasks/vms/ipc_vms_request_task.h"

// The VMS id of a device task, terminator included.
#define IPC_VMS_DEVICE_ID_BYTES 128
// The page task's lifetime and command time-out: its transport waits a
// minute for the page.
#define IPC_VMS_PAGE_TIMEOUT_S 60
// The maker text a converted device's manufacturer name must hold.
#define IPC_VMS_MAKER_TEXT "korvat"
// The server's code for a device whose module document it cannot read.
#define IPC_VMS_NO_MODULE_SPEC (-40209)

// The VMS id of a device task cut to IPC_VMS_DEVICE_ID_BYTES - 1 with its
// terminator.
class IPCAppVMSDeviceTaskBase : public IPCAppVmsRequestTask {
 public:
  IPCAppVMSDeviceTaskBase(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId);

  // The converted records (the task's own).
  IPCDEVICELIST* GetConvertedDevices() { return &converted_; }

 protected:
  // Appends the record (the task's reference); false when it could not.
  bool Keep(IPCDEVICE* device);
  // A reply that cannot be merged as it is: result -1.
  void Refuse();

  IPCDEVICELIST converted_;
};

class IPCAppVMSDeviceInRegionTask : public IPCAppVMSDeviceTaskBase {
 public:
  IPCAppVMSDeviceInRegionTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId, int32_t projectId,
                              int32_t regionId);

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  int32_t iRegionId;
  int32_t iProjectId;
};

// The conversion of the page and by-id tasks: the common conversion, then
// what the device's own capability replies give, record by record:
//   1. the maker rule: a device of another maker (its lower-cased
//      manufacturer name not empty and without IPC_VMS_MAKER_TEXT) sets
//      result -1 and sub-code -1; that record and the later ones of the
//      reply skip the steps that run only while the result is 0, but are
//      still converted and merged, and the task reports the failure;
//   2. (result 0) the basic info's features, versions, model and ROI count;
//   3. (result 0) the module document, the recorder's storage or the camera's
//      channels;
//   4. (result 0) the capability groups (ipc_vms_device_capabilities.cpp);
//   5. how the device is reached;
//   6. a recorder channel's audio values on its channel.
class IPCAppVMSDeviceParseTask : public IPCAppVMSDeviceTaskBase {
 public:
  IPCAppVMSDeviceParseTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId)
      : IPCAppVMSDeviceTaskBase(outRequestId, context, vmsId) {}

 protected:
  // Converts record r with region key key; the record is kept.
  void ConvertRecord(const QZWRegionDevice_s& r, int64_t key, bool withCapability);
  // Step 1 over the record's basic info: false for another maker's device.
  bool CheckVendor(const QZWRegionDevice_s& r);
  // True when the reply came back, also when the server said it cannot
  // read the device's module document (IPC_VMS_NO_MODULE_SPEC): that result is
  // set back to 0 and the records take the made-up module document.
  bool AnsweredOrModuleSpecUnreadable();

 private:
  bool bModuleSpecUnreadable = false;
};

class IPCAppVMSDevicePassthroughTask : public IPCAppVMSDeviceParseTask {
 public:
  IPCAppVMSDevicePassthroughTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId, int64_t siteId,
                                 int32_t pageNumber);

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  int64_t llSiteId;
  int32_t iPageNumber;
};

class IPCAppVMSDeviceByDeviceIdTask : public IPCAppVMSDeviceParseTask {
 public:
  IPCAppVMSDeviceByDeviceIdTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId,
                                int64_t deviceId);

 protected:
  // An empty text, type 1, the VMS device id as the payload.
  int32_t PostOneResult() override;
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  int64_t llDeviceId;
};
