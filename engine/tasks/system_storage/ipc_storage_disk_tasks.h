// The storage handler tasks of a device: read its hard disks or storage
// cards, switch loop recording, format a disk, and read or set the cloud
// storage upload strategy of its channels.
//
// Each is a remote-device handler task (IPCBaseRemoteDeviceTask: Send, a
// 15 s wait, one re-login on an expired session, OnResponse, one result).
// Every request goes to the whole device on the route of the task's list,
// with internal-commout for the answer; OnResponse does nothing unless the
// device took the request. Writes into the device and channel records are
// made under the device-list lock.
//
// Storage API version 2 (IPCDEVICE::IsStorageApiVersion2: every recorder,
// and a camera whose module capabilities say so) keeps recordings on the disks of
// "harddisk_manage", any other camera on the cards of "sd_manage".
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/ipc_base_device_task.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"

class QZWCOMMHLIPC;
struct DeviceRoute;

// The three result texts of a task and the helpers the tasks share.
class IPCStorageDeviceTask : public IPCBaseRemoteDeviceTask {
 public:
  IPCStorageDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t success,
                       int32_t failure, int32_t timeout);
  int32_t ReportResult() override;

 protected:
  // The device's request object, or null.
  QZWCOMMHLIPC* RequestObject() const;
  DeviceRoute WholeDevice() const;
  RecordQueue* AnswerQueue() const;
  int32_t UsesDisks() const;
  // Under the device-list lock: read(ipc) on the device's request object,
  // its code the sub-code; on 0, keep() stores what was read, else the task
  // fails (IPC_ERR) with the record as it was.
  template <typename Read, typename Keep>
  void ReadAndKeep(Read read, Keep keep);

 private:
  int32_t texts[3];
};

template <typename Read, typename Keep>
void IPCStorageDeviceTask::ReadAndKeep(Read read, Keep keep) {
  StorageListLock lock(pContext);
  QZWCOMMHLIPC* ipc = RequestObject();
  iSubCode = ipc != nullptr ? read(ipc) : IPC_ERR;
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return;
  }
  keep();
}

class IPCAPPDEVICEGETHARDDISKINFOTASK : public IPCStorageDeviceTask {
 public:
  IPCAPPDEVICEGETHARDDISKINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  // The table is stored; a reply the table refuses (more than 32 disks) or
  // cannot read fails the task (IPC_ERR, text 196) with the table kept.
  int32_t OnResponse() override;
};

class IPCAPPDEVICEGETSDCARDINFOTASK : public IPCStorageDeviceTask {
 public:
  IPCAPPDEVICEGETSDCARDINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPSETSTORAGELOOPSTATUSTASK : public IPCStorageDeviceTask {
 public:
  IPCAPPSETSTORAGELOOPSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t loop);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  int32_t loop;
};

// Formats one disk, then re-reads the disks (the device reports
// "formatting" in the disk's status); the storage broadcast (kind 2) goes
// out before the result on every path, a failed format too.
class IPCAPPDEVICEFORMATSDCARDTASK : public IPCStorageDeviceTask {
 public:
  static constexpr int32_t kStorageBroadcast = 2;
  // diskName: cut to IPC_DISK_NAME_SIZE - 1 characters.
  IPCAPPDEVICEFORMATSDCARDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                               const char* diskName);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t ReportResult() override;

 private:
  char diskName[IPC_DISK_NAME_SIZE];
};

// Reads the upload strategy of every channel index (256): each channel the
// device's list holds gets its mode and its seven idle windows (a channel
// of mode 0 seven zeroed windows). A reply of more channels is refused.
class IPCAPPDevGetCloudStorageUploadStrategyTask : public IPCStorageDeviceTask {
 public:
  IPCAPPDevGetCloudStorageUploadStrategyTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPDevSetCloudStorageUploadStrategyTask : public IPCStorageDeviceTask {
 public:
  // channels: count channel ids (count cut to 0..QZW_UPLOAD_CHANNELS);
  // plans: seven windows.
  IPCAPPDevSetCloudStorageUploadStrategyTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                             const QZWPlan_s* plans, const int32_t* channels, int32_t count,
                                             int32_t uploadMode);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  QZWPlan_s plans[IPC_WEEK_DAYS];
  int32_t channels[QZW_UPLOAD_CHANNELS];
  int32_t channelCount;
  int32_t uploadMode;
};
