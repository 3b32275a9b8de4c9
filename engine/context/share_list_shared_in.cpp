// The devices other owners share in to the user: a record made for a
// received share whose device the cloud list does not hold yet, and the
// placement of every shared-in device channel in the ungrouped group, so
// that the tree shows it.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The password of the same device in list: by device id, or by cloud id
// (an empty cloud id names no device). False when none holds one.
bool PasswordOf(IPCDEVICELIST* list, const IPCShareInfo& share, char* out, size_t size) {
  for (int32_t i = 0; list != nullptr && i < list->Count(); i++) {
    const IPCDEVICE* d = list->Get(i);
    if (d == nullptr || d->GetPassword()[0] == '\0') continue;
    bool same = d->GetDeviceID() == share.deviceId ||
                (share.cloudDeviceId[0] != '\0' && strcmp(d->GetCloudDeviceID(), share.cloudDeviceId) == 0);
    if (!same) continue;
    UtilCopyText(out, size, d->GetPassword());
    return true;
  }
  return false;
}

}  // namespace

int32_t ShareListContext::CopyPasswordFromList(IPCDEVICE* record, const IPCShareInfo& share) {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (record == nullptr || lists == nullptr) return IPC_ERR;
  char password[sizeof(record->GetBasicInfo()->password)] = {};
  bool found = false;
  if (lists->Lock() == 0) {
    found = PasswordOf(lists->GetDeviceList(), share, password, sizeof(password));
    lists->Unlock();
  }
  if (!found) {
    // A device the user had in an earlier session: its stored row.
    IPCSqlite* db = context->GetSqlContext();
    if (db != nullptr && db->IsOpen()) {
      IPCDEVICELIST stored;
      if (db->LoadDeviceList(&stored) == 0) found = PasswordOf(&stored, share, password, sizeof(password));
    }
  }
  if (found) record->SetPassword(password);
  explicit_bzero(password, sizeof(password));
  return found ? IPC_OK : IPC_ERR;
}

int32_t ShareListContext::AddSharedDevice(const IPCShareInfo* share) {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (share == nullptr || share->deviceId < 1 || lists == nullptr) return IPC_ERR;
  IPCDEVICE* record = new IPCDEVICE();
  IPCDeviceBasicInfo* b = record->GetBasicInfo();
  b->sharedIn = 1;
  record->SetDeviceID(share->deviceId);
  record->SetCloudDeviceID(share->cloudDeviceId);
  record->SetAlias(share->alias);
  record->SetListOnline(share->online != 0 ? 1 : 0, IPC_LIST_CLOUD);
  int32_t kind = -1, subType = -1;
  IPCUtils::SplitStreamType(&kind, &subType, share->deviceKind);
  record->SetDeviceType(kind);
  record->SetSubType(subType);
  record->SetMacFromDeviceID(share->deviceId);
  record->SetUsername("admin");
  b->shareAttr = ShareAllowsNow(share);
  UtilCopyText(b->shareOwner, sizeof(b->shareOwner), share->owner);
  b->shareMode = share->enable;
  record->SetMultiSensor(share->multiSensorFlag);
  CopyPasswordFromList(record, *share);
  // Reached by passthrough for this share and its channel.
  lists->BindSharedDevice(record, share->shareId, share->channel);
  const IPCDeviceId id{share->deviceId, IPC_LIST_CLOUD, -1};
  int32_t r = lists->AddDevice(nullptr, record, &id, 1, 0, 0, 0, 0);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "ShareListContext:: shared device %s added: %d\n", share->cloudDeviceId, r);
  IPCDEVICE::Release(record);
  return r;
}

int32_t ShareListContext::ApplySharerPermissions() {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (lists == nullptr || lists->Lock() != 0) return IPC_ERR;
  {
    UtilMutexHold hold(&shareLock);
    for (int32_t k = 0; k < receivedList.Count(); k++) {
      const IPCShareInfo* s = receivedList.Get(k);
      const IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, s->cloudDeviceId);
      // The group lock comes after the device-list and share locks.
      if (d != nullptr) context->AddDeviceToDefaultGroup(d, s->channel);
    }
  }
  lists->Unlock();
  return IPC_OK;
}
