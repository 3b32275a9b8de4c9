// FriendListContext: the account's cloud friends (account and alias) in
// display order, filled and edited by the friend tasks and read by the
// share context for the sharers' aliases.
//
// A friend's display key is its alias, or its account while the alias is
// empty; keys compare byte by byte. Only GetAlias takes the friend lock:
// the friend tasks run on the executor thread and call the rest without
// it, and a caller that shares the list with other threads brackets its
// calls with Lock and Unlock (the lock is a binary semaphore, not
// re-entrant, so GetAlias is not called inside such a bracket).
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/requests/cloud_services/cloud_friend_records.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/util_mutex.h"

class IPCAPPCONTEXT;

// Stored texts: 63 characters and the terminator.
#define IPC_FRIEND_TEXT_BYTES 64

struct IPCFriendInfo {
  char alias[IPC_FRIEND_TEXT_BYTES];
  char account[IPC_FRIEND_TEXT_BYTES];

  IPCFriendInfo();
  // Both texts cut to their fields; null copies as empty.
  IPCFriendInfo(const char* accountText, const char* aliasText);
  // The alias, or the account while the alias is empty.
  const char* DisplayKey() const;
};

class FriendListContext {
 public:
  FriendListContext();
  ~FriendListContext();
  FriendListContext(const FriendListContext&) = delete;
  FriendListContext& operator=(const FriendListContext&) = delete;

  void SetContext(IPCAPPCONTEXT* owner) { context = owner; }
  IPCAPPCONTEXT* GetContext() const { return context; }

  // Inserted before the first entry whose key is not smaller, so the list
  // stays ascending and a new entry goes before equal keys. -1 for a null
  // text, else 0.
  int32_t AddFriend(const char* account, const char* alias);
  // Appends one entry per reply entry (its mobile, or its mail while the
  // mobile is empty, as account), in reply order. -1 for null records.
  int32_t SetFriends(const QZWFriendEntry_s* records, int32_t count);
  // Deletes the first entry of that account. -1 for null, else 0.
  int32_t RemoveFriend(const char* account);
  // New alias of the first entry of that account; that entry then trades
  // places with the first other entry whose key is greater than its new
  // key (none: it stays). -1 for a null text, else 0.
  int32_t SetAlias(const char* account, const char* alias);
  // Stable, ascending by display key.
  void SortByName();
  void Clear();
  // Under the friend lock: the alias of the first entry of that account
  // into alias (size bytes; unchanged when the account is not listed). -1
  // for a null text or buffer, else 0.
  int32_t GetAlias(char* alias, size_t size, const char* account);
  // Clears out and appends copies of every entry in list order. -1 for
  // null, else 0.
  int32_t CopyFriends(std::vector<IPCFriendInfo>* out);
  int32_t Count() const { return friends.Count(); }
  const IPCFriendInfo* At(int32_t index) const { return friends.Get(index); }

  int32_t Lock();
  int32_t Unlock();

 private:
  int32_t IndexOfAccount(const char* account) const;

  IPCAPPCONTEXT* context = nullptr;
  UtilMutex friendLock{};
  QZArrayList<IPCFriendInfo> friends;
};
