// The visit-history tasks of the cloud-service family, and the request
// functions that post them.
#include "engine/tasks/cloud_services/ipc_cloud_visit_history_tasks.h"

#include <string.h>

#include <string>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Runs visit-history requests as executor tasks. A CloudReq function checks its arguments, packs
// them into Args and posts one IPCCloudVisitHistoryTask, which keeps its own copies. OnStart
// prepares the target list of a paged command, Send makes the cloud request for the command, and
// OnResponse reads the answer that belongs to it. A paged command keeps its step and moves a
// cursor member, so that the next Send asks for the following page; the other commands end after
// one answer. Pages and dates go into the cloud-service context, while a count travels in iValue
// to OnStop.
typedef IPCCloudVisitHistoryTask HistoryTask;

// Commands whose outcome is the number in iValue; the others leave theirs in the context. A new
// counting command has to be listed here too, or OnStop would report it as having no value.
bool HistoryReportsValue(HistoryTask::Command c) {
  return c == HistoryTask::kCountOfDate || c == HistoryTask::kSingleCountOfDate || c == HistoryTask::kSingleCount ||
         c == HistoryTask::kVisitorCountOfDate || c == HistoryTask::kDelete;
}

}  // namespace

// The pointers in Args are only borrowed for this call, so the texts and timestamps are copied
// into members that live as long as the task. A negative channel becomes 0, for example -1 is sent
// as channel 0.
IPCCloudVisitHistoryTask::IPCCloudVisitHistoryTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command,
                                                   const Args& a)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, a.cloudDeviceId, a.channel < 0 ? 0 : a.channel),
      eCommand(command),
      iSelector(a.selector),
      llStart(a.start),
      llEnd(a.end) {
  // An argument left null keeps the member's empty text; the request functions have already
  // refused null for the texts their command needs.
  if (a.visitorId != nullptr) UtilCopyText(acVisitorId, sizeof(acVisitorId), a.visitorId);
  if (a.date != nullptr) UtilCopyText(acDate, sizeof(acDate), a.date);
  if (a.endDate != nullptr) UtilCopyText(acEndDate, sizeof(acEndDate), a.endDate);
  // Copies the caller's array, because Send and OnResponse run after the request function has
  // returned and its vector may be gone.
  if (a.timestamps != nullptr && a.count > 0) timestamps.assign(a.timestamps, a.timestamps + a.count);
}

// Runs the list setters once with no entries and a last argument of 1, before any page arrives.
// The pages themselves pass 0, so this call is what separates a new listing from the previous one.
int32_t IPCCloudVisitHistoryTask::OnStart() {
  CloudServiceContext* store = pContext != nullptr ? pContext->GetCloudServiceContext() : nullptr;
  // A missing context store is no error at this point; OnResponse checks for it again and fails
  // the task there.
  if (store == nullptr) return IPC_OK;
  if (eCommand == kPage || eCommand == kSinglePage) store->SetVisitHistoryList(nullptr, 0, 1);
  if (eCommand == kHistoryVisitors) store->MergeHistoryVisitorList(nullptr, 0, 1);
  // The visitors of a date go into the same list that the visitor list task fills, not into the
  // history visitor list.
  if (eCommand == kHistoryVisitorsOfDate) store->MergeVisitorList(nullptr, 0, 1);
  return IPC_OK;
}

