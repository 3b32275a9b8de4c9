// The cloud requests of the cloud device list tasks, in one place: the
// account's device pages and one device's information, cloud-storage
// support, last offline times and QR codes (the account's cloud object),
// and the authority data (the device-management object). Each is a thin
// call of its request class that reads the answer into the tasks' own
// records, so the tasks stay free of the classes' argument orders.
//
// Threads: the caller's; the request objects guard their engines.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_records.h"
#include "engine/tasks/cloud_devices/ipc_cloud_device_merge.h"
#include "vms-libs/util/record_queue.h"

class IPCAPPCONTEXT;
class QZWCOMMHL;
class QZWCOMMHLCLOUD;

#define IPC_STORAGE_VERSION_SIZE 17  // "storageVersion", 16 characters
#define IPC_OFFLINE_TIME_SIZE 64

// One "statusList" entry of a cloud-storage support answer.
struct IPCStorageSupportEntry {
  int32_t errorCode;
  int32_t isSupport;
  char deviceId[IPC_CLOUD_ID_TEXT_SIZE];
  char storageVersion[IPC_STORAGE_VERSION_SIZE];
};

namespace IPCCloudDeviceCalls {

// ---- device list and device info (account cloud object) ----
// The page of index with at most limit devices of the camera and recorder
// types: the comm id, or a code below 1.
int32_t RequestPage(QZWCOMMHLCLOUD* cloud, int32_t index, int32_t limit, RecordQueue* answers);
// At most capacity devices of the answer into out, *count what was
// written, *total the answer's "totalNum". 0, or the reader's code.
int32_t ReadPage(QZWCOMMHLCLOUD* cloud, int32_t commId, IPCCloudDeviceFields* out, int32_t capacity,
                 int32_t* count, int32_t* total);
int32_t RequestInfo(QZWCOMMHLCLOUD* cloud, const char* cloudDeviceId, RecordQueue* answers);
// The answer's device into out (its cloud id is not in the answer). 0, or
// the reader's code.
int32_t ReadInfo(QZWCOMMHLCLOUD* cloud, int32_t commId, IPCCloudDeviceFields* out);

// ---- cloud storage, offline times, QR codes ----
int32_t RequestStorageSupport(QZWCOMMHLCLOUD* cloud, const char* const* ids, int32_t count, RecordQueue* answers);
// The answer's "statusList" entries into out (at most capacity), *count
// what was written. 0, or the reader's code.
int32_t ReadStorageSupport(QZWCOMMHLCLOUD* cloud, int32_t commId, IPCStorageSupportEntry* out, int32_t capacity,
                           int32_t* count);
int32_t RequestOfflineTimes(QZWCOMMHLCLOUD* cloud, const char* const* ids, int32_t count, RecordQueue* answers);
// At most capacity "offlineTimeList" entries: times[i] (IPC_OFFLINE_TIME_SIZE
// bytes each) and codes[i]; *count what was written. 0, or the reader's code.
int32_t ReadOfflineTimes(QZWCOMMHLCLOUD* cloud, int32_t commId, char (*times)[IPC_OFFLINE_TIME_SIZE], int32_t* codes,
                         int32_t capacity, int32_t* count);
int32_t RequestQrCode(QZWCOMMHLCLOUD* cloud, const char* cloudDeviceId, RecordQueue* answers);
// The QR code of an answer stored in the cloud-list device of that cloud
// id (the context's reader, which takes the device-list lock). 0, or -1
// with the reader's code in *subCode.
int32_t StoreQrCode(IPCAPPCONTEXT* context, int32_t* subCode, const char* cloudDeviceId, int32_t commId);

// ---- authority data (device-management object) ----
int32_t RequestAuthority(QZWCOMMHL* dm, const char* cloudDeviceId, RecordQueue* answers);
// The answer into out. 0, or the reader's code (out then as it was).
int32_t ReadAuthority(QZWCOMMHL* dm, int32_t commId, IPCAuthorityData* out);

}  // namespace IPCCloudDeviceCalls
