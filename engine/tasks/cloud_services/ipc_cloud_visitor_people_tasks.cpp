// The visitor tasks of the cloud-service family, and the request functions
// that post them.
#include "engine/tasks/cloud_services/ipc_cloud_visitor_people_tasks.h"

#include <string.h>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_biz_task_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Runs visitor, watch-list, comparison-list and visit-alarm requests as executor tasks. A CloudReq
// function validates its input and posts one IPCCloudVisitorTask, which copies what it needs. Send
// picks the cloud call for the command, and OnResponse reads the answer or, where there is none to
// read, applies the values that were sent to the cloud-service context. The visitor list is the
// one command that repeats, moving acSequenceId from page to page. The context is changed only
// after the cloud has answered without an error, so it follows the cloud and does not run ahead of
// it.
typedef IPCCloudVisitorTask PeopleTask;

}  // namespace

// Copies the texts and the id list, which the caller may release once the request function
// returns. A negative channel becomes 0, and a null text leaves its string empty.
IPCCloudVisitorTask::IPCCloudVisitorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Command command, const Args& a)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, a.cloudDeviceId, a.channel < 0 ? 0 : a.channel),
      eCommand(command),
      iSelector(a.selector),
      iWatched(a.watched),
      iComparisonType(a.comparisonType),
      iEnabled(a.enabled) {
  if (a.visitorId != nullptr) visitorId = a.visitorId;
  if (a.comment != nullptr) comment = a.comment;
  // The pointer usually leads to a local vector of the request function, so it must not be stored.
  if (a.ids != nullptr) ids = *a.ids;
}

// Makes the one cloud call of the command. Which arguments matter depends on the command; for
// instance, deleting a visitor and the alarm switch send no selector.
int32_t IPCCloudVisitorTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* s = CloudBizService(pContext);
  if (s == nullptr) return IPC_ERR;
  RecordQueue* q = CommAnswerQueue();
  const char* dev = acCloudDeviceId;
  // A local list that is gone when Send returns. It is rebuilt from ids on each call and is used
  // just by the four commands that take several visitors.
  const std::vector<const char*> texts = CloudBizIdTexts(ids);
  const int n = (int)texts.size();
  switch (eCommand) {
    case kGetList:
      // The sequence id is "0" for the first page and the cursor of the previous answer
      // afterwards.
      return s->GetVisitorListByPage(iSelector, dev, iChannel, acSequenceId, IPC_VISITOR_PAGE_LIMIT, iWatched, q);
    case kGetInfo:
      return s->GetVisitorInfo(iSelector, dev, iChannel, visitorId.c_str(), q);
    case kModifyComment:
      return s->ModifyVisitorComment(iSelector, dev, iChannel, visitorId.c_str(), comment.c_str(), q);
    case kDelete:
      return s->DeleteVisitor(dev, iChannel, visitorId.c_str(), q);
    case kAddWatched:
      // The watch calls take the number before the texts, the comparison calls below the other way
      // round.
      return s->AddWatchedVisitorList(iSelector, dev, iChannel, n, texts.data(), q);
    case kCancelWatched:
      return s->CancelWatchedVisitorList(iSelector, dev, iChannel, n, texts.data(), q);
    case kAddToType:
      return s->AddVisitorListIntoComparison(iSelector, iComparisonType, texts.data(), n, dev, iChannel, q);
    case kDeleteFromType:
      return s->DeleteVisitorListFromComparison(iSelector, iComparisonType, texts.data(), n, dev, iChannel, q);
    case kFetchAlarm:
      return s->GetVisitAlarmConfig(dev, iChannel, q);
    case kSetAlarmType:
      return s->ModifyComparisonType(iSelector, iComparisonType, dev, iChannel, q);
    case kSetAlarmEnabled:
      return s->ModifyVisitAlarmConfig(iEnabled, dev, iChannel, q);
    case kCommandCount:
      break;
  }
  return IPC_ERR;
}

