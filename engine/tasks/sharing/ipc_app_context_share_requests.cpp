// The share tasks' request functions: each checks its texts against their
// fields, makes its task, chooses the out queue and posts it to the
// executor thread.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/tasks/sharing/ipc_share_tasks.h"

namespace {

// Cloud device ids are 64 characters at most.
const size_t kShareDeviceIdChars = 64;
// One byte of each field is kept for the end of the text.
const size_t kShareAccountChars = QZW_SHARE_TEXT_BYTES - 1;
const size_t kShareIdChars = IPC_SHARE_ID_BYTES - 1;

// Looking one character past the limit is enough to tell: with most at 64, a text of 64 gives 64
// and fits, while any longer one gives 65 and does not. Null fits, and is passed on to the task as
// null.
bool ShareTextFits(const char* text, size_t most) { return text == nullptr || strnlen(text, most + 1) <= most; }

int32_t PostShareTask(IPCAPPCONTEXT* context, IPCThreadTask* task, int32_t internal) {
  // The queue must be chosen before the post, since the executor thread may run the task as soon
  // as it has it.
  if (internal != 0) task->SetOutQueue(context->GetAppOutQueue(1));
  return context->PostTask(task, 1);
}

// The shares a collect function gives, under the share lock.
template <typename Collect>
int32_t PostCollectedCancel(IPCAPPCONTEXT* context, uint32_t* outId, int32_t mode, int32_t internal,
                            Collect collect) {
  ShareListContext* shares = context->GetShareListContext();
  // Both failures here come before a task exists, so no result will be posted and outId is not
  // written.
  if (shares == nullptr) return IPC_ERR;
  std::vector<IPCShareInfo> found;
  if (shares->Lock() != IPC_OK) return IPC_ERR;
  // The lock covers only the walk. The shares are copied into found and the lock is given back
  // before the task is made and posted, so posting never happens under it.
  collect(shares, &found);
  shares->Unlock();
  // The task copies the vector, so passing the address of a local is fine. An empty one is posted
  // too: the cancel task then ends at once with success, and the caller still gets a result.
  return PostShareTask(context, new IPCAppCancelShareTask(outId, context, mode, &found), internal);
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqGetShareListAsOwner(uint32_t* outId, int32_t internal) {
  return PostShareTask(this, new IPCAppGetShareListAsOwnerTask(outId, this), internal);
}

int32_t IPCAPPCONTEXT::CloudReqGetShareListAsSharer(uint32_t* outId, int32_t deviceCheck, int32_t internal,
                                                    int32_t statEventId) {
  IPCAppGetShareListAsSharerTask* task = new IPCAppGetShareListAsSharerTask(outId, this, deviceCheck);
  // An event id of zero or less means the load is not counted in the statistics.
  if (statEventId > 0) task->SetStatisticsEvent(statEventId, 0, "QueryShareInfo", 0);
  return PostShareTask(this, task, internal);
}

int32_t IPCAPPCONTEXT::CloudReqGetIntimateShareListAsOwner(uint32_t* outId, const char* deviceId, int32_t subDevice,
                                                           int32_t internal) {
  // Texts are checked before the task is made, so a refusal leaves nothing to free and posts no
  // message.
  if (!ShareTextFits(deviceId, kShareDeviceIdChars)) return IPC_ERR_ARGUMENT;
  return PostShareTask(this,
                       new IPCAppGetIntimateShareListAsOwnerTask(
                           outId, this, IPCAppGetIntimateShareListAsOwnerTask::kByDevice, deviceId, subDevice),
                       internal);
}

int32_t IPCAPPCONTEXT::CloudReqGetIntimateShareListAsOwnerBySharer(uint32_t* outId, const char* sharer,
                                                                   int32_t internal) {
  if (!ShareTextFits(sharer, kShareAccountChars)) return IPC_ERR_ARGUMENT;
  // The sharer text goes in the place where the by-device form passes the device id; kBySharer
  // tells the task how to read it, and the sub device is 0.
  return PostShareTask(
      this,
      new IPCAppGetIntimateShareListAsOwnerTask(outId, this, IPCAppGetIntimateShareListAsOwnerTask::kBySharer,
                                                sharer, 0),
      internal);
}

int32_t IPCAPPCONTEXT::CloudReqGetIntimateShareInfo(uint32_t* outId, const char* shareId, int32_t internal) {
  if (!ShareTextFits(shareId, kShareIdChars)) return IPC_ERR_ARGUMENT;
  return PostShareTask(this, new IPCAppGetIntimateShareInfoTask(outId, this, shareId), internal);
}

int32_t IPCAPPCONTEXT::CloudReqCancelShare(uint32_t* outId, int32_t mode, const char* sharer, int32_t internal) {
  if (!ShareTextFits(sharer, kShareAccountChars)) return IPC_ERR_ARGUMENT;
  return PostCollectedCancel(this, outId, mode, internal, [&](ShareListContext* s, std::vector<IPCShareInfo>* out) {
    // A null sharer collects nothing, so the request succeeds without cancelling. The mode plays
    // no part in the walk, only in how the task cancels what was found.
    if (sharer != nullptr) s->CollectSharesOfSharer(out, sharer);
  });
}

int32_t IPCAPPCONTEXT::CloudReqCancelShareById(uint32_t* outId, int32_t mode, const std::vector<std::string>* ids,
                                               int32_t internal) {
  if (ids != nullptr) {
    for (const std::string& id : *ids) {
      // One id that is too long refuses the whole request, before the lock is taken and before any
      // share is cancelled.
      if (id.size() > kShareIdChars) return IPC_ERR_ARGUMENT;
    }
  }
  return PostCollectedCancel(this, outId, mode, internal, [&](ShareListContext* s, std::vector<IPCShareInfo>* out) {
    // Ids are looked up in the list the mode names, with any non-zero mode given as 1. A null ids
    // gives an empty cancel.
    if (ids != nullptr) s->CollectSharesById(out, *ids, mode != 0 ? 1 : 0);
  });
}

int32_t IPCAPPCONTEXT::CloudReqCancelShareList(uint32_t* outId, int32_t mode, const std::vector<IPCShareInfo>* shares,
                                               int32_t internal) {
  // The caller's shares are used as given, with no walk of the share lists and so no lock; the
  // task copies them, and null means none.
  return PostShareTask(this, new IPCAppCancelShareTask(outId, this, mode, shares), internal);
}

int32_t IPCAPPCONTEXT::CloudReqCancelShareOfDevice(uint32_t* outId, int32_t mode, int64_t deviceId, int32_t channel,
                                                   int32_t internal) {
  return PostCollectedCancel(this, outId, mode, internal, [&](ShareListContext* s, std::vector<IPCShareInfo>* out) {
    // The mode selects both the list searched here and, in the task, the cloud call used for
    // intimate shares.
    s->CollectSharesOfDevice(out, deviceId, channel, mode != 0 ? 1 : 0);
  });
}

int32_t IPCAPPCONTEXT::CloudReqAddSocialShare(uint32_t* outId, const IPCShareInfo* share) {
  // The task would take null as a default share and go on with it, so null is refused here.
  if (share == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAppAddSocialShareTask(outId, this, share), 1);
}

int32_t IPCAPPCONTEXT::CloudReqModifySocialShare(uint32_t* outId, const IPCShareInfo* share) {
  if (share == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAppModifySocialShareTask(outId, this, share), 1);
}
