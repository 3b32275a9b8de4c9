// The share list load that answers at once when nothing changed, and the
// context's accessors of the share lists: each takes the share lock around
// the share context's walk and copies what it hands out, so no caller holds
// an entry of a list another thread may change.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/context/share_list_context.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/sequence_id.h"

namespace {

// Holds the share lock of the context's share lists for a scope.
class ShareListHold {
 public:
  // A missing share context and a failed Lock both leave locked_ false, so callers need only the
  // one test of Held().
  explicit ShareListHold(ShareListContext* shares) : shares_(shares) {
    locked_ = shares_ != nullptr && shares_->Lock() == IPC_OK;
  }
  ~ShareListHold() {
    // Unlock must match a Lock that succeeded, hence the flag and not a test of the pointer.
    if (locked_) shares_->Unlock();
  }
  // A copy would release the same lock a second time.
  ShareListHold(const ShareListHold&) = delete;
  ShareListHold& operator=(const ShareListHold&) = delete;
  ShareListContext* Held() const { return locked_ ? shares_ : nullptr; }

 private:
  ShareListContext* shares_;
  bool locked_ = false;
};

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqLoadShareList(uint32_t* outId, int32_t owner, int32_t force) {
  const int32_t kDeviceCheck = 1;
  ShareListContext* shares = GetShareListContext();
  // Only the owner list can be answered without a fetch. With owner 1, force 0 and no change
  // noted, the result is posted at once; with owner 0 the cloud is asked whatever force says.
  if (force == 0 && owner != 0 && shares != nullptr && shares->GetSharesChanged() == 0) {
    // The owner list is as the last fetch left it: answered at once.
    return PostSuccessAtOnce(outId, "IPCAppContext:: Failed to send add device share message\n");
  }
  if (owner != 0) return CloudReqGetShareListAsOwner(outId, 0);
  return CloudReqGetShareListAsSharer(outId, kDeviceCheck, 0, 0);
}

// Gives the caller the same shape of answer as a task would: an id from the task id generator now,
// and a message with that id on the app queue.
int32_t IPCAPPCONTEXT::PostSuccessAtOnce(uint32_t* outId, const char* failLine) {
  uint32_t id = SequenceIdNext(QZTaskIdGenerator());
  // Written before the message is sent, so the id is there by the time anyone can read the
  // message.
  if (outId != nullptr) *outId = id;
  char text[ENGINE_TEXT_BYTES] = {};
  SetResultMessage(text, IPC_OK, 0, 537, 538, 540, 0);
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = (int32_t)id;
  m.SetResult(&stash, IPC_OK, 0, text);
  // After a failed send no message will come for the id already handed out; the return value is
  // the only sign.
  if (QZMessageSend(&m, GetAppOutQueue(0)) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%s", failLine != nullptr ? failLine : "");
    return IPC_ERR;
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::BuildShareLink(char* out, size_t size, const char* shareId) {
  ShareListContext* shares = GetShareListContext();
  return shares != nullptr ? shares->BuildShareLink(out, size, shareId) : IPC_ERR;
}

int32_t IPCAPPCONTEXT::GetSharesOfDevice(std::vector<IPCShareInfo>* out, int64_t deviceId, int32_t channel,
                                         int32_t owner) {
  // Taken before the argument checks and released by scope, so each return path below unlocks.
  ShareListHold hold(GetShareListContext());
  if (out == nullptr || hold.Held() == nullptr) return IPC_ERR;
  // Any non-zero owner becomes 1, as the walk is given a plain 0 or 1.
  return hold.Held()->CollectSharesOfDevice(out, deviceId, channel, owner != 0 ? 1 : 0);
}

int32_t IPCAPPCONTEXT::GetSharesOfSharer(std::vector<IPCShareInfo>* out, const char* sharer) {
  ShareListHold hold(GetShareListContext());
  if (out == nullptr || sharer == nullptr || hold.Held() == nullptr) return IPC_ERR;
  return hold.Held()->CollectSharesOfSharer(out, sharer);
}

int32_t IPCAPPCONTEXT::FindShareById(IPCShareInfo* out, const char* shareId, int32_t owner) {
  ShareListHold hold(GetShareListContext());
  if (out == nullptr || shareId == nullptr || hold.Held() == nullptr) return IPC_ERR;
  // The pointer leads into the locked list, so the entry must be copied out before hold goes out
  // of scope.
  const IPCShareInfo* found = hold.Held()->FindShareById(shareId, owner != 0 ? 1 : 0);
  // When nothing is found, out keeps what it held.
  if (found == nullptr) return IPC_ERR;
  *out = *found;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::GetOwnerShares(std::map<std::pair<int64_t, int32_t>, std::vector<IPCShareInfo>>* out) {
  ShareListHold hold(GetShareListContext());
  if (out == nullptr || hold.Held() == nullptr) return IPC_ERR;
  return hold.Held()->ToOwnerShareVector(out);
}

int32_t IPCAPPCONTEXT::GetSharerShares(std::map<std::string, std::vector<IPCShareInfo>>* out) {
  ShareListHold hold(GetShareListContext());
  if (out == nullptr || hold.Held() == nullptr) return IPC_ERR;
  return hold.Held()->ToSharerShareVector(out);
}

int32_t IPCAPPCONTEXT::RefreshDeviceShareState(int32_t owner) {
  ShareListContext* shares = GetShareListContext();
  // With no share context there is nothing to refresh, which counts as success here, unlike in the
  // accessors above.
  return shares != nullptr ? shares->RefreshDeviceShareState(owner) : IPC_OK;
}
