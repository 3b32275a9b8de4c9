// The cloud-storage event tasks and the request functions that post them.
#include "engine/tasks/cloud_services/ipc_cloud_event_tasks.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "engine/tasks/cloud_services/ipc_owner_share.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Used only for what goes to the cloud: -1 is sent as 0. The tasks keep the channel as given and
// use that value for the context's lists, so the two must not be mixed up.
int32_t ChannelSent(int32_t channel) { return channel < 0 ? 0 : channel; }

}  // namespace

// ---- one time window ----

IPCAppGetEventListByTime::IPCAppGetEventListByTime(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const char* cloudDeviceId, int32_t channel, int64_t startMs,
                                                   int64_t endMs)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, cloudDeviceId, channel),
      llEndMs(endMs),
      llCursorMs(startMs) {}

// Asks for the part of the window from the cursor to the end. The cursor starts at the window's
// start and OnResponse moves it on, so the first and later pages are sent the same way.
int32_t IPCAppGetEventListByTime::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (service == nullptr) return IPC_ERR;
  QZWEventListPage page;
  page.deviceId = acCloudDeviceId;
  page.channelId = ChannelSent(iChannel);
  page.startTimestamp = llCursorMs;
  page.endTimestamp = llEndMs;
  page.limit = IPC_EVENT_PAGE_LIMIT;
  // A channel shared to the user is asked about under its owner share.
  const IPCOwnerShare share(pContext, acCloudDeviceId, iChannel);
  return service->GetEventListByPage(page, share.Id(), CommAnswerQueue());
}

// Reads a page, stores it and asks for the same step again while the cloud has more of the window
// to give.
int32_t IPCAppGetEventListByTime::OnResponse(int32_t step) {
  QZWCommHLCloudService* service = CloudBizService(pContext);
  // Comes before the error check so that the address of the cloud is also looked up for an answer
  // that failed.
  if (service != nullptr) FetchPeerIp(service, iCommRequestId);
  if (iErrorCode != IPC_OK || service == nullptr) return SetStep(-1);
  std::vector<QZWCloudStorageEvent_s> page(QZW_EVENT_BATCH_MAX);
  int count = 0;
  int64_t next = 0;
  int read = service->OnGetEventListByPage(page.data(), QZW_EVENT_BATCH_MAX, &count, &next, iCommRequestId);
  iSubCode = read;
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloudStorage:: event page unreadable\n");
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // The buffer bounds what may be stored, while the full count is kept for the test below, which
  // decides whether the page was full.
  const int stored = std::min(count, QZW_EVENT_BATCH_MAX);
  llCursorMs = next;
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (store != nullptr && stored > 0) {
    store->SetEventListByTime(acCloudDeviceId, iChannel, page.data(), stored, llCursorMs, 0);
  }
  // Another page is asked for only if this one was full and the cloud's next time lies inside the
  // window. With the limit of 10, a page of 7 ends the task, and so does a page of 10 whose next
  // time is 0 or has reached the end.
  if (count >= IPC_EVENT_PAGE_LIMIT && llCursorMs != 0 && llCursorMs < llEndMs) return SetStep(step);
  return SetStep(-1);
}

// Runs for failures as well, so the address travels with the result whether or not the events
// could be read.
int32_t IPCAppGetEventListByTime::OnStop() { return PostResultFormatted(537, 538, 540, 2, -1, -1, acCloudIp); }

int32_t IPCAppGetEventListByTime::Cancel() {
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (service != nullptr && iCommRequestId > 0) service->CancelMethod(iCommRequestId);
  return IPCCloudServiceBaseExecutorTask::Cancel();
}

// ---- one day in hours ----

IPCAppGetEventListOneDay::IPCAppGetEventListOneDay(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const char* cloudDeviceId, int32_t channel, int64_t dayStartMs,
                                                   int64_t dayEndMs)
    : IPCFanOutExecutorTask(outRequestId, context, kSubTaskResults), iChannel(channel), llDayStartMs(dayStartMs) {
  // The day's end is its start and 24 hours: the hours say it.
  (void)dayEndMs;
  if (cloudDeviceId != nullptr) UtilCopyText(acCloudDeviceId, sizeof(acCloudDeviceId), cloudDeviceId);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloudStorage:: ##### get cloud event list start\n");
}

