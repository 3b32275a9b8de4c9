// IPCAppVMSDeviceInSiteTask: the devices and channels of one VMS site, of
// the device kinds the caller names, into the device-list context's site
// device list (under the device-list lock): the list is emptied, then
// holds the reply's records in order. The reader's code is the sub-code;
// a reply that cannot be read leaves the list empty with result -1.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/tasks/vms/ipc_vms_request_task.h"

// The VMS id of a site device-list request, cut to 127 characters.
#define IPC_VMS_SITE_DEVICES_ID_BYTES 128

class IPCAppVMSDeviceInSiteTask : public IPCAppVmsRequestTask {
 public:
  // The device kinds are taken over from the caller.
  IPCAppVMSDeviceInSiteTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId, int64_t siteId,
                            std::vector<std::string> deviceTypes);

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  int64_t llSiteId;
  std::vector<std::string> deviceTypes_;
};
