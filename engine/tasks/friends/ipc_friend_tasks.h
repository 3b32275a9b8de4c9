// The friend tasks of the cloud-service family: add a friend, delete one,
// change a friend's alias, read the whole friend list page by page into the
// friend-list context, and send the sharer accounts the app database still
// holds (IPCSHAREDID) to the cloud, deleting the rows it accepted.
//
// Each task sends its requests through the cloud-service object (an expired
// business token is renewed once and the step sent again, by the base),
// names no device and posts one result (537, 538 or 540, kind -1). The
// three one-friend tasks are rows of one list (the request, what an
// accepted answer changes in the context, the end line); IPCAppFriendEditTask
// walks its row and each named class is that row.
//
// Contract: a failed request, an error answer, a time-out or a cancel leave
// the context and the database as they were (the friends of pages already
// read stay, sorted). The sync deletes only rows it sent whose account the
// cloud answered with 0 or "already a friend"; every other row stays, so
// the next sync sends it again.
//
// Threads: the executor thread only; the friend-list context and the app
// database take their own locks.
#pragma once
#include <stdint.h>

#include <memory>

#include "engine/device/ipc_sqlite_records.h"
#include "engine/requests/cloud_services/cloud_friend_records.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

// Stored texts of the friend tasks: 255 characters and the terminator.
#define IPC_FRIEND_TASK_TEXT_BYTES 256
// The cloud's code for a friend it already had: as good as added.
#define IPC_FRIEND_ALREADY_ADDED (-82601)
// How long CloudReqSyncFriendListAndWait waits for the sync.
#define IPC_FRIEND_SYNC_WAIT_MS 15000
// The last start a friend-list page may be asked from.
#define IPC_FRIEND_LIST_START_MAX 512

class IPCAppFriendEditTask : public IPCCloudServiceBaseExecutorTask {
 public:
  enum Kind : int32_t { kAdd, kDelete, kModifyAlias, kKindCount };
  // Texts are cut to their fields; null copies as empty.
  IPCAppFriendEditTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, Kind kind, const char* account,
                       const char* alias);
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  const char* GetAccount() const { return acAccount; }
  const char* GetAlias() const { return acAlias; }

 private:
  Kind eKind;
  char acAccount[IPC_FRIEND_TASK_TEXT_BYTES] = {};
  char acAlias[IPC_FRIEND_TASK_TEXT_BYTES] = {};
};

class IPCAppAddFriendTask : public IPCAppFriendEditTask {
 public:
  IPCAppAddFriendTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account, const char* alias)
      : IPCAppFriendEditTask(outRequestId, context, kAdd, account, alias) {}
};

class IPCAppDeleteFriendTask : public IPCAppFriendEditTask {
 public:
  IPCAppDeleteFriendTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account)
      : IPCAppFriendEditTask(outRequestId, context, kDelete, account, nullptr) {}
};

class IPCAppModifyAliasTask : public IPCAppFriendEditTask {
 public:
  IPCAppModifyAliasTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account, const char* alias)
      : IPCAppFriendEditTask(outRequestId, context, kModifyAlias, account, alias) {}
};

// The whole list, QZW_FRIEND_PAGE_MAX friends a page: the start empties
// the context, each page is appended, a full page asks for the next one.
class IPCAppGetFriendListTask : public IPCCloudServiceBaseExecutorTask {
 public:
  IPCAppGetFriendListTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  int32_t GetStart() const { return iStart; }

 private:
  std::unique_ptr<QZWFriendEntry_s[]> page;
  int32_t iStart = 0;
};

class IPCAppSyncFriendListTask : public IPCCloudServiceBaseExecutorTask {
 public:
  IPCAppSyncFriendListTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  int32_t GetCount() const { return iCount; }

 private:
  int32_t iCount = 0;
  std::unique_ptr<SharedIdEntry[]> rows;
  std::unique_ptr<QZWFriendEntry_s[]> records;
  char acUserName[IPC_FRIEND_TASK_TEXT_BYTES] = {};
};
