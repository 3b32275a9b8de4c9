// The alarm contexts' look-ups and batch results.
#include "engine/context/alarm_list_contexts.h"


// The record is not copied, so the caller must keep the lock until it has finished with the
// pointer.
const IPCAppAlarmOverview_s* AlarmOverviewListContext::FindOverview(int32_t* index, int32_t key) {
  IPCALARMOVERVIEWLIST* list = GetList();
  for (int32_t i = 0; i < list->Count(); ++i) {
    if (list->Get(i)->values[3] != key) continue;
    if (index != nullptr) *index = i;
    return list->Get(i);
  }
  return nullptr;
}

IPCVmsBatchResult AlarmMessageListContext::CopyBatchMarkReadResult() {
  // Calling this between Lock and Unlock would deadlock; hold outlives the copying of the return
  // value.
  std::lock_guard<std::mutex> hold(lock);
  return markRead;
}

IPCVmsBatchResult AlarmMessageListContext::CopyBatchDeleteResult() {
  std::lock_guard<std::mutex> hold(lock);
  return deleted;
}
