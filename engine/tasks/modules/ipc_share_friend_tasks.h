// The two share-and-friend composite executor tasks: they send nothing of
// their own, but post cloud sub-tasks through the context's request
// functions (with internal-appout as the sub-tasks' queue) and await their
// results there, one look per pass.
//
//   IPCAppGetShareListAndFriendListTask: the friend list, the shares the
//   user gave as owner, and the service information of every device (mode
//   2). The last is fetched for the context only: its result is not
//   counted. At the end the share context's running fetch and its
//   shares-changed flag are cleared and the friends' aliases are copied to
//   the owner's shares of them.
//   IPCAppDeleteFriendAndShareInfosTask: deletes one friend and cancels
//   the owner's shares to that account (as owner). An empty account cancels
//   no share: an empty sharer would match the shares that name no account.
//
// Contract: one result each on its out queue (appout unless set), 537
// "Success", 538 "Failed" or 540 "Timeout", kind -1. The result is that of
// the first counted sub-task that failed (its code and sub-code; codes are
// never combined); a sub-task that could not be posted counts as answered
// with its refusal. A cancel, or the wait bound running out, withdraws the
// sub-tasks still running: they are ended and their results dropped, so no
// stale answer stays in internal-appout.
//
// Threads: the executor thread only; the share and friend contexts take
// their own locks.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/tasks/ipc_fan_out_task.h"

// The friend's account text of the delete composite: 255 characters.
#define IPC_COMPOSITE_ACCOUNT_BYTES 256

// The base of both: counted sub-task slots and the one result.
class IPCShareFriendCompositeTask : public IPCFanOutExecutorTask {
 public:
  // Sub-tasks run their own lifetimes and paging: the composite's bound
  // only ends a wait that nothing would end otherwise.
  static constexpr int32_t kCompositeWaitSeconds = 90;

  IPCShareFriendCompositeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* endLine);
  int32_t OnStart() override { return IPC_OK; }
  int32_t OnResponse(int32_t step) override;
  int32_t OnFinish() override;

 protected:
  // One sub-task: posted is its request function's result, id the request
  // id it wrote; counted: its failure is the composite's.
  void AddSubTask(int32_t posted, uint32_t id, bool counted);

 private:
  const char* pEndLine;
  std::vector<bool> counted;
};

class IPCAppGetShareListAndFriendListTask : public IPCShareFriendCompositeTask {
 public:
  IPCAppGetShareListAndFriendListTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnFinish() override;
};

class IPCAppDeleteFriendAndShareInfosTask : public IPCShareFriendCompositeTask {
 public:
  // account null copies as empty; a longer text is cut (the request
  // function refuses one that does not fit).
  IPCAppDeleteFriendAndShareInfosTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* account);
  int32_t Send(int32_t step) override;
  const char* GetAccount() const { return acAccount; }

 private:
  char acAccount[IPC_COMPOSITE_ACCOUNT_BYTES] = {};
};
