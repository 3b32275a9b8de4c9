// The alarm contexts' look-ups and batch results.
#include "engine/context/alarm_list_contexts.h"


const IPCAppAlarmOverview_s* AlarmOverviewListContext::FindOverview(int32_t* index, int32_t key) {
  std::vector<IPCAppAlarmOverview_s>* list = GetList();
  for (size_t i = 0; i < list->size(); ++i) {
    if ((*list)[i].values[3] != key) continue;
    if (index != nullptr) *index = (int32_t)i;
    return &(*list)[i];
  }
  return nullptr;
}

IPCVmsBatchResult AlarmMessageListContext::CopyBatchMarkReadResult() {
  std::lock_guard<std::mutex> hold(lock);
  return markRead;
}

IPCVmsBatchResult AlarmMessageListContext::CopyBatchDeleteResult() {
  std::lock_guard<std::mutex> hold(lock);
  return deleted;
}
