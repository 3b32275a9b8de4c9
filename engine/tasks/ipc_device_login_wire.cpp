// The shipped wire of the login and password tasks: the device's request
// object.
#include "engine/tasks/ipc_device_login_wire.h"

#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

QZWCOMMHLIPC* DeviceComm(QZWCOMMHL* comm) { return dynamic_cast<QZWCOMMHLIPC*>(comm); }

// The request object of this build has no login or password builders: a
// request that cannot be built is a failed send (nothing goes out), never a
// success.
int32_t NotBuilt(QZWCOMMHL* comm, const char* what) {
  // Logs which request was asked for, and adds a note when comm is null or of another type, so the
  // log tells the two cases apart.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: %s request not built%s\n", what,
         DeviceComm(comm) == nullptr ? " (no device request object)" : "");
  return IPC_ERR;
}

// Holds no fields, which is what lets all tasks share one instance.
class ShippedWire : public IPCDeviceLoginWire {
 public:
  int32_t Login(QZWCOMMHL* comm, const char*, const char*, int32_t, RecordQueue*, DeviceRoute) override {
    return NotBuilt(comm, "login");
  }
  int32_t LoginNoPassword(QZWCOMMHL* comm, const char*, int32_t, RecordQueue*, DeviceRoute) override {
    return NotBuilt(comm, "login");
  }
  int32_t LoginRequestNonce(QZWCOMMHL* comm, RecordQueue*, DeviceRoute) override {
    return NotBuilt(comm, "login challenge");
  }
  int32_t ReadChallenge(QZWCOMMHL* comm, int32_t, IPCLoginChallenge* out) override {
    if (out == nullptr) return IPC_ERR;
    // Written before the failure is returned, so out changes even though the call fails.
    out->encryptType = 1;
    return NotBuilt(comm, "login challenge");
  }
  int32_t SetPassword(QZWCOMMHL* comm, const char*, const char*, const char*, const char*, RecordQueue*,
                      DeviceRoute) override {
    return NotBuilt(comm, "set_password");
  }
  int32_t GetPasswordStatus(QZWCOMMHL* comm, RecordQueue*, DeviceRoute) override {
    return NotBuilt(comm, "password status");
  }
  int32_t ReadPasswordStatus(QZWCOMMHL* comm, int32_t commId, int32_t* status) override {
    if (comm == nullptr || comm->GetComm() == nullptr || status == nullptr) return IPC_ERR;
    int32_t code = 0;
    // Read into a local first: when the reply has no such value, *status keeps what the caller
    // had.
    if (comm->GetComm()->GetGroupValueInt(&code, "code", "data", commId, nullptr) != 0) return IPC_ERR;
    *status = code;
    return IPC_OK;
  }
  int32_t ReadDataCode(QZWCOMMHL* comm, int32_t commId) override {
    // A null comm gives 0 here, not IPC_ERR as in the other methods, so 0 does not prove that a
    // reply was read.
    return comm != nullptr ? comm->GetDataCode(commId) : 0;
  }
};

}  // namespace

IPCDeviceLoginWire* IPCDeviceLoginWire::Shipped() {
  // Built on the first call, which C++ guards against concurrent callers, and kept until the
  // program exits. Callers borrow the pointer and must not delete it.
  static ShippedWire wire;
  return &wire;
}