// Builds the request from members only, and ignores the step: what differs between two pages is
// llStart or acSequenceId, which the Read methods moved on after the last answer. A missing
// service or an unknown command gives IPC_ERR without a request.
int32_t IPCCloudVisitHistoryTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s == nullptr) return IPC_ERR;
  RecordQueue* q = CommAnswerQueue();
  const char* dev = acCloudDeviceId;
  switch (eCommand) {
    case kCalendar:
      return s->GetHistoryCalendar(iSelector, acDate, acEndDate, dev, iChannel, q);
    case kCountOfDate:
      return s->GetVisitHistoryCountOfDate(acDate, dev, iChannel, q);
    case kSinglePage: {
      QZWSingleVisitorPage page;
      page.historySel = iSelector;
      page.visitorId = acVisitorId;
      // On the first page this is the caller's start, later the next time named by the previous
      // answer; the end stays the same throughout.
      page.startTimestamp = llStart;
      page.endTimestamp = llEnd;
      page.limit = IPC_VISIT_HISTORY_PAGE_LIMIT;
      page.deviceId = dev;
      page.channelId = iChannel;
      return s->GetSingleVisitorHistoryByPage(page, q);
    }
    case kSingleDates:
      return s->GetSingleVisitorHistoryCalendar(iSelector, acVisitorId, acDate, acEndDate, dev, iChannel, q);
    case kPage:
      return s->GetHistoryByPage(iSelector, llStart, llEnd, IPC_VISIT_HISTORY_PAGE_LIMIT, dev, iChannel, q);
    case kSingleCountOfDate:
      return s->GetSingleVisitorHistoryCountOfDate(acDate, acVisitorId, dev, iChannel, q);
    case kSingleCount:
      return s->GetSingleVisitorHistoryCount(acVisitorId, dev, iChannel, q);
    case kVisitorCountOfDate:
      return s->GetVisitorCountOfDate(iSelector, acDate, dev, iChannel, q);
    case kHistoryVisitors:
      // The sequence id starts as "0" and is then the cursor of the last answer.
      return s->GetVisitorListFromHistoryByPage(iSelector, acSequenceId, IPC_HISTORY_VISITOR_PAGE_LIMIT, dev, iChannel,
                                                q);
    case kHistoryVisitorsOfDate:
      return s->GetVisitorListFromHistoryOfDateByPage(iSelector, acDate, acSequenceId, IPC_HISTORY_VISITOR_PAGE_LIMIT,
                                                      dev, iChannel, q);
    case kDelete:
      // The cast to int is fine because CloudReqDeleteHistory refuses lists longer than
      // QZW_BIZ_LIST_MAX.
      return s->DeleteVisitHistoryList(timestamps.data(), (int)timestamps.size(), dev, iChannel, q);
    case kCommandCount:
      break;
  }
  return IPC_ERR;
}

// Reads one page of either history command, stores it and decides whether another is needed. With
// llStart 1000, a next time of 1500 makes 1500 the new start and asks again, a next time of 0 ends
// the task, and a next time of 1000 or less is an error.
int32_t IPCCloudVisitHistoryTask::ReadHistoryPage(int32_t step) {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  // The buffer holds exactly the number of entries Send asked for, and the same limit is given to
  // the reader as its capacity.
  std::vector<QZWCloudStorageEvent_s> page(IPC_VISIT_HISTORY_PAGE_LIMIT);
  int count = 0;
  int64_t next = 0;
  // The two readers take the next time and the page in a different order, so the calls can't be
  // merged by swapping the name alone.
  const int read = eCommand == kPage
                       ? s->OnGetHistoryByPage(iCommRequestId, page.data(), IPC_VISIT_HISTORY_PAGE_LIMIT, &count, &next)
                       : s->OnGetSingleVisitorHistoryByPage(iCommRequestId, &next, page.data(),
                                                            IPC_VISIT_HISTORY_PAGE_LIMIT, &count);
  if (read != IPC_OK) return IPC_ERR;
  // Stored before the next time is checked, so a page that was read well stays in the list even
  // when its cursor then ends the task with an error.
  pContext->GetCloudServiceContext()->SetVisitHistoryList(page.data(), count, 0);
  // A next time that does not move on would ask for the same page again.
  if (next != 0 && next <= llStart) return IPC_ERR;
  llStart = next;
  // Keeping the step leads to another Send with the new llStart; -1 finishes the task.
  return SetStep(next != 0 ? step : -1);
}

