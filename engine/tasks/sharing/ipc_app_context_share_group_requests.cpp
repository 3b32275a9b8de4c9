// The request functions of the group share tasks and of the intimate share
// switch: each checks what the cloud's share group and switch requests
// bound before anything is posted, makes its task and posts it to the
// executor thread with its result on appout.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/requests/sharing/cloud_share_records.h"
#include "engine/tasks/sharing/ipc_share_group_tasks.h"

namespace {

// Cloud device ids are 64 characters at most, share ids 63.
const size_t kGroupDeviceIdChars = 64;
const size_t kGroupShareIdChars = IPC_SHARE_ID_BYTES - 1;

// The number of distinct sharer accounts of shares; -1 when a sharer text
// has no end.
int32_t GroupSharerCount(const std::vector<IPCShareInfo>& shares) {
  std::set<std::string> accounts;
  for (const IPCShareInfo& s : shares) {
    if (memchr(s.sharer, '\0', sizeof(s.sharer)) == nullptr) return -1;
    accounts.insert(s.sharer);
  }
  return (int32_t)accounts.size();
}

bool GroupIdsFit(const std::vector<std::string>* ids) {
  if (ids == nullptr) return true;
  if (ids->size() > QZW_SHARE_ENABLE_IDS_MAX) return false;
  for (const std::string& id : *ids) {
    if (id.size() > kGroupShareIdChars) return false;
  }
  return true;
}

}  // namespace

int32_t IPCAPPCONTEXT::CloudReqAddDeviceShare(uint32_t* outId, const std::vector<IPCShareInfo>* shares) {
  if (shares != nullptr) {
    const int32_t accounts = GroupSharerCount(*shares);
    if (accounts < 0 || accounts > QZW_SHARE_GROUP_ACCOUNTS_MAX) return IPC_ERR_ARGUMENT;
  }
  return PostTask(new IPCAppAddDeviceShareTask(outId, this, shares), 1);
}

int32_t IPCAPPCONTEXT::CloudReqModifyDeviceShare(uint32_t* outId, const std::vector<IPCShareInfo>* shares,
                                                 int32_t oneSharer) {
  if (shares != nullptr) {
    // One device to many accounts names each share's account, duplicates too.
    if (GroupSharerCount(*shares) < 0) return IPC_ERR_ARGUMENT;
    if (oneSharer == 0 && shares->size() > QZW_SHARE_GROUP_ACCOUNTS_MAX) return IPC_ERR_ARGUMENT;
  }
  return PostTask(new IPCAppModifyDeviceShareTask(outId, this, shares, oneSharer), 1);
}

int32_t IPCAPPCONTEXT::CloudReqChangeIntimateShareEnableStatus(uint32_t* outId,
                                                               const std::vector<std::string>* disableIds,
                                                               const std::vector<std::string>* enableIds,
                                                               const char* deviceId, int32_t subDevice) {
  if (!GroupIdsFit(disableIds) || !GroupIdsFit(enableIds)) return IPC_ERR_ARGUMENT;
  if (deviceId != nullptr && strnlen(deviceId, kGroupDeviceIdChars + 1) > kGroupDeviceIdChars)
    return IPC_ERR_ARGUMENT;
  return PostTask(
      new IPCAppChangeIntimateShareEnableStatusTask(outId, this, disableIds, enableIds, deviceId, subDevice), 1);
}
