// The handler tasks that work on a list of listed devices in turn: a new
// password for each (IPCAPPDEVBATCHSETPWDTASK) and the media-encryption
// switch of each (IPCAPPDevSetMediaEncryptSwitchTask).
//
// Each device is looked up under the device-list lock and held for its
// turn; the context's device operations send and wait without the lock. A
// device that is in no list fails with IPC_ERR and the loop goes on.
//
// The outcome: with batchReport 1, IPC_ERR when no device succeeded, 0 when
// all did, IPC_ERR_PARTIAL (-11) when some did, each with its own text; with
// batchReport 0 the first device error of the run (0 when there was none),
// so that a failure is never hidden behind a later device's success.
//
// The password run changes each device's password with the old one and
// stores the new one in the record only after the device took it; a camera
// gets its new password sealed under the device key, and the old and new
// ones sealed with the device's nonce whenever it offers that (the keyed
// form, as good as clear, only where it does not). After a change a
// device that supports media encryption and has it off gets it switched on
// (a failure there is IPC_ERR_MEDIA_ENCRYPT, -22).
//
// The switch run clears the stored password of a device that refuses the
// switch with -66802 (its password no longer holds).
//
// Threads: the handler thread (Run).
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_id.h"
#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_BATCH_TEXT_BYTES 65  // user name, passwords, e-mail: 64 characters

class IPCDEVICE;

// The first non-zero code a batch saw, and how many devices succeeded.
struct IPCBatchOutcome {
  int32_t firstError = 0;
  int32_t firstSubCode = 0;
  int32_t succeeded = 0;
  int32_t failed = 0;
  void Count(int32_t code, int32_t subCode);
  // -1 none, 0 all, IPC_ERR_PARTIAL some.
  int32_t Summary() const;
};

class IPCAPPDEVBATCHSETPWDTASK : public IPCBaseHandlerTask {
 public:
  static constexpr int32_t IPC_ERR_MEDIA_ENCRYPT = -22;

  IPCAPPDEVBATCHSETPWDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  ~IPCAPPDEVBATCHSETPWDTASK() override;
  int32_t Run() override;

  struct Credentials {
    char userName[IPC_BATCH_TEXT_BYTES];
    char oldPassword[IPC_BATCH_TEXT_BYTES];
    char newPassword[IPC_BATCH_TEXT_BYTES];
    char oldPasswordEncoded[IPC_BATCH_TEXT_BYTES];
    char newPasswordEncoded[IPC_BATCH_TEXT_BYTES];
    char resetEmail[IPC_BATCH_TEXT_BYTES];
  };

  DeviceRef devices[IPC_LIST_DEVICE_LIMIT];
  int32_t count = 0;
  Credentials credentials{};
  int32_t batchReport = 0;
  int32_t changeFlag = 0;

 private:
  // One device's change: its code, its sub-code in *subCode.
  int32_t ChangeOne(const DeviceRef& ref, int32_t* subCode);
};

class IPCAPPDevSetMediaEncryptSwitchTask : public IPCBaseHandlerTask {
 public:
  static constexpr int32_t kPasswordRefused = -66802;

  IPCAPPDevSetMediaEncryptSwitchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t Run() override;

  DeviceRef devices[IPC_LIST_DEVICE_LIMIT];
  int32_t enabled = 0;
  int32_t count = 0;
  int32_t batchReport = 0;
};
