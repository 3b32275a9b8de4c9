// The context's storage readers: the disk lists and the loop switch of a
// device's replies into its record, and the disk re-read that the format
// task waits for.
//
// The device-list lock guards the record and its request object; the
// re-read takes it to send and to read, never across the wait.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <memory>
#include <new>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::PeekHarddiskInfo(int32_t* status, IPCDEVICE* device, int32_t commId) {
  // Set to 0 even if the read fails below, so a caller must go by the return value and not by
  // status.
  if (status != nullptr) *status = 0;
  StorageListLock lock(this);
  QZWCOMMHLIPC* ipc = IPCStorageRequestObject(device);
  if (ipc == nullptr) return IPC_ERR;
  int32_t count = ipc->GetHarddiskCount(commId);
  // Checked before the record is touched, so a count beyond the record's room leaves the earlier
  // disks and their count in place.
  if (count > IPC_DEVICE_HARD_DISKS) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Too many hard disks\n");
    return IPC_ERR;
  }
  device->SetHarddiskCount(count);
  int32_t result = IPC_OK;
  // Declared outside the loop because it marks the first slot without fresh data, which is where
  // the clearing below starts.
  int32_t filled = 0;
  for (; filled < count; ++filled) {
    HarddiskInfoEntry disk;
    memset(&disk, 0, sizeof(disk));
    if (ipc->OnGetHarddiskInfo(commId, filled, &disk) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek hard disk info from comm stash\n");
      result = IPC_ERR;
      break;
    }
    IPCStorageCopyDisk(device->GetHardDisk(filled), disk);
  }
  // Clears each slot that this reply did not fill, so no disk of an earlier reply lingers. With 2
  // disks reported, slots 0 and 1 are new and the rest zeroed; if reading disk 1 fails, slot 1 is
  // zeroed as well.
  for (int32_t i = filled; i < IPC_DEVICE_HARD_DISKS; ++i) memset(device->GetHardDisk(i), 0, sizeof(IPCDiskEntry));
  return result;
}

int32_t IPCAPPCONTEXT::PeekSDInfo(int32_t* status, IPCDEVICE* device, int32_t commId) {
  if (status != nullptr) *status = 0;
  return IPCStorageCall(this, device, [&](QZWCOMMHLIPC* ipc) {
    HarddiskInfoEntry disks[QZW_STORAGE_CAPACITY];
    memset(disks, 0, sizeof(disks));
    int32_t count = 0;
    // The list is read into local entries first and stored only when the read succeeded, so a
    // failure leaves the device's storage record as it was.
    if (IPCStorageReadList(ipc, device, commId, disks, &count) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek sd info\n");
      return IPC_ERR;
    }
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: sd info num %d\n", count);
    IPCStorageStoreStorage(device, disks, count);
    return IPC_OK;
  });
}

int32_t IPCAPPCONTEXT::PeekStorageLoopStatus(int32_t* status, IPCDEVICE* device, int32_t commId) {
  if (status != nullptr) *status = 0;
  return IPCStorageCall(this, device, [&](QZWCOMMHLIPC* ipc) {
    int32_t loop = 0;
    // True for each device that is not a camera and for a camera with storage API version 2; these
    // are asked for the hard-disk loop. Only a camera without that version is asked for the
    // SD-card loop, and the choice must match the reply that commId stands for.
    bool disks = device->GetDeviceType() != IPC_KIND_CAMERA || device->IsStorageApiVersion2(-1) != 0;
    if ((disks ? ipc->OnGetHarddiskLoop(commId, &loop) : ipc->OnGetSDCardLoop(commId, &loop)) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek storage loop status\n");
      return IPC_ERR;
    }
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: storage loop status %d\n", loop);
    device->SetStorageLoopStatus(loop);
    return IPC_OK;
  });
}

int32_t IPCAPPCONTEXT::DoGetDiskInfo(int32_t* status, IPCDEVICE* device, const DeviceRef& ref) {
  // Starts as a failure, so that a failed send or a wait without an answer does not leave an old
  // value behind.
  if (status != nullptr) *status = IPC_ERR;
  if (device == nullptr) return IPC_ERR;
  // The same queue goes to the send and to the wait; with two different ones the answer would not
  // be found.
  RecordQueue* queue = GetCommOutQueue(1);
  int32_t commId = IPCStorageCall(
      this, device, [&](QZWCOMMHLIPC* ipc) { return IPCStorageSendRead(ipc, device, ref.iListType, queue); });
  // Command ids start at 1, so anything lower means that there is nothing to wait for.
  if (commId < 1) return IPC_ERR;
  QZMESSAGE message;
  // Clearing the message gives iID a defined value for the test after the wait, even if no message
  // came.
  QZMessageClear(&message);
  int32_t value = 0;
  int32_t r = IPCUtils::WaitForTaskResult(&value, static_cast<uint32_t>(commId), kDeviceReadWaitMs, &message, queue);
  // The value is taken only from a message of this command, and not when the wait failed with
  // value 0: that pair would look like success, so IPC_ERR stays in status.
  if (status != nullptr && message.iID == commId && (r == IPC_OK || value != 0)) *status = value;
  if (r != IPC_OK) return r;
  // Null is passed because PeekSDInfo sets its status to 0 at the start, which would wipe the code
  // just stored.
  return PeekSDInfo(nullptr, device, commId);
}

int32_t IPCAPPCONTEXT::PeekRecordPlan(int32_t* subCode, IPCDEVICE* device, int32_t commId, const int32_t* channels,
                                      int32_t count) {
  if (subCode != nullptr) *subCode = 0;
  if (channels == nullptr || count <= 0) return IPC_ERR;
  // One zeroed plan for each requested channel; the failed allocation is seen as null and not as
  // an exception.
  std::unique_ptr<RecordPlanChannel[]> plans(new (std::nothrow) RecordPlanChannel[count]());
  if (plans == nullptr) return IPC_ERR;
  int32_t r = IPCStorageCall(this, device, [&](QZWCOMMHLIPC* ipc) {
    int32_t read = ipc->OnGetRecordPlan(commId, channels, count, plans.get());
    if (read == 0) {
      IPCRecordPlan kept;
      static_assert(sizeof(kept) == sizeof(plans[0]), "a channel's plan is the device record's plan");
      // Only the first plan goes into the device record: for channels 2 and 5 both are read, but
      // just entry 0 is kept. The byte copy between the two types relies on the size check above.
      memcpy(&kept, &plans[0], sizeof(kept));
      device->SetRecordPlan(&kept);
    }
    return read;
  });
  // The caller gets the raw code in subCode and the mapped one as return value, so the detail is
  // not lost in the mapping.
  if (subCode != nullptr) *subCode = r;
  return r == 0 ? IPC_OK : IPCUtils::MapCommError(r);
}
