// IPCAppVMSUpdateDevicePasswordTask: sends the password the VMS keeps for
// one of its devices and keeps the outcome in the device-list context's VMS
// request result (the reply's code and message, or code -1 with the
// service's error text when the reply cannot be read, result -1); the
// playing-device list is emptied, since its entries carried the old
// password. The password lives in the task only, and is wiped with it.
#pragma once
#include <stdint.h>

#include "engine/tasks/vms/ipc_vms_request_task.h"

#define IPC_VMS_PASSWORD_BYTES 128

class IPCAppVMSUpdateDevicePasswordTask : public IPCAppVmsRequestTask {
 public:
  // Texts are cut to 127 characters.
  IPCAppVMSUpdateDevicePasswordTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId,
                                    int64_t deviceId, int64_t siteId, const char* password);
  ~IPCAppVMSUpdateDevicePasswordTask() override;

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  int64_t llDeviceId;
  int64_t llSiteId;
  char acPassword[IPC_VMS_PASSWORD_BYTES] = {};
};
