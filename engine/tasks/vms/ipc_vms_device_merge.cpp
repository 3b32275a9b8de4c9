// The merge of converted VMS devices into the cloud device list.
#include "engine/context/ipc_app_context.h"

#include <stdint.h>

#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "engine/tasks/vms/ipc_vms_device_convert.h"
#include "vms-libs/util/qzwlog.h"

namespace {

void LogAdded(const IPCDEVICE* d) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorVMS:: ##### getDeviceList add new device | dev id = %lld\n",
         (long long)d->GetDeviceID());
}

// The cloud ids of the listed devices of a region key (of one page when
// the tag is above 0) are emptied: a device the reply still lists gets its
// id back from it, one that left keeps none.
void ClearCloudIdsOfSite(IPCDEVICELIST* list, int64_t key, int32_t tag) {
  for (int32_t i = 0; i < list->Count(); ++i) {
    IPCDEVICE* d = list->Get(i);
    if (d == nullptr || d->GetBasicInfo()->vmsRegionKey != key) continue;
    if (tag > 0 && d->GetVmsTag() != tag) continue;
    d->SetCloudDeviceID("");
  }
}

// A new listed record made from a copy of fresh: it, or null when the list
// refused it.
IPCDEVICE* AppendCopy(IPCDeviceListContext* lists, const IPCDEVICE* fresh, int32_t tag) {
  IPCDEVICE* copy = new IPCDEVICE();
  IPCDEVICE::CopyFrom(fresh, copy);
  if (tag >= 0) copy->SetVmsTag(tag);
  if (lists->GetDeviceList()->Append(copy) != 0) {
    IPCDEVICE::Release(copy);
    return nullptr;
  }
  lists->RebindDevice(copy);
  return copy;
}

}  // namespace

int32_t IPCVmsMergeDevices(IPCAPPCONTEXT* context, IPCDEVICELIST* converted, const IPCVmsMergeOptions& options) {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (lists == nullptr || converted == nullptr || lists->Lock() != 0) return -1;
  IPCDEVICELIST* list = lists->GetDeviceList();
  if (options.clearKey >= 0) ClearCloudIdsOfSite(list, options.clearKey, options.vmsTag);
  int32_t merged = 0;
  for (int32_t i = 0; i < converted->Count(); ++i) {
    IPCDEVICE* fresh = converted->Get(i);
    if (fresh == nullptr || fresh->IsInList(IPC_LIST_CLOUD) == 0) continue;
    IPCDEVICE* stored = list->FindByKey(nullptr, DeviceKey{fresh->GetDeviceID(), IPC_LIST_ALL, -1}, true);
    if (stored != nullptr) {
      // The same device converted again: updated in place, keeping what
      // the copy keeps (its request object, its holders).
      IPCDEVICE::CopyFrom(fresh, stored);
      if (options.vmsTag >= 0) stored->SetVmsTag(options.vmsTag);
      lists->RebindDevice(stored);
    } else if ((stored = AppendCopy(lists, fresh, options.vmsTag)) == nullptr) {
      continue;
    }
    LogAdded(stored);
    ++merged;
  }
  lists->Unlock();
  return merged;
}

int32_t IPCVmsReplaceRegionDevices(IPCAPPCONTEXT* context, IPCDEVICELIST* converted, int64_t regionKey) {
  IPCDeviceListContext* lists = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (lists == nullptr || converted == nullptr || lists->Lock() != 0) return -1;
  IPCDEVICELIST* list = lists->GetDeviceList();
  // The list drops its reference only: a task that holds one of these
  // records keeps it until it lets go.
  for (int32_t i = list->Count() - 1; i >= 0; --i) {
    IPCDEVICE* d = list->Get(i);
    if (d != nullptr && d->GetBasicInfo()->vmsRegionKey == regionKey) IPCDEVICE::Release(list->Detach(i));
  }
  int32_t inCloud = lists->CountDevicesInList(IPC_LIST_CLOUD);
  int32_t appended = 0;
  for (int32_t i = 0; i < converted->Count() && inCloud < IPC_LIST_DEVICE_LIMIT; ++i) {
    IPCDEVICE* fresh = converted->Get(i);
    if (fresh == nullptr || fresh->IsInList(IPC_LIST_CLOUD) == 0) continue;
    IPCDEVICE* copy = AppendCopy(lists, fresh, -1);
    if (copy == nullptr) continue;
    LogAdded(copy);
    ++inCloud;
    ++appended;
  }
  lists->Unlock();
  lists->RebuildCloudPreviewOrder();
  return appended;
}
