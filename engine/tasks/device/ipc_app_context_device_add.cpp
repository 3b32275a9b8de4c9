// Adding a device to a device list of the engine: the connect step (a real
// login with the record's credentials), the identity of a device added by
// its address, and the list add, with the undo of a device whose list add
// failed after it was put in.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/device/ipc_add_result_texts.h"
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

// A record added by its address has no device id yet (-1): the list keys
// devices by id, so a second one would collide with the first. It takes the
// id from the MAC the device reports, and the model, firmware version, type
// and name with it.
// 0, or kAddNoIdentity (*sub the device's code when it refused).
int32_t TakeIdentity(IPCAPPCONTEXT* context, int32_t* sub, IPCDEVICE* device, int32_t listType) {
  QZWDeviceBasicInfo_s info;
  int32_t status = IPC_ERR;
  const DeviceRef ref{-1, listType, -1};
  const int32_t read = context->DoGetDeviceBasicInfo(&status, &info, device, ref);
  if (read != IPC_OK || info.mac <= 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: HandleAddDevice: no identity (%d %d)\n", read, status);
    *sub = read == IPC_ERR_SERVER ? status : 0;
    return IPCAPPCONTEXT::kAddNoIdentity;
  }
  IPCDeviceListContext* list = context->GetDeviceListContext();
  const bool locked = list != nullptr && list->Lock() == 0;
  device->SetDeviceID(info.mac);
  device->SetMacFromDeviceID(info.mac);
  // The key the login met is pinned under the id from now on.
  QZWCOMMHLIPC* comm = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  if (comm != nullptr) comm->SetPinnedDeviceId(info.mac);
  if (info.deviceModel[0] != '\0') device->SetDevModel(info.deviceModel);
  // A firmware upgrade measures the restarted device against this version.
  if (info.swVersion[0] != '\0') device->SetSwVersion(info.swVersion);
  // A type text outside the known ones keeps the kind the caller gave.
  if (IPCDeviceTypeTextToCode(info.deviceType) >= 0) device->SetTypeFromText(info.deviceType);
  const char* name = info.deviceAlias[0] != '\0' ? info.deviceAlias : info.deviceName;
  if (device->GetAlias()[0] == '\0' && name[0] != '\0') device->SetAlias(name);
  if (locked) list->Unlock();
  return IPC_OK;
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
  if (result == IPC_OK && device->GetDeviceID() < 0) result = TakeIdentity(this, &sub, device, listType);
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
  const int32_t shown =
      result == kAddMultiSensorDirect || result == kAddSubTypeDirect || result == kAddNoIdentity ? IPC_ERR : result;
  SetResultMessage(text, shown, sub, IPC_ADD_TEXT_SUCCESS, IPC_ADD_TEXT_FAILURE, IPC_ADD_TEXT_TIMEOUT, 0);
  return result;
}
