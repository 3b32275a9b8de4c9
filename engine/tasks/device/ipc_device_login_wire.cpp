// The shipped wire of the login and password tasks: the device's request
// object.
#include "engine/tasks/device/ipc_device_login_wire.h"

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Forwards the login and password calls of the device tasks to the device's request object. The
// send methods and ReadChallenge cast the general comm object down to QZWCOMMHLIPC first, so a
// null object or one of another class ends in IPC_ERR instead of a call. The two short readers
// work on the base comm object and need no cast. The class has no fields, so one static instance
// can be shared: what a call needs comes in through its arguments, and a reader finds its reply by
// the comm request id that the send returned.
QZWCOMMHLIPC* DeviceComm(QZWCOMMHL* comm) { return dynamic_cast<QZWCOMMHLIPC*>(comm); }

// Logs and returns the error in one expression, so a send method can use it as the other arm of
// its conditional. The line names only the kind of request, never a user name or password.
int32_t NoObject(const char* what) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: %s request: no device request object\n", what);
  return IPC_ERR;
}

class ShippedWire : public IPCDeviceLoginWire {
 public:
  int32_t Login(QZWCOMMHL* comm, const char* user, const char* password, int32_t type, RecordQueue* replies,
                DeviceRoute route) override {
    QZWCOMMHLIPC* ipc = DeviceComm(comm);
    return ipc != nullptr ? ipc->Login(user, password, type, replies, route) : NoObject("login");
  }
  int32_t LoginSealed(QZWCOMMHL* comm, const char* user, const char* sealed, int32_t type, RecordQueue* replies,
                      DeviceRoute route) override {
    QZWCOMMHLIPC* ipc = DeviceComm(comm);
    return ipc != nullptr ? ipc->LoginInternal(user, sealed, type, 0, replies, route) : NoObject("login");
  }
  int32_t LoginNoPassword(QZWCOMMHL* comm, const char* user, int32_t type, RecordQueue* replies,
                          DeviceRoute route) override {
    QZWCOMMHLIPC* ipc = DeviceComm(comm);
    return ipc != nullptr ? ipc->LoginNoPassword(user, type, replies, route) : NoObject("login");
  }
  int32_t LoginRequestNonce(QZWCOMMHL* comm, RecordQueue* replies, DeviceRoute route) override {
    QZWCOMMHLIPC* ipc = DeviceComm(comm);
    return ipc != nullptr ? ipc->LoginRequestNonce(replies, route) : NoObject("login challenge");
  }
  int32_t ReadChallenge(QZWCOMMHL* comm, int32_t commId, IPCLoginChallenge* out) override {
    if (out == nullptr) return IPC_ERR;
    // Set before the cast, so the type is defined even when no request object is found; the other
    // fields then stay as the caller left them.
    out->encryptType = 1;
    QZWCOMMHLIPC* ipc = DeviceComm(comm);
    if (ipc == nullptr) return IPC_ERR;
    // The reader gets bare array pointers without sizes. This check ties the sizes in the wire's
    // header to those of the request records, so raising a record size alone stops the build
    // instead of overrunning the challenge.
    static_assert(sizeof(out->userGroup) >= QZW_LOGIN_GROUP_SIZE && sizeof(out->key) >= QZW_LOGIN_KEY_SIZE &&
                      sizeof(out->nonce) >= QZW_LOGIN_NONCE_SIZE,
                  "the challenge holds what the reader writes");
    return ipc->OnLoginRequestNonce(commId, out->userGroup, &out->encryptType, out->key, out->nonce,
                                    &out->secondsLeft);
  }
  int32_t SetPassword(QZWCOMMHL* comm, const char* user, const char* password, const char* resetEmail,
                      const char* cipherText, RecordQueue* replies, DeviceRoute route) override {
    QZWCOMMHLIPC* ipc = DeviceComm(comm);
    return ipc != nullptr ? ipc->SetPassword(user, password, resetEmail, cipherText, replies, route)
                          : NoObject("set_password");
  }
  int32_t GetPasswordStatus(QZWCOMMHL* comm, RecordQueue* replies, DeviceRoute route) override {
    QZWCOMMHLIPC* ipc = DeviceComm(comm);
    return ipc != nullptr ? ipc->GetIPCPasswordStatus(replies, route) : NoObject("password status");
  }
  int32_t ReadPasswordStatus(QZWCOMMHL* comm, int32_t commId, int32_t* status) override {
    if (comm == nullptr || comm->GetComm() == nullptr || status == nullptr) return IPC_ERR;
    int32_t code = 0;
    if (comm->GetComm()->GetGroupValueInt(&code, "code", "data", commId, nullptr) != 0) return IPC_ERR;
    *status = code;
    return IPC_OK;
  }
  int32_t ReadDataCode(QZWCOMMHL* comm, int32_t commId) override {
    // A null comm object gives 0 too, so 0 means only that no reason is known.
    return comm != nullptr ? comm->GetDataCode(commId) : 0;
  }
};

}  // namespace

IPCDeviceLoginWire* IPCDeviceLoginWire::Shipped() {
  // Built on the first call and kept until the process ends. Callers borrow the pointer and must
  // not delete it.
  static ShippedWire wire;
  return &wire;
}