// Empties the day's list, then posts the 24 hour tasks and starts waiting for them. The order
// matters: clearing after the first post could drop events an hour had already stored.
int32_t IPCAppGetEventListOneDay::Send(int32_t step) {
  (void)step;
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (store != nullptr) {
    // The list belongs to the context and is used by other tasks, so it is looked up and cleared
    // under one hold of the lock.
    store->Lock();
    QZArrayList<QZWCloudStorageEvent_s>* day = store->GetDayEventList(acCloudDeviceId, iChannel);
    if (day != nullptr) day->Clear();
    store->Unlock();
  }
  ResetSlots();
  for (int32_t i = 0; i < IPC_EVENT_HOURS; ++i) {
    // Hour 1 runs from the day's start + 3600000 to + 7199999. Ending 1 ms before the next hour
    // keeps an event on the boundary from being asked for twice.
    const int64_t start = llDayStartMs + i * IPC_EVENT_HOUR_MS;
    uint32_t id = 0;
    int32_t posted =
        pContext->CloudReqGetEventListByTime(&id, acCloudDeviceId, iChannel, start, start + IPC_EVENT_HOUR_MS - 1);
    // An hour that cannot be posted does not stop the others. Its code is remembered as a failure
    // and it still takes a slot, with id 0, so there is one slot for each hour.
    if (posted != IPC_OK) KeepFirstFailure(posted, 0);
    AddSlot(posted == IPC_OK ? (int32_t)id : 0, nullptr);
  }
  return BeginWait();
}

// Collects the results of the hours that have come in. While some are outstanding it returns
// without changing the step; the sort and the final result wait for the last one.
int32_t IPCAppGetEventListOneDay::OnResponse(int32_t step) {
  (void)step;
  int32_t left = PollSlots([&](size_t, const QZMESSAGE& m) {
    // The sub-code travels in the low 32 bits of llParam. The casts bring back its sign:
    // 0xFFFFFFFB becomes -5.
    if (m.iParam0 != IPC_OK) KeepFirstFailure(m.iParam0, (int32_t)(uint32_t)(m.llParam & 0xffffffffu));
    // The hour's text is the address of the cloud that answered it.
    if (m.iLength > 0) UtilCopyText(acCloudIp, sizeof(acCloudIp), m.acText);
  });
  if (left > 0) return IPC_OK;
  ApplyFirstFailure();
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (store != nullptr) {
    store->Lock();
    QZArrayList<QZWCloudStorageEvent_s>* day = store->GetDayEventList(acCloudDeviceId, iChannel);
    // Hours can answer in any order, so the list is not in time order until now. Both bounds are
    // inclusive, which is why the last index is Count() - 1, and lists of 0 or 1 events are
    // skipped. This also runs when some hour failed, so the events that did arrive are in order.
    if (day != nullptr && day->Count() > 1) CloudServiceContext::SortEvents(day, 0, day->Count() - 1);
    store->Unlock();
  }
  return SetStep(-1);
}

int32_t IPCAppGetEventListOneDay::OnFinish() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloudStorage:: ##### get cloud event list end\n");
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

// ---- deletion in batches ----

IPCAppDeleteCloudEvents::IPCAppDeleteCloudEvents(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                 const char* cloudDeviceId, int32_t channel,
                                                 const int64_t* timestamps, int32_t count)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, cloudDeviceId, channel) {
  // The stamps are copied because the task runs after the caller has returned. A null array or a
  // count of 0 leaves the list empty, and Send then finishes without a request.
  if (timestamps != nullptr && count > 0) stamps.assign(timestamps, timestamps + count);
  iRemaining = (int32_t)stamps.size();
}

