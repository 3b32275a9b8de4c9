// The cloud-service context's visitors: the visitor pages of a camera's
// visitor service, the visitors drawn from its visit history and the one
// visitor last read on its own; and copies of the visit history.
#include "engine/context/cloud_service_context.h"

#include <string>
#include <vector>

#include "engine/context/cloud_service_keyed_list.h"
#include "engine/context/ipc_record_list_copy.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A visitor that cannot be listed stops the merge with -1; those before it
// stay merged.
int32_t MergeVisitors(QZArrayList<QZWVisitor_s>* list, const QZWVisitor_s* visitors, int32_t count, int32_t clear) {
  // A negative count is refused before the clear, so a bad call leaves the listed visitors as they
  // were.
  if (count < 0) return IPC_ERR;
  // The clear comes before the null test, so a null page with clear set empties the list and still
  // returns IPC_OK.
  if (clear != 0) list->Clear();
  if (visitors == nullptr) return IPC_OK;
  for (int32_t i = 0; i < count; ++i) {
    // A visitorId already listed is overwritten where it stands: a page of A, B, A into an empty
    // list leaves A, B, with A holding the third record's data.
    if (CloudUpsertByKey(list, &QZWVisitor_s::visitorId, visitors[i]) != 0) return IPC_ERR;
  }
  return IPC_OK;
}

int32_t CopyVisitors(const QZArrayList<QZWVisitor_s>& list, std::vector<QZWVisitor_s>* out) {
  if (out == nullptr) return IPC_ERR;
  IPCListCopyOut(list, out);
  return IPC_OK;
}

}  // namespace

// The lock is held over the clear and the whole merge, so another holder of it never meets a list
// that is emptied but not yet refilled.
int32_t CloudServiceContext::MergeVisitorList(const QZWVisitor_s* list, int32_t count, int32_t clear) {
  UtilMutexHold hold(&lock);
  return MergeVisitors(&visitors, list, count, clear);
}

int32_t CloudServiceContext::MergeHistoryVisitorList(const QZWVisitor_s* list, int32_t count, int32_t clear) {
  UtilMutexHold hold(&lock);
  return MergeVisitors(&historyVisitors, list, count, clear);
}

int32_t CloudServiceContext::CopyVisitorList(std::vector<QZWVisitor_s>* out) {
  UtilMutexHold hold(&lock);
  return CopyVisitors(visitors, out);
}

int32_t CloudServiceContext::CopyHistoryVisitorList(std::vector<QZWVisitor_s>* out) {
  UtilMutexHold hold(&lock);
  return CopyVisitors(historyVisitors, out);
}

// A null visitor counts as nothing to store: the last one read stays and the result is IPC_OK.
int32_t CloudServiceContext::SetVisitorInfo(const QZWVisitor_s* visitor) {
  if (visitor == nullptr) return IPC_OK;
  UtilMutexHold hold(&lock);
  currentVisitor = *visitor;
  return IPC_OK;
}

// The result is copied before the hold is released, so the caller gets a whole record even while
// another thread calls SetVisitorInfo.
QZWVisitor_s CloudServiceContext::GetVisitorInfo() {
  UtilMutexHold hold(&lock);
  return currentVisitor;
}

int32_t CloudServiceContext::GetVisitor(const char* visitorId, QZWVisitor_s* outVisitor) {
  if (visitorId == nullptr || outVisitor == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  const int32_t at = CloudFindByKey(visitors, &QZWVisitor_s::visitorId, visitorId);
  // An unknown id leaves outVisitor untouched.
  if (at < 0) return IPC_ERR;
  *outVisitor = *visitors.Get(at);
  return IPC_OK;
}

// Null ids and ids that are not listed are passed over without an error. Only the visitors list
// changes; historyVisitors and currentVisitor keep their own isWatched.
int32_t CloudServiceContext::SetVisitorsWatched(int32_t watched, const char* const* visitorIds, int32_t count) {
  if (visitorIds == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  for (int32_t i = 0; i < count; ++i) {
    if (visitorIds[i] == nullptr) continue;
    const int32_t at = CloudFindByKey(visitors, &QZWVisitor_s::visitorId, visitorIds[i]);
    if (at >= 0) visitors.Get(at)->isWatched = watched;
  }
  return IPC_OK;
}

int32_t CloudServiceContext::ModifyVisitorComment(const char* visitorId, const char* comment) {
  if (visitorId == nullptr || comment == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  const int32_t at = CloudFindByKey(visitors, &QZWVisitor_s::visitorId, visitorId);
  if (at < 0) return IPC_ERR;
  // This points at the list's own record, so the edit needs no writing back, but the pointer must
  // not be used once the lock is released.
  QZWVisitor_s* v = visitors.Get(at);
  UtilCopyText(v->comment, sizeof(v->comment), comment);
  return IPC_OK;
}

int32_t CloudServiceContext::CopyVisitHistoryList(std::vector<QZWCloudStorageEvent_s>* out) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCListCopyOut(visitHistoryEvents, out);
  return IPC_OK;
}

int32_t CloudServiceContext::CopyVisitHistoryDates(std::vector<std::string>* out) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  // Dates are added behind whatever out already holds, as it is not cleared here.
  for (int32_t i = 0; i < visitHistoryDates.Count(); i++) out->push_back(visitHistoryDates.Get(i)->date);
  return IPC_OK;
}

// All of these go under one hold, so no other holder of the lock sees, say, the visitors gone but
// the rings still listed.
int32_t CloudServiceContext::ClearPeopleRingsAndVoices() {
  UtilMutexHold hold(&lock);
  visitors.Clear();
  historyVisitors.Clear();
  // This is a single record and not a list, so it is reset by assigning a zeroed one.
  currentVisitor = QZWVisitor_s{};
  ringHistory.Clear();
  cloudVoices.Clear();
  for (QZArrayList<QZWCloudVoiceEntry_s>& list : voiceEntries) list.Clear();
  return IPC_OK;
}
