// The paging, the record of an answered device and the merge into the
// cloud list (see the header).
#include "engine/tasks/cloud_devices/ipc_cloud_device_merge.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/context/ipc_utils_device.h"
#include "vms-libs/util/qzwlog.h"

// Decides how far the account's device list is read, builds a record from each answered device and
// merges the records into the shared list. AfterPage keeps the position between pages and tells
// the list task whether to go on. IPCMakeCloudDevice derives the device id from the MAC, and the
// merge matches collected and listed records by that id. The merge holds the device-list lock from
// its first look at the list to its last change.
int32_t IPCCloudListPaging::AfterPage(int32_t answered, int32_t totalNum, int32_t collected) {
  ++iPages;
  if (answered < 0) answered = 0;
  // Moves by the records answered, not those kept, so devices without a MAC are not asked for
  // again. For 45 devices, pages of 20, 20 and 5 lead to 20, 40 and 45, where the load is
  // complete.
  iNextIndex += answered;
  iTotal = totalNum > 0 ? totalNum : 0;
  if (iNextIndex >= iTotal) return 0;
  if (answered == 0) {
    // A cloud that gives nothing before its total would be asked for ever.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppExecutorCloud:: empty page at %d of %d devices\n", iNextIndex,
           iTotal);
    return 0;
  }
  // Stopping here leaves iNextIndex below iTotal, and NotFetched reports the difference.
  if (collected >= IPC_CLOUD_LIST_CAP || iPages >= IPC_CLOUD_LIST_PAGE_MAX) return 0;
  if (iNextIndex > IPC_CLOUD_PAGE_INDEX_MAX) return 0;  // the cloud refuses a start past it
  return 1;
}

IPCDEVICE* IPCMakeCloudDevice(const IPCCloudDeviceFields& f) {
  if (f.mac == 0) return nullptr;
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(IPCUtils::MacToKey(f.mac));
  d->SetAlias(f.alias);
  d->SetCloudDeviceID(f.cloudDeviceId);
  // A status other than 0 counts as online. The result is 0 or 1, never the -1 with which the
  // merge takes a device out of the cloud list.
  d->SetListOnline(f.status != 0 ? 1 : 0, IPC_LIST_CLOUD);
  int32_t kind = -1;
  int32_t subType = -1;
  IPCUtils::SplitStreamType(&kind, &subType, IPCUtils::DeviceTypeToKind(f.type));
  d->SetDeviceType(kind);
  d->SetSubType(subType);
  d->SetMacFromDeviceID(f.mac);
  d->SetFwId(f.fwId);
  d->SetHwId(f.hwId);
  d->SetAppServerUrl(f.appServerUrl);
  d->SetIsSameRegion(f.sameRegion);
  d->SetUsername("admin");
  return d;
}

void IPCApplyCloudFields(IPCDEVICE* record, const IPCDEVICE* fresh) {
  // Besides taking over the cloud's values, this clears the first restored flag and the local
  // reachability. Device id, kind, sub-type, MAC and user name are not written.
  record->GetRestoredFlags()[0] = 0;
  record->SetLocallyReachable(0);
  record->SetAlias(fresh->GetAlias());
  record->SetCloudDeviceID(fresh->GetCloudDeviceID());
  record->SetListOnline(fresh->GetListOnline(IPC_LIST_CLOUD), IPC_LIST_CLOUD);
  record->SetFwId(fresh->GetFwId());
  record->SetHwId(fresh->GetHwId());
  record->SetAppServerUrl(fresh->GetAppServerUrl());
  record->SetIsSameRegion(fresh->GetIsSameRegion());
}

// Removal runs before adding, so the places it frees count at once: in a full list, one device
// gone from the account makes room for one new device.
int32_t IPCMergeCloudDevices(IPCDeviceListContext* lists, IPCDEVICELIST* collected, IPCCloudMergeOutcome* outcome) {
  IPCCloudMergeOutcome done{0, 0, 0, 0};
  if (outcome != nullptr) *outcome = done;
  if (lists == nullptr || collected == nullptr || lists->Lock() != 0) return IPC_ERR;
  IPCDEVICELIST* list = lists->GetDeviceList();
  // Out of the cloud list: what the account no longer has, but not what
  // another account shares in to it.
  for (int32_t i = 0; i < list->Count(); ++i) {
    IPCDEVICE* d = list->Get(i);
    if (d == nullptr || d->IsInList(IPC_LIST_CLOUD) == 0 || d->IsSharedIn(IPC_LIST_CLOUD) != 0) continue;
    DeviceKey key{d->GetDeviceID(), IPC_LIST_CLOUD, -1};
    if (collected->FindByKey(nullptr, key, false) != nullptr) continue;
    // The record itself stays, as it may belong to other lists, and the indexes of this loop do
    // not shift.
    d->SetListOnline(-1, IPC_LIST_CLOUD);
    ++done.removed;
  }
  for (int32_t i = 0; i < collected->Count(); ++i) {
    IPCDEVICE* fresh = collected->Get(i);
    if (fresh == nullptr || fresh->IsInList(IPC_LIST_CLOUD) == 0) continue;
    DeviceKey any{fresh->GetDeviceID(), IPC_LIST_ALL, -1};
    IPCDEVICE* listed = list->FindByKey(nullptr, any, true);
    // Counted anew for each record, because earlier rounds may have filled the list. A device
    // already in the cloud list needs no new place and is updated even when it is full.
    bool full = lists->CountDevicesInList(IPC_LIST_CLOUD) >= IPC_CLOUD_LIST_CAP;
    if (listed != nullptr && (listed->IsInList(IPC_LIST_CLOUD) != 0 || !full)) {
      IPCApplyCloudFields(listed, fresh);
      lists->RebindDevice(listed);
      ++done.updated;
      continue;
    }
    if (full) {
      // Also a record kept from before that would come back into the list.
      ++done.leftOut;
      continue;
    }
    // The collection keeps its own record, so the list gets a copy; if Append refuses it, the copy
    // is released and counted as left out.
    IPCDEVICE* copy = new IPCDEVICE();
    IPCDEVICE::CopyFrom(fresh, copy);
    if (list->Append(copy) != 0) {
      IPCDEVICE::Release(copy);
      ++done.leftOut;
      continue;
    }
    lists->RebindDevice(copy);
    ++done.added;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
           "IPCAppExecutorCloud:: ##### LoadDeviceFromCloud add new device devid = %lld\n",
           (long long)copy->GetDeviceID());
  }
  lists->Unlock();
  if (outcome != nullptr) *outcome = done;
  return IPC_OK;
}
