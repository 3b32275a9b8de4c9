/*
 * Looks up device records by key in list order, where the first match wins, and adds records that
 * the list then shares with the caller through a reference of its own.
 */
#include "engine/device/ipc_device_list.h"

IPCDEVICE* IPCDEVICELIST::FindByKeyIn(int32_t* outIndex, const DeviceKey& key, int32_t n, bool anyList) const {
  if (n > count) n = count;
  for (int32_t i = 0; i < n; i++) {
    IPCDEVICE* device = items[i];
    if (device != nullptr && device->MatchesKey(key, anyList)) {
      if (outIndex != nullptr) *outIndex = i;
      return device;
    }
  }
  return nullptr;
}

IPCDEVICE* IPCDEVICELIST::FindByKey(int32_t* outIndex, const DeviceKey& key, bool anyList) const {
  return FindByKeyIn(outIndex, key, count, anyList);
}

int32_t IPCDEVICELIST::AppendShared(IPCDEVICE* device) {
  if (device == nullptr || IndexOf(device) >= 0) return -1;
  // Retained before the append, so the list never holds a record without its reference; a refused
  // append gives it back.
  IPCDEVICE::Retain(device);
  if (Append(device) != 0) {
    IPCDEVICE::Release(device);
    return -1;
  }
  return 0;
}
