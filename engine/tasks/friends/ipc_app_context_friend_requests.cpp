// The friend request functions of the app context: each makes its friend
// task, chooses the answer queue and posts it (the request id is written
// before the post). Texts given as null leave the task's field empty.
#include "engine/context/ipc_app_context.h"

#include <stdint.h>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/tasks/friends/ipc_friend_tasks.h"
#include "engine/context/qz_message.h"

namespace {

// internal-appout for a non-zero flag, else the task keeps appout.
int32_t PostFriendTask(IPCAPPCONTEXT* context, IPCCloudServiceBaseExecutorTask* task, int32_t internal) {
  if (internal != 0) task->SetOutQueue(context->GetAppOutQueue(1));
  return context->PostTask(task, 1);
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqAddFriend(uint32_t* outId, const char* account, const char* alias) {
  return PostFriendTask(this, new IPCAppAddFriendTask(outId, this, account, alias), 0);
}

int32_t IPCAPPCONTEXT::CloudReqModifyAlias(uint32_t* outId, const char* account, const char* alias) {
  return PostFriendTask(this, new IPCAppModifyAliasTask(outId, this, account, alias), 0);
}

int32_t IPCAPPCONTEXT::CloudReqDeleteFriend(uint32_t* outId, const char* account, int32_t internal) {
  return PostFriendTask(this, new IPCAppDeleteFriendTask(outId, this, account), internal);
}

int32_t IPCAPPCONTEXT::CloudReqGetFriendList(uint32_t* outId, int32_t internal) {
  return PostFriendTask(this, new IPCAppGetFriendListTask(outId, this), internal);
}

int32_t IPCAPPCONTEXT::CloudReqSyncFriendList(uint32_t* outId, int32_t internal) {
  return PostFriendTask(this, new IPCAppSyncFriendListTask(outId, this), internal);
}

int32_t IPCAPPCONTEXT::CloudReqSyncFriendListAndWait() {
  uint32_t id = 0;
  if (CloudReqSyncFriendList(&id, 1) != IPC_OK) return IPC_OK;
  QZMESSAGE message;
  // What the sync gave is not the caller's concern: it only waits for it.
  (void)IPCUtils::WaitForResult(id, IPC_FRIEND_SYNC_WAIT_MS, &message, GetAppOutQueue(1));
  return IPC_OK;
}
