// IPCAPPDEVICELOGINTASK: logs the engine in to one device with a user name
// and a password and posts one result message.
//
// The step machine's re-login, the connect before an add, update, upgrade,
// reboot or share, and the user check of a locally reached device run it
// through IPCAPPCONTEXT::DevReqLogin. The session token the device grants
// is kept by the request object's engine; the task keeps none.
//
// Steps: 11 asks the device for its login challenge (encrypt types, key,
// nonce); 12 sends the login. A device that offers type 2 gets the
// password RSA-encrypted under its own key together with its nonce; a
// device that announces type 2 without a key is refused (no quiet fall
// back to the weaker form); older devices get the keyed encoding (type 1).
// An empty password logs in without one (the device does not check the
// field); a prepared password is already in the device's form.
//
// Result: 0 (the user is root), -12 (another user group), -10 with the
// device's code (-2500 also for -40410: the device refused the session),
// -2 (no answer), -13 (cancelled), or the mapped send failure; payload 1
// when the login had a password. On success with a typed password the
// password is kept in the device record, under the device-list lock; a
// failed login never changes it. Passwords never reach a log line.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/device/ipc_device_login_wire.h"

#define IPC_LOGIN_TEXT_BYTES 65  // user name and password: 64 characters

class IPCAPPDEVICELOGINTASK : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kStepChallenge = 11;
  static constexpr int32_t kStepLogin = 12;
  static constexpr int32_t kRefusedOtherwise = -40410;

  // wire null: the device's request object.
  IPCAPPDEVICELOGINTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                        IPCDeviceLoginWire* wire = nullptr);
  ~IPCAPPDEVICELOGINTASK() override;

  // Copies (cut to 64 characters); a null text is empty.
  void SetCredentials(const char* user, const char* password, int32_t prepared);

  // A login runs whether or not the device is (still) in its list.
  int32_t CheckDevice() override { return 1; }
  int32_t CanRelogin() override { return 0; }
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  // What the login asked for: the encrypt type sent (0 before the login).
  int32_t GetSentEncryptType() const { return iSentEncryptType; }

 private:
  int32_t SendLogin(QZWCOMMHL* comm, DeviceRoute route);
  // The password field of a type-2 login: RSA under the device's key of
  // "<encoded password>:<nonce>". IPC_OK, or IPC_ERR (nothing to send).
  int32_t SealPassword(const char* encoded, char* out);
  void ReadGroup();
  void StorePassword();

  IPCDeviceLoginWire* pWire;
  char acUser[IPC_LOGIN_TEXT_BYTES];
  char acPassword[IPC_LOGIN_TEXT_BYTES];
  int32_t iPrepared = 0;
  IPCLoginChallenge challenge;
  int32_t iSentEncryptType = 0;
};
