// The storage request functions of the app context. The handler tasks
// (ipc_storage_disk_tasks.h) report on appout and find their device when
// they run (IPC_ERR_NO_DEVICE then); the format executor tasks
// (ipc_storage_format_tasks.h) get the device found here (-6 without).
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/system_storage/ipc_storage_disk_tasks.h"
#include "engine/tasks/system_storage/ipc_storage_format_tasks.h"
#include "engine/tasks/system_storage/ipc_storage_plan_tasks.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"

int32_t IPCAPPCONTEXT::DevReqGetHardDiskInfo(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  return IPCStoragePostHandler(this, new IPCAPPDEVICEGETHARDDISKINFOTASK(outId, this, *id));
}

int32_t IPCAPPCONTEXT::DevReqGetSDCardInfo(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  return IPCStoragePostHandler(this, new IPCAPPDEVICEGETSDCARDINFOTASK(outId, this, *id));
}

int32_t IPCAPPCONTEXT::DevReqSetStorageLoopStatus(uint32_t* outId, const IPCDeviceId* id, int32_t loop) {
  // The device takes 0 or 1: any other value is refused here, not sent.
  if (id == nullptr || (loop != 0 && loop != 1)) return IPC_ERR_ARGUMENT;
  return IPCStoragePostHandler(this, new IPCAPPSETSTORAGELOOPSTATUSTASK(outId, this, *id, loop));
}

int32_t IPCAPPCONTEXT::DevReqFormatStorage(uint32_t* outId, const IPCDeviceId* id, const char* diskName) {
  // A cut disk name would format another disk.
  if (id == nullptr || diskName == nullptr || diskName[0] == '\0' || strlen(diskName) >= IPC_DISK_NAME_SIZE) {
    return IPC_ERR_ARGUMENT;
  }
  return IPCStoragePostHandler(this, new IPCAPPDEVICEFORMATSDCARDTASK(outId, this, *id, diskName));
}

int32_t IPCAPPCONTEXT::DevReqGetCloudStorageUploadStrategy(uint32_t* outId, const IPCDeviceId* id) {
  if (id == nullptr) return IPC_ERR_ARGUMENT;
  return IPCStoragePostHandler(this, new IPCAPPDevGetCloudStorageUploadStrategyTask(outId, this, *id));
}

int32_t IPCAPPCONTEXT::DevReqSetCloudStorageUploadStrategy(uint32_t* outId, const IPCDeviceId* id,
                                                           const int32_t* channels, int32_t count, int32_t uploadMode,
                                                           const QZWPlan_s* plans) {
  if (id == nullptr || plans == nullptr || count < 0 || count > QZW_UPLOAD_CHANNELS ||
      (count > 0 && channels == nullptr) || (uploadMode != 0 && uploadMode != 1)) {
    return IPC_ERR_ARGUMENT;
  }
  return IPCStoragePostHandler(
      this, new IPCAPPDevSetCloudStorageUploadStrategyTask(outId, this, *id, plans, channels, count, uploadMode));
}

namespace {

// The device of id, held, for an executor task; -6 when it is not listed,
// -4 for a disk name that is empty or does not fit (a cut name would name
// another disk).
template <typename Make>
int32_t PostFormatTask(IPCAPPCONTEXT* context, const IPCDeviceId* id, const char* diskName, Make make) {
  if (id == nullptr || diskName == nullptr || diskName[0] == '\0' || strlen(diskName) >= IPC_DISK_NAME_SIZE) {
    return IPC_ERR_ARGUMENT;
  }
  return IPCStoragePostExecutor(context, id, make);
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqFormatDisk(uint32_t* outId, const IPCDeviceId* id, const char* diskName) {
  return PostFormatTask(this, id, diskName, [&](IPCDEVICE* device) {
    return new IPCDevFormatDiskTask(outId, this, device, id->iListType, diskName);
  });
}

int32_t IPCAPPCONTEXT::DevReqWaitUntilFormatDiskFinish(uint32_t* outId, const IPCDeviceId* id, const char* diskName) {
  return PostFormatTask(this, id, diskName, [&](IPCDEVICE* device) {
    return new IPCAppDevWaitUntilFormatDiskFinishTask(outId, this, device, id->iListType, diskName);
  });
}

namespace {

// The record-plan task of one channel; its out queue appout, or
// internal-appout when internal is non-zero.
IPCDevRecordPlanTask* RecordPlanTask(uint32_t* outId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                     const IPCDeviceId* id, int32_t channel, int32_t internal) {
  IPCDevRecordPlanTask* task = new IPCDevRecordPlanTask(outId, context, device, id->iListType, &channel, 1);
  task->SetOutQueue(context->GetAppOutQueue(internal != 0 ? 1 : 0));
  return task;
}

}  // namespace

int32_t IPCAPPCONTEXT::DevReqRecordPlan(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t sync) {
  return IPCStoragePostExecutor(this, id, [&](IPCDEVICE* device) {
    return RecordPlanTask(outId, this, device, id, channel, sync);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetRecordPlan(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t mode) {
  return IPCStoragePostExecutor(this, id, [&](IPCDEVICE* device) -> IPCDevRecordPlanTask* {
    // The mode is looked at once the device is found; it is not the task's.
    if (mode != 0 && mode != 1) return nullptr;
    IPCDevRecordPlanTask* task = RecordPlanTask(outId, this, device, id, channel, 0);
    task->PrepareGet();
    return task;
  });
}

int32_t IPCAPPCONTEXT::DevReqSetRecordPlan(uint32_t* outId, const IPCDeviceId* id, int32_t channel, int32_t count,
                                           const IPCRecordPlanSegment* segments, int32_t enabled) {
  return IPCStoragePostExecutor(this, id, [&](IPCDEVICE* device) {
    IPCDevRecordPlanTask* task = RecordPlanTask(outId, this, device, id, channel, 0);
    if (task->SetRecordPlan(count, segments, enabled) != IPC_OK) {
      delete task;
      task = nullptr;
    }
    return task;
  });
}

int32_t IPCAPPCONTEXT::DevReqBatchGetDeviceRecordPlan(uint32_t* outId, int32_t listType, int32_t sync) {
  BATCHGETDEVICERECORDPLANTASK* task = new BATCHGETDEVICERECORDPLANTASK(outId, this, listType);
  task->SetOutQueue(GetAppOutQueue(sync != 0 ? 1 : 0));
  return PostTask(task, 1);
}
