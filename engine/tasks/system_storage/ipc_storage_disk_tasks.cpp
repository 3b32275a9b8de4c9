// The storage handler tasks (ipc_storage_disk_tasks.h).
#include "engine/tasks/system_storage/ipc_storage_disk_tasks.h"

#include <string.h>

#include <memory>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Result texts of the engine's table.
enum : int32_t {
  // Each row is a success, failure, timeout triple, handed to the base constructor in that order.
  kTextDisksRead = 195, kTextDisksFailed = 196, kTextDisksTimeout = 197,
  kTextCardsRead = 229, kTextCardsFailed = 230, kTextCardsTimeout = 231,
  kTextLoopSet = 235, kTextLoopFailed = 236, kTextLoopTimeout = 237,
};

// Seven windows as the list a channel keeps.
void StoreUploadPlan(IPCChannel* channel, int32_t mode, const QZWPlan_s* week) {
  // week must point to IPC_WEEK_DAYS windows, and their order in the list is the order of the
  // array. Both callers hold the list lock around this call, since it changes a channel of the
  // shared record.
  QZArrayList<QZWPlan_s> list;
  for (int32_t j = 0; j < IPC_WEEK_DAYS; ++j) list.AppendCopy(week[j]);
  channel->SetCloudStorageUploadStrategy(mode);
  channel->SetCloudStorageUploadPlan(&list);
}

}  // namespace

IPCStorageDeviceTask::IPCStorageDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                           int32_t success, int32_t failure, int32_t timeout)
    : IPCBaseRemoteDeviceTask(outRequestId, context, ref), texts{success, failure, timeout} {}

// The outcome picks one of the three texts given at creation. The format task overrides this to
// add a broadcast and then calls it.
int32_t IPCStorageDeviceTask::ReportResult() {
  return PostResultFormatted(texts[0], texts[1], texts[2], -1, -1, -1, nullptr);
}

QZWCOMMHLIPC* IPCStorageDeviceTask::RequestObject() const { return IPCStorageRequestObject(device); }

DeviceRoute IPCStorageDeviceTask::WholeDevice() const { return IPCStorageWholeDevice(device, deviceRef.iListType); }

RecordQueue* IPCStorageDeviceTask::AnswerQueue() const { return pContext->GetCommOutQueue(1); }

int32_t IPCStorageDeviceTask::UsesDisks() const { return IPCStorageUsesDisks(device); }

// ---- hard disks and cards ----

IPCAPPDEVICEGETHARDDISKINFOTASK::IPCAPPDEVICEGETHARDDISKINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 const DeviceRef& ref)
    : IPCStorageDeviceTask(outRequestId, context, ref, kTextDisksRead, kTextDisksFailed, kTextDisksTimeout) {}

int32_t IPCAPPDEVICEGETHARDDISKINFOTASK::Send() {
  return IPCStorageCall(pContext, device,
                        [this](QZWCOMMHLIPC* ipc) { return ipc->GetHarddiskInfo(AnswerQueue(), WholeDevice()); });
}

int32_t IPCAPPDEVICEGETHARDDISKINFOTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  // This status stays local: iSubCode is not touched, and whatever code the reader gives is
  // reported as plain IPC_ERR. The card read differs, as it passes on both the reader's code and
  // its sub code.
  int32_t status = 0;
  // A list the table cannot hold (more than 32 disks) or cannot read is
  // not stored, and the task says so: reporting success would show disks
  // the record does not have.
  if (pContext->PeekHarddiskInfo(&status, device, iCommRequestId) != IPC_OK) iErrorCode = IPC_ERR;
  return IPC_OK;
}

IPCAPPDEVICEGETSDCARDINFOTASK::IPCAPPDEVICEGETSDCARDINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             const DeviceRef& ref)
    : IPCStorageDeviceTask(outRequestId, context, ref, kTextCardsRead, kTextCardsFailed, kTextCardsTimeout) {}

int32_t IPCAPPDEVICEGETSDCARDINFOTASK::Send() {
  return IPCStorageCall(pContext, device, [this](QZWCOMMHLIPC* ipc) {
    return IPCStorageSendRead(ipc, device, deviceRef.iListType, AnswerQueue());
  });
}

int32_t IPCAPPDEVICEGETSDCARDINFOTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  iErrorCode = pContext->PeekSDInfo(&iSubCode, device, iCommRequestId);
  return IPC_OK;
}

// ---- loop recording ----

IPCAPPSETSTORAGELOOPSTATUSTASK::IPCAPPSETSTORAGELOOPSTATUSTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const DeviceRef& ref, int32_t loopValue)
    : IPCStorageDeviceTask(outRequestId, context, ref, kTextLoopSet, kTextLoopFailed, kTextLoopTimeout),
      loop(loopValue) {}

int32_t IPCAPPSETSTORAGELOOPSTATUSTASK::Send() {
  return IPCStorageCall(pContext, device, [this](QZWCOMMHLIPC* ipc) {
    int32_t camera = device->GetDeviceType() == IPC_KIND_CAMERA ? 1 : 0;
    return ipc->SetStorageLoopStatus(loop, UsesDisks(), camera, AnswerQueue(), WholeDevice());
  });
}

int32_t IPCAPPSETSTORAGELOOPSTATUSTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  // The value stored is the one sent, not one read from the reply, so it may be kept only after
  // IPC_OK. The lock lasts until the return.
  StorageListLock lock(pContext);
  device->SetStorageLoopStatus(loop);
  return IPC_OK;
}

// ---- format ----

IPCAPPDEVICEFORMATSDCARDTASK::IPCAPPDEVICEFORMATSDCARDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref, const char* name)
    : IPCStorageDeviceTask(outRequestId, context, ref, ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT) {
  // Copied because Send runs after the constructor has returned, when the caller's string may be
  // gone.
  UtilCopyText(diskName, sizeof(diskName), name);
}

