// The record-plan advance and playback handler tasks of a device: read and
// set the seconds recorded before and after an event, read the playback
// speeds it offers and the intervals of its condensed video.
//
// Each is a storage handler task (IPCStorageDeviceTask: a remote-device
// task on the whole device, one result with its own texts); what a reply
// gives is kept in the device record under the device-list lock, and a
// reply that cannot be read fails the task with the record as it was.
#pragma once
#include <stdint.h>

#include "engine/tasks/system_storage/ipc_storage_disk_tasks.h"

class IPCAPPDEVGETPLANADVANCETASK : public IPCStorageDeviceTask {
 public:
  IPCAPPDEVGETPLANADVANCETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPDEVSETPLANADVANCETASK : public IPCStorageDeviceTask {
 public:
  IPCAPPDEVSETPLANADVANCETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                              int32_t preRecord, int32_t delayRecord);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  PlanAdvanceConfig advance;
};

// At most QZW_SCALE_CAPACITY speeds, kept as the device's scale pairs.
class IPCAPPGETPLAYBACKSCALECAPABILITYTASK : public IPCStorageDeviceTask {
 public:
  IPCAPPGETPLAYBACKSCALECAPABILITYTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

// The intervals of a camera's condensed video, kept whole in the record.
class IPCAppDevGetCondenseVideoIntervalTask : public IPCStorageDeviceTask {
 public:
  IPCAppDevGetCondenseVideoIntervalTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};
