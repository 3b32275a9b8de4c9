// The service information of every device and the event counts of a date
// of every device with records, with their request functions.
#include "engine/tasks/cloud_services/ipc_cloud_all_device_tasks.h"

#include <string.h>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_owner_share.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The broadcast that tells the shell the services of the devices are known.
const int32_t kServicesKnownBroadcast = 13;

}  // namespace

// ---- service information of every device ----

IPCAppGetServiceInfoForAllDeviceTask::IPCAppGetServiceInfoForAllDeviceTask(uint32_t* outRequestId,
                                                                           IPCAPPCONTEXT* context,
                                                                           int32_t serviceFlags)
    : IPCCloudServiceFanOutTask(outRequestId, context), iServiceFlags(serviceFlags) {
  batch.reserve(IPC_ALL_SERVICE_SLOTS);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloudStorage:: ##### get service info for all device start\n");
}

// Copies the id into the slot because the requests are sent after the device-list lock is
// released, when the device's own text may no longer be used. The 64th slot returns true, which
// tells FillSlots to stop.
bool IPCAppGetServiceInfoForAllDeviceTask::AddService(const char* deviceId, int32_t channel, int32_t kind) {
  Slot s;
  UtilCopyText(s.deviceId, sizeof(s.deviceId), deviceId);
  s.channel = channel;
  s.kind = kind;
  batch.push_back(s);
  return batch.size() >= IPC_ALL_SERVICE_SLOTS;
}

// Resumes at the two cursors and leaves them where the next batch must begin. For example, with
// storage and share both wanted, a channel takes two slots. If one slot is already used, 31
// channels bring the batch to 63, and the storage request of channel index 31 fills slot 64. The
// cursor stays at 31, so that channel's share request goes out in the next batch.
void IPCAppGetServiceInfoForAllDeviceTask::FillSlots() {
  IPCDEVICELIST* devices = pContext->GetDeviceListContext()->GetDeviceList();
  // Counted afresh for each batch, as the list may change between batches while the lock is free.
  iDeviceCount = devices->Count();
  for (; iDeviceCursor < iDeviceCount; ++iDeviceCursor) {
    const IPCDEVICE* d = devices->Get(iDeviceCursor);
    if (d == nullptr || d->IsInList(IPC_LIST_CLOUD) == 0) continue;
    // The flags narrow the storage request, but an online device gets the kind 1 request whatever
    // the flags are. With flags 0, an online cloud device is still asked once per channel or once
    // as a whole, and an offline one is skipped.
    const bool cs = (iServiceFlags & IPC_ALL_SERVICE_STORAGE) != 0 && d->IsCloudStorageVersion2() != 0;
    const bool vs = (iServiceFlags & IPC_ALL_SERVICE_SHARE) != 0 && d->IsSupportVideoShare(-1) != 0;
    const bool online = d->GetListOnline(IPC_LIST_CLOUD) == 1;
    if (!cs && !vs && !online) continue;
    const char* id = d->GetCloudDeviceID();
    if (AskedPerChannel(d)) {
      const IPCChannelList* channels = d->GetChannelList();
      for (; iChannelCursor < channels->Count(); ++iChannelCursor) {
        const IPCChannel* c = channels->Get(iChannelCursor);
        if (c == nullptr) continue;
        // A full batch after the channel's storage request ends on it: the
        // next batch begins with that request again.
        if (cs && AddService(id, c->GetChannelId(), 0)) return;
        if ((vs || online) && AddService(id, c->GetChannelId(), 1)) {
          ++iChannelCursor;
          // After the last channel the position moves to channel 0 of the next device. This lets
          // OnResponse see the end of the walk from the device cursor alone.
          if (iChannelCursor >= channels->Count()) {
            iChannelCursor = 0;
            ++iDeviceCursor;
          }
          return;
        }
      }
      // Without this reset the next device would start at the channel index where this one ended
      // and miss its first channels.
      iChannelCursor = 0;
      continue;
    }
    if (cs && AddService(id, 0, 0)) return;
    if ((vs || online) && AddService(id, 0, 1)) {
      ++iDeviceCursor;
      return;
    }
  }
}

