// The share-and-friend composites: their sub-tasks, the wait for them on
// internal-appout and the one result.
#include "engine/tasks/modules/ipc_share_friend_tasks.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/context/share_list_context.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The services of every device, both kinds, as the share pages show them.
const int32_t kShareFriendServiceMode = 2;

}  // namespace

IPCShareFriendCompositeTask::IPCShareFriendCompositeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                         const char* endLine)
    : IPCFanOutExecutorTask(outRequestId, context, kSubTaskResults), pEndLine(endLine) {
  SetCommandTimeout(kCompositeWaitSeconds);
}

void IPCShareFriendCompositeTask::AddSubTask(int32_t posted, uint32_t id, bool count) {
  // A sub-task that was not posted has answered: with its refusal.
  if (posted != IPC_OK && count) KeepFirstFailure(posted, 0);
  AddSlot(posted == IPC_OK ? (int32_t)id : 0, nullptr);
  counted.push_back(count);
}

int32_t IPCShareFriendCompositeTask::OnResponse(int32_t step) {
  (void)step;
  int32_t left = PollSlots([&](size_t slot, const QZMESSAGE& m) {
    if (slot >= counted.size() || !counted[slot] || m.iParam0 == IPC_OK) return;
    KeepFirstFailure(m.iParam0, (int32_t)(uint32_t)(m.llParam & 0xffffffffu));
  });
  if (left > 0) return IPC_OK;
  ApplyFirstFailure();
  return SetStep(-1);
}

int32_t IPCShareFriendCompositeTask::OnFinish() {
  // A sub-task that failed before the wait or the lifetime ran out gave
  // the first failure: it stands for the batch (a cancel stays a cancel).
  if (FirstFailure() != IPC_OK && iErrorCode == IPC_ERR_TIMEOUT) iErrorCode = IPC_OK;
  ApplyFirstFailure();
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "%s", pEndLine);
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

// ---- share list and friend list ----

IPCAppGetShareListAndFriendListTask::IPCAppGetShareListAndFriendListTask(uint32_t* outRequestId,
                                                                         IPCAPPCONTEXT* context)
    : IPCShareFriendCompositeTask(outRequestId, context,
                                  "IPCAppExecutorModule:: ##### get share list and friend list end\n") {}

int32_t IPCAppGetShareListAndFriendListTask::OnStart() {
  // No lifetime of its own: the sub-tasks' answers end it, within the wait bound.
  SetRunOnExecutor(0);
  return IPC_OK;
}

int32_t IPCAppGetShareListAndFriendListTask::Send(int32_t step) {
  (void)step;
  ResetSlots();
  uint32_t id = 0;
  int32_t posted = pContext->CloudReqGetFriendList(&id, 1);
  AddSubTask(posted, id, true);
  id = 0;
  posted = pContext->CloudReqGetShareListAsOwner(&id, 1);
  AddSubTask(posted, id, true);
  id = 0;
  posted = pContext->CloudReqGetServiceInfoForAllDevice(&id, kShareFriendServiceMode, 1);
  AddSubTask(posted, id, false);
  return BeginWait();
}

int32_t IPCAppGetShareListAndFriendListTask::OnFinish() {
  ShareListContext* shares = pContext->GetShareListContext();
  if (shares != nullptr) {
    shares->EndFetch(uiRequestID, 1);
    shares->ExportSharersToFriends();
  }
  return IPCShareFriendCompositeTask::OnFinish();
}

// ---- delete a friend and its share infos ----

IPCAppDeleteFriendAndShareInfosTask::IPCAppDeleteFriendAndShareInfosTask(uint32_t* outRequestId,
                                                                         IPCAPPCONTEXT* context, const char* account)
    : IPCShareFriendCompositeTask(outRequestId, context,
                                  "IPCAppExecutorModule:: ##### delete friend and share infos end\n") {
  if (account != nullptr) UtilCopyText(acAccount, sizeof(acAccount), account);
}

int32_t IPCAppDeleteFriendAndShareInfosTask::Send(int32_t step) {
  (void)step;
  const int32_t kAsOwner = 1;
  ResetSlots();
  uint32_t id = 0;
  int32_t posted = pContext->CloudReqDeleteFriend(&id, acAccount, 1);
  AddSubTask(posted, id, true);
  id = 0;
  posted = pContext->CloudReqCancelShare(&id, kAsOwner, acAccount[0] != '\0' ? acAccount : nullptr, 1);
  AddSubTask(posted, id, true);
  return BeginWait();
}
