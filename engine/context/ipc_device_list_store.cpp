// The dev.db reads and writes of the device list. Without a database
// nothing is stored and the writes report success.
#include "engine/context/ipc_device_list_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCDeviceListContext::SaveDevice(IPCDEVICE* record) {
  if (record == nullptr) return IPC_ERR;
  if (pDatabase == nullptr) return 0;
  IPCDEVICELIST one;
  IPCDEVICE* copy = new IPCDEVICE();
  IPCDEVICE::CopyFrom(record, copy);
  if (one.Append(copy) != 0) {
    IPCDEVICE::Release(copy);
    return IPC_ERR;
  }
  return pDatabase->SaveDeviceList(&one);
}

int32_t IPCDeviceListContext::SaveDevices(IPCDEVICELIST* list) {
  if (list == nullptr) return IPC_ERR;
  return pDatabase != nullptr ? pDatabase->SaveDeviceList(list) : 0;
}

int32_t IPCDeviceListContext::SaveDeviceList() { return SaveDevices(&deviceList); }

int32_t IPCDeviceListContext::SaveChannels() {
  return pDatabase != nullptr ? pDatabase->SaveDeviceDetails(&deviceList) : 0;
}

int32_t IPCDeviceListContext::SaveDevicesWithChannels(IPCDEVICELIST* devices) {
  if (devices == nullptr) return IPC_ERR;
  return pDatabase != nullptr ? pDatabase->SaveDevicesWithDetails(devices, &deviceList) : 0;
}

int32_t IPCDeviceListContext::WriteAll() {
  // Devices, capabilities and channels in one transaction: a save that
  // fails or is cut short leaves the previous save whole in all three.
  return pDatabase != nullptr ? pDatabase->SaveDeviceListWhole(&deviceList) : 0;
}

int32_t IPCDeviceListContext::LoadFromDatabase() {
  if (databaseLoaded.exchange(1) != 0) return 0;
  int32_t failed = 0;
  // Read aside first, so the list lock is not held while SQLite works.
  IPCDEVICELIST loaded;
  IPCGroupTreeNode* stored = IPCGroupTreeNode::InitEmptyGroupNode();
  stored->SetGroupInfoCopy(cloudRoot->GetGroupInfo());
  if (pDatabase != nullptr) {
    failed |= pDatabase->LoadDeviceList(&loaded);
    failed |= pDatabase->LoadDeviceCapability(&loaded);
    failed |= pDatabase->LoadChannelInfo(&loaded);
    failed |= pDatabase->LoadGroupTree(stored, IPC_LIST_CLOUD);
  }
  if (Lock() != 0) {
    delete stored;
    return IPC_ERR;
  }
  for (int32_t i = loaded.Count() - 1; i >= 0; i--) {
    IPCDEVICE* d = loaded.Get(i);
    // A device added since start is newer than its stored row; only a
    // cloud list state the sign-in's clear took away comes back from it.
    DeviceKey key{d->GetDeviceID(), IPC_LIST_ALL, -1};
    IPCDEVICE* listed = deviceList.FindByKey(nullptr, key, true);
    if (listed == nullptr) continue;
    if (listed->IsInList(IPC_LIST_CLOUD) == 0 && d->IsInList(IPC_LIST_CLOUD) != 0)
      listed->SetListOnline(d->GetListOnline(IPC_LIST_CLOUD), IPC_LIST_CLOUD);
    loaded.RemoveAt(i);
  }
  for (int32_t i = 0; i < loaded.Count(); i++) {
    IPCDEVICE* d = loaded.Get(i);
    // The loaded list's reference is the load's own.
    if (deviceList.AppendShared(d) == 0) RebindDevice(d, 1);
  }
  {
    UtilMutexHold groups(&groupLock);
    while (stored->ChildCount() > 0) {
      IPCGroupTreeNode* child = stored->ChildAt(0);
      stored->FindChild(child);
      if (cloudRoot->AppendChild(child) != 0) delete child;
    }
  }
  Unlock();
  delete stored;
  RebuildLocalPreviewOrder();
  RebuildCloudPreviewOrder();
  if (failed != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCDeviceListContext::  load from db failed\n");
  return failed != 0 ? IPC_ERR : 0;
}
