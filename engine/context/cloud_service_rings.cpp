// The cloud-service context's ring history: the rings of a doorbell as the
// ring service pages them, and the text the engine puts beside a ring.
#include <algorithm>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

int32_t CloudServiceContext::SetRingHistoryList(const QZWRingLog_s* entries, int32_t count, int32_t clear) {
  if (count < 0) return IPC_ERR;
  UtilMutexHold hold(&lock);
  if (clear != 0) ringHistory.clear();
  if (entries != nullptr) ringHistory.insert(ringHistory.end(), entries, entries + count);
  return IPC_OK;
}

int32_t CloudServiceContext::ClearRingHistoryList() {
  UtilMutexHold hold(&lock);
  ringHistory.clear();
  return IPC_OK;
}

int32_t CloudServiceContext::RemoveRingHistory(const int64_t* timeStamps, int32_t count) {
  if (timeStamps == nullptr || count < 1) return IPC_OK;
  UtilMutexHold hold(&lock);
  const int64_t* end = timeStamps + count;
  ringHistory.erase(
      std::remove_if(ringHistory.begin(), ringHistory.end(),
                     [&](const QZWRingLog_s& r) { return std::find(timeStamps, end, r.timestamp) != end; }),
      ringHistory.end());
  return IPC_OK;
}

int32_t CloudServiceContext::SetRingHistoryText(int64_t timeStamp, const char* text) {
  if (text == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  for (QZWRingLog_s& r : ringHistory) {
    if (r.timestamp != timeStamp) continue;
    UtilCopyText(r.extraText, sizeof(r.extraText), text);
    return IPC_OK;
  }
  return IPC_ERR;
}

int32_t CloudServiceContext::CopyRingHistoryList(std::vector<QZWRingLog_s>* out) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  out->insert(out->end(), ringHistory.begin(), ringHistory.end());
  return IPC_OK;
}
