// Request functions of the cloud device list tasks and the device list
// batch tasks: each makes its task, sets internal-appout as its out queue
// and posts it to the executor thread.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/cloud_devices/ipc_cloud_device_batch_tasks.h"
#include "engine/tasks/cloud_devices/ipc_cloud_device_list_tasks.h"
#include "engine/tasks/device/ipc_device_list_batch_tasks.h"

namespace {

// The out queue is set before the post, because the executor thread may run the task as soon as it
// is queued. The 1 given to PostTask selects that thread.
int32_t PostInternal(IPCAPPCONTEXT* context, IPCThreadTask* task) {
  task->SetOutQueue(context->GetAppOutQueue(1));
  return context->PostTask(task, 1);
}

// The upper bound is exclusive: IPC_LIST_ALL itself is refused, so a request has to name one
// single list.
bool IsListType(int32_t listType) { return listType >= IPC_LIST_CLOUD && listType < IPC_LIST_ALL; }

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqGetDeviceListFromCloud(uint32_t* outId, int32_t statEventId) {
  IPCAPPGETDEVICELISTFROMCLOUDTASK* task = new IPCAPPGETDEVICELISTFROMCLOUDTASK(outId, this);
  // The event is attached before the task is posted; an id of 0 or less means the run is not
  // measured.
  if (statEventId > 0) task->SetStatisticsEvent(statEventId, 0, "GetDeviceList", 0);
  return PostInternal(this, task);
}

int32_t IPCAPPCONTEXT::CloudReqGetDeviceInfoByServerUrl(uint32_t* outId, const char* cloudDeviceId,
                                                        IPCDEVICE* device) {
  // The device is checked first, so a call with both arguments null returns IPC_ERR_NO_DEVICE.
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  if (cloudDeviceId == nullptr) return IPC_ERR_ARGUMENT;
  // The task keeps the device's id, not the record: it finds the record
  // again when the answer is there.
  int64_t deviceId = 0;
  // The cloud object is chosen here, while the record is at hand, since the task is given only the
  // id.
  QZWCOMMHLCLOUD* cloud = nullptr;
  IPCDeviceListContext* lists = GetDeviceListContext();
  // Lock returns 0 when it succeeds; locked remembers that, so Unlock is called only for a lock
  // that was taken. It is released before the task is made and posted.
  bool locked = lists != nullptr && lists->Lock() == 0;
  deviceId = device->GetDeviceID();
  cloud = GetCloudCommForDevice(device);
  if (locked) lists->Unlock();
  return PostInternal(this, new IPCAPPGETDEVICEINFOBYSERVERURLFROMCLOUDTASK(outId, this, cloudDeviceId, deviceId, cloud));
}

int32_t IPCAPPCONTEXT::CloudReqGetAuthorityData(uint32_t* outId) {
  return PostInternal(this, new IPCAppGetAuthorityDataTask(outId, this));
}

int32_t IPCAPPCONTEXT::CloudReqCheckStorageSupport(uint32_t* outId, int32_t statEventId) {
  IPCCloudCheckStorageSupportTask* task = new IPCCloudCheckStorageSupportTask(outId, this);
  if (statEventId > 0) task->SetStatisticsEvent(statEventId, 0, "CheckCloudStorage", 0);
  return PostInternal(this, task);
}

int32_t IPCAPPCONTEXT::CloudReqGetDeviceOfflineTime(uint32_t* outId) {
  return PostInternal(this, new IPCCloudGetDeviceOfflineTimeTask(outId, this));
}

int32_t IPCAPPCONTEXT::CloudReqGetQrcodeForAllDevice(uint32_t* outId) {
  return PostInternal(this, new IPCAppGetQrcodeForAllDeviceTask(outId, this));
}

int32_t IPCAPPCONTEXT::DevReqUpdateDeviceList(uint32_t* outId, int32_t listType, int32_t statEventId) {
  // A bad list type returns before a task exists, so nothing is posted and outId is not written.
  if (!IsListType(listType)) return IPC_ERR_ARGUMENT;
  IPCAPPUPDATEDEVICELISTTASK* task = new IPCAPPUPDATEDEVICELISTTASK(outId, this, listType);
  if (statEventId > 0) task->SetStatisticsEvent(statEventId, 0, "ConnectDevice", 0);
  return PostInternal(this, task);
}

int32_t IPCAPPCONTEXT::DevReqUpdateDeviceListForNotSameRegion(uint32_t* outId, int32_t listType) {
  // The same range rule as in DevReqUpdateDeviceList, but this request takes no statistics event.
  if (!IsListType(listType)) return IPC_ERR_ARGUMENT;
  return PostInternal(this, new IPCAPPUPDATEDEVICELISTFORNOTSAMEREGIONTASK(outId, this, listType));
}