// Reads a page of the visitor list, merges it into the context and moves on to the next. For
// example, "0" answered with "35" asks again with "35"; if that is answered with "0" the list is
// complete, but "35" once more is an error.
int32_t IPCCloudVisitorTask::ReadPage(int32_t step) {
  std::vector<QZWVisitor_s> page(IPC_VISITOR_PAGE_LIMIT);
  char next[QZW_VISITOR_SEQUENCE_ID_BYTES] = {};
  int count = 0;
  if (CloudBizService(pContext)->OnGetVisitorListByPage(iCommRequestId, &count, page.data(), IPC_VISITOR_PAGE_LIMIT,
                                                        next) != 0) {
    return IPC_ERR;
  }
  // Must be worked out before acSequenceId is overwritten. The flag 1 goes with the first page
  // that was really read, so a failed first request leaves the context's list as it was.
  const bool first = strcmp(acSequenceId, "0") == 0;
  pContext->GetCloudServiceContext()->MergeVisitorList(page.data(), count, first ? 1 : 0);
  // The last page names "0"; a cursor that does not move would repeat it.
  if (strcmp(next, "0") == 0) return SetStep(-1);
  if (strcmp(next, acSequenceId) == 0) return IPC_ERR;
  UtilCopyText(acSequenceId, sizeof(acSequenceId), next);
  return SetStep(step);
}

// Reads the result for each visitor of a watch or unwatch request and sets the flag in the context
// one visitor at a time, so that visitors the cloud refused keep their old flag.
int32_t IPCCloudVisitorTask::ReadWatched() {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  // As many results as visitors were asked for; the ids were checked to be non-empty when the task
  // was posted.
  std::vector<QZWVisitorResult_s> results(ids.size());
  int count = 0;
  const int read = eCommand == kAddWatched
                       ? s->OnAddWatchedVisitorList(iCommRequestId, results.data(), (int)results.size(), &count)
                       : s->OnCancelWatchedVisitorList(iCommRequestId, results.data(), (int)results.size(), &count);
  if (read != 0) return IPC_ERR;
  CloudServiceContext* store = pContext->GetCloudServiceContext();
  const int32_t watched = eCommand == kAddWatched ? 1 : 0;
  // Goes in the order of the request, matching by id, so the cloud may answer in another order. A
  // visitor without a result is left unchanged.
  for (const std::string& id : ids) {
    for (int i = 0; i < count; ++i) {
      if (id != results[(size_t)i].visitorId) continue;
      if (results[(size_t)i].errorCode != 0) {
        // The cloud's code travels in 64 bits; its low 32 are the code.
        iErrorCode = IPC_ERR_SERVER;
        iSubCode = (int32_t)(uint32_t)(results[(size_t)i].errorCode & 0xffffffffu);
        // Stops at the first refused visitor. With A, B and C asked for and B refused, A is
        // already updated in the context, while B and C are not.
        return SetStep(-1);
      }
      const char* one = id.c_str();
      store->SetVisitorsWatched(watched, &one, 1);
    }
  }
  return SetStep(-1);
}

// Reads the answer to a comparison-list change. Both directions leave a number in iValue for
// OnStop, but with different meanings, and only adding looks at an error for each visitor.
int32_t IPCCloudVisitorTask::ReadTypeChange() {
  QZWCommHLCloudService* s = CloudBizService(pContext);
  int count = 0;
  if (eCommand == kDeleteFromType) {
    std::vector<char[QZW_VISITOR_ID_BYTES]> failed(ids.size());
    if (s->OnDeleteVisitorListFromComparison(iCommRequestId, failed.data(), (int)failed.size(), &count) != 0) {
      return IPC_ERR;
    }
    // Refused visitors are reported as a number and do not fail the task: taking off 4 with 1
    // refused succeeds with the value 1.
    iValue = count;
    return SetStep(-1);
  }
  std::vector<QZWVisitorResult_s> results(ids.size());
  // The reader fills iValue as well, with the most visitors the list may hold.
  if (s->OnAddVisitorListIntoComparison(iCommRequestId, results.data(), (int)results.size(), &count, &iValue) != 0) {
    return IPC_ERR;
  }
  for (int i = 0; i < count; ++i) {
    // Only negative codes count as failures here, unlike the watch list, where any code other than
    // 0 does.
    if (results[(size_t)i].errorCode >= 0) continue;
    iErrorCode = IPC_ERR_SERVER;
    // A code of -5 has the low half 0xFFFFFFFB, which turns back into -5. The loop goes on, so
    // with several failures the last one is kept.
    iSubCode = (int32_t)(uint32_t)(results[(size_t)i].errorCode & 0xffffffffu);
  }
  return SetStep(-1);
}

