// IPCDEVICELIST, the owning list of device records, and IPCDeviceHold, a
// scoped reference for a task that keeps a record across a wait.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device.h"
#include "vms-libs/util/qzarraylist.h"

// Owns one reference to each record it holds; disposing of a record (remove,
// clear, destroy) drops that reference, so a record that a task still holds
// stays alive until the task lets go.
class IPCDEVICELIST : public QZArrayList<IPCDEVICE> {
 public:
  IPCDEVICELIST() : extra(0) {}
  ~IPCDEVICELIST() override {}

  // The first record that answers to the key (same device id and, unless
  // anyList is set or the key names list 5, present in the key's list);
  // its position goes to outIndex when given. Null when none.
  IPCDEVICE* FindByKey(int32_t* outIndex, const DeviceKey& key, bool anyList) const;
  // The same over the first n records only.
  IPCDEVICE* FindByKeyIn(int32_t* outIndex, const DeviceKey& key, int32_t n, bool anyList) const;
  // Takes the record out without dropping the list's reference, which
  // passes to the caller. Null when out of range.
  IPCDEVICE* Detach(int32_t position) { return TakeAt(position); }
  // Adds the record with a reference of its own (the caller keeps its own).
  // 0, or -1 when it cannot be added (no reference is taken then).
  int32_t AppendShared(IPCDEVICE* device);

  int64_t extra;  // a word of the device-list context's own
};

// Holds one reference for the life of a scope (or until Reset). Take it
// while holding the device-list lock, as for every access to a record; the
// record then outlives its removal from every list.
class IPCDeviceHold {
 public:
  IPCDeviceHold() : device_(nullptr) {}
  explicit IPCDeviceHold(IPCDEVICE* device) : device_(IPCDEVICE::Retain(device)) {}
  ~IPCDeviceHold() { IPCDEVICE::Release(device_); }
  IPCDeviceHold(const IPCDeviceHold& other) : device_(IPCDEVICE::Retain(other.device_)) {}
  IPCDeviceHold& operator=(const IPCDeviceHold& other) {
    if (this != &other) Reset(other.device_);
    return *this;
  }
  IPCDeviceHold(IPCDeviceHold&& other) noexcept : device_(other.device_) { other.device_ = nullptr; }

  void Reset(IPCDEVICE* device = nullptr) {
    IPCDEVICE* old = device_;
    device_ = IPCDEVICE::Retain(device);
    IPCDEVICE::Release(old);
  }
  IPCDEVICE* Get() const { return device_; }
  IPCDEVICE* operator->() const { return device_; }
  explicit operator bool() const { return device_ != nullptr; }

 private:
  IPCDEVICE* device_;
};