int32_t IPCAPPDEVICEFORMATSDCARDTASK::Send() {
  return IPCStorageCall(pContext, device, [this](QZWCOMMHLIPC* ipc) {
    // The same test picks the command family: a device that uses disks gets the hard disk format,
    // any other the card format.
    return UsesDisks() != 0 ? ipc->FormatHarddisk(diskName, AnswerQueue(), WholeDevice())
                            : ipc->FormatSDCard(diskName, AnswerQueue(), WholeDevice());
  });
}

int32_t IPCAPPDEVICEFORMATSDCARDTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  // Formatting changes what the record says about the disk, so it is read again before the result
  // is posted. If this read fails, the task reports a failure although the device accepted the
  // format.
  iErrorCode = pContext->DoGetDiskInfo(&iSubCode, device, deviceRef);
  return IPC_OK;
}

int32_t IPCAPPDEVICEFORMATSDCARDTASK::ReportResult() {
  // Sent before the result and without a look at iErrorCode, so a failed format is announced as
  // well.
  if (pContext != nullptr) pContext->PostBroadcast(kStorageBroadcast, 0, 1, 0);
  return IPCStorageDeviceTask::ReportResult();
}

// ---- cloud storage upload strategy ----

IPCAPPDevGetCloudStorageUploadStrategyTask::IPCAPPDevGetCloudStorageUploadStrategyTask(uint32_t* outRequestId,
                                                                                       IPCAPPCONTEXT* context,
                                                                                       const DeviceRef& ref)
    : IPCStorageDeviceTask(outRequestId, context, ref, ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT) {}

int32_t IPCAPPDevGetCloudStorageUploadStrategyTask::Send() {
  return IPCStorageCall(pContext, device, [this](QZWCOMMHLIPC* ipc) {
    return ipc->GetCloudStorageUploadStrategy(AnswerQueue(), WholeDevice());
  });
}

int32_t IPCAPPDevGetCloudStorageUploadStrategyTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  // 256 x 7 windows: too large for the handler thread's stack.
  std::unique_ptr<int32_t[]> modes(new int32_t[QZW_UPLOAD_CHANNELS]());
  // One flat table: the week of channel i starts at i * IPC_WEEK_DAYS, so with seven days channel
  // 2 has entries 14 to 20.
  std::unique_ptr<QZWPlan_s[]> plans(new QZWPlan_s[QZW_UPLOAD_CHANNELS * IPC_WEEK_DAYS]());
  // Taken after the two allocations to keep them out of the locked section, and held across both
  // the parse and the store.
  StorageListLock lock(pContext);
  QZWCOMMHLIPC* ipc = RequestObject();
  iSubCode = ipc != nullptr ? ipc->OnGetCloudStorageUploadStrategy(modes.get(), plans.get(), iCommRequestId,
                                                                   QZW_UPLOAD_CHANNELS)
                            : IPC_ERR;
  // Any nonzero code counts as a failure, positive ones too. The return comes before the loop, so
  // no channel is changed by a reply that could not be read; the code itself stays in iSubCode.
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return IPC_OK;
  }
  IPCChannelList* channels = device->GetChannelList();
  for (int32_t i = 0; i < QZW_UPLOAD_CHANNELS; ++i) {
    // The table index is used as the channel id. Ids the device has no channel for are skipped.
    IPCChannel* channel = channels->FindChannel(i);
    if (channel != nullptr) StoreUploadPlan(channel, modes[i], &plans[i * IPC_WEEK_DAYS]);
  }
  return IPC_OK;
}

IPCAPPDevSetCloudStorageUploadStrategyTask::IPCAPPDevSetCloudStorageUploadStrategyTask(
    uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, const QZWPlan_s* week,
    const int32_t* ids, int32_t count, int32_t mode)
    : IPCStorageDeviceTask(outRequestId, context, ref, ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT),
      plans(),
      channels(),
      channelCount(count < 0 ? 0 : (count > QZW_UPLOAD_CHANNELS ? QZW_UPLOAD_CHANNELS : count)),
      uploadMode(mode) {
  // week must hold as many windows as plans does. With a null week the plans stay as the
  // initializer list left them.
  if (week != nullptr) memcpy(plans, week, sizeof(plans));
  // channelCount was clamped above, so -1 becomes 0 and 300 becomes 256, and ids past the limit
  // are dropped. Without the lower bound, a negative count would turn into a huge size in the
  // cast. Null ids set the count to 0, so Send names no channel and OnResponse stores nothing.
  if (ids != nullptr) memcpy(channels, ids, sizeof(int32_t) * (size_t)channelCount);
  else channelCount = 0;
}

int32_t IPCAPPDevSetCloudStorageUploadStrategyTask::Send() {
  return IPCStorageCall(pContext, device, [this](QZWCOMMHLIPC* ipc) {
    return ipc->SetCloudStorageUploadStrategy(plans, uploadMode, channels, channelCount, AnswerQueue(), WholeDevice());
  });
}

int32_t IPCAPPDevSetCloudStorageUploadStrategyTask::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  // The reply is checked only for its code; the record gets the mode and week that were sent.
  StorageListLock lock(pContext);
  IPCChannelList* list = device->GetChannelList();
  for (int32_t i = 0; i < channelCount; ++i) {
    // Each listed channel gets the same week. An id the device does not know is skipped, and one
    // listed twice is just stored twice with equal values.
    IPCChannel* channel = list->FindChannel(channels[i]);
    if (channel != nullptr) StoreUploadPlan(channel, uploadMode, plans);
  }
  return IPC_OK;
}
