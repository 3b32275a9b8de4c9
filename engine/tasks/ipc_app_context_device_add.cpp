// Adding a device to a device list of the engine: the connect step (a real
// login with the record's credentials) and the list add, with the undo of
// a device whose list add failed after it was put in.
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/ipc_add_result_texts.h"
#include "vms-libs/util/qzwlog.h"

namespace {


// Whether the list type holds the device already: a failed add takes out
// only what it put in.
bool IsListed(IPCDeviceListContext* list, const IPCDeviceId& key) {
  if (list == nullptr || list->Lock() != 0) return false;
  IPCDeviceId id = key;
  const bool listed = list->FindDevice(nullptr, &id, 0) != nullptr;
  list->Unlock();
  return listed;
}

}  // namespace

int32_t IPCAPPCONTEXT::ConnectDeviceForAdd(int32_t* outCode, IPCDEVICE* record, int32_t listType, char* text,
                                           int32_t passA, int32_t passB) {
  (void)passA;
  (void)passB;
  // ConnectDevice enters its wait only for a posted login and bounds it:
  // a login that never reports must not hold the handler thread.
  return ConnectDevice(outCode, record, listType, text);
}

int32_t IPCAPPCONTEXT::HandleAddDevice(uint32_t* outSubCode, int64_t* outDeviceId, IPCDEVICE* device,
                                       int32_t listType, int32_t allowUpdate, char* text) {
  int32_t sub = -1;
  int32_t result = IPC_ERR_NO_DEVICE;
  if (device != nullptr) result = ConnectDeviceForAdd(&sub, device, listType, nullptr, 0, 0);
  if (result == IPC_OK && listType == IPC_LIST_DIRECT && device->IsMultiSensor() != 0) {
    result = kAddMultiSensorDirect;
  } else if (result == IPC_OK && listType == IPC_LIST_DIRECT && device->GetSubType() == 3) {
    result = kAddSubTypeDirect;
  } else if (result == IPC_OK) {
    device->SetListOnline(1, listType);
    if (outDeviceId != nullptr) *outDeviceId = device->GetDeviceID();
    const IPCDeviceId key{device->GetDeviceID(), listType, -1};
    IPCDeviceListContext* list = GetDeviceListContext();
    const bool wasListed = IsListed(list, key);
    result = list != nullptr ? list->AddDevice(&sub, device, &key, allowUpdate, 1, 0, 0, 0) : IPC_ERR;
    if (result != IPC_OK) {
      // The list keeps a device whose dev.db write failed: it would be
      // listed now and gone after a restart. It is taken out again (what
      // was listed before stays), and the caller's record names no list.
      if (list != nullptr && !wasListed) list->WithdrawDevice(&key);
      device->SetListOnline(-1, listType);
    }
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: HandleAddDevice list %d result %d sub %d\n", listType,
         result, sub);
  if (outSubCode != nullptr) *outSubCode = static_cast<uint32_t>(sub);
  const int32_t shown = result == kAddMultiSensorDirect || result == kAddSubTypeDirect ? IPC_ERR : result;
  SetResultMessage(text, shown, sub, IPC_ADD_TEXT_SUCCESS, IPC_ADD_TEXT_FAILURE, IPC_ADD_TEXT_TIMEOUT, 0);
  return result;
}
