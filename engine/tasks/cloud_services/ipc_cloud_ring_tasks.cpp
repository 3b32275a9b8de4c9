// The ring-history tasks of the cloud-service family, and the request
// functions that post them.
#include "engine/tasks/cloud_services/ipc_cloud_ring_tasks.h"

#include <algorithm>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Whether a command reports the value it read as its payload.
bool RingReportsValue(IPCCloudRingHistoryTask::Command c) {
  // These two commands fill iValue in OnResponse; the other commands leave it at 0, so for them it
  // must not be posted as if it had been read.
  return c == IPCCloudRingHistoryTask::kGetCountOfDate || c == IPCCloudRingHistoryTask::kGetAlarm;
}

}  // namespace

// The pointers in the arguments are only borrowed from the requester, while the task runs later on
// the executor thread, so the date and the times are copied into members here. A negative channel
// becomes 0.
IPCCloudRingHistoryTask::IPCCloudRingHistoryTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command,
                                                 const Args& a)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, a.cloudDeviceId, a.channel < 0 ? 0 : a.channel),
      eCommand(command),
      llStart(a.start),
      llEnd(a.end),
      iEnabled(a.enabled) {
  if (a.date != nullptr) UtilCopyText(acDate, sizeof(acDate), a.date);
  // Without times or with a count below 1 the vector stays empty, which is the normal case for
  // every command but the deletion.
  if (a.timestamps != nullptr && a.count > 0) timestamps.assign(a.timestamps, a.timestamps + a.count);
}

// Only the list request empties the stored history, and it does so once, before the first page.
// The pages pass 0 as the last argument where this call passes 1; emptying in Send instead would
// drop the earlier pages, because Send runs again for each page.
int32_t IPCCloudRingHistoryTask::OnStart() {
  CloudServiceContext* store = pContext != nullptr ? pContext->GetCloudServiceContext() : nullptr;
  if (eCommand == kGetList && store != nullptr) store->SetRingHistoryList(nullptr, 0, 1);
  return IPC_OK;
}

int32_t IPCCloudRingHistoryTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s == nullptr) return IPC_ERR;
  RecordQueue* answers = CommAnswerQueue();
  switch (eCommand) {
    case kGetList:
      // llStart is the paging cursor: it holds the requested start for the first page and the time
      // the cloud gave as next for each later one. llEnd stays the same throughout.
      return s->GetHistoryListByPage(acCloudDeviceId, iChannel, llStart, llEnd, IPC_RING_PAGE_LIMIT, answers);
    case kGetCountOfDate:
      return s->GetRingHistoryCountOfDate(acCloudDeviceId, iChannel, acDate, answers);
    case kDeleteList:
      return s->DeleteRingHistoryList(acCloudDeviceId, iChannel, (int)timestamps.size(), timestamps.data(), answers);
    case kCleanAll:
      return s->CleanAllHistoryList(acCloudDeviceId, iChannel, answers);
    case kGetAlarm:
      return s->GetRingAlarmConfig(acCloudDeviceId, iChannel, answers);
    case kModifyAlarm:
      return s->ModifyRingAlarmConfig(acCloudDeviceId, iChannel, iEnabled, answers);
    case kCommandCount:
      break;
  }
  return IPC_ERR;
}

int32_t IPCCloudRingHistoryTask::OnResponse(int32_t step) {
  // A failed or unanswered request stores nothing: the local list keeps
  // what the cloud may still hold.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCommHLCloudService* s = nullptr;
  CloudServiceContext* store = nullptr;
  // The service and the store are both needed below, so the task ends here when the helper cannot
  // provide them. It is given iErrorCode so that it can set the result itself.
  if (!CloudBizReaders(pContext, &s, &store, &iErrorCode)) return SetStep(-1);
  int32_t read = IPC_OK;
  switch (eCommand) {
    case kGetList: {
      // The buffer has exactly as many entries as Send asked for, and the same limit is passed to
      // the reader.
      std::vector<QZWRingLog_s> page(IPC_RING_PAGE_LIMIT);
      int count = 0;
      int64_t next = 0;
      read = s->OnGetHistoryListByPage(iCommRequestId, &next, &count, page.data(), IPC_RING_PAGE_LIMIT);
      if (read != IPC_OK) break;
      // The page is stored before the next time is checked, so its rings stay listed even when the
      // paging then ends with an error.
      store->SetRingHistoryList(page.data(), count, 0);
      // A next time that does not move on would ask for the same page
      // without end.
      if (next != 0 && next <= llStart) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: ring page does not move on\n");
        read = IPC_ERR;
        break;
      }
      llStart = next;
      // Keeping the same step sends the request again, now from the new llStart; -1 ends the task.
      return SetStep(next != 0 ? step : -1);
    }
    case kGetCountOfDate:
      read = s->OnGetRingHistoryCountOfDate(iCommRequestId, &iValue);
      break;
    case kGetAlarm:
      read = s->OnGetRingAlarmConfig(iCommRequestId, &iValue);
      break;
    case kDeleteList: {
      // Only the rings the cloud did not name as failed are gone.
      std::vector<int64_t> failed(timestamps.size());
      int count = 0;
      read = s->OnDeleteHistoryList(iCommRequestId, failed.data(), (int)failed.size(), &count);
      if (read != IPC_OK) break;
      std::vector<int64_t> gone;
      for (int64_t t : timestamps) {
        // Only the first count entries of failed are filled, so the search stops there; the rest
        // are zeros. Asked to delete 100, 200 and 300 with 200 named as failed, count is 1 and
        // gone becomes 100 and 300. With a count of 0 the search range is empty and all the times
        // are gone.
        if (std::find(failed.begin(), failed.begin() + count, t) == failed.begin() + count) gone.push_back(t);
      }
      if (!gone.empty()) store->RemoveRingHistory(gone.data(), (int32_t)gone.size());
      break;
    }
    case kCleanAll:
      // There is no answer body to read: the error check at the top already made sure that the
      // request succeeded.
      store->ClearRingHistoryList();
      break;
    case kModifyAlarm:
    case kCommandCount:
      break;
  }
  // Whatever code a reader gave, the task reports the one generic error.
  if (read != IPC_OK) iErrorCode = IPC_ERR;
  return SetStep(-1);
}

