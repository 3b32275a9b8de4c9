// The friend requests of the cloud-service request class: add, delete and
// rename one friend, the friend list a page at a time and the upload of
// the sharer accounts held locally. The three one-friend requests are said
// once as rows that one builder walks.
#include "engine/comm/qzwcomm.h"

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/util_text_copy.h"

// A request about one friend: its comm, the entries it sends and whether
// the alias is one of them.
struct QZWFriendCallRow {
  const char* comm;
  const char* entries;
  bool sendsAlias;
};

namespace {

const char kFriendPath[] = "qvss/friend/v1";
const char kFriendPageComm[] = "getFriendListByPage";
const char kSyncComm[] = "synchronizeFriendList";
const char kFriendListGroup[] = "friendList";
const char kSyncResultGroup[] = "syncResults";

const QZWFriendCallRow kAddFriendRow = {"addFriend", "cloudUserName alias", true};
const QZWFriendCallRow kDeleteFriendRow = {"deleteFriend", "cloudUserName", false};
const QZWFriendCallRow kModifyAliasRow = {"modifyAlias", "cloudUserName alias", true};

// The name the cloud knows a friend by: the mail, or the mobile number
// while the mail is empty.
const char* FriendUserName(const QZWFriendEntry_s& f) { return f.mail[0] != '\0' ? f.mail : f.mobile; }

// A reply text of row row of group into out, cut to size; -1 when absent.
int ReadRowText(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row, const char* key,
                char* out, size_t size) {
  std::string text;
  if (CloudGetReplyText(engine, commId, comm, group, row, key, &text) != 0) return -1;
  UtilCopyText(out, size, text.c_str());
  return 0;
}

// The number of key values the reply's group lists, clamped to 0..capacity.
int ListedRows(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, const char* key,
               int capacity) {
  int listed = engine->GetGroupValueCount(key, group, commId, comm);
  if (listed < 0) listed = 0;
  return listed < capacity ? listed : capacity;
}

}  // namespace

// Sets the row's values on a fresh comm id and queues it.
int QZWCommHLCloudService::QueueFriendCall(const QZWFriendCallRow& row, const char* cloudUserName, const char* alias,
                                           RecordQueue* outQueue) {
  if (pComm == nullptr || cloudUserName == nullptr || (row.sendsAlias && alias == nullptr)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, cloudUserName, "cloudUserName", row.comm));
  if (row.sendsAlias) result.Add(pComm->SetValueChar(id, alias, "alias", row.comm));
  if (result.Failed()) return result.First();
  return QueueService(kFriendPath, row.entries, outQueue, row.comm, id);
}

int QZWCommHLCloudService::AddFriend(const char* cloudUserName, const char* alias, RecordQueue* outQueue) {
  return QueueFriendCall(kAddFriendRow, cloudUserName, alias, outQueue);
}

int QZWCommHLCloudService::DeleteFriend(const char* cloudUserName, RecordQueue* outQueue) {
  return QueueFriendCall(kDeleteFriendRow, cloudUserName, nullptr, outQueue);
}

int QZWCommHLCloudService::ModifyAlias(const char* cloudUserName, const char* alias, RecordQueue* outQueue) {
  return QueueFriendCall(kModifyAliasRow, cloudUserName, alias, outQueue);
}

int QZWCommHLCloudService::GetFriendListByPage(int start, int limit, RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueInt(id, start, "start", kFriendPageComm));
  result.Add(pComm->SetValueInt(id, limit, "limit", kFriendPageComm));
  if (result.Failed()) return result.First();
  return QueueService(kFriendPath, "start limit", outQueue, kFriendPageComm, id);
}

int QZWCommHLCloudService::SynchronizeFriendList(const QZWFriendEntry_s* friends, int count, RecordQueue* outQueue) {
  if (pComm == nullptr || count < 0 || (count > 0 && friends == nullptr)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  for (int i = 0; i < count; ++i) {
    result.Add(pComm->SetGroupValueCharAt(id, FriendUserName(friends[i]), i, "cloudUserName", kFriendListGroup,
                                          kSyncComm));
    result.Add(pComm->SetGroupValueCharAt(id, friends[i].alias, i, "alias", kFriendListGroup, kSyncComm));
  }
  if (result.Failed()) return result.First();
  return QueueService(kFriendPath, "friendList ( cloudUserName alias )", outQueue, kSyncComm, id);
}

int QZWCommHLCloudService::OnGetFriendListByPage(QZWFriendEntry_s* friends, int capacity, int* count, int commId) {
  if (count == nullptr || pComm == nullptr || capacity < 0 || (capacity > 0 && friends == nullptr)) return -1;
  const int n = ListedRows(pComm, commId, kFriendPageComm, kFriendListGroup, "alias", capacity);
  for (int i = 0; i < n; ++i) {
    QZWFriendEntry_s& f = friends[i];
    f = QZWFriendEntry_s{};
    // A friend names its account by one of the two: the other may be absent.
    ReadRowText(pComm, commId, kFriendPageComm, kFriendListGroup, i, "mobile", f.mobile, sizeof(f.mobile));
    ReadRowText(pComm, commId, kFriendPageComm, kFriendListGroup, i, "mail", f.mail, sizeof(f.mail));
    ReadRowText(pComm, commId, kFriendPageComm, kFriendListGroup, i, "alias", f.alias, sizeof(f.alias));
  }
  *count = n;
  return 0;
}

int QZWCommHLCloudService::OnSynchronizeFriendList(int commId, QZWFriendSyncResult_s* results, int capacity,
                                                   int* count) {
  if (count == nullptr || pComm == nullptr || capacity < 0 || (capacity > 0 && results == nullptr)) return -1;
  const int n = ListedRows(pComm, commId, kSyncComm, kSyncResultGroup, "errorCode", capacity);
  for (int i = 0; i < n; ++i) {
    QZWFriendSyncResult_s& r = results[i];
    r = QZWFriendSyncResult_s{};
    ReadRowText(pComm, commId, kSyncComm, kSyncResultGroup, i, "cloudUserName", r.userName, sizeof(r.userName));
    int32_t code = 0;
    if (CloudGetReplyInt(pComm, commId, kSyncComm, kSyncResultGroup, i, "errorCode", &code) == 0) r.errorCode = code;
  }
  *count = n;
  return 0;
}
