// The friend tasks of the cloud-service family (see the header).
#include "engine/tasks/friends/ipc_friend_tasks.h"

#include <string.h>

#include <new>
#include <vector>

#include "engine/context/friend_list_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// What one one-friend task sends, what its accepted answer changes in the
// friend-list context and the line its end logs.
struct FriendEditRow {
  // Labels the row only: the lookups index the table by eKind and do not read this field.
  IPCAppFriendEditTask::Kind kind;
  int (*send)(QZWCommHLCloudService* service, const char* account, const char* alias, RecordQueue* answers);
  int32_t (*apply)(FriendListContext* friends, const char* account, const char* alias);
  const char* endLine;
};

// Indexed directly by eKind, so the rows must stand in the order of the Kind values; a misplaced
// row would send another kind's request and make its list change.
const FriendEditRow kFriendEditRows[IPCAppFriendEditTask::kKindCount] = {
    {IPCAppFriendEditTask::kAdd,
     [](QZWCommHLCloudService* s, const char* account, const char* alias, RecordQueue* q) {
       return s->AddFriend(account, alias, q);
     },
     [](FriendListContext* f, const char* account, const char* alias) { return f->AddFriend(account, alias); },
     "IPCAppExecutorFriend:: ##### add friend end\n"},
    {IPCAppFriendEditTask::kDelete,
     [](QZWCommHLCloudService* s, const char* account, const char*, RecordQueue* q) {
       return s->DeleteFriend(account, q);
     },
     [](FriendListContext* f, const char* account, const char*) { return f->RemoveFriend(account); },
     "IPCAppExecutorFriend:: ##### delete friend end\n"},
    {IPCAppFriendEditTask::kModifyAlias,
     [](QZWCommHLCloudService* s, const char* account, const char* alias, RecordQueue* q) {
       return s->ModifyAlias(account, alias, q);
     },
     [](FriendListContext* f, const char* account, const char* alias) { return f->SetAlias(account, alias); },
     "IPCAppExecutorFriend:: ##### modify friend alias end\n"},
};

// Null for a missing context and also when the context's cloud service is of another type, so
// callers have one pointer to test.
QZWCommHLCloudService* FriendService(IPCAPPCONTEXT* context) {
  return context != nullptr ? dynamic_cast<QZWCommHLCloudService*>(context->GetCloudServiceComm()) : nullptr;
}

FriendListContext* Friends(IPCAPPCONTEXT* context) {
  return context != nullptr ? context->GetFriendListContext() : nullptr;
}

// The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
void EndLine(const char* line) { QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%s", line); }

}  // namespace

// ---- the one-friend tasks ----

IPCAppFriendEditTask::IPCAppFriendEditTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Kind kind,
                                           const char* account, const char* alias)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, nullptr, -1), eKind(kind) {
  // Kept in the task's own arrays, because Send and OnResponse read them after the constructor has
  // returned, when the caller's strings may be gone.
  UtilCopyText(acAccount, sizeof(acAccount), account);
  UtilCopyText(acAlias, sizeof(acAlias), alias);
}

int32_t IPCAppFriendEditTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = FriendService(pContext);
  // The kind is checked before it indexes the table; one outside the rows gives IPC_ERR with
  // nothing sent.
  if (service == nullptr || eKind < 0 || eKind >= kKindCount) return IPC_ERR;
  return kFriendEditRows[eKind].send(service, acAccount, acAlias, CommAnswerQueue());
}

int32_t IPCAppFriendEditTask::OnResponse(int32_t step) {
  (void)step;
  FriendListContext* friends = Friends(pContext);
  // The local list changes only once the cloud has accepted the edit, so a refused one leaves it
  // as it was. What apply returns is dropped: the task's result stays the cloud's answer.
  if (iErrorCode == IPC_OK && friends != nullptr) kFriendEditRows[eKind].apply(friends, acAccount, acAlias);
  return SetStep(-1);
}

int32_t IPCAppFriendEditTask::OnStop() {
  if (eKind >= 0 && eKind < kKindCount) EndLine(kFriendEditRows[eKind].endLine);
  return IPCCloudServiceBaseExecutorTask::OnStop();
}

// ---- the whole list ----

IPCAppGetFriendListTask::IPCAppGetFriendListTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, nullptr, -1),
      page(new (std::nothrow) QZWFriendEntry_s[QZW_FRIEND_PAGE_MAX]) {}

// Empties the shared list before the first page is requested, so friends from an earlier fetch do
// not linger. A fetch that fails later has therefore already dropped the old list.
int32_t IPCAppGetFriendListTask::OnStart() {
  FriendListContext* friends = Friends(pContext);
  if (friends != nullptr) friends->Clear();
  return IPC_OK;
}

int32_t IPCAppGetFriendListTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = FriendService(pContext);
  // page is null when the constructor's nothrow allocation failed; the task then ends with an
  // error here instead of throwing there.
  if (service == nullptr || !page) return IPC_ERR;
  return service->GetFriendListByPage(iStart, QZW_FRIEND_PAGE_MAX, CommAnswerQueue());
}

