// The cloud-storage tasks over every device of the account.
//
// IPCAppGetServiceInfoForAllDeviceTask asks the service information of
// every cloud-listed device and channel, at most IPC_ALL_SERVICE_SLOTS
// requests in flight: the cloud-storage service (kind 0) of devices that
// record to the cloud version 2 when flag bit 0 is set, the video-share
// service (kind 1) of devices that share video when bit 1 is set or that
// are online. Recorders and multi-sensor cameras are asked per channel.
// Each answer is stored into the cloud-service context as the single
// service request stores it. A batch that fills the last slot with a
// channel's storage request ends there, and the next batch begins with that
// request again; batches follow until every device was walked. It ends with
// broadcast 13 and the first failure of its answers (never an OR of codes).
//
// IPCAppGetDevsEventRecordNumForDateTask asks, for the date, the event
// count of every bound device of the context's list of devices with
// records, and stores each count there; a device no longer in the cloud
// list is not asked. An entry that cannot be kept fails the task (IPC_ERR)
// before anything is sent.
//
// Both renew the business token once when the cloud says it expired and
// send their batch again (IPCCloudServiceFanOutTask); a time-out withdraws
// what is pending; their result goes to appout unless a queue was set.
//
// Threads: the executor thread; device records are read under the
// device-list lock, released before anything is sent.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_fan_out_task.h"
#include "vms-libs/util/qzarraylist.h"

#define IPC_ALL_SERVICE_SLOTS 64
#define IPC_ALL_SERVICE_ID_BYTES 65
#define IPC_RECORD_NUM_DATE_BYTES 16
// The date a count request carries (the task's date, with room to spare).
#define IPC_RECORD_NUM_ENTRY_DATE_BYTES 19

// Bits of the service flags.
enum IPCAllServiceFlag : int32_t {
  IPC_ALL_SERVICE_STORAGE = 1,
  IPC_ALL_SERVICE_SHARE = 2,
};

class IPCAppGetServiceInfoForAllDeviceTask : public IPCCloudServiceFanOutTask {
 public:
  static constexpr int32_t kBatchStep = 0;

  IPCAppGetServiceInfoForAllDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t serviceFlags);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

  // Where the walk stands, for the tests.
  int32_t GetDeviceCursor() const { return iDeviceCursor; }
  int32_t GetBatchCount() const { return iBatches; }

 private:
  struct Slot {
    char deviceId[IPC_ALL_SERVICE_ID_BYTES];
    int32_t channel;
    int32_t kind;
  };
  // Walks the devices from the cursors into slots (device-list lock held).
  void FillSlots();
  // Adds a slot; true when the batch is full after it.
  bool AddService(const char* deviceId, int32_t channel, int32_t kind);

  std::vector<Slot> batch;
  int32_t iServiceFlags = 0;
  int32_t iDeviceCursor = 0;
  int32_t iChannelCursor = 0;
  int32_t iDeviceCount = 0;
  // The cursors the batch began at: a resend after the renewal starts there.
  int32_t iBatchDevice = 0;
  int32_t iBatchChannel = 0;
  int32_t iBatches = 0;
};

class IPCAppGetDevsEventRecordNumForDateTask : public IPCCloudServiceFanOutTask {
 public:
  static constexpr int32_t kBatchStep = 0;

  // One device channel whose count of the date is asked.
  struct CommandGetEventRecordNum_s {
    char deviceId[IPC_ALL_SERVICE_ID_BYTES];
    char date[IPC_RECORD_NUM_ENTRY_DATE_BYTES];
    int32_t channelId;
    int32_t commRequestId;  // 0 when not asked (no longer bound) or answered
  };

  IPCAppGetDevsEventRecordNumForDateTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* date);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 private:
  char acDate[IPC_RECORD_NUM_DATE_BYTES] = {};
  // One slot of the batch per entry, in order.
  QZArrayList<CommandGetEventRecordNum_s> entries;
  // 1 when an entry could not be listed: the send then fails.
  int32_t iEntryListFailed = 0;
};
