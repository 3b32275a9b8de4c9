// The app context's device-list context, the device-access hooks through
// which tasks find listed devices, and the connect step of device adding.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "vms-libs/util/qzwlog.h"

namespace {

IPCDeviceListContext* ListOf(IPCAPPCONTEXT* context) {
  return context != nullptr ? context->GetDeviceListContext() : nullptr;
}

int32_t FindListedDevice(IPCAPPCONTEXT* context, const IPCDeviceId* id, IPCDEVICE** out) {
  IPCDeviceListContext* list = ListOf(context);
  if (out != nullptr) *out = nullptr;
  if (list == nullptr || id == nullptr || out == nullptr || list->Lock() != 0) return -6;
  // The task's reference, taken under the lock: the record outlives its
  // removal from the list until the task releases it.
  *out = IPCDEVICE::Retain(list->FindDevice(nullptr, id, 0));
  list->Unlock();
  return *out != nullptr ? 0 : -6;
}

// The onboarding device belongs to the onboarding context, which keeps it
// out of the device list; without that context there is none.
int32_t FindOnboardDevice(IPCAPPCONTEXT*, IPCDEVICE** out) {
  if (out != nullptr) *out = nullptr;
  return -1;
}

void ReleaseListedDevice(IPCAPPCONTEXT*, IPCDEVICE* device) { IPCDEVICE::Release(device); }

int32_t MarkListedDeviceOffline(IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType) {
  IPCDeviceListContext* list = ListOf(context);
  if (list == nullptr || device == nullptr || list->Lock() != 0) return -1;
  // A device that left the list meanwhile stays out of it.
  if (device->IsInList(listType) != 0) device->SetListOnline(0, listType);
  list->Unlock();
  return 0;
}

// Device logins are posted by the login task of the device tasks, which
// installs its own entry; none is asked for from here.
const IPCDeviceAccess kListAccess = {FindListedDevice, FindOnboardDevice, ReleaseListedDevice, MarkListedDeviceOffline,
                                     nullptr};

}  // namespace

int32_t IPCAPPCONTEXT::SetupDeviceListContext(IPCSqlite* database) {
  if (deviceListContext != nullptr) return 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ******** SetupDeviceListContext ********\n");
  IPCDeviceListContext* list = new IPCDeviceListContext();
  list->SetContext(this);
  list->SetDatabase(database);
  deviceListContext = list;
  SetDeviceAccess(&kListAccess);
  return 0;
}

int32_t IPCAPPCONTEXT::CleanupDeviceListContext() {
  if (deviceListContext == nullptr) return 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: ######## CleanupDeviceListContext ########\n");
  if (GetDeviceAccess() == &kListAccess) SetDeviceAccess(nullptr);
  IPCDeviceListContext* list = deviceListContext;
  list->DisconnectAll();
  list->ClearDevices(1);
  deviceListContext = nullptr;
  delete list;
  return 0;
}

int32_t IPCAPPCONTEXT::ConnectDeviceForAdd(int32_t* outCode, IPCDEVICE* record, int32_t listType, char* text,
                                           int32_t passA, int32_t passB) {
  (void)record;
  (void)passA;
  (void)passB;
  // The connect request of device adding is not part of this engine yet:
  // the add is reported as not connected, never as done.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE,
         "IPCAppContext:: ConnectDeviceForAdd: no device connect request, device (list %d) not connected\n", listType);
  if (outCode != nullptr) *outCode = 0;
  if (text != nullptr) text[0] = '\0';
  return -1;
}
