// IPCAppGetAllDevsForCloudStorageRecordTask builds the cloud-service
// context's list of device channels that have cloud-storage recordings:
//   step 11  the account's no longer bound devices, in pages of
//            IPC_UNBIND_PAGE_LIMIT, until the total the cloud gives was read
//            (a page that brings no device ends the paging: a total larger
//            than what the cloud ever returns would page without end);
//   step 12  each of them is asked for its latest event; one that has an
//            event is listed (unbound) and, when no list holds it yet, added
//            to the device list, online in list type 4;
//   step 13  every cloud device that records to the cloud (version 2), per
//            channel for recorders and multi-sensor cameras: a channel whose
//            stored storage service is active is listed at once, another is
//            asked for its latest event (a shared device only on the channels
//            shared in that play back locally, with the share's id).
// The list is emptied when the task starts; each listed channel's event
// count is -1 until a count of a date is stored. A page that cannot be read
// ends the task with IPC_ERR, and so does a device or probe that cannot be
// kept in the task's lists; a failed probe is the result's code (the first
// one) while the other probes still list their devices. The business token
// is renewed once (IPCCloudServiceFanOutTask); the result goes to appout
// unless a queue was set.
//
// Threads: the executor thread; device records are read under the
// device-list lock, released before anything is sent.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/requests/cloud_services/cloud_service_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_fan_out_task.h"
#include "engine/tasks/cloud_services/ipc_owner_share.h"
#include "vms-libs/util/qzarraylist.h"

class IPCDEVICE;

#define IPC_UNBIND_PAGE_LIMIT 20

class IPCAppGetAllDevsForCloudStorageRecordTask : public IPCCloudServiceFanOutTask {
 public:
  enum Step : int32_t { kUnbindPages = 11, kProbeUnbound = 12, kProbeOwn = 13 };

  // One probe: a device channel asked for its latest event. A device shared
  // to the user is asked under the owner share found while the device-list
  // lock was held; the id is empty for an own or unbound device.
  struct CommandGetEventRecord_s {
    char deviceId[QZW_SERVICE_DEVICE_ID_BYTES];
    int32_t channelId;
    int32_t commRequestId;  // 0 once answered, or when it could not be sent
    char shareId[IPC_OWNER_SHARE_ID_BYTES];
  };

  IPCAppGetAllDevsForCloudStorageRecordTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 private:
  int32_t ReadUnbindPage();
  // The probes of step 13 and the channels listed without one, read under
  // the device-list lock.
  void CollectOwnProbes(std::vector<QZWCloudStorageDevsWithEventRecord_s>* listedNow);
  void CheckChannelService(IPCDEVICE* device, int32_t channel,
                           std::vector<QZWCloudStorageDevsWithEventRecord_s>* listedNow);
  void ProbeOwnDevice(IPCDEVICE* device, int32_t channel);
  // 0, or IPC_ERR when the probe could not be listed.
  int32_t AddProbe(const char* deviceId, int32_t channel, const char* shareId);
  int32_t SendProbes();
  int32_t PollProbes(int32_t step);
  void AddDeviceWithRecord(const CommandGetEventRecord_s& probe, int32_t unbound);
  static void OwnRecord(QZWCloudStorageDevsWithEventRecord_s* out, IPCDEVICE* device, int32_t channel);
  void List(const QZWCloudStorageDevsWithEventRecord_s& record);

  QZArrayList<QZWCloudStorageUnbindDevice_s> unbind;
  QZArrayList<CommandGetEventRecord_s> probes;
  int32_t iPageStart = 0;
  int32_t iTotal = 0;
  // 1 when a probe of step 13 could not be listed (found under the lock).
  int32_t iProbeListFailed = 0;
};
