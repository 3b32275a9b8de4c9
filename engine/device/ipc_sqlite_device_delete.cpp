// Deleting a device from dev.db whole: its device row with its capability
// and channel rows, so that no later load finds a part of it, and its
// pinned TLS key.
#include "engine/device/ipc_sqlite.h"

int32_t IPCSqlite::DeleteDeviceRows(int64_t deviceId) {
  int32_t rc = Transaction([&] {
    int32_t failed = Exec("DELETE FROM IPCDEVICE WHERE DeviceID = ?1", {IPCSqliteArg::Int(deviceId)});
    failed |= Exec("DELETE FROM IPCDeviceCapability WHERE DeviceID = ?1", {IPCSqliteArg::Int(deviceId)});
    failed |= Exec("DELETE FROM IPCChannelInfo WHERE DeviceID = ?1", {IPCSqliteArg::Int(deviceId)});
    return failed;
  });
  if (rc == 0) DropPins({deviceId});
  return rc;
}

// A device in no stored list is one the installer removed (or never
// added): its pinned TLS key goes with its rows. Adding the device again
// is how a replaced device, with a new key, is trusted; a device still
// listed keeps its pin and a changed key stays refused.
void IPCSqlite::DropPins(const std::vector<int64_t>& deviceIds) {
  for (int64_t id : deviceIds) {
    if (id > 0) (void)pins->Forget(id);
  }
}
