// The tasks that complete the cloud devices' records (see the header).
#include "engine/tasks/cloud_devices/ipc_cloud_device_batch_tasks.h"

#include <string.h>

#include <algorithm>
#include <memory>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/cloud_devices/ipc_cloud_device_calls.h"
#include "engine/tasks/cloud_devices/ipc_group_tasks.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Completes the cloud devices' records in batches: each Send picks a batch and fills request
// slots, and OnResponse polls the slots until none is pending. It then sets step 5 for the next
// batch or -1 to end; the authority task goes through kUpdateStep first, to post and await an
// update. The list lock is dropped before requests go out, so only cloud ids are carried from Send
// to OnResponse. In the tasks with one request per device, slot i belongs to ids[i], so the two
// must be filled and cleared together. OnFinish posts the result.
IPCDeviceListContext* BatchListsOf(IPCAPPCONTEXT* context) {
  return context != nullptr ? context->GetDeviceListContext() : nullptr;
}

// The code of one answer: the comm's result, or the cloud's own error.
int32_t AnswerCode(const QZMESSAGE& m) {
  // The mapped comm result comes first; iParam1 counts only when that is 0. A mapped 0 with
  // iParam1 = 7 gives IPC_ERR_SERVER, and the 7 itself is lost here, so callers that report it
  // pass iParam1 on as the sub-code.
  int32_t code = IPCUtils::MapCommError(m.iParam0);
  return code == 0 && m.iParam1 != 0 ? IPC_ERR_SERVER : code;
}

// Reads the first character without a null check, so it relies on GetCloudDeviceID returning a
// text.
bool HasCloudId(const IPCDEVICE* d) { return d->GetCloudDeviceID()[0] != '\0'; }

// Online in none of the local, direct and cloud lists.
bool OnlineNowhere(const IPCDEVICE* d) {
  return d->IsOnline(IPC_LIST_CLOUD) == 0 && d->IsOnline(IPC_LIST_LOCAL) == 0 && d->IsOnline(IPC_LIST_DIRECT) == 0;
}

// The pointers borrow from ids and are good only while ids is neither changed nor destroyed. The
// result can be shorter than count: with 45 ids, from 40 and count 20 it holds 5.
std::vector<const char*> Texts(const std::vector<std::string>& ids, size_t from, size_t count) {
  std::vector<const char*> out;
  for (size_t i = from; i < ids.size() && out.size() < count; ++i) out.push_back(ids[i].c_str());
  return out;
}

}  // namespace

// ---- IPCAppGetAuthorityDataTask ----

IPCAppGetAuthorityDataTask::IPCAppGetAuthorityDataTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCFanOutExecutorTask(outRequestId, context, kCommAnswers) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### get authority data start\n");
}

int32_t IPCAppGetAuthorityDataTask::OnStart() {
  // Set when the task runs, so that a task that never ran leaves the
  // list's busy word alone.
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  if (lists != nullptr) {
    lists->SetLocked(1);
    // Remembers that this task set the busy word, so that OnFinish clears it only in that case.
    iLocked = 1;
  }
  return 0;
}

int32_t IPCAppGetAuthorityDataTask::Send(int32_t step) {
  if (step == kUpdateStep) return SendUpdate();
  // Slots and ids are cleared together, because OnResponse uses the slot number as the index into
  // ids.
  ResetSlots();
  ids.clear();
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  if (lists != nullptr && lists->Lock() == 0) {
    IPCDEVICELIST* list = lists->GetDeviceList();
    // Read again for each batch, since the list can change size while the lock is free between
    // batches.
    cursor.count = list->Count();
    // The cursor also moves past devices that are not selected, so an empty batch means the end of
    // the list was reached. With 300 matching devices the batches hold 128, 128 and 44.
    while (cursor.next < cursor.count && ids.size() < IPC_AUTHORITY_REQUEST_BATCH) {
      const IPCDEVICE* d = list->Get(cursor.next++);
      if (d != nullptr && d->IsInList(IPC_LIST_CLOUD) != 0 && OnlineNowhere(d) && HasCloudId(d)) {
        ids.push_back(d->GetCloudDeviceID());
      }
    }
    lists->Unlock();
  } else {
    cursor.next = cursor.count;
  }
  if (ids.empty()) {
    SetStep(kUpdateStep);
    return kNoRequest;
  }
  // The lock is free by now. pContext needs no check: ids can only be filled when BatchListsOf
  // found a list, which takes a non-null context.
  QZWCOMMHL* dm = pContext->CommObjects().dm;
  // The return value goes to AddSlot even when the request did not start, so that slot numbers
  // stay in line with ids.
  for (const std::string& id : ids) AddSlot(IPCCloudDeviceCalls::RequestAuthority(dm, id.c_str(), CommAnswerQueue()), dm);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: authority batch of %d devices\n", (int)ids.size());
  return BeginWait();
}

