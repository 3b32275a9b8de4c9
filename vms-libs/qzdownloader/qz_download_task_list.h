// QZDOWNLOADTASKLIST: the downloader's owning list of tasks, in priority
// order (higher priority values first, equal ones in insertion order), with
// the mutex that every change of the list and every copy-out holds.
#pragma once
#include <stdint.h>

#include "vms-libs/qzdownloader/qz_download_task.h"
#include "vms-libs/util/qzarraylist.h"
#include "vms-libs/util/util_mutex.h"

class QZDOWNLOADTASKLIST : public QZArrayList<QZDOWNLOADTASK> {
 public:
  QZDOWNLOADTASKLIST();
  // Destroys the mutex, then the base deletes every task.
  ~QZDOWNLOADTASKLIST() override;

  [[nodiscard]] int32_t Lock() { return UtilMutexLock(&mutex); }
  int32_t Unlock() { return UtilMutexUnlock(&mutex); }
  // Before the first task of lower priority (compared as unsigned values),
  // else at the end. 0, or -1 when the list cannot take it (it stays the
  // caller's).
  int32_t InsertByPriority(QZDOWNLOADTASK* task);
  // Deletes the first task whose id is the given task's id: 0, or the
  // list's count when none has it.
  int32_t RemoveTask(QZDOWNLOADTASK* task);

  UtilMutex mutex;
};
