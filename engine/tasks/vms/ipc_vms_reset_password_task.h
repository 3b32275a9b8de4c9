// IPCAppVMSResetDevicePasswordTask: asks the VMS to reset the password of
// one of its listed devices (user "admin") through the family's request
// object, as every VMS request goes. The device is found by its VMS device id in any list; its
// organisation and VMS region key name the request's path. A device not
// listed yet sends nothing, and the task looks again once a second until
// its lifetime ends it with -2 (a look-up every executor pass would spin).
// A reply the task could read gives its errorCode as the sub-code; with
// errorCode 0 the listed record takes the new password, under the
// device-list lock. The reply's message stays with the task. The password
// lives in the task only and is wiped with it.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include "engine/tasks/vms/ipc_vms_password_tasks.h"
#include "engine/tasks/vms/ipc_vms_request_task.h"

// The task's copy of the reply's message.
#define IPC_VMS_RESET_MESSAGE_BYTES 128
// How often a device not listed yet is looked for again.
#define IPC_VMS_RESET_LOOK_MS 1000

class IPCAppVMSResetDevicePasswordTask : public IPCAppVmsRequestTask {
 public:
  // The password is cut to 127 characters.
  IPCAppVMSResetDevicePasswordTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, int64_t deviceId,
                                   const char* password);
  ~IPCAppVMSResetDevicePasswordTask() override;

  int32_t Send(int32_t step) override;
  const char* GetMessage() const { return acMessage; }

 protected:
  int32_t SendRequest(QZWCOMMHLCLOUD* object) override;
  void Store(QZWCOMMHLCLOUD* object, int32_t commId) override;

 private:
  // Reads the listed device's organisation and region key: false when it
  // is not listed.
  bool FindListedDevice();

  int64_t llDeviceId;
  int64_t llRegionKey = 0;
  uint64_t ullLookedMs = 0;
  bool bLooked = false;
  char acPassword[IPC_VMS_PASSWORD_BYTES] = {};
  char acMessage[IPC_VMS_RESET_MESSAGE_BYTES] = {};
};