int32_t IPCAppGetServiceInfoForAllDeviceTask::Send(int32_t step) {
  if (step == kRenewStep) return SendRenewal();
  QZWCommHLCloudService* service = Service();
  if (service == nullptr) return IPC_ERR;
  // Saved before FillSlots moves the cursors, so that a resend after a token renewal can rebuild
  // this same batch.
  iBatchDevice = iDeviceCursor;
  iBatchChannel = iChannelCursor;
  ResetSlots();
  batch.clear();
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  if (lists != nullptr && lists->Lock() == 0) {
    FillSlots();
    lists->Unlock();
  } else {
    // With no list to walk, a count of 0 puts the cursor at or past the end, so OnResponse
    // finishes instead of asking for another batch.
    iDeviceCount = 0;
  }
  ++iBatches;
  for (const Slot& s : batch) {
    // Every batch entry adds a slot, even when its request was not queued, which keeps slot
    // numbers equal to batch indexes for OnResponse.
    AddSlot(service->GetServiceInfo(s.deviceId, s.channel, s.kind, CommAnswerQueue()), service);
  }
  return BeginWait();
}

int32_t IPCAppGetServiceInfoForAllDeviceTask::OnResponse(int32_t step) {
  if (step == kRenewStep) return ReadRenewal();
  int32_t left = PollSlots([&](size_t slot, const QZMESSAGE& m) {
    if (!AcceptAnswer(m) || slot >= batch.size()) return;
    const Slot& s = batch[slot];
    int32_t status = 0;
    (void)pContext->DoGetServiceInfo(&status, s.deviceId, s.channel, m.iID, s.kind);
  });
  if (left > 0) return IPC_OK;
  // The cursors already point past this batch; they go back to its start, or the renewed send
  // would skip its devices.
  if (RenewOrFinish(kBatchStep)) {
    iDeviceCursor = iBatchDevice;
    iChannelCursor = iBatchChannel;
    return IPC_OK;
  }
  // A time-out ends the walk at once. Other failures are kept, but the remaining devices are still
  // asked.
  if (FirstFailure() == IPC_ERR_TIMEOUT || iDeviceCursor >= iDeviceCount) {
    ApplyFirstFailure();
    return SetStep(-1);
  }
  return SetStep(kBatchStep);
}

