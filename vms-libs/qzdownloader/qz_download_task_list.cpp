/*
 * Places and finds tasks by scanning from the front. Neither method takes the mutex itself, so the
 * caller must hold it.
 */
#include "vms-libs/qzdownloader/qz_download_task_list.h"

QZDOWNLOADTASKLIST::QZDOWNLOADTASKLIST() { UtilMutexCreate(&mutex); }

QZDOWNLOADTASKLIST::~QZDOWNLOADTASKLIST() { UtilMutexDestroy(&mutex); }

int32_t QZDOWNLOADTASKLIST::InsertByPriority(QZDOWNLOADTASK* task) {
  if (task == nullptr) return -1;
  uint32_t priority = static_cast<uint32_t>(task->GetPriority());
  int32_t position = count;
  for (int32_t i = 0; i < count; i++) {
    // Strictly lower, so equals are passed over: inserting 3 into 5, 3, 1 gives position 2.
    if (static_cast<uint32_t>(items[i]->GetPriority()) < priority) {
      position = i;
      break;
    }
  }
  return Add(position, task);
}

int32_t QZDOWNLOADTASKLIST::RemoveTask(QZDOWNLOADTASK* task) {
  if (task == nullptr) return count;
  int32_t id = task->GetTaskId();
  for (int32_t i = 0; i < count; i++) {
    if (items[i]->GetTaskId() == id) {
      RemoveAt(i);
      return 0;
    }
  }
  return count;
}
