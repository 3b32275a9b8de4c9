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
// its code (-2 for no answer in the command time-out, -13 for a cancel); a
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