// The broadcast goes out before the result and also after a failure, so the shell is told in
// either case.
int32_t IPCAppGetServiceInfoForAllDeviceTask::OnFinish() {
  ApplyFirstFailure();
  pContext->PostBroadcast(kServicesKnownBroadcast, 0, 1, 0);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloudStorage:: ##### get service info for all device end\n");
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqGetServiceInfoForAllDevice(uint32_t* outId, int32_t serviceFlags, int32_t queueFlag) {
  IPCThreadTask* task = new IPCAppGetServiceInfoForAllDeviceTask(outId, this, serviceFlags);
  return IPCCloudServiceFanOutTask::PostByQueueFlag(this, task, queueFlag);
}

// ---- event counts of a date ----

IPCAppGetDevsEventRecordNumForDateTask::IPCAppGetDevsEventRecordNumForDateTask(uint32_t* outRequestId,
                                                                               IPCAPPCONTEXT* context,
                                                                               const char* date)
    : IPCCloudServiceFanOutTask(outRequestId, context) {
  // A null date leaves the text empty, as the member is initialised to zeros.
  if (date != nullptr) UtilCopyText(acDate, sizeof(acDate), date);
}

// Works on a copy of the context's list, so the entries stay fixed for the whole task, including a
// resend. Entries marked unbound are dropped here; Send checks the others against the cloud list.
int32_t IPCAppGetDevsEventRecordNumForDateTask::OnStart() {
  entries.Clear();
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (store == nullptr) return IPC_OK;
  std::vector<QZWCloudStorageDevsWithEventRecord_s> listed;
  store->CopyDevsWithEventRecordList(&listed);
  for (const QZWCloudStorageDevsWithEventRecord_s& r : listed) {
    if (r.unbound != 0) continue;
    CommandGetEventRecordNum_s e;
    memset(&e, 0, sizeof(e));
    UtilCopyText(e.deviceId, sizeof(e.deviceId), r.deviceId);
    UtilCopyText(e.date, sizeof(e.date), acDate);
    e.channelId = r.channelId;
    // A device left out would never be counted: the task fails instead.
    if (entries.AppendCopy(e) != 0) {
      iEntryListFailed = 1;
      break;
    }
  }
  return IPC_OK;
}

int32_t IPCAppGetDevsEventRecordNumForDateTask::Send(int32_t step) {
  if (step == kRenewStep) return SendRenewal();
  QZWCommHLCloudService* service = Service();
  if (service == nullptr) return IPC_ERR;
  if (iEntryListFailed != 0) return IPC_ERR;
  ResetSlots();
  // Which entries are still bound in the cloud list, read under its lock
  // (their ids say so: -1 to ask, 0 not); the requests go out after it is
  // released.
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  // Clears what an earlier send left behind. After a token renewal all entries still in the cloud
  // list are asked again, including those already answered. If the lock fails, all stay 0 and
  // nothing is asked.
  for (int32_t i = 0; i < entries.Count(); ++i) entries.Get(i)->commRequestId = 0;
  if (lists != nullptr && lists->Lock() == 0) {
    for (int32_t i = 0; i < entries.Count(); ++i) {
      CommandGetEventRecordNum_s* e = entries.Get(i);
      if (lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, e->deviceId) != nullptr) e->commRequestId = -1;
    }
    lists->Unlock();
  }
  for (int32_t i = 0; i < entries.Count(); ++i) {
    CommandGetEventRecordNum_s* e = entries.Get(i);
    if (e->commRequestId == 0) {
      // The empty slot keeps slot numbers equal to entry indexes. If entry 1 of 3 is gone from the
      // cloud list, the answer for entry 2 must still arrive as slot 2.
      AddSlot(0, service);  // waits for nothing
      continue;
    }
    // A channel shared to the user is asked about under its owner share.
    const IPCOwnerShare share(pContext, e->deviceId, e->channelId);
    const int32_t id = service->GetEventCountOfDate(e->deviceId, e->channelId, e->date, share.Id(), CommAnswerQueue());
    // A code below 1 is stored as 0, since no answer will come for it, while AddSlot gets the code
    // unchanged.
    e->commRequestId = id > 0 ? id : 0;
    AddSlot(id, service);
  }
  return BeginWait();
}

int32_t IPCAppGetDevsEventRecordNumForDateTask::OnResponse(int32_t step) {
  if (step == kRenewStep) return ReadRenewal();
  QZWCommHLCloudService* service = Service();
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  int32_t left = PollSlots([&](size_t slot, const QZMESSAGE& m) {
    CommandGetEventRecordNum_s* e = entries.Get((int32_t)slot);
    // Cleared before the answer is judged, so a refused or unreadable answer also no longer counts
    // as waiting.
    if (e != nullptr) e->commRequestId = 0;
    if (!AcceptAnswer(m) || e == nullptr || service == nullptr) return;
    int count = 0;
    int read = service->OnGetEventCountOfDate(&count, m.iID);
    if (read != 0) {
      // An unreadable count leaves the stored number of that channel untouched and does not stop
      // the other slots from being read.
      KeepFirstFailure(IPC_ERR, read);
      return;
    }
    if (store != nullptr) store->SetDevEventRecordNum(e->deviceId, e->channelId, count);
  });
  if (left > 0) return IPC_OK;
  if (RenewOrFinish(kBatchStep)) return IPC_OK;
  ApplyFirstFailure();
  return SetStep(-1);
}

int32_t IPCAppGetDevsEventRecordNumForDateTask::OnFinish() {
  ApplyFirstFailure();
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

int32_t IPCAPPCONTEXT::CloudReqGetDevsEventRecordNumForDate(uint32_t* outId, const char* date) {
  // The limit includes the terminator: 15 characters pass and 16 are refused, because a longer
  // date would not fit acDate whole. strnlen stops at 16, so a text without an end is not read
  // further.
  if (date == nullptr || strnlen(date, IPC_RECORD_NUM_DATE_BYTES) >= IPC_RECORD_NUM_DATE_BYTES) {
    return IPC_ERR_ARGUMENT;
  }
  IPCThreadTask* task = new IPCAppGetDevsEventRecordNumForDateTask(outId, this, date);
  return IPCCloudServiceFanOutTask::PostByQueueFlag(this, task, 0);
}
