// The storage task kit (ipc_storage_task_kit.h).
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"

#include <string.h>

#include "engine/context/ipc_thread_task.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// Gives the storage tasks their shared steps: finding the request object, choosing between disks
// and cards, posting tasks and notes, and writing a storage list into the device record. The
// disk-or-card choice is made from the device's storage API version both when the read is sent and
// when its reply is read, so the two must see the same version. Tasks and notes go out on the
// context's app out queue 0.
QZWCOMMHLIPC* IPCStorageRequestObject(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// Asks the device for its via-cloud value under the given list type. The device must not be null
// here, unlike in IPCStorageRequestObject.
DeviceRoute IPCStorageWholeDevice(IPCDEVICE* device, int32_t listType) {
  return DeviceRouteOf(device->GetRouteViaCloud(listType, 0), -1, -1);
}

int32_t IPCStorageUsesDisks(IPCDEVICE* device) { return device->IsStorageApiVersion2(-1) != 0 ? 1 : 0; }

int32_t IPCStorageSendRead(QZWCOMMHLIPC* ipc, IPCDEVICE* device, int32_t listType, RecordQueue* answers) {
  const DeviceRoute route = IPCStorageWholeDevice(device, listType);
  return IPCStorageUsesDisks(device) != 0 ? ipc->GetHarddiskInfo(answers, route) : ipc->GetSDCardInfo(answers, route);
}

// Picks the reader by the same test as IPCStorageSendRead, as the choice is not carried over from
// the request. disks needs room for QZW_STORAGE_CAPACITY entries.
int32_t IPCStorageReadList(QZWCOMMHLIPC* ipc, IPCDEVICE* device, int32_t commId, HarddiskInfoEntry* disks,
                           int32_t* count) {
  return IPCStorageUsesDisks(device) != 0 ? ipc->OnGetStorageInfo(commId, disks, count, QZW_STORAGE_CAPACITY)
                                          : ipc->OnGetSDCardInfo(commId, disks, count);
}

int32_t IPCStoragePostHandler(IPCAPPCONTEXT* context, IPCThreadTask* task) {
  // Set before posting, because the task may run on its own thread as soon as PostTask has it.
  task->SetOutQueue(context->GetAppOutQueue(0));
  return context->PostTask(task, 0);
}

bool IPCStoragePostNote(IPCAPPCONTEXT* context, uint32_t requestId, int32_t code, int64_t value, const char* line) {
  QZMESSAGE m;
  QZMessageClear(&m);
  // The id keeps its bits but may turn negative: 0x80000001 is sent as -2147483647, and a receiver
  // casts it back to compare.
  m.iID = static_cast<int32_t>(requestId);
  m.iParam0 = code;
  m.llParam = value;
  // A null context counts as a refused message; the test comes first so that the queue is not
  // asked of it.
  if (context == nullptr || QZMessageSend(&m, context->GetAppOutQueue(0)) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%s", line);
    return false;
  }
  return true;
}

void IPCStorageCopyDisk(IPCDiskEntry* to, const HarddiskInfoEntry& from) {
  // Callers may pass the result of GetStorage straight in; a null entry is skipped.
  if (to == nullptr) return;
  // Clears what the previous disk left, so a shorter name or size leaves no old characters behind
  // it.
  memset(to, 0, sizeof(*to));
  UtilCopyText(to->diskName, sizeof(to->diskName), from.diskName);
  to->rwAttr = from.rwAttr;
  UtilCopyText(to->freeSpace, sizeof(to->freeSpace), from.freeSpace);
  UtilCopyText(to->totalSpace, sizeof(to->totalSpace), from.totalSpace);
  UtilCopyText(to->videoFreeSpace, sizeof(to->videoFreeSpace), from.videoFreeSpace);
  UtilCopyText(to->videoTotalSpace, sizeof(to->videoTotalSpace), from.videoTotalSpace);
  to->status = from.status;
  to->detectStatus = from.detectStatus;
  to->type = from.type;
  to->recordDuration = from.recordDuration;
  to->recordFreeDuration = from.recordFreeDuration;
  to->recordStartTime = from.recordStartTime;
  to->loopRecordStatus = from.loopRecordStatus;
  to->writeProtect = from.writeProtect;
}

void IPCStorageStoreStorage(IPCDEVICE* device, const HarddiskInfoEntry* disks, int32_t count) {
  // A null list leaves the record as it was, even with count 0. To empty the record, pass a valid
  // pointer with count 0.
  if (device == nullptr || disks == nullptr) return;
  if (count < 0) count = 0;
  if (count > QZW_STORAGE_CAPACITY) count = QZW_STORAGE_CAPACITY;
  device->SetStorageCount(count);
  HarddiskInfoEntry empty;
  memset(&empty, 0, sizeof(empty));
  // Runs over every slot and not just count, so disks that are gone do not linger: with count 1,
  // slot 0 gets disks[0] and the later slots are cleared.
  for (int32_t i = 0; i < QZW_STORAGE_CAPACITY; ++i) {
    IPCStorageCopyDisk(device->GetStorage(i), i < count ? disks[i] : empty);
  }
}