int32_t IPCAppGetAuthorityDataTask::OnResponse(int32_t step) {
  if (step == kUpdateStep) {
    // The update is a courtesy of the load: its outcome is not the load's.
    iErrorCode = IPC_OK;
    iSubCode = 0;
    return SetStep(-1);
  }
  QZWCOMMHL* dm = pContext->CommObjects().dm;
  // One heap buffer serves all answers of this poll; it is cleared before each read so that
  // nothing of one device carries over to the next.
  std::unique_ptr<IPCAuthorityData> data(new IPCAuthorityData);
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  int32_t left = PollSlots([&](size_t slot, const QZMESSAGE& m) {
    if (AnswerCode(m) != 0) return;  // the device keeps what it had
    memset(data.get(), 0, sizeof(*data));
    if (IPCCloudDeviceCalls::ReadAuthority(dm, (int32_t)m.iID, data.get()) != 0) return;
    // The answer is read before the lock is taken, so the lock is held only for the lookup and the
    // change of the record.
    if (lists == nullptr || lists->Lock() != 0) return;
    IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, ids[slot].c_str());
    if (d != nullptr) {
      d->SetAuthorityData(data.get(), nullptr);
      d->SetDataLoaded(1);
      // Only devices whose record really took the data are listed for SaveAnswered.
      answered.push_back(ids[slot]);
    }
    lists->Unlock();
  });
  if (left > 0) return 0;  // the batch is saved once all of it is in
  SaveAnswered();
  // Step 5 brings Send back for the next batch, which goes on from the cursor; at the end of the
  // list the online devices' update follows.
  return SetStep(cursor.AtEnd() ? kUpdateStep : 5);
}

void IPCAppGetAuthorityDataTask::SaveAnswered() {
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  // When the lock is not to be had, answered is kept, so the call after the next batch or the one
  // in OnFinish takes these devices along.
  if (answered.empty() || lists == nullptr || lists->Lock() != 0) return;
  // The batch's answered devices as they are now (under the same lock as
  // the save, so no newer change is written over), with the list's
  // channels: one transaction for the batch.
  IPCDEVICELIST records;
  for (const std::string& id : answered) {
    IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, id.c_str());
    if (d == nullptr) continue;
    IPCDEVICE* copy = new IPCDEVICE();
    IPCDEVICE::CopyFrom(d, copy);
    // A copy that Append did not take still belongs to this function and has to be released here.
    if (records.Append(copy) != 0) IPCDEVICE::Release(copy);
  }
  if (records.Count() > 0) lists->SaveDevicesWithChannels(&records);
  lists->Unlock();
  // Emptied so that the later call from OnFinish does not write the same devices again.
  answered.clear();
}

