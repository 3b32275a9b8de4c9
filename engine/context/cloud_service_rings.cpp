// The cloud-service context's ring history: the rings of a doorbell as the
// ring service pages them, and the text the engine puts beside a ring.
#include "engine/context/cloud_service_context.h"

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "engine/context/cloud_service_keyed_list.h"
#include "engine/context/ipc_record_list_copy.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

int32_t CloudServiceContext::SetRingHistoryList(const QZWRingLog_s* entries, int32_t count, int32_t clear) {
  if (count < 0) return IPC_ERR;
  UtilMutexHold hold(&lock);
  if (clear != 0) ringHistory.Clear();
  return CloudAppendCopies(&ringHistory, entries, count) == 0 ? IPC_OK : IPC_ERR;
}

int32_t CloudServiceContext::ClearRingHistoryList() {
  UtilMutexHold hold(&lock);
  ringHistory.Clear();
  return IPC_OK;
}

int32_t CloudServiceContext::RemoveRingHistory(const int64_t* timeStamps, int32_t count) {
  if (timeStamps == nullptr || count < 1) return IPC_OK;
  UtilMutexHold hold(&lock);
  // The list's own iterator removes the ring it has just read and goes on
  // with the one that moved into its place, so adjacent rings of the given
  // stamps all go.
  QZArrayListIterator<QZWRingLog_s>* walk = ringHistory.Iterator();
  if (walk == nullptr) return IPC_ERR;
  const int64_t* end = timeStamps + count;
  while (walk->HasNext()) {
    const QZWRingLog_s* ring = walk->Next();
    if (std::find(timeStamps, end, ring->timestamp) != end) walk->Remove();
  }
  delete walk;
  return IPC_OK;
}

int32_t CloudServiceContext::SetRingHistoryText(int64_t timeStamp, const char* text) {
  if (text == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  for (int32_t i = 0; i < ringHistory.Count(); ++i) {
    QZWRingLog_s* ring = ringHistory.Get(i);
    if (ring->timestamp != timeStamp) continue;
    UtilCopyText(ring->extraText, sizeof(ring->extraText), text);
    return IPC_OK;
  }
  return IPC_ERR;
}

int32_t CloudServiceContext::CopyRingHistoryList(std::vector<QZWRingLog_s>* out) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCListCopyOut(ringHistory, out);
  return IPC_OK;
}
