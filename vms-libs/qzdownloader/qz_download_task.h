// QZDOWNLOADTASK: one download of the downloader, a resumable step machine
// called once per pass (Execute).
//
// The base owns everything around the transfer: the temporary file, the
// optional file cache, the free-space check, the commands (Start, Stop,
// Restart, Remove), the status and progress notifications and the
// statistics collector. The transfer itself is a subclass's: TransferStep,
// StopTransfer and CanRemoveWhileTransferring (the base's TransferStep
// fails at once), so a usable task is always a subclass made by the
// downloader's task provider.
//
// Notifications are records posted to the notification queue (iSubID 0):
//   status changed  iID taskId, iParam0 status (never for 4 and 7);
//                   2: iParam1 progress; 5: iParam1 completionValue and the
//                   finished file's path as payload when it fits the queue;
//                   6: iParam1 errorCode, llParam errorDetail.
//   progress        iID taskId, iParam0 2, iParam1 percent, llParam bytes/s.
//
// Threads: everything runs on the downloader's stepping thread except
// CopyInfoTo. The task's mutex guards the info against that copy: the base
// changes the info only while holding it, and a subclass that changes the
// info (downloadedBytes, totalBytes, ...) does so between Lock and Unlock.
#pragma once
#include <stdint.h>

#include "vms-libs/qzdownloader/qz_download_task_info.h"
#include "vms-libs/util/record_queue.h"
#include "vms-libs/util/util_mutex.h"

class QZFileCache;
class QZKernelDataCollectListener;

// Values of QZDOWNLOADTASK::stage.
enum {
  QZ_DOWNLOAD_STAGE_PREPARE = 0,
  QZ_DOWNLOAD_STAGE_START = 1,
  QZ_DOWNLOAD_STAGE_TRANSFER = 2,
  QZ_DOWNLOAD_STAGE_STOPPED = 3,  // also where finished and failed tasks rest
};

// Values of QZDOWNLOADTASK::command; 0 once the task finished or failed.
enum {
  QZ_DOWNLOAD_CMD_WAIT = 1,
  QZ_DOWNLOAD_CMD_RUN = 2,
  QZ_DOWNLOAD_CMD_STOP = 3,
  QZ_DOWNLOAD_CMD_REMOVE = 4,
};

// TransferStep results other than error codes.
enum {
  QZ_DOWNLOAD_STEP_COMPLETE = 0,
  QZ_DOWNLOAD_STEP_MORE = 1,
  QZ_DOWNLOAD_STEP_FILE_READY = 2,  // a complete file is ready, more steps follow
};

// Error codes the base sets.
enum {
  QZ_DOWNLOAD_ERR_FAILED = -1,    // the temporary name or the move of the file failed
  QZ_DOWNLOAD_ERR_NO_SPACE = -4,  // not enough free disk space
};

class QZDOWNLOADTASK {
 public:
  // Neither queue nor cache is owned; cache may be null when the task keeps
  // no files in a cache.
  QZDOWNLOADTASK(RecordQueue* notifyQueue, QZFileCache* fileCache);
  QZDOWNLOADTASK(const QZDOWNLOADTASK&) = delete;
  QZDOWNLOADTASK& operator=(const QZDOWNLOADTASK&) = delete;

  // Virtual slots, in this order.
  // Unless keepTransferState is set: deletes the temporary file (or, for a
  // paused transfer with keepPartial, moves it to a unique name beside the
  // target) and clears progress and downloadedBytes. Always clears the
  // step values. 0.
  virtual int32_t CloseTransfer();
  virtual int32_t SetError(int32_t code);
  // One non-blocking step of the transfer into the file: a QZ_DOWNLOAD_STEP_
  // value, any other value is an error code. The base returns -1.
  virtual int32_t TransferStep(const char* path);
  // 1 while stopping is still under way, anything else once stopped.
  virtual int32_t StopTransfer();
  virtual int32_t CanRemoveWhileTransferring();
  // Copies the name into out (512 bytes); 0.
  virtual int32_t GetCacheKey(char* out);
  virtual ~QZDOWNLOADTASK();

  // 0 to stay listed, -1 when the downloader is to remove and delete it.
  int32_t Execute();

  // Commands, on the stepping thread.
  // Waiting (command 1, status 1) to running; 0, else -1.
  int32_t Start();
  int32_t Stop();
  // A pausing task resumes once stopped; any other task outside the
  // transfer stage goes back to waiting (a finished one stays finished).
  // 0 when one of the two was recorded, -1 when the task is transferring.
  int32_t Restart();
  int32_t Remove();

  // Creates the owned info on first use and copies info into it; -1 for
  // null or when no info can be made.
  int32_t SetInfo(const QZDOWNLOADTASKINFO* info);
  // dst->CopyFrom(info) under the task's mutex; -1 without an info.
  int32_t CopyInfoTo(QZDOWNLOADTASKINFO* dst);
  // Stores and notifies s when it differs from the status.
  int32_t SetStatus(int32_t s);
  // Stores the progress; notifies when it changed and is 100 or the last
  // notification is more than 1000 ms old.
  int32_t ReportProgress(int32_t percent, int64_t bytes);
  // The free bytes of the temporary file's disk are at least totalBytes
  // (the folder is made when missing).
  bool HasEnoughSpace();

  int32_t GetTaskId() const;
  void SetTaskId(int32_t id);
  int32_t GetType() const;
  const char* GetName() const;
  QZDOWNLOADTASKINFO* GetInfo() { return info; }
  int32_t GetPriority() const { return priority; }
  void SetPriority(int32_t p) { priority = p; }
  bool IsWaiting() const;
  bool IsTransferring() const { return stage == QZ_DOWNLOAD_STAGE_TRANSFER; }
  [[nodiscard]] int32_t Lock() { return UtilMutexLock(&mutex); }
  int32_t Unlock() { return UtilMutexUnlock(&mutex); }

  // Fields, in this order.
  QZKernelDataCollectListener* collector;  // not owned; only subclasses set it
  int32_t stage;
  int32_t command;
  int32_t restartPending;     // a restart arrived while the transfer was stopping
  int32_t dropPending;        // the stopped stage ends the task as a remove does
  int32_t keepTransferState;  // CloseTransfer leaves file, progress and bytes alone
  int64_t lastProgressTime;   // ms tick of the last progress notification
  int64_t lastProgressBytes;
  int32_t lastProgressPercent;
  int32_t useFileCache;  // keep finished files in the cache under the name
  int32_t checkFreeSpace;
  int32_t stoppedByUser;  // the collector's event is cancelled rather than ended
  int32_t priority;       // higher values start first; 5 by default
  char tempPath[QZ_DOWNLOAD_TEXT_SIZE];
  UtilMutex mutex;
  RecordQueue* notifyQueue;
  QZFileCache* fileCache;
  QZDOWNLOADTASKINFO* info;

 private:
  int32_t ExecutePrepare();
  int32_t ExecuteStart();
  int32_t ExecuteTransfer();
  int32_t ExecuteStopped();
  // Moves the finished temporary file into place (cache or final path).
  int32_t MoveIntoPlace();
  void NotifyStatus(int32_t s);
  void ReleaseTempName();

  int32_t movedToFinal_;     // the finished file was renamed to finalPath
  int32_t claimedTempName_;  // tempPath is claimed in the process-wide set
};
