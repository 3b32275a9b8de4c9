// DevicePinCheck: the TLS key check of one device's connections, over the
// pins of DevicePinStore (trust on first use, keyed by the device id).
//
// A device added by its address has no id before its first login: the key
// of that first connection is held here and must stay the same for the
// connections that follow, and once the device's id is known (SetDeviceId)
// it is recorded as the device's pin unless the device has one already.
// A refused key is named in one error line with the device's address and
// port (never a token, never a key).
//
// Threads: the comm executor checks, the handler thread sets the id; both
// under the check's mutex (taken before the store's).
#pragma once
#include <stdint.h>

#include <memory>
#include <mutex>

#include "engine/device/device_pin_store.h"
#include "vms-libs/runtime/tls_peer_key.h"

class DevicePinCheck : public TlsPeerKeyCheck {
 public:
  // store: not null; deviceId <= 0 while the device's id is not known.
  DevicePinCheck(std::shared_ptr<DevicePinStore> store, int64_t deviceId);
  DevicePinCheck(const DevicePinCheck&) = delete;
  DevicePinCheck& operator=(const DevicePinCheck&) = delete;

  // 0 for the device's pinned key (recording a first one), -1 for another.
  int CheckPeerKey(const unsigned char* hash, const char* host, int port) override;
  // The device's id, once known; a key accepted before is recorded under it
  // when the device has no pin yet.
  void SetDeviceId(int64_t deviceId);
  int64_t DeviceId();

 private:
  std::shared_ptr<DevicePinStore> store_;
  std::mutex mutex_;
  int64_t deviceId_;
  bool seen_;  // a key was accepted while the id was unknown
  DevicePinStore::Hash seenKey_;
};
