// The base of the PTZ family's handler tasks.
#include "engine/tasks/ptz_gallery/ipc_ptz_task_base.h"

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

// Carries a PTZ request from a task to its device and posts the result. SendOn calls BeginSend,
// which takes the device-list lock, finds the comm object and queue and fills sentRoute; the
// task's own call then queues the request, and EndSend releases the lock. ReportResult later posts
// the task's three texts with the extra chosen at construction.
IPCPtzRemoteTask::IPCPtzRemoteTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                   int32_t channelIndex, const PtzResultTexts& texts, PtzResultExtra extra)
    : IPCBaseRemoteDeviceTask(outRequestId, context, ref), channelIndex(channelIndex), texts(texts), extra(extra) {}

bool IPCPtzRemoteTask::LockList() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  // False for a missing context or list as well as for a failed lock; after false, UnlockList must
  // not be called.
  return list != nullptr && list->Lock() == 0;
}

void IPCPtzRemoteTask::UnlockList() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  if (list != nullptr) list->Unlock();
}

// True means the lock is still held and EndSend must follow; on false nothing is left locked.
bool IPCPtzRemoteTask::BeginSend(PtzRouteKind kind, QZWCOMMHLIPC** ipc, RecordQueue** queue) {
  if (device == nullptr || pContext == nullptr || !LockList()) return false;
  locked = true;
  *ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  *queue = pContext->GetCommOutQueue(1);
  int32_t viaCloud = device->GetRouteViaCloud(deviceRef.iListType, 0);
  switch (kind) {
    case PTZ_ROUTE_DEVICE:
      sentRoute = DeviceRouteOf(viaCloud, ChannelIndexToId(channelIndex), device->GetDeviceType());
      break;
    case PTZ_ROUTE_FORCED:
      // Differs from the device route only in the last value, -1 in place of the device type.
      sentRoute = DeviceRouteOf(viaCloud, ChannelIndexToId(channelIndex), -1);
      break;
    case PTZ_ROUTE_MODEL: {
      DeviceKey key = {deviceRef.llDeviceId, deviceRef.iListType, deviceRef.iChannel};
      device->MakeRoute(&sentRoute, key);
      break;
    }
    case PTZ_ROUTE_REF_CHANNEL:
      sentRoute = DeviceRouteOf(viaCloud, ChannelIndexToId(deviceRef.iChannel), device->GetDeviceType());
      break;
    case PTZ_ROUTE_DEVICE_ONLY:
      sentRoute = DeviceRouteOf(viaCloud, -1, -1);
      break;
  }
  // A comm object of another class makes the cast give null, and the lock taken above has to be
  // given back here.
  if (*ipc == nullptr) {
    EndSend();
    return false;
  }
  return true;
}

void IPCPtzRemoteTask::EndSend() {
  // The flag makes a call without a held lock do nothing.
  if (locked) UnlockList();
  locked = false;
}

int32_t IPCPtzRemoteTask::ReportResult() {
  switch (extra) {
    case PTZ_EXTRA_COMM_ID:
      // The comm id rides as the payload: as the value it would take the
      // place of the result text's number, and the caller would read
      // "Failed" for a success.
      return PostResultFormatted(texts.success, texts.failure, texts.timeout, 1, -1, iCommRequestId, nullptr);
    case PTZ_EXTRA_RELAY:
      // Here the payload is the relay address, and the comm id is not passed on.
      return PostResultFormatted(texts.success, texts.failure, texts.timeout, 2, -1, -1, acCloudIp);
    case PTZ_EXTRA_NONE:
      break;
  }
  return PostResultFormatted(texts.success, texts.failure, texts.timeout, -1, -1, -1, nullptr);
}
