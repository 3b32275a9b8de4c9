// The password tasks of a device: the activation (the first password of a
// new device, or a replacement) and the password-status query.
//
// Both are one-step executor tasks (step 11) that need no login first and
// post one result with the texts 537 / 538 / 540. They name their device by
// its key (device id, list type) and look it up again under the device-list
// lock on every pass: a device that left its list ends the task with -13.
// The record they hold in the meantime is a counted reference, never a
// bare pointer; writes to it are made under the lock.
//
// IPCAPPDEVICEACTIVATETASK sends set_password with the new password sealed
// under the device public key of its kind (the clear text is not sent
// beside it); without a usable key nothing is sent and the task fails. The
// record keeps the new password only when the device accepted it.
//
// IPCAPPDEVICEGETPWDSTATUSTASK asks whether the device still has no
// password (factory default) and records the answer in the has-password
// mark: 0 for -40405, 1 for any other code, and nothing when no code could
// be read (a lost or empty reply says nothing about the device).
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_id.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/device/ipc_device_login_wire.h"

#define IPC_PASSWORD_TEXT_BYTES 65  // user name, password and e-mail: 64 characters

// The base of both: the key, the locked look-up and the wire.
class IPCDevicePasswordTaskBase : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kStep = 11;

  IPCDevicePasswordTaskBase(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                            IPCDeviceLoginWire* wire);
  // Under the device-list lock: the key still names the held record in its
  // list, else -13 and finish. 1 while it does, 0 after finishing.
  int32_t CheckDevice() override;
  int32_t OnStart() override { return 0; }
  int32_t OnStop() override;

  const IPCDeviceId& GetKey() const { return key; }

 protected:
  IPCDeviceLoginWire* pWire;
  IPCDeviceId key;
};

class IPCAPPDEVICEACTIVATETASK : public IPCDevicePasswordTaskBase {
 public:
  IPCAPPDEVICEACTIVATETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                           IPCDeviceLoginWire* wire = nullptr);
  ~IPCAPPDEVICEACTIVATETASK() override;
  // Copies each text cut to 64 characters; null is empty.
  void SetTexts(const char* user, const char* password, const char* resetEmail);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  char acUser[IPC_PASSWORD_TEXT_BYTES];
  char acPassword[IPC_PASSWORD_TEXT_BYTES];
  char acResetEmail[IPC_PASSWORD_TEXT_BYTES];
};

class IPCAPPDEVICEGETPWDSTATUSTASK : public IPCDevicePasswordTaskBase {
 public:
  static constexpr int32_t kNoPassword = -40405;

  IPCAPPDEVICEGETPWDSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                               int32_t listType, IPCDeviceLoginWire* wire = nullptr);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
};