// Posts the authority update as a task of its own and makes this task wait for it. With no online
// device, or when the post is refused, the task ends here with no error set.
int32_t IPCAppGetAuthorityDataTask::SendUpdate() {
  std::vector<std::string> online;
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  if (lists != nullptr && lists->Lock() == 0) {
    IPCDEVICELIST* list = lists->GetDeviceList();
    // The cap is the largest count CloudReqUpdateAuthorityData accepts; a longer list would be
    // refused as a whole with IPC_ERR.
    for (int32_t i = 0; i < list->Count() && online.size() < IPC_LIST_DEVICE_LIMIT; ++i) {
      const IPCDEVICE* d = list->Get(i);
      if (d != nullptr && d->GetListOnline(IPC_LIST_CLOUD) == 1 && HasCloudId(d)) online.push_back(d->GetCloudDeviceID());
    }
    lists->Unlock();
  }
  if (online.empty()) {
    SetStep(-1);
    return kNoRequest;
  }
  std::vector<const char*> texts = Texts(online, 0, online.size());
  uint32_t id = 0;
  // Called without the device-list lock: the request function posts.
  if (pContext->CloudReqUpdateAuthorityData(&id, texts.data(), (int32_t)texts.size()) != IPC_OK) {
    SetStep(-1);
    return kNoRequest;
  }
  // Waited for, so that its result leaves internal-appout with this task;
  // the lifetime covers the update's own.
  iLoginRequestId = (int32_t)id;
  // The time already spent on the batches must not count against the wait for the update.
  RestartTimer();
  // The margin on top of the update's own lifetime lets the update run out first, so its result
  // can still be received here.
  SetTimeout(IPCAppUpdateAuthorityDataTask::LifetimeFor((int32_t)texts.size()) + kWaitMarginSeconds);
  // No comm request is pending; the wait hangs on iLoginRequestId, and the step is still
  // kUpdateStep, which OnResponse handles in its first branch.
  return kNoRequest;
}

int32_t IPCAppGetAuthorityDataTask::OnFinish() {
  // An id still set here belongs to an update whose result may not have been taken, so it is
  // withdrawn before this task goes away.
  if (iLoginRequestId != kNoRequest) {
    WithdrawSubTask((uint32_t)iLoginRequestId);
    iLoginRequestId = kNoRequest;
  }
  SaveAnswered();  // a batch cut short keeps what was answered
  ApplyFirstFailure();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### get authority data end\n");
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  // Cleared after the last save and before the broadcast, so a receiver that turns to the list
  // does not find it still marked busy by this task.
  if (iLocked != 0 && lists != nullptr) lists->SetLocked(0);
  iLocked = 0;
  if (pContext != nullptr) pContext->PostBroadcast(10, 0, 1, 0);
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

// ---- the 20-id walk ----

IPCCloudIdBatchTask::IPCCloudIdBatchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCFanOutExecutorTask(outRequestId, context, kCommAnswers) {}

// A batch can mix devices, so no single device is named. Request, slot and Store all get their
// cloud object from here, as an answer has to be read where it was asked for.
QZWCOMMHLCLOUD* IPCCloudIdBatchTask::Cloud() const {
  return pContext != nullptr ? pContext->GetCloudCommForDevice(nullptr) : nullptr;
}

// Takes the ids once for the whole walk, so later changes of the list do not shift the batches.
// Only the cloud list's online state counts here, unlike OnlineNowhere. Without a list or its lock
// ids stays empty, the batch size is 0 and Send ends the task.
void IPCCloudIdBatchTask::SelectOfflineCloudDevices(bool skipStorageVersion2) {
  ids.clear();
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  if (lists != nullptr && lists->Lock() == 0) {
    IPCDEVICELIST* list = lists->GetDeviceList();
    for (int32_t i = 0; i < list->Count(); ++i) {
      IPCDEVICE* d = list->Get(i);
      if (d == nullptr || d->IsInList(IPC_LIST_CLOUD) == 0 || d->IsOnline(IPC_LIST_CLOUD) != 0 || !HasCloudId(d)) continue;
      if (skipStorageVersion2 && d->IsCloudStorageVersion2() != 0) continue;
      ids.push_back(d->GetCloudDeviceID());
    }
    lists->Unlock();
  }
  iBatchStart = 0;
  iBatchSize = std::min<int32_t>((int32_t)ids.size(), IPC_CLOUD_ID_BATCH);
}

int32_t IPCCloudIdBatchTask::Send(int32_t step) {
  (void)step;
  ResetSlots();
  if (iBatchSize <= 0) {
    ApplyFirstFailure();
    SetStep(-1);
    return kNoRequest;
  }
  std::vector<const char*> batch = Texts(ids, (size_t)iBatchStart, (size_t)iBatchSize);
  int32_t id = Request(batch.data(), (int32_t)batch.size());
  // The mapped code may be 0 although nothing was started; IPC_ERR then stands in, so the failure
  // is not lost. The code still goes on to AddSlot and the wait, so one bad batch does not stop
  // the walk.
  if (id < 1) {
    int32_t mapped = IPCUtils::MapCommError(id);
    KeepFirstFailure(mapped != 0 ? mapped : IPC_ERR, 0);
  }
  AddSlot(id, Cloud());
  return BeginWait();
}

int32_t IPCCloudIdBatchTask::OnResponse(int32_t step) {
  (void)step;
  int32_t left = PollSlots([&](size_t, const QZMESSAGE& m) {
    int32_t code = AnswerCode(m);
    if (code != 0) {
      KeepFirstFailure(code, m.iParam1);  // the batch is skipped, its devices keep their data
      return;
    }
    Store((int32_t)m.iID);
  });
  // The batch position may move only after Store has run, because the offline-time task finds its
  // devices through BatchStart().
  if (left > 0) return 0;
  // After every answer, good or not, the walk goes on with the next ids.
  iBatchStart += iBatchSize;
  // With 45 ids the sizes are 20, then min(20, 25) = 20, then min(20, 5) = 5, and at start 45 the
  // size is 0, which ends the walk.
  iBatchSize = std::min<int32_t>(IPC_CLOUD_ID_BATCH, (int32_t)ids.size() - iBatchStart);
  if (iBatchSize > 0) return SetStep(5);
  ApplyFirstFailure();
  return SetStep(-1);
}

// ---- IPCCloudCheckStorageSupportTask ----

IPCCloudCheckStorageSupportTask::IPCCloudCheckStorageSupportTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCCloudIdBatchTask(outRequestId, context) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### check cloud storage support start\n");
}

