// The running share-and-friend-list fetch of the share context: claimed and
// ended under the share lock, so that two callers on different threads
// never both start one and a fetch that ends never clears a newer one.
#include <stdint.h>

#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "vms-libs/util/util_mutex.h"

int32_t ShareListContext::ClaimFetch(uint32_t id, uint32_t* running) {
  if (running == nullptr || id == 0) return IPC_ERR;
  UtilMutexHold hold(&shareLock);
  if (runningFetchId != 0) {
    *running = runningFetchId;
    return 0;
  }
  runningFetchId = id;
  *running = id;
  return 1;
}

int32_t ShareListContext::EndFetch(uint32_t id, int32_t clearChanged) {
  if (id == 0) return IPC_ERR;
  UtilMutexHold hold(&shareLock);
  if (runningFetchId == id) runningFetchId = 0;
  if (clearChanged != 0) SetSharesChanged(0);
  return IPC_OK;
}

uint32_t ShareListContext::GetRunningFetchId() {
  UtilMutexHold hold(&shareLock);
  return runningFetchId;
}