// Applies the answer of the command to the context. Commands that change a single value have
// nothing to read, so the value that was sent is stored once the request has succeeded.
int32_t IPCCloudVisitorTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCommHLCloudService* s = nullptr;
  CloudServiceContext* store = nullptr;
  // Fetches the service and the store together and sets iErrorCode if that fails; the Read methods
  // use both without a further check.
  if (!CloudBizReaders(pContext, &s, &store, &iErrorCode)) return SetStep(-1);
  int32_t r = IPC_OK;
  switch (eCommand) {
    case kGetList:
      r = ReadPage(step);
      break;
    case kGetInfo: {
      QZWVisitor_s one;
      if (s->OnGetVisitorInfo(iCommRequestId, &one) != 0) {
        r = IPC_ERR;
        break;
      }
      store->SetVisitorInfo(&one);
      // The visitor is also merged into the list, with 0 as the flag because it joins the list and
      // does not start a new one.
      store->MergeVisitorList(&one, 1, 0);
      r = SetStep(-1);
      break;
    }
    case kModifyComment:
      // Uses the task's own copy of the comment, the same text that was sent.
      store->ModifyVisitorComment(visitorId.c_str(), comment.c_str());
      r = SetStep(-1);
      break;
    case kAddWatched:
    case kCancelWatched:
      r = ReadWatched();
      break;
    case kAddToType:
    case kDeleteFromType:
      r = ReadTypeChange();
      break;
    case kFetchAlarm: {
      QZWVisitAlarmConfig_s config = {0, 0};
      if (s->OnGetVisitAlarmConfig(iCommRequestId, &config) != 0) {
        r = IPC_ERR;
        break;
      }
      // Copied field by field, since the cloud record and the context's record are separate types.
      store->SetVisitAlarmConfig(IPCVisitAlarmConfig_s{config.isEnabled, config.activeComparisonType});
      r = SetStep(-1);
      break;
    }
    case kSetAlarmType:
      store->SetVisitAlarmComparisonType(iComparisonType);
      r = SetStep(-1);
      break;
    case kSetAlarmEnabled:
      store->SetVisitAlarmEnabled(iEnabled);
      r = SetStep(-1);
      break;
    case kDelete:
      // Nothing in the context is changed for a deletion; the task just ends.
      r = SetStep(-1);
      break;
    case kCommandCount:
      r = IPC_ERR;
      break;
  }
  return CloudBizAnswerRead(this, r, "visitor", (int32_t)eCommand);
}

// Only the two comparison-list commands have a number to post; the others report just their
// result.
int32_t IPCCloudVisitorTask::OnStop() {
  return CloudBizPostResult(this, eCommand == kAddToType || eCommand == kDeleteFromType, iErrorCode, iValue);
}

namespace {

// Creates and posts the task after checking the device id, which all the requests need. An
// internalQueue other than 0 sends the result to the internal queue in place of the usual one.
int32_t PostVisitorTask(IPCAPPCONTEXT* context, uint32_t* outId, PeopleTask::Command command, const PeopleTask::Args& a,
                        int32_t internalQueue = 0) {
  if (a.cloudDeviceId == nullptr) return IPC_ERR_ARGUMENT;
  PeopleTask* task = new PeopleTask(outId, context, command, a);
  // The queue must be set before PostTask, because the executor thread may run the task from then
  // on.
  if (internalQueue != 0) task->SetOutQueue(context->GetAppOutQueue(1));
  return context->PostTask(task, 1);
}

PeopleTask::Args OnVisitorChannel(const char* cloudDeviceId, int32_t channel, int32_t selector) {
  PeopleTask::Args a;
  a.cloudDeviceId = cloudDeviceId;
  a.channel = channel;
  a.selector = selector;
  return a;
}

// Bounds the list for the cloud and keeps the result buffers, which are sized from it, from being
// empty.
bool VisitorIdsOk(const std::vector<std::string>& ids) { return !ids.empty() && ids.size() <= QZW_BIZ_LIST_MAX; }

// Turns a C array into strings. A null array or a count of 0 or less gives an empty list, which
// VisitorIdsOk then refuses.
std::vector<std::string> VisitorIdList(const char* const* visitorIds, int32_t count) {
  std::vector<std::string> out;
  for (int32_t i = 0; visitorIds != nullptr && i < count; ++i) {
    // One null entry empties the whole list, so {"a", null, "b"} is refused as a bad argument
    // instead of being sent without the gap.
    if (visitorIds[i] == nullptr) return std::vector<std::string>();
    out.push_back(visitorIds[i]);
  }
  return out;
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqGetVisitorList(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                              int32_t watched, int32_t selector, int32_t internalQueue) {
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, selector);
  // Replaces the -1 that Args starts with; the value is passed to the cloud as the caller gave it.
  a.watched = watched;
  return PostVisitorTask(this, outId, PeopleTask::kGetList, a, internalQueue);
}

int32_t IPCAPPCONTEXT::CloudReqGetVisitorInfo(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                              const char* visitorId, int32_t selector) {
  if (visitorId == nullptr) return IPC_ERR_ARGUMENT;
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, selector);
  a.visitorId = visitorId;
  return PostVisitorTask(this, outId, PeopleTask::kGetInfo, a);
}

