// The request functions of the share-and-friend composites. The running
// fetch of the share and friend lists is claimed under the share lock, so
// two callers on different threads never both start one: the second gets
// the running fetch's id and waits for its result.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/tasks/modules/ipc_share_friend_tasks.h"

int32_t IPCAPPCONTEXT::CloudReqGetShareListAndFriendList(uint32_t* outId, int32_t force) {
  ShareListContext* shares = GetShareListContext();
  if (force == 0 && (shares == nullptr || shares->GetSharesChanged() == 0)) {
    return PostSuccessAtOnce(outId, "IPCAppContext:: Failed to get share list and friend list\n");
  }
  if (shares == nullptr) return IPC_ERR;
  uint32_t id = 0;
  IPCAppGetShareListAndFriendListTask* task = new IPCAppGetShareListAndFriendListTask(&id, this);
  uint32_t running = 0;
  if (shares->ClaimFetch(id, &running) != 1) {
    // One runs: its result answers this request too.
    delete task;
    if (outId != nullptr) *outId = running;
    return IPC_OK;
  }
  if (outId != nullptr) *outId = id;
  int32_t posted = PostTask(task, 1);
  if (posted != IPC_OK) shares->EndFetch(id, 0);
  return posted;
}

int32_t IPCAPPCONTEXT::CloudReqDeleteFriendAndShareInfos(uint32_t* outId, const char* account) {
  if (account != nullptr && strnlen(account, IPC_COMPOSITE_ACCOUNT_BYTES) >= IPC_COMPOSITE_ACCOUNT_BYTES) {
    return IPC_ERR_ARGUMENT;
  }
  return PostTask(new IPCAppDeleteFriendAndShareInfosTask(outId, this, account), 1);
}