int32_t IPCCloudRingHistoryTask::OnStop() {
  return CloudBizPostResult(this, RingReportsValue(eCommand), iErrorCode, iValue);
}

namespace {

int32_t PostRingTask(IPCAPPCONTEXT* context, uint32_t* outId, IPCCloudRingHistoryTask::Command command,
                     const IPCCloudRingHistoryTask::Args& args) {
  // This check covers all six requests. It comes before the allocation, so a refused request
  // creates no task.
  if (args.cloudDeviceId == nullptr) return IPC_ERR_ARGUMENT;
  return context->PostTask(new IPCCloudRingHistoryTask(outId, context, command, args), 1);
}

IPCCloudRingHistoryTask::Args OnRingChannel(const char* cloudDeviceId, int32_t channel) {
  // The result still points at the caller's device id. That holds because each request function
  // builds the task from it before returning.
  IPCCloudRingHistoryTask::Args a;
  a.cloudDeviceId = cloudDeviceId;
  a.channel = channel;
  return a;
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqGetRingHistoryList(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                  int64_t start, int64_t end) {
  IPCCloudRingHistoryTask::Args a = OnRingChannel(cloudDeviceId, channel);
  // start also serves as the first value of the paging cursor, which later pages move forward.
  a.start = start;
  a.end = end;
  return PostRingTask(this, outId, IPCCloudRingHistoryTask::kGetList, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetRingHistoryCountOfDate(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                         const char* date) {
  // The constructor would skip a null date and leave an empty one to be sent, so it is refused
  // here.
  if (date == nullptr) return IPC_ERR_ARGUMENT;
  IPCCloudRingHistoryTask::Args a = OnRingChannel(cloudDeviceId, channel);
  a.date = date;
  return PostRingTask(this, outId, IPCCloudRingHistoryTask::kGetCountOfDate, a);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteRingHistoryList(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                     int32_t count, const int64_t* timestamps) {
  // The constructor ignores a null array or a count below 1, which would end in a deletion request
  // with no times. The upper bound also limits how much is copied from the caller's array.
  if (timestamps == nullptr || count < 1 || count > QZW_BIZ_LIST_MAX) return IPC_ERR_ARGUMENT;
  IPCCloudRingHistoryTask::Args a = OnRingChannel(cloudDeviceId, channel);
  a.timestamps = timestamps;
  a.count = count;
  return PostRingTask(this, outId, IPCCloudRingHistoryTask::kDeleteList, a);
}

int32_t IPCAPPCONTEXT::CloudReqCleanAllRingHistoryList(uint32_t* outId, const char* cloudDeviceId, int32_t channel) {
  return PostRingTask(this, outId, IPCCloudRingHistoryTask::kCleanAll, OnRingChannel(cloudDeviceId, channel));
}

int32_t IPCAPPCONTEXT::CloudReqGetRingAlarmConfig(uint32_t* outId, const char* cloudDeviceId, int32_t channel) {
  return PostRingTask(this, outId, IPCCloudRingHistoryTask::kGetAlarm, OnRingChannel(cloudDeviceId, channel));
}

int32_t IPCAPPCONTEXT::CloudReqModifyRingAlarmConfig(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                     int32_t enabled) {
  IPCCloudRingHistoryTask::Args a = OnRingChannel(cloudDeviceId, channel);
  // The value is handed to the cloud request unchanged; nothing is stored locally when the answer
  // comes.
  a.enabled = enabled;
  return PostRingTask(this, outId, IPCCloudRingHistoryTask::kModifyAlarm, a);
}
