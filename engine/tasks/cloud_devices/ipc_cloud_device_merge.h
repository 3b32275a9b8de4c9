// How the account's cloud devices come into the device list: the record of
// one answered device, the paging of the list request, the record built
// from an answer and the merge of the collected records into list type 0.
//
// Kept apart from the tasks so that the rules can be tried without a cloud:
// the paging stops at the end of the account, once the cloud list's cap of
// IPC_LIST_DEVICE_LIMIT devices is collected, or at the highest start index
// the cloud takes (an account above what can be loaded loads what fits, and
// the result says so); the merge
// takes out of the cloud list what the account no longer has (not the
// devices shared in to it), updates the cloud fields of the devices listed
// already (their local state stays) and adds the new ones while the cloud
// list has room.
//
// Threads: the merge takes the device-list lock itself; the rest is plain
// data of its caller.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device_list.h"
#include "engine/requests/cloud_devices/cloud_device_records.h"

class IPCAPPCONTEXT;

#define IPC_CLOUD_PAGE_LIMIT QZW_CLOUD_DEVICE_PAGE_MAX  // devices of one page (the cloud's limit)
// The highest start index the cloud takes: an account past it loads what
// the pages up to it hold.
#define IPC_CLOUD_PAGE_INDEX_MAX QZW_CLOUD_DEVICE_INDEX_MAX
#define IPC_CLOUD_LIST_CAP IPC_LIST_DEVICE_LIMIT
// Pages of one load: the cap's pages and as many again for records
// without a MAC, which are skipped; a cloud that keeps answering stops here.
#define IPC_CLOUD_LIST_PAGE_MAX (2 * ((IPC_CLOUD_LIST_CAP + IPC_CLOUD_PAGE_LIMIT - 1) / IPC_CLOUD_PAGE_LIMIT))
#define IPC_CLOUD_TYPE_TEXT_SIZE 64
#define IPC_CLOUD_ID_TEXT_SIZE 65      // a cloud device id (40 characters) in the tasks' lists
#define IPC_CLOUD_CAMERA_TYPE "RORIR.IPCAM"
#define IPC_CLOUD_RECORDER_TYPE "RORIR.NVR"

// One device of a list page or of a device-info answer.
struct IPCCloudDeviceFields {
  char model[256];
  char type[256];
  char name[256];
  char alias[65];
  char fwId[512];
  char hwId[263];
  int64_t mac;
  char cloudDeviceId[516];
  char hwVersion[512];
  char appServerUrl[263];
  int32_t status;  // 0 offline, else online
  int32_t sameRegion;
};

// Where the paging of one load stands.
class IPCCloudListPaging {
 public:
  int32_t NextIndex() const { return iNextIndex; }
  int32_t Total() const { return iTotal; }
  int32_t Pages() const { return iPages; }
  // After a page of answered records (those without a MAC included) with
  // the answer's "totalNum", collected being the records kept so far: 1
  // when another page is to be asked for, 0 when the load is complete or
  // has reached the cap (or the cloud stopped giving records).
  int32_t AfterPage(int32_t answered, int32_t totalNum, int32_t collected);
  // The account's devices never asked for (past the cap, or a cloud that
  // stopped giving records before its total).
  int32_t NotFetched() const { return iTotal > iNextIndex ? iTotal - iNextIndex : 0; }

 private:
  int32_t iNextIndex = 0;
  int32_t iTotal = 0;
  int32_t iPages = 0;
};

// What a merge did.
struct IPCCloudMergeOutcome {
  int32_t added;
  int32_t updated;
  int32_t removed;
  int32_t leftOut;  // new devices the full cloud list had no room for
};

// A fresh record (one reference, the caller's) of an answered device: the
// device id from the MAC, alias, cloud id, cloud list state, kind and
// sub-type of the type text, MAC, firmware and hardware ids, server URL,
// same-region mark and the user name "admin". Null for a MAC of 0.
IPCDEVICE* IPCMakeCloudDevice(const IPCCloudDeviceFields& fields);
// The cloud fields of an answer written into a listed record (the caller
// holds the device-list lock); the record's local state is left alone.
void IPCApplyCloudFields(IPCDEVICE* record, const IPCDEVICE* fresh);
// The merge of collected (records of IPCMakeCloudDevice) into the context's
// lists, under the device-list lock. 0, or -1 without lists or lock.
int32_t IPCMergeCloudDevices(IPCDeviceListContext* lists, IPCDEVICELIST* collected, IPCCloudMergeOutcome* outcome);
