// The device requests of the login and password tasks, as one narrow
// interface over the device's request object.
//
// The login task, the activation task and the password-status task send
// only these few requests and read only these few reply values. The
// shipped form (IPCDeviceLoginWire::Shipped) hands each call to the device's
// QZWCOMMHLIPC; a test gives a task its own wire to script what the device
// answers and see exactly what was sent.
//
// Every call takes the request object (a QZWCOMMHL of the device record,
// possibly null) and returns the comm request id (>= 1) or a negative
// code; readers return 0 or a negative code. Texts passed in are never
// kept or logged.
//
// Threads: the executor thread, under the device-list lock where the
// record's request object is read.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"

class QZWCOMMHL;
struct RecordQueue;

// Sizes of the login challenge's texts, terminator included.
#define IPC_LOGIN_KEY_BYTES 513
#define IPC_LOGIN_NONCE_BYTES 65
#define IPC_LOGIN_GROUP_BYTES 32

// What a device's login challenge offers.
struct IPCLoginChallenge {
  char userGroup[IPC_LOGIN_GROUP_BYTES];
  int32_t encryptType;  // the highest type the device lists; 1 when none
  char key[IPC_LOGIN_KEY_BYTES];
  char nonce[IPC_LOGIN_NONCE_BYTES];
  int32_t secondsLeft;
};

class IPCDeviceLoginWire {
 public:
  virtual ~IPCDeviceLoginWire() = default;
  // The one wire over QZWCOMMHLIPC (a process-wide object without state).
  static IPCDeviceLoginWire* Shipped();

  // "login" with user name, encrypt type and password text (sent as given).
  virtual int32_t Login(QZWCOMMHL* comm, const char* user, const char* password, int32_t encryptType,
                        RecordQueue* replies, DeviceRoute route) = 0;
  // "login" with a password sealed under the device's key: the sealed text
  // is not held to the rule of a typed password.
  virtual int32_t LoginSealed(QZWCOMMHL* comm, const char* user, const char* sealed, int32_t encryptType,
                              RecordQueue* replies, DeviceRoute route) = 0;
  // "login" of a device without a password: the protocol's placeholder in
  // the password field, which the device does not check.
  virtual int32_t LoginNoPassword(QZWCOMMHL* comm, const char* user, int32_t encryptType, RecordQueue* replies,
                                  DeviceRoute route) = 0;
  // "login" without fields: the device answers with its challenge.
  virtual int32_t LoginRequestNonce(QZWCOMMHL* comm, RecordQueue* replies, DeviceRoute route) = 0;
  // The challenge (or, after a login, the user group) of reply commId.
  virtual int32_t ReadChallenge(QZWCOMMHL* comm, int32_t commId, IPCLoginChallenge* out) = 0;
  // "set_password" with user name, ciphertext and reset e-mail; with a
  // ciphertext the password is only held to the device's rule, not sent.
  virtual int32_t SetPassword(QZWCOMMHL* comm, const char* user, const char* password, const char* resetEmail,
                              const char* cipherText, RecordQueue* replies, DeviceRoute route) = 0;
  // The factory-default "login" that asks whether the device has a password.
  virtual int32_t GetPasswordStatus(QZWCOMMHL* comm, RecordQueue* replies, DeviceRoute route) = 0;
  // data.code of reply commId into *status: 0 when it was there, -1 (and
  // *status untouched) when the reply has none.
  virtual int32_t ReadPasswordStatus(QZWCOMMHL* comm, int32_t commId, int32_t* status) = 0;
  // data.code of reply commId (the device's own reason for a refusal), 0
  // when absent.
  virtual int32_t ReadDataCode(QZWCOMMHL* comm, int32_t commId) = 0;
};