// Reads one page of visitors, for the whole history or for one date, and moves the text cursor on.
// The two differ in the list they fill and in when they stop.
int32_t IPCCloudVisitHistoryTask::ReadVisitorPage(int32_t step) {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  std::vector<QZWVisitor_s> page(IPC_HISTORY_VISITOR_PAGE_LIMIT);
  char next[QZW_VISITOR_SEQUENCE_ID_BYTES] = {};
  int count = 0;
  const bool all = eCommand == kHistoryVisitors;
  const int read = all ? s->OnGetVisitorListFromHistoryByPage(iCommRequestId, next, page.data(),
                                                              IPC_HISTORY_VISITOR_PAGE_LIMIT, &count)
                       : s->OnGetVisitorListFromHistoryOfDateByPage(iCommRequestId, next, page.data(),
                                                                    IPC_HISTORY_VISITOR_PAGE_LIMIT, &count);
  // Without a readable cursor there is no next page to ask for.
  if (read != IPC_OK) return IPC_ERR;
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  // Each command must use the list that OnStart prepared for it, otherwise its pages would join
  // entries of an earlier listing.
  if (all) {
    store->MergeHistoryVisitorList(page.data(), count, 0);
  } else {
    store->MergeVisitorList(page.data(), count, 0);
  }
  iVisitorsRead += count;
  // A cursor of "0" means there are no more pages. The whole history also stops once enough
  // visitors were read: 4 visitors and a further cursor ask again, and 8 more make 12, which ends
  // it. The limit is tested between pages, so a page is never cut and more than ten may be stored.
  // The visitors of a date have no such limit.
  const bool more = strcmp(next, "0") != 0 && (!all || iVisitorsRead < IPC_HISTORY_VISITORS_WANTED);
  UtilCopyText(acSequenceId, sizeof(acSequenceId), next);
  return SetStep(more ? step : -1);
}

// Both calendars arrive in one answer, so there is no cursor and the step ends at once. They share
// one setter, which means the context does not tell a channel's dates from a single visitor's.
int32_t IPCCloudVisitHistoryTask::ReadCalendar() {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  std::vector<std::string> dates;
  const int read = eCommand == kCalendar ? s->OnGetHistoryCalendar(iCommRequestId, &dates)
                                         : s->OnGetSingleVisitorHistoryCalendar(iCommRequestId, &dates);
  if (read != IPC_OK) return IPC_ERR;
  pContext->GetCloudServiceContext()->SetVisitHistoryDates(dates);
  return SetStep(-1);
}

// Sends each answer to the reader of its command. A reader returns what SetStep gave it, or
// IPC_ERR when the answer could not be read.
int32_t IPCCloudVisitHistoryTask::OnResponse(int32_t step) {
  // The request has already failed, so there is no answer to read and the error is kept for
  // OnStop.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCommHLCloudService* s = CloudBizService(pContext);
  // The Read methods use the service and the store without checking them, and rely on this test.
  if (s == nullptr || pContext->GetCloudServiceContext() == nullptr) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  int32_t r = IPC_OK;
  switch (eCommand) {
    case kPage:
    case kSinglePage:
      r = ReadHistoryPage(step);
      break;
    case kHistoryVisitors:
    case kHistoryVisitorsOfDate:
      r = ReadVisitorPage(step);
      break;
    case kCalendar:
    case kSingleDates:
      r = ReadCalendar();
      break;
    case kCountOfDate:
      // The count is written straight into iValue, which OnStop posts.
      r = s->OnGetVisitHistoryCountOfDate(iCommRequestId, &iValue) == 0 ? SetStep(-1) : IPC_ERR;
      break;
    case kSingleCountOfDate:
      r = s->OnGetSingleVisitorHistoryCountOfDate(iCommRequestId, &iValue) == 0 ? SetStep(-1) : IPC_ERR;
      break;
    case kSingleCount:
      r = s->OnGetSingleVisitorHistoryCount(iCommRequestId, &iValue) == 0 ? SetStep(-1) : IPC_ERR;
      break;
    case kVisitorCountOfDate:
      r = s->OnGetVisitorCountOfDate(iCommRequestId, &iValue) == 0 ? SetStep(-1) : IPC_ERR;
      break;
    case kDelete: {
      // One slot for each timestamp sent, since no more than those can be refused.
      std::vector<int64_t> failed(timestamps.size());
      int count = 0;
      r = s->OnDeleteHistoryList(iCommRequestId, failed.data(), (int)failed.size(), &count) == 0 ? SetStep(-1)
                                                                                                 : IPC_ERR;
      // Only the number of refused entries is kept, not which ones. Deleting 5 entries of which 2
      // are refused still counts as success and reports 2.
      iValue = count;
      break;
    }
    case kCommandCount:
      r = IPC_ERR;
      break;
  }
  // All commands meet here, so a failed read is handled in one place, with the command number to
  // tell them apart.
  return CloudBizAnswerRead(this, r, "visit history", (int32_t)eCommand);
}

