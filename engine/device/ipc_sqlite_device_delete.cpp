// Deleting a device from dev.db whole: its device row with its capability
// and channel rows, so that no later load finds a part of it.
#include "engine/device/ipc_sqlite.h"

int32_t IPCSqlite::DeleteDeviceRows(int64_t deviceId) {
  return Transaction([&] {
    int32_t failed = Exec("DELETE FROM IPCDEVICE WHERE DeviceID = ?1", {IPCSqliteArg::Int(deviceId)});
    failed |= Exec("DELETE FROM IPCDeviceCapability WHERE DeviceID = ?1", {IPCSqliteArg::Int(deviceId)});
    failed |= Exec("DELETE FROM IPCChannelInfo WHERE DeviceID = ?1", {IPCSqliteArg::Int(deviceId)});
    return failed;
  });
}