int32_t IPCCloudCheckStorageSupportTask::OnStart() {
  SelectOfflineCloudDevices(true);
  return 0;
}

int32_t IPCCloudCheckStorageSupportTask::Request(const char* const* batch, int32_t count) {
  return IPCCloudDeviceCalls::RequestStorageSupport(Cloud(), batch, count, CommAnswerQueue());
}

void IPCCloudCheckStorageSupportTask::Store(int32_t commId) {
  IPCStorageSupportEntry entries[IPC_CLOUD_ID_BATCH];
  memset(entries, 0, sizeof(entries));
  int32_t n = 0;
  if (IPCCloudDeviceCalls::ReadStorageSupport(Cloud(), commId, entries, IPC_CLOUD_ID_BATCH, &n) != 0) return;
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  if (lists == nullptr || lists->Lock() != 0) return;
  for (int32_t i = 0; i < n && i < IPC_CLOUD_ID_BATCH; ++i) {
    const IPCStorageSupportEntry& e = entries[i];
    // A device with an error or without support keeps the version text it had.
    if (e.errorCode != 0 || e.isSupport == 0) continue;
    // Found by the id inside the entry, not by its position, so the order of the entries does not
    // matter.
    IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, e.deviceId);
    ModuleSpecInfo* moduleSpec = d != nullptr ? d->GetModuleSpec(-1) : nullptr;
    if (moduleSpec == nullptr) continue;  // gone meanwhile
    // A supported device whose entry names no version is recorded as "1.0".
    UtilCopyText(moduleSpec->cloud_storage_version, sizeof(moduleSpec->cloud_storage_version),
                 e.storageVersion[0] != '\0' ? e.storageVersion : "1.0");
  }
  lists->Unlock();
}

int32_t IPCCloudCheckStorageSupportTask::OnFinish() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### check cloud storage support end\n");
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

// ---- IPCCloudGetDeviceOfflineTimeTask ----

IPCCloudGetDeviceOfflineTimeTask::IPCCloudGetDeviceOfflineTimeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCCloudIdBatchTask(outRequestId, context) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### get device offline time start\n");
}

int32_t IPCCloudGetDeviceOfflineTimeTask::OnStart() {
  SelectOfflineCloudDevices(false);
  return 0;
}

int32_t IPCCloudGetDeviceOfflineTimeTask::Request(const char* const* batch, int32_t count) {
  return IPCCloudDeviceCalls::RequestOfflineTimes(Cloud(), batch, count, CommAnswerQueue());
}

