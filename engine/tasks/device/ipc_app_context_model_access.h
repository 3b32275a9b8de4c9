// How the app context's device-model accessors reach one record: under the
// device-list lock, found by its id in its list type, and only for the span
// of the read. Nothing read from the record outlives the lock; whatever the
// accessor hands back it has copied out before the lock goes.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"

namespace ipcmodel {

// What read returns for the device of id, or IPC_ERR_NO_DEVICE when there
// is no list or no such device; IPC_ERR when the lock cannot be taken.
template <typename Read>
int32_t WithListedDevice(IPCAPPCONTEXT* context, const IPCDeviceId* id, Read read) {
  IPCDeviceListContext* list = context->GetDeviceListContext();
  if (id == nullptr || list == nullptr) return IPC_ERR_NO_DEVICE;
  if (list->Lock() != 0) return IPC_ERR;
  IPCDEVICE* device = list->FindDevice(nullptr, id, 0);
  int32_t rc = device != nullptr ? read(device) : IPC_ERR_NO_DEVICE;
  list->Unlock();
  return rc;
}

// A yes-or-no question of the device of id; false when it is missing.
template <typename Test>
bool ListedDeviceAnswers(IPCAPPCONTEXT* context, const IPCDeviceId* id, Test test) {
  return WithListedDevice(context, id, [&](IPCDEVICE* d) { return test(d) ? 1 : 0; }) == 1;
}

// A copy of each entry of the list that pick finds on the device, appended
// to out. IPC_ERR for a null out (before the lock), IPC_ERR_NO_DEVICE when
// the device or pick's list is missing.
template <typename T, typename Pick>
int32_t CopyListedEntries(IPCAPPCONTEXT* context, QZArrayList<T>* out, const IPCDeviceId* id, Pick pick) {
  if (out == nullptr) return IPC_ERR;
  return WithListedDevice(context, id, [&](IPCDEVICE* d) {
    QZArrayList<T>* from = pick(d);
    if (from == nullptr) return static_cast<int32_t>(IPC_ERR_NO_DEVICE);
    for (int32_t i = 0; i < from->Count(); i++) {
      const T* entry = from->Get(i);
      if (entry != nullptr && out->AppendCopy(*entry) < 0) return static_cast<int32_t>(IPC_ERR);
    }
    return static_cast<int32_t>(IPC_OK);
  });
}

}  // namespace ipcmodel
