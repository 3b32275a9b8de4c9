// The device-list lock for one step of a task or reader: held from its
// construction to the end of the scope, never across a wait for a reply.
// Without a list (a record nobody else sees) there is nothing to lock.
#pragma once
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"

class IPCDeviceListLock {
 public:
  explicit IPCDeviceListLock(IPCAPPCONTEXT* context)
      : list_(context != nullptr ? context->GetDeviceListContext() : nullptr) {
    if (list_ != nullptr && list_->Lock() != 0) list_ = nullptr;
  }
  ~IPCDeviceListLock() {
    if (list_ != nullptr) list_->Unlock();
  }
  IPCDeviceListLock(const IPCDeviceListLock&) = delete;
  IPCDeviceListLock& operator=(const IPCDeviceListLock&) = delete;

 private:
  IPCDeviceListContext* list_;
};
