// The owner share of a channel shared to the user, copied out under the
// share lock: a pointer into the list would outlive the lock.
#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "vms-libs/util/util_text_copy.h"

int32_t ShareListContext::CopyOwnerShareId(char* outId, size_t idSize, const char* cloudId, int32_t channel) {
  if (outId == nullptr || idSize == 0) return IPC_ERR;
  outId[0] = '\0';
  if (cloudId == nullptr || cloudId[0] == '\0') return IPC_ERR;
  UtilMutexHold hold(&shareLock);
  for (int32_t k = 0; k < receivedList.Count(); k++) {
    const IPCShareInfo* s = receivedList.Get(k);
    if (s->channel != channel || strcmp(s->cloudDeviceId, cloudId) != 0) continue;
    // A cut id names another share: the whole id or none.
    return UtilCopyWholeText(outId, idSize, s->shareId) == 0 ? IPC_OK : IPC_ERR;
  }
  return IPC_ERR;
}