int32_t IPCAPPCONTEXT::CloudReqModifyVisitorComment(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                    const char* visitorId, const char* comment, int32_t selector) {
  // An empty comment is accepted, a null one is not.
  if (visitorId == nullptr || comment == nullptr) return IPC_ERR_ARGUMENT;
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, selector);
  a.visitorId = visitorId;
  a.comment = comment;
  return PostVisitorTask(this, outId, PeopleTask::kModifyComment, a);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteVisitor(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                             const char* visitorId) {
  if (visitorId == nullptr) return IPC_ERR_ARGUMENT;
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, 1);
  a.visitorId = visitorId;
  return PostVisitorTask(this, outId, PeopleTask::kDelete, a);
}

int32_t IPCAPPCONTEXT::CloudReqAddWatchedVisitors(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                  const char* const* visitorIds, int32_t count, int32_t selector) {
  const std::vector<std::string> ids = VisitorIdList(visitorIds, count);
  if (!VisitorIdsOk(ids)) return IPC_ERR_ARGUMENT;
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, selector);
  // Points to the local list, which lives until this function returns; the task has made its copy
  // by then.
  a.ids = &ids;
  return PostVisitorTask(this, outId, PeopleTask::kAddWatched, a);
}

int32_t IPCAPPCONTEXT::CloudReqCancelWatchedVisitors(uint32_t* outId, const char* cloudDeviceId, int32_t channel,
                                                     const char* const* visitorIds, int32_t count, int32_t selector) {
  const std::vector<std::string> ids = VisitorIdList(visitorIds, count);
  if (!VisitorIdsOk(ids)) return IPC_ERR_ARGUMENT;
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, selector);
  a.ids = &ids;
  return PostVisitorTask(this, outId, PeopleTask::kCancelWatched, a);
}

int32_t IPCAPPCONTEXT::CloudReqAddVisitorsToType(uint32_t* outId, const std::vector<std::string>& visitorIds,
                                                 int32_t comparisonType, const char* cloudDeviceId, int32_t channel,
                                                 int32_t selector) {
  if (!VisitorIdsOk(visitorIds)) return IPC_ERR_ARGUMENT;
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, selector);
  // The caller's vector is used directly, as it can't contain null entries and needs no
  // conversion.
  a.ids = &visitorIds;
  a.comparisonType = comparisonType;
  return PostVisitorTask(this, outId, PeopleTask::kAddToType, a);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteVisitorsFromType(uint32_t* outId, const std::vector<std::string>& visitorIds,
                                                      int32_t comparisonType, const char* cloudDeviceId,
                                                      int32_t channel, int32_t selector) {
  if (!VisitorIdsOk(visitorIds)) return IPC_ERR_ARGUMENT;
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, selector);
  a.ids = &visitorIds;
  a.comparisonType = comparisonType;
  return PostVisitorTask(this, outId, PeopleTask::kDeleteFromType, a);
}

int32_t IPCAPPCONTEXT::CloudReqFetchVisitAlarmConfig(uint32_t* outId, const char* cloudDeviceId, int32_t channel) {
  // The selector 1 is a filler here, since the alarm request does not send one.
  return PostVisitorTask(this, outId, PeopleTask::kFetchAlarm, OnVisitorChannel(cloudDeviceId, channel, 1));
}

int32_t IPCAPPCONTEXT::CloudReqSetVisitAlarmComparisonType(uint32_t* outId, int32_t comparisonType,
                                                           const char* cloudDeviceId, int32_t channel,
                                                           int32_t selector) {
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, selector);
  // Not checked against a range; the same value goes to the cloud and, on success, into the
  // context.
  a.comparisonType = comparisonType;
  return PostVisitorTask(this, outId, PeopleTask::kSetAlarmType, a);
}

int32_t IPCAPPCONTEXT::CloudReqSetVisitAlarmEnabled(uint32_t* outId, int32_t enabled, const char* cloudDeviceId,
                                                    int32_t channel) {
  PeopleTask::Args a = OnVisitorChannel(cloudDeviceId, channel, 1);
  // Passed on as it is, without being reduced to 0 or 1.
  a.enabled = enabled;
  return PostVisitorTask(this, outId, PeopleTask::kSetAlarmEnabled, a);
}
