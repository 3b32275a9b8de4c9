/*
 * Keeps the account's friends in one list and looks them up by account or orders them by display
 * key. AddFriend finds its place by walking a list it takes to be ascending, while SetFriends
 * appends in reply order, so SortByName belongs between the two. Accounts are not checked for
 * duplicates, and IndexOfAccount makes the edits and GetAlias act on the first match.
 */
#include "engine/context/friend_list_context.h"

#include <string.h>

#include <new>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

IPCFriendInfo::IPCFriendInfo() : alias{}, account{} {}

IPCFriendInfo::IPCFriendInfo(const char* accountText, const char* aliasText) : alias{}, account{} {
  UtilCopyText(account, sizeof(account), accountText);
  UtilCopyText(alias, sizeof(alias), aliasText);
}

// Points into the entry itself, so the key follows any change of alias and lives no longer than
// the entry.
const char* IPCFriendInfo::DisplayKey() const { return alias[0] != '\0' ? alias : account; }

namespace {

int CompareKeys(const IPCFriendInfo* a, const IPCFriendInfo* b) {
  // strcmp compares as unsigned char: byte-wise order.
  return strcmp(a->DisplayKey(), b->DisplayKey());
}

}  // namespace

FriendListContext::FriendListContext() { UtilMutexCreate(&friendLock); }

FriendListContext::~FriendListContext() {
  UtilMutexDestroy(&friendLock);
  friends.Clear();
}

int32_t FriendListContext::Lock() { return UtilMutexLock(&friendLock) == 0 ? IPC_OK : IPC_ERR; }

int32_t FriendListContext::Unlock() { return UtilMutexUnlock(&friendLock) != 0 ? IPC_OK : IPC_ERR; }

int32_t FriendListContext::IndexOfAccount(const char* account) const {
  for (int32_t i = 0; i < friends.Count(); i++)
    if (strcmp(friends.Get(i)->account, account) == 0) return i;
  return -1;
}

int32_t FriendListContext::AddFriend(const char* account, const char* alias) {
  if (account == nullptr || alias == nullptr) return IPC_ERR;
  IPCFriendInfo* entry = new (std::nothrow) IPCFriendInfo(account, alias);
  if (entry == nullptr) return IPC_ERR;
  int32_t at = 0;
  while (at < friends.Count() && CompareKeys(friends.Get(at), entry) < 0) at++;
  // Once inserted, the entry belongs to the list; after a failure it is still this method's to
  // free.
  if (friends.InsertAt(at, entry) != 0) {
    delete entry;
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t FriendListContext::SetFriends(const QZWFriendEntry_s* records, int32_t count) {
  if (records == nullptr) return IPC_ERR;
  for (int32_t i = 0; i < count; i++) {
    const QZWFriendEntry_s& r = records[i];
    // The reply's texts are fixed fields: read no further than their size.
    char mobile[IPC_FRIEND_REPLY_TEXT_BYTES];
    char mail[IPC_FRIEND_REPLY_TEXT_BYTES];
    char alias[IPC_FRIEND_REPLY_TEXT_BYTES];
    UtilCopyTextN(mobile, sizeof(mobile), r.mobile, sizeof(r.mobile));
    UtilCopyTextN(mail, sizeof(mail), r.mail, sizeof(r.mail));
    UtilCopyTextN(alias, sizeof(alias), r.alias, sizeof(r.alias));
    // An entry with neither mobile nor mail is still added, with an empty account.
    IPCFriendInfo entry(mobile[0] != '\0' ? mobile : mail, alias);
    // Entries appended before a failure stay, and so does whatever the list held before the call;
    // replacing the list takes a Clear first.
    if (friends.AppendCopy(entry) != 0) return IPC_ERR;
  }
  return IPC_OK;
}

int32_t FriendListContext::RemoveFriend(const char* account) {
  if (account == nullptr) return IPC_ERR;
  int32_t at = IndexOfAccount(account);
  if (at >= 0) friends.RemoveAt(at);
  return IPC_OK;
}

int32_t FriendListContext::SetAlias(const char* account, const char* alias) {
  if (account == nullptr || alias == nullptr) return IPC_ERR;
  int32_t at = IndexOfAccount(account);
  // An account that is not listed counts as success, as in RemoveFriend.
  if (at < 0) return IPC_OK;
  IPCFriendInfo* entry = friends.Get(at);
  UtilCopyText(entry->alias, sizeof(entry->alias), alias);
  // At most one exchange is made. With keys a, c, d, renaming d to b compares a, then c; c is
  // greater, so the two trade places and the list reads a, b, c.
  for (int32_t i = 0; i < friends.Count(); i++) {
    if (i != at && CompareKeys(friends.Get(i), entry) > 0) {
      friends.Swap(i, at);
      break;
    }
  }
  return IPC_OK;
}

void FriendListContext::SortByName() {
  // Bubble sort exchanges only neighbours that are out of order: stable.
  int32_t n = friends.Count();
  // Each pass moves the greatest remaining key to the end, so the next can stop one pair earlier,
  // and a pass without a swap ends the sort. From c, a, b the first pass gives a, b, c and the
  // second finds nothing to do.
  for (int32_t pass = 0; pass + 1 < n; pass++) {
    bool swapped = false;
    for (int32_t i = 0; i + 1 < n - pass; i++) {
      if (CompareKeys(friends.Get(i), friends.Get(i + 1)) > 0) {
        friends.Swap(i, i + 1);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

void FriendListContext::Clear() { friends.Clear(); }

int32_t FriendListContext::GetAlias(char* alias, size_t size, const char* account) {
  if (alias == nullptr || account == nullptr || size == 0) return IPC_ERR;
  // Held until return, so the entry cannot change during the copy if its editors bracket their
  // calls with Lock and Unlock. An unlisted account also returns IPC_OK, so a caller should preset
  // the buffer to notice it.
  UtilMutexHold hold(&friendLock);
  int32_t at = IndexOfAccount(account);
  if (at >= 0) UtilCopyText(alias, size, friends.Get(at)->alias);
  return IPC_OK;
}

int32_t FriendListContext::CopyFriends(std::vector<IPCFriendInfo>* out) {
  if (out == nullptr) return IPC_ERR;
  out->clear();
  for (int32_t i = 0; i < friends.Count(); i++) out->push_back(*friends.Get(i));
  return IPC_OK;
}