int32_t IPCCloudVisitHistoryTask::OnStop() {
  return CloudBizPostResult(this, HistoryReportsValue(eCommand), iErrorCode, iValue);
}

namespace {

// The device id is checked here for all the requests, before the task is created, so a refused
// call allocates nothing. The new task is handed straight to PostTask and is not touched
// afterwards.
int32_t PostHistoryTask(IPCAPPCONTEXT* context, uint32_t* outId, HistoryTask::Command command,
                        const HistoryTask::Args& a) {
  if (a.cloudDeviceId == nullptr) return IPC_ERR_ARGUMENT;
  return context->PostTask(new IPCCloudVisitHistoryTask(outId, context, command, a), 1);
}

// Fills in the part of Args that the requests share. The pointer is not copied, so the result must
// be used before the caller's text goes away.
HistoryTask::Args OnHistoryChannel(const char* cloudDeviceId, int32_t channel, int32_t selector) {
  HistoryTask::Args a;
  a.cloudDeviceId = cloudDeviceId;
  a.channel = channel;
  a.selector = selector;
  return a;
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqGetHistoryCalendar(uint32_t* outId, const char* startDate, const char* endDate,
                                                  const char* cloudDeviceId, int32_t channel, int32_t selector) {
  if (startDate == nullptr || endDate == nullptr) return IPC_ERR_ARGUMENT;
  HistoryTask::Args a = OnHistoryChannel(cloudDeviceId, channel, selector);
  a.date = startDate;
  a.endDate = endDate;
  return PostHistoryTask(this, outId, HistoryTask::kCalendar, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetHistoryCountForDate(uint32_t* outId, const char* date, const char* cloudDeviceId,
                                                      int32_t channel) {
  if (date == nullptr) return IPC_ERR_ARGUMENT;
  // This request has no selector parameter; 1 is only a filler, because Send does not use the
  // selector for this command.
  HistoryTask::Args a = OnHistoryChannel(cloudDeviceId, channel, 1);
  a.date = date;
  return PostHistoryTask(this, outId, HistoryTask::kCountOfDate, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetSingleVisitHistoryByPage(uint32_t* outId, const IPCVisitorHistoryArgs& args) {
  if (args.visitorId == nullptr) return IPC_ERR_ARGUMENT;
  HistoryTask::Args a = OnHistoryChannel(args.cloudDeviceId, args.channel, args.selector);
  a.visitorId = args.visitorId;
  // The start also serves as the first cursor, so each next time the cloud names has to be later
  // than it.
  a.start = args.start;
  a.end = args.end;
  return PostHistoryTask(this, outId, HistoryTask::kSinglePage, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetVisitDatesForSingler(uint32_t* outId, const IPCVisitorHistoryArgs& args) {
  // Both ends of the date range are required; an open range can't be asked for.
  if (args.visitorId == nullptr || args.startDate == nullptr || args.endDate == nullptr) return IPC_ERR_ARGUMENT;
  HistoryTask::Args a = OnHistoryChannel(args.cloudDeviceId, args.channel, args.selector);
  a.visitorId = args.visitorId;
  a.date = args.startDate;
  a.endDate = args.endDate;
  return PostHistoryTask(this, outId, HistoryTask::kSingleDates, a);
}

// Start and end are passed on unchecked. The answers are collected page by page under this one
// request.
int32_t IPCAPPCONTEXT::CloudReqGetVisitHistoryByPage(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                     int64_t start, int64_t end, int32_t selector) {
  HistoryTask::Args a = OnHistoryChannel(cloudDeviceId, channel, selector);
  a.start = start;
  a.end = end;
  return PostHistoryTask(this, outId, HistoryTask::kPage, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetVisitHistoryCountForSinglerAtDate(uint32_t* outId, const char* visitorId,
                                                                    const char* date, const char* cloudDeviceId,
                                                                    int32_t channel) {
  if (visitorId == nullptr || date == nullptr) return IPC_ERR_ARGUMENT;
  HistoryTask::Args a = OnHistoryChannel(cloudDeviceId, channel, 1);
  a.visitorId = visitorId;
  a.date = date;
  return PostHistoryTask(this, outId, HistoryTask::kSingleCountOfDate, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetVisitHistoryCountForSingler(uint32_t* outId, const char* visitorId,
                                                              const char* cloudDeviceId, int32_t channel) {
  if (visitorId == nullptr) return IPC_ERR_ARGUMENT;
  HistoryTask::Args a = OnHistoryChannel(cloudDeviceId, channel, 1);
  a.visitorId = visitorId;
  return PostHistoryTask(this, outId, HistoryTask::kSingleCount, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetVisitorCountOfDate(uint32_t* outId, const char* date, const char* cloudDeviceId,
                                                     int32_t channel, int32_t selector) {
  if (date == nullptr) return IPC_ERR_ARGUMENT;
  HistoryTask::Args a = OnHistoryChannel(cloudDeviceId, channel, selector);
  a.date = date;
  return PostHistoryTask(this, outId, HistoryTask::kVisitorCountOfDate, a);
}

int32_t IPCAPPCONTEXT::CloudReqGetVisitorsFromHistoryByPage(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                            int32_t selector) {
  // No cursor is taken from the caller: the task begins at "0" and follows the pages itself.
  return PostHistoryTask(this, outId, HistoryTask::kHistoryVisitors,
                         OnHistoryChannel(cloudDeviceId, channel, selector));
}

int32_t IPCAPPCONTEXT::CloudReqGetVisitorsFromHistoryOfDate(uint32_t* outId, const char* date,
                                                            const char* cloudDeviceId, int32_t channel,
                                                            int32_t selector) {
  if (date == nullptr) return IPC_ERR_ARGUMENT;
  HistoryTask::Args a = OnHistoryChannel(cloudDeviceId, channel, selector);
  a.date = date;
  return PostHistoryTask(this, outId, HistoryTask::kHistoryVisitorsOfDate, a);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteHistory(uint32_t* outId, const std::vector<int64_t>& timestamps,
                                             const char* cloudDeviceId, int32_t channel) {
  // An empty list is refused rather than sent, and the upper bound also keeps the later casts of
  // the size in range.
  if (timestamps.empty() || timestamps.size() > QZW_BIZ_LIST_MAX) return IPC_ERR_ARGUMENT;
  HistoryTask::Args a = OnHistoryChannel(cloudDeviceId, channel, 1);
  // Borrowed from the caller's vector only until the task's constructor has copied it.
  a.timestamps = timestamps.data();
  a.count = (int32_t)timestamps.size();
  return PostHistoryTask(this, outId, HistoryTask::kDelete, a);
}