// Sends the batch that begins where the unhandled stamps begin. iRemaining is not lowered here but
// once the answer is handled, so both methods work out the same batch from it.
int32_t IPCAppDeleteCloudEvents::Send(int32_t step) {
  (void)step;
  if (iRemaining < 1) {
    SetState(EXECUTOR_TASK_FINISH);
    return kNoRequest;
  }
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (service == nullptr) return IPC_ERR;
  iBatch = std::min(iRemaining, (int32_t)QZW_EVENT_BATCH_MAX);
  // If the maximum were 50, 120 stamps would go out from index 0, 50 and 100, in batches of 50, 50
  // and 20.
  const int32_t first = (int32_t)stamps.size() - iRemaining;
  return service->DeleteEvents(acCloudDeviceId, ChannelSent(iChannel), stamps.data(), first, iBatch,
                               CommAnswerQueue());
}

// Works out which stamps of the batch the cloud deleted, removes those from the context and goes
// on to the next batch. A request that failed ends the task, and the batches after it are not
// sent.
int32_t IPCAppDeleteCloudEvents::OnResponse(int32_t step) {
  QZWCommHLCloudService* service = CloudBizService(pContext);
  if (iErrorCode != IPC_OK || service == nullptr) return SetStep(-1);
  const int64_t* batch = stamps.data() + (stamps.size() - iRemaining);
  char failed[QZW_EVENT_BATCH_MAX][QZW_EVENT_STAMP_TEXT_BYTES];
  int listed = 0;
  int read = service->OnDeleteEvents(failed, QZW_EVENT_BATCH_MAX, &listed, iCommRequestId);
  iFailed += listed;
  // Holds the stamps to remove from the context. It stays empty when the answer lists more
  // refusals than the batch had stamps, as such a list cannot be matched to the batch.
  std::vector<int64_t> gone;
  if (listed == 0) {
    gone.assign(batch, batch + iBatch);
  } else if (listed <= iBatch) {
    if (read != 0) {
      iSubCode = read;
      iErrorCode = IPC_ERR;
    } else {
      // Refused stamps come back as decimal text and are turned into numbers to compare. For a
      // batch of 100, 200 and 300 with "200" refused, 100 and 300 are removed and 200 stays.
      std::vector<int64_t> kept;
      for (int i = 0; i < listed; ++i) kept.push_back(strtoll(failed[i], nullptr, 10));
      for (int i = 0; i < iBatch; ++i)
        if (std::find(kept.begin(), kept.end(), batch[i]) == kept.end()) gone.push_back(batch[i]);
    }
  }
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  if (store != nullptr && !gone.empty()) {
    store->RemoveCloudEvents(acCloudDeviceId, iChannel, gone.data(), (int32_t)gone.size());
  }
  // Lowered only now, because the start of the batch above is worked out from the old value.
  iRemaining -= iBatch;
  if (iRemaining >= 1) {
    // The next batch's answer sets the result anew.
    iErrorCode = IPC_OK;
    return SetStep(step);
  }
  return SetStep(-1);
}

// The refusals are added up over the batches, so 2 in the first and 1 in the third are posted as
// 3. With none, the base posts its plain result.
int32_t IPCAppDeleteCloudEvents::OnStop() {
  if (iFailed >= 1) return PostResultFormatted(537, 538, 540, 1, -1, iFailed, nullptr);
  return IPCCloudServiceBaseExecutorTask::OnStop();
}

// ---- request functions ----

int32_t IPCAPPCONTEXT::CloudReqGetEventListByTime(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                  int64_t startMs, int64_t endMs) {
  if (cloudDeviceId == nullptr) return IPC_ERR_ARGUMENT;
  IPCAppGetEventListByTime* task = new IPCAppGetEventListByTime(outId, this, cloudDeviceId, channel, startMs, endMs);
  // Sends the result to the internal queue, where the one-day task collects its hours. It has to
  // be set before the task is posted.
  task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}

int32_t IPCAPPCONTEXT::CloudReqGetEventListOneDay(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                  int64_t dayStartMs, int64_t dayEndMs) {
  if (cloudDeviceId == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAppGetEventListOneDay(outId, this, cloudDeviceId, channel, dayStartMs, dayEndMs), 1);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteCloudEvents(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                 const int64_t* timestamps, int32_t count) {
  // A count of 0 is valid, even with null time stamps: the task is posted and ends without asking
  // the cloud.
  if (cloudDeviceId == nullptr || count < 0 || (count > 0 && timestamps == nullptr)) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAppDeleteCloudEvents(outId, this, cloudDeviceId, channel, timestamps, count), 1);
}
