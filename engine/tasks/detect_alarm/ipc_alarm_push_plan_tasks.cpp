// The batched push plan set.
#include "engine/tasks/detect_alarm/ipc_alarm_push_plan_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

// Sends message push plans to a device batch by batch and copies each accepted batch into the
// device model. SetPlans has to fill the lists before Run, which works only from those copies. Run
// finds the device and cuts the lists into batches; SendBatch sends one under the device-list
// lock, waits with the lock released, then takes it again to store. They share iErrorCode: once it
// is not IPC_OK, the loop sends nothing more.
IPCAPPDEVSETMESSAGEPUSHPLANTASK::IPCAPPDEVSETMESSAGEPUSHPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 const DeviceRef& ref)
    : IPCBaseDeviceTask(outRequestId, context, ref) {}

int32_t IPCAPPDEVSETMESSAGEPUSHPLANTASK::SetPlans(const int32_t* indexes, const int32_t* enabled,
                                                  const QZWPlan_s* plans, const int32_t* counts, int32_t count) {
  if (indexes == nullptr || enabled == nullptr || plans == nullptr || counts == nullptr || count < 1 ||
      count > IPC_PUSH_PLAN_TASK_CHANNELS) {
    return IPC_ERR_ARGUMENT;
  }
  size_t n = static_cast<size_t>(count);
  memcpy(channelIndexes, indexes, n * sizeof(int32_t));
  memcpy(enabledFlags, enabled, n * sizeof(int32_t));
  // Each entry owns a full block of IPC_PLAN_PERIODS items, used or not, so entry 8 starts at item
  // 48. SendBatch relies on this stride when it offsets planBlocks by first.
  memcpy(planBlocks, plans, n * IPC_PLAN_PERIODS * sizeof(QZWPlan_s));
  memcpy(itemCounts, counts, n * sizeof(int32_t));
  channelCount = count;
  return IPC_OK;
}

int32_t IPCAPPDEVSETMESSAGEPUSHPLANTASK::SendBatch(int32_t first, int32_t n) {
  IPCDeviceListContext* list = pContext->GetDeviceListContext();
  int32_t commId = -1;
  if (list != nullptr && list->Lock() == 0) {
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
    DeviceRoute route = DeviceRouteOf(device->GetRouteViaCloud(deviceRef.iListType, 0), -1, -1);
    if (ipc != nullptr) {
      commId = ipc->SetMsgPushPlan(&channelIndexes[first], &enabledFlags[first],
                                   &planBlocks[static_cast<size_t>(first) * IPC_PLAN_PERIODS], &itemCounts[first], n,
                                   device->GetDeviceType(), pContext->GetCommOutQueue(1), route);
    }
    list->Unlock();
  }
  // One test covers a missing list, a failed lock, a comm object of another kind and a refused
  // send, since commId stays -1 in the first three. Past it, list is known to be non-null.
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: push plan batch at %d not sent\n", first);
    return IPC_ERR;
  }
  iCommRequestId = commId;
  WaitForComm(commId);
  if (iErrorCode != IPC_OK) return iErrorCode;
  if (list->Lock() == 0) {
    // The model clamps the counts it is given: a copy keeps the task's.
    int32_t counts[IPC_PUSH_PLAN_BATCH];
    memcpy(counts, &itemCounts[first], static_cast<size_t>(n) * sizeof(int32_t));
    device->SetMsgPushPlan(&enabledFlags[first], &planBlocks[static_cast<size_t>(first) * IPC_PLAN_PERIODS], counts,
                           &channelIndexes[first], n);
    list->Unlock();
  }
  return IPC_OK;
}

int32_t IPCAPPDEVSETMESSAGEPUSHPLANTASK::Run() {
  QZMessageClear(&reply);
  iErrorCode = FindDevice();
  int32_t first = 0;
  // With 20 channels whose plans all fit, the batches start at 0, 8 and 16, the last holding 4.
  // The step is n, so the batch size must be at least 1 for the loop to advance.
  while (iErrorCode == IPC_OK && first < channelCount) {
    // Eight channels a request where they fit in one (full plans do not).
    int32_t n = QZWCOMMHLIPC::PushPlanBatchSize(&channelIndexes[first], &itemCounts[first], channelCount - first,
                                                IPC_PUSH_PLAN_BATCH);
    int32_t r = SendBatch(first, n);
    // A failed wait has already set iErrorCode; only a batch that was never sent needs its result
    // copied here.
    if (r != IPC_OK && iErrorCode == IPC_OK) iErrorCode = r;
    first += n;
  }
  return PostResultFormatted(kSuccessText, kFailureText, kTimeoutText, -1, -1, -1, nullptr);
}
