// The app context's device-list context and what the device-bound tasks do
// with its records (find and hold, mark offline).
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::SetupDeviceListContext(IPCSqlite* database) {
  if (deviceListContext != nullptr) return IPC_OK;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupDeviceListContext ********\n");
  IPCDeviceListContext* list = new IPCDeviceListContext();
  list->SetContext(this);
  list->SetDatabase(database);
  deviceListContext = list;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::CleanupDeviceListContext() {
  if (deviceListContext == nullptr) return IPC_OK;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupDeviceListContext ########\n");
  IPCDeviceListContext* list = deviceListContext;
  list->DisconnectAll();
  list->ClearDevices(1);
  deviceListContext = nullptr;
  delete list;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::HoldListedDevice(const IPCDeviceId* id, IPCDEVICE** out) {
  if (out == nullptr) return IPC_ERR_NO_DEVICE;
  *out = nullptr;
  IPCDeviceListContext* list = deviceListContext;
  if (list == nullptr || id == nullptr || list->Lock() != 0) return IPC_ERR_NO_DEVICE;
  // The holder's reference, taken under the lock: the record outlives its
  // removal from the list until the holder releases it. A rebind the
  // record owes since earlier holders used it is made now, before it is
  // handed out, when nobody holds it any more.
  IPCDEVICE* found = list->FindDevice(nullptr, id, 0);
  list->SettleOwedRebind(found);
  *out = IPCDEVICE::Retain(found);
  list->Unlock();
  return *out != nullptr ? IPC_OK : IPC_ERR_NO_DEVICE;
}


int32_t IPCAPPCONTEXT::MarkListedDeviceOffline(IPCDEVICE* device, int32_t listType) {
  IPCDeviceListContext* list = deviceListContext;
  if (list == nullptr || device == nullptr || list->Lock() != 0) return IPC_ERR;
  if (device->IsInList(listType) != 0) device->SetListOnline(0, listType);
  list->Unlock();
  return IPC_OK;
}