void IPCCloudGetDeviceOfflineTimeTask::Store(int32_t commId) {
  char times[IPC_CLOUD_ID_BATCH][IPC_OFFLINE_TIME_SIZE];
  int32_t codes[IPC_CLOUD_ID_BATCH];
  memset(times, 0, sizeof(times));
  memset(codes, 0, sizeof(codes));
  int32_t n = 0;
  if (IPCCloudDeviceCalls::ReadOfflineTimes(Cloud(), commId, times, codes, IPC_CLOUD_ID_BATCH, &n) != 0) return;
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  if (lists == nullptr || lists->Lock() != 0) return;
  // Entry i answers the i-th id of the batch.
  for (int32_t i = 0; i < n && i < BatchSize(); ++i) {
    if (codes[i] != 0) continue;
    IPCDEVICE* d = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, ids[(size_t)(BatchStart() + i)].c_str());
    if (d != nullptr) d->SetOfflineTime(times[i]);
  }
  lists->Unlock();
}

int32_t IPCCloudGetDeviceOfflineTimeTask::OnFinish() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: ##### get device offline time end\n");
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

// ---- IPCAppGetQrcodeForAllDeviceTask ----

IPCAppGetQrcodeForAllDeviceTask::IPCAppGetQrcodeForAllDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCFanOutExecutorTask(outRequestId, context, kCommAnswers) {}

int32_t IPCAppGetQrcodeForAllDeviceTask::OnStart() { return 0; }

int32_t IPCAppGetQrcodeForAllDeviceTask::Send(int32_t step) {
  (void)step;
  ResetSlots();
  ids.clear();
  // Runs parallel to ids: clouds[i] is the object for ids[i], so both get their entry in the same
  // pass.
  std::vector<QZWCOMMHLCLOUD*> clouds;
  IPCDeviceListContext* lists = BatchListsOf(pContext);
  if (lists != nullptr && lists->Lock() == 0) {
    IPCDEVICELIST* list = lists->GetDeviceList();
    cursor.count = list->Count();
    while (cursor.next < cursor.count && ids.size() < IPC_QR_CODE_BATCH) {
      const IPCDEVICE* d = list->Get(cursor.next++);
      if (d == nullptr || d->GetDeviceType() != IPC_KIND_CAMERA || d->IsInList(IPC_LIST_CLOUD) == 0 || !HasCloudId(d)) {
        continue;
      }
      if (IPCUtils::CheckOnboardCode(d->GetQRCode()) == 0) continue;  // a valid code already
      // d may be used only under the lock, so its id and its cloud object are both taken now.
      ids.push_back(d->GetCloudDeviceID());
      // The answer is read on the cloud object of the device's region.
      clouds.push_back(pContext->GetCloudCommForDevice(d));
    }
    lists->Unlock();
  } else {
    cursor.next = cursor.count;
  }
  if (ids.empty()) {
    SetStep(-1);
    return kNoRequest;
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    int32_t id = IPCCloudDeviceCalls::RequestQrCode(clouds[i], ids[i].c_str(), CommAnswerQueue());
    // A request that did not start does not break the loop, but its failure is kept, so the next
    // OnResponse ends the task.
    if (id < 1) {
      int32_t mapped = IPCUtils::MapCommError(id);
      KeepFirstFailure(mapped != 0 ? mapped : IPC_ERR, 0);
    }
    AddSlot(id, clouds[i]);
  }
  return BeginWait();
}

int32_t IPCAppGetQrcodeForAllDeviceTask::OnResponse(int32_t step) {
  (void)step;
  int32_t left = PollSlots([&](size_t slot, const QZMESSAGE& m) {
    if (FirstFailure() != 0) return;  // ending: later answers are only taken
    int32_t code = AnswerCode(m);
    if (code != 0) {
      KeepFirstFailure(code, m.iParam1);
      return;
    }
    int32_t sub = 0;
    int32_t r = IPCCloudDeviceCalls::StoreQrCode(pContext, &sub, ids[slot].c_str(), (int32_t)m.iID);
    if (r != 0) KeepFirstFailure(r, sub);
  });
  // The first failure ends the task at once; what is pending is withdrawn.
  if (FirstFailure() != 0) {
    ApplyFirstFailure();
    return SetStep(-1);
  }
  if (left > 0) return 0;
  return SetStep(cursor.AtEnd() ? -1 : 5);
}

int32_t IPCAppGetQrcodeForAllDeviceTask::OnFinish() {
  // Also covers an end that did not pass through the failure branch of OnResponse, such as one
  // after a request that did not start.
  ApplyFirstFailure();
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}
