// What the storage and channel-manager tasks and readers share: the
// device-list lock of one step, the device's request object and its
// whole-device route, the storage list read (disks or cards), and the disks
// of a storage reply in the device record's form.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_blocks.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"

class QZWCOMMHLIPC;
struct RecordQueue;

// The device-list lock for one step; without a list (a record nobody else
// sees) there is nothing to lock.
class StorageListLock {
 public:
  explicit StorageListLock(IPCAPPCONTEXT* context)
      : list_(context != nullptr ? context->GetDeviceListContext() : nullptr) {
    if (list_ != nullptr && list_->Lock() != 0) list_ = nullptr;
  }
  ~StorageListLock() {
    if (list_ != nullptr) list_->Unlock();
  }
  StorageListLock(const StorageListLock&) = delete;
  StorageListLock& operator=(const StorageListLock&) = delete;

 private:
  IPCDeviceListContext* list_;
};

// The device's request object, or null (no device, or not a device comm).
QZWCOMMHLIPC* IPCStorageRequestObject(IPCDEVICE* device);
// The whole device on the route of its list.
DeviceRoute IPCStorageWholeDevice(IPCDEVICE* device, int32_t listType);
// 1 when the device keeps recordings on the disks of "harddisk_manage"
// (storage API version 2), 0 for the cards of "sd_manage".
int32_t IPCStorageUsesDisks(IPCDEVICE* device);
// The storage list read: hard disks on storage API version 2, else cards.
int32_t IPCStorageSendRead(QZWCOMMHLIPC* ipc, IPCDEVICE* device, int32_t listType, RecordQueue* answers);
// Reads that list of commId into disks (QZW_STORAGE_CAPACITY); the reader's code.
int32_t IPCStorageReadList(QZWCOMMHLIPC* ipc, IPCDEVICE* device, int32_t commId, HarddiskInfoEntry* disks,
                           int32_t* count);

// call(ipc) on the device's request object under the device-list lock;
// IPC_ERR when the device has none.
template <typename Call>
int32_t IPCStorageCall(IPCAPPCONTEXT* context, IPCDEVICE* device, Call call) {
  StorageListLock lock(context);
  QZWCOMMHLIPC* ipc = IPCStorageRequestObject(device);
  return ipc != nullptr ? call(ipc) : IPC_ERR;
}

// The listed device of id, held while make(device) makes its executor
// task, which is then posted (its out queue as make left it).
// IPC_ERR_ARGUMENT without an id, IPC_ERR_NO_DEVICE without the device,
// IPC_ERR (nothing posted) when make gives no task.
template <typename Make>
int32_t IPCStoragePostExecutor(IPCAPPCONTEXT* context, const IPCDeviceId* id, Make make) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  IPCDEVICE* device = nullptr;
  if (context->HoldListedDevice(id, &device) != IPC_OK || device == nullptr) return IPC_ERR_NO_DEVICE;
  auto* task = make(device);
  IPCDEVICE::Release(device);
  return task != nullptr ? context->PostTask(task, 1) : IPC_ERR;
}

// A handler task posted to the handler thread, reporting on appout.
int32_t IPCStoragePostHandler(IPCAPPCONTEXT* context, IPCThreadTask* task);

// Puts {requestId, code, value} on appout; false (line logged) when refused.
bool IPCStoragePostNote(IPCAPPCONTEXT* context, uint32_t requestId, int32_t code, int64_t value, const char* line);

// One disk: the durations as whole numbers (clamped), the recording start
// as its decimal text, every text cut to its field. The caller holds the
// device-list lock for this and the next.
void IPCStorageCopyDisk(IPCDiskEntry* to, const HarddiskInfoEntry& from);
// The three-disk storage record and its count (0..QZW_STORAGE_CAPACITY).
void IPCStorageStoreStorage(IPCDEVICE* device, const HarddiskInfoEntry* disks, int32_t count);
