// A device's disks and storage cards: the disk lists, formatting and its
// progress, and the loop-recording switch; and their readers.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/requests/system_storage/storage_request_table.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A video space the disk does not report is its whole space.
void ReadVideoSpace(QZWCOMMUNICATION* e, int commId, const char* key, const char* group, int index, char* out,
                    const char* fallback) {
  // A failed read does not reach the caller, as out then receives the fallback: with a free space
  // of "500" and no video_free_space, the video free space becomes "500" too. The out buffer must
  // hold IPC_DISK_SPACE_TEXT_SIZE bytes.
  if (DevReadText(e, commId, nullptr, key, group, index, out, IPC_DISK_SPACE_TEXT_SIZE) != 0) {
    UtilCopyText(out, IPC_DISK_SPACE_TEXT_SIZE, fallback);
  }
}

// The three requests that name a disk, two to format and one for progress, go through here, so a
// null name is refused in one place before anything is sent.
int SendDiskName(QZWCOMMHLIPC* self, const DevRequestSpec& request, const char* diskName, RecordQueue* q,
                 DeviceRoute r) {
  if (diskName == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue values[] = {DevText(diskName)};
  return self->SendTableRequest(request, values, q, r);
}

}  // namespace

int QZWCOMMHLIPC::FormatHarddisk(const char* diskName, RecordQueue* replyQueue, DeviceRoute route) {
  return SendDiskName(this, kFormatHarddiskSpec, diskName, replyQueue, route);
}

int QZWCOMMHLIPC::FormatSDCard(const char* diskName, RecordQueue* replyQueue, DeviceRoute route) {
  return SendDiskName(this, kFormatSDCardSpec, diskName, replyQueue, route);
}

int QZWCOMMHLIPC::GetHarddiskFormatStatus(const char* diskName, RecordQueue* replyQueue, DeviceRoute route) {
  return SendDiskName(this, kFormatStatusSpec, diskName, replyQueue, route);
}

int QZWCOMMHLIPC::GetHarddiskInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kHarddiskInfoSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetHarddiskConfig(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kHarddiskConfigSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetSDCardInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kSDCardInfoSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetSDCardConfig(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kSDCardConfigSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::SetSDCardLoop(int loop, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevNumber(loop)};
  return SendTableRequest(kSDCardLoopSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::SetHarddiskLoop(int loop, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevNumber(loop)};
  return SendTableRequest(kHarddiskLoopSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::SetStorageLoopStatus(int loop, int hasHarddisk, int hasSD, RecordQueue* replyQueue,
                                       DeviceRoute route) {
  // The card is switched only when the device has a card and no hard disk. With both, or with
  // neither, the request goes to the hard disk: hasHarddisk 1 and hasSD 1 leave the card's own
  // loop setting untouched.
  if (hasSD != 0 && hasHarddisk == 0) return SetSDCardLoop(loop, replyQueue, route);
  return SetHarddiskLoop(loop, replyQueue, route);
}

int QZWCOMMHLIPC::GetHarddiskCount(int commId) {
  if (pComm == nullptr) return 0;
  // Each disk is counted by its disk_name in hd_info. A negative count becomes 0, so callers can
  // use the result directly as a loop bound.
  int n = pComm->GetGroupValueCount("disk_name", "hd_info", commId, kHarddiskModule);
  return n > 0 ? n : 0;
}

int QZWCOMMHLIPC::OnGetHarddiskInfo(int commId, int index, HarddiskInfoEntry* entry) {
  if (entry == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // Only this read decides the return value. The two calls below use freeSpace and totalSpace as
  // they stand in the entry at that moment, so whatever fills those fields has to run before them.
  int result = DevReadReply(pComm, commId, kHarddiskModule, kDiskRequiredRow, kDiskRequiredCount, entry, index);
  ReadVideoSpace(pComm, commId, "video_free_space", "hd_info", index, entry->videoFreeSpace, entry->freeSpace);
  ReadVideoSpace(pComm, commId, "video_total_space", "hd_info", index, entry->videoTotalSpace, entry->totalSpace);
  // Older firmware leaves these out: they do not fail the disk.
  DevReadReply(pComm, commId, kHarddiskModule, kDiskOptionalRow, kDiskOptionalCount, entry, index);
  return result;
}

int QZWCOMMHLIPC::OnGetHarddiskFormatStatus(int commId, int* result, int* percent) {
  if (result == nullptr || percent == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The outcome of the percent read is dropped, so a reply without it can still succeed. The
  // return value says whether "result" could be read; the device's answer itself is in *result.
  pComm->GetValueInt(percent, "percent", commId, kHarddiskModule);
  return pComm->GetValueInt(result, "result", commId, kHarddiskModule);
}

int QZWCOMMHLIPC::OnGetHarddiskLoop(int commId, int* loop) {
  if (loop == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(loop, "loop", "harddisk", commId, kHarddiskModule);
}

int QZWCOMMHLIPC::OnGetSDCardLoop(int commId, int* loop) {
  if (loop == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(loop, "loop", "sd", commId, kSDModule);
}

int QZWCOMMHLIPC::OnGetSDCardInfo(int commId, HarddiskInfoEntry* array, int* count) {
  if (array == nullptr || count == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // There is no capacity argument: the limit given here is QZW_STORAGE_CAPACITY, and the caller's
  // array is expected to have room for that many entries.
  int n = StorageRowCount(pComm, commId, kSDModule, "disk_name", "sd_info", QZW_STORAGE_CAPACITY);
  int result = StorageReadRows(pComm, commId, kSDModule, kSDRow, kSDRowCount, array, n);
  for (int i = 0; i < n; ++i) {
    // For cards the video spaces are not looked up in the reply; they are always copies of the
    // whole free and total space, so the rows have to be read before this loop.
    UtilCopyText(array[i].videoFreeSpace, IPC_DISK_SPACE_TEXT_SIZE, array[i].freeSpace);
    UtilCopyText(array[i].videoTotalSpace, IPC_DISK_SPACE_TEXT_SIZE, array[i].totalSpace);
  }
  *count = n;
  // The count is already stored at this point, even when a row failed, so a caller must look at
  // the result before relying on the entries.
  return result;
}

int QZWCOMMHLIPC::OnGetStorageInfo(int commId, HarddiskInfoEntry* array, int* count, int capacity) {
  if (array == nullptr || count == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  *count = 0;
  int n = GetHarddiskCount(commId);
  // The capacity limits the disks kept, not the disks looked at, so skipped ones use up no room. A
  // capacity of 0 or less gives an empty list.
  for (int i = 0; i < n && *count < capacity; ++i) {
    HarddiskInfoEntry disk;
    // Fields that the reply leaves out then read as zero instead of whatever was on the stack;
    // OnGetHarddiskInfo does not report missing optional ones.
    memset(&disk, 0, sizeof(disk));
    // The first disk that cannot be read ends the list. The method still returns 0, with the disks
    // gathered up to there.
    if (OnGetHarddiskInfo(commId, i, &disk) != 0) break;
    // Types 0, 1, 0 give a count of 2, holding the disks at device indexes 0 and 2. A position in
    // the array is therefore not a disk index for OnGetHarddiskInfo.
    if (disk.type != 0) continue;  // remote disks are not this device's storage
    array[(*count)++] = disk;
  }
  return 0;
}
