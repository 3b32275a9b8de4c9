// Taking a device out of one list type again when a later step of its add
// failed: the list, its dev.db row and the list's orders no longer name it.
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCDeviceListContext::WithdrawDevice(const IPCDeviceId* id) {
  if (id == nullptr || id->iListType < IPC_LIST_CLOUD || id->iListType >= IPC_LIST_ALL) return IPC_ERR_ARGUMENT;
  if (Lock() != 0) return IPC_ERR;
  IPCDEVICE* d = deviceList.FindByKey(nullptr, DeviceKey{id->llDeviceId, id->iListType, -1}, false);
  int32_t result = IPC_ERR_NO_DEVICE;
  if (d != nullptr) {
    d->SetListOnline(-1, id->iListType);
    // The rows go when no stored list holds the device any more; else its
    // row is written with the lists that still do.
    const bool stored = d->IsInList(IPC_LIST_CLOUD) != 0 || d->IsInList(IPC_LIST_LOCAL) != 0 ||
                        d->IsInList(IPC_LIST_DIRECT) != 0;
    if (stored) {
      result = SaveDevice(d);
    } else {
      result = pDatabase != nullptr ? pDatabase->DeleteDeviceRows(d->GetDeviceID()) : IPC_OK;
    }
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCDeviceListContext::  withdrew device %lld from list %d, save %d\n",
           static_cast<long long>(id->llDeviceId), id->iListType, result);
  }
  Unlock();
  if (d == nullptr) return result;
  if (id->iListType == IPC_LIST_CLOUD) {
    RebuildDefaultGroup();
    RebuildCloudPreviewOrder();
  } else if (id->iListType == IPC_LIST_LOCAL) {
    RebuildLocalPreviewOrder();
  }
  // A record in no list is closed and dropped unless a task still holds it.
  DisconnectAll();
  return result;
}