// Takes one page per answer. Returning SetStep(step) repeats the same step, and Send then asks
// from the advanced iStart; SetStep(-1) ends the task, with iErrorCode set first if the page could
// not be used.
int32_t IPCAppGetFriendListTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  QZWCommHLCloudService* service = FriendService(pContext);
  FriendListContext* friends = Friends(pContext);
  if (service == nullptr || friends == nullptr || !page) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // The same buffer serves each page, so it is cleared to keep texts of the previous page out of
  // this one.
  memset(page.get(), 0, sizeof(QZWFriendEntry_s) * QZW_FRIEND_PAGE_MAX);
  int count = 0;
  // The parser's own code is kept in iSubCode, while iErrorCode gets the general IPC_ERR below.
  iSubCode = service->OnGetFriendListByPage(page.get(), QZW_FRIEND_PAGE_MAX, &count, iCommRequestId);
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  friends->SetFriends(page.get(), count);
  // Advances by the entries received, which makes iStart the offset of the next page. A list of
  // exactly two full pages within the start limit takes a third request, whose count of 0 ends the
  // loop.
  iStart += count;
  // A full page may have more behind it. The request takes starts up to
  // 512: past that no page can be asked for, so the list ends there.
  if (count >= QZW_FRIEND_PAGE_MAX && iStart <= IPC_FRIEND_LIST_START_MAX) return SetStep(step);
  return SetStep(-1);
}

int32_t IPCAppGetFriendListTask::OnStop() {
  FriendListContext* friends = Friends(pContext);
  // Sorted once here rather than after each page, since later pages can bring names that belong
  // before earlier ones.
  if (friends != nullptr) friends->SortByName();
  EndLine("IPCAppExecutorFriend:: ##### get friend list end\n");
  return IPCCloudServiceBaseExecutorTask::OnStop();
}

// ---- the sync of the sharer accounts ----

IPCAppSyncFriendListTask::IPCAppSyncFriendListTask(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCCloudServiceBaseExecutorTask(outRequestId, context, nullptr, -1) {}

// Prepares what Send uploads: the stored sharer rows of the logged-in user and, at the same index,
// a friend record built from each. Every early exit still returns IPC_OK but leaves iCount at 0,
// so the sync goes out with no friends instead of failing.
int32_t IPCAppSyncFriendListTask::OnStart() {
  iCount = 0;
  if (pContext == nullptr || pContext->GetCloudUserName(acUserName, sizeof(acUserName)) != 0) return IPC_OK;
  IPCSqlite* db = pContext->GetSqlContext();
  int32_t count = 0;
  if (db == nullptr || db->CountSharedIds(&count, acUserName) != 0 || count <= 0) return IPC_OK;
  // The rows are counted first to size both arrays. The trailing () zeroes them, so record fields
  // not filled below stay empty.
  rows.reset(new (std::nothrow) SharedIdEntry[count]());
  records.reset(new (std::nothrow) QZWFriendEntry_s[count]());
  if (!rows || !records) return IPC_OK;
  // A failed load may already have written iCount, so it is reset and no half-read row is sent.
  if (db->LoadSharedIds(rows.get(), count, &iCount, acUserName) != 0) iCount = 0;
  for (int32_t i = 0; i < iCount; ++i) {
    QZWFriendEntry_s& f = records[i];
    const SharedIdEntry& row = rows[i];
    UtilCopyTextN(f.alias, sizeof(f.alias), row.nickName, sizeof(row.nickName));
    // An id that passes the phone number check goes into mobile, any other into mail; the field
    // not chosen stays empty.
    char* account = pContext->CheckPhoneNumber(row.sharerId, nullptr) == 0 ? f.mobile : f.mail;
    // account is a pointer here, so sizeof would give the pointer's size; the field size is named
    // by the constant instead.
    UtilCopyTextN(account, IPC_FRIEND_REPLY_TEXT_BYTES, row.sharerId, sizeof(row.sharerId));
  }
  return IPC_OK;
}

int32_t IPCAppSyncFriendListTask::Send(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = FriendService(pContext);
  if (service == nullptr) return IPC_ERR;
  return service->SynchronizeFriendList(records.get(), iCount, CommAnswerQueue());
}

int32_t IPCAppSyncFriendListTask::OnResponse(int32_t step) {
  (void)step;
  QZWCommHLCloudService* service = FriendService(pContext);
  if (iErrorCode != IPC_OK || service == nullptr) return SetStep(-1);
  // One result per friend sent is all that can name a row of ours.
  std::vector<QZWFriendSyncResult_s> results(iCount > 0 ? iCount : 1);
  int count = 0;
  iSubCode = service->OnSynchronizeFriendList(iCommRequestId, results.data(), iCount, &count);
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // Only rows this task sent, and only those the cloud took, are deleted.
  std::vector<SharedIdEntry> accepted;
  // Results are matched by account, not by position. If rows A, B, C get B: 0, A: already added
  // and C: another error, A and B are collected and C stays stored for a later sync. The break
  // keeps a row from being collected twice when two results name it.
  for (int32_t i = 0; i < iCount; ++i) {
    for (int r = 0; r < count; ++r) {
      const QZWFriendSyncResult_s& result = results[r];
      // Already added counts as taken: the cloud has that friend, so keeping the row would only
      // send it again.
      if (result.errorCode != 0 && result.errorCode != IPC_FRIEND_ALREADY_ADDED) continue;
      if (strncmp(result.userName, rows[i].sharerId, sizeof(rows[i].sharerId)) != 0) continue;
      accepted.push_back(rows[i]);
      break;
    }
  }
  if (!accepted.empty() &&
      pContext->GetSqlContext()->DeleteSharedId(accepted.data(), (int32_t)accepted.size(), acUserName) != 0) {
    // A failed delete is logged without touching iErrorCode, since the cloud part succeeded; the
    // rows remain and are sent again by the next sync.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorFriend:: synced sharer accounts not deleted\n");
  }
  return SetStep(-1);
}

int32_t IPCAppSyncFriendListTask::OnStop() {
  EndLine("IPCAppExecutorFriend:: ##### sync friend list end\n");
  return IPCCloudServiceBaseExecutorTask::OnStop();
}
