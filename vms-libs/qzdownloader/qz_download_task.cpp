/*
 * Drives one download through its stages, one pass per Execute call. Commands store a wish in
 * command or restartPending, and the stage handlers act on it at a later pass. Preparing may end
 * at once with a cached file; otherwise it settles the path to write, waits for Start, repeats
 * TransferStep until that completes, fails or is told to stop, and then rests until a restart or
 * remove. SetStatus both stores a status and posts it to the queue. CopyInfoTo may run on another
 * thread, so writes to info hold the mutex, while reads on the stepping thread go without it.
 */
#include "vms-libs/qzdownloader/qz_download_task.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "platform/plat_paths.h"
#include "vms-libs/qzdownloader/qz_download_temp_names.h"
#include "vms-libs/runtime/dir_scan.h"
#include "vms-libs/runtime/qz_data_collect_listener.h"
#include "vms-libs/runtime/qz_file_cache.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_time.h"

namespace {

// File paths are narrow texts of at most 259 characters.
constexpr size_t kPathSize = DIR_SCAN_PATH_MAX + 1;

// On POSIX systems rename replaces an existing file, so callers pass a destination chosen by
// MakeUniqueFileName. A path that cannot be converted into the buffer gives -1 before anything is
// touched.
int32_t RenameFile(const char* from, const char* to) {
  char a[kPathSize];
  char b[kPathSize];
  if (PlatPathToNative(from, a, sizeof(a)) != 0 || PlatPathToNative(to, b, sizeof(b)) != 0) return -1;
  return rename(a, b) == 0 ? 0 : -1;
}

int32_t DeleteFile(const char* path) {
  char native[kPathSize];
  if (PlatPathToNative(path, native, sizeof(native)) != 0) return -1;
  return remove(native) == 0 ? 0 : -1;
}

}  // namespace

QZDOWNLOADTASK::QZDOWNLOADTASK(RecordQueue* notifyQueue, QZFileCache* fileCache)
    : collector(nullptr),
      stage(QZ_DOWNLOAD_STAGE_PREPARE),
      command(QZ_DOWNLOAD_CMD_WAIT),
      restartPending(0),
      dropPending(0),
      keepTransferState(0),
      lastProgressTime(static_cast<int64_t>(GetTickMs())),
      lastProgressBytes(0),
      lastProgressPercent(0),
      useFileCache(0),
      checkFreeSpace(1),
      stoppedByUser(0),
      priority(5),
      notifyQueue(notifyQueue),
      fileCache(fileCache),
      info(nullptr),
      movedToFinal_(0),
      claimedTempName_(0) {
  memset(tempPath, 0, sizeof(tempPath));
  UtilMutexCreate(&mutex);
}

QZDOWNLOADTASK::~QZDOWNLOADTASK() {
  // The claim on tempPath is held through stops and restarts, because a restart goes back to the
  // start stage and writes under the same name again.
  ReleaseTempName();
  UtilMutexDestroy(&mutex);
  delete info;
  info = nullptr;
}

// ---- virtual slots ----

int32_t QZDOWNLOADTASK::CloseTransfer() {
  if (info == nullptr) return 0;
  if (keepTransferState == 0) {
    if (info->useTempFile != 0) {
      char unique[kPathSize];
      // Needs the status ExecuteTransfer sets before closing a stopped transfer. After an error
      // the status is still downloading, so the partial file is deleted even with keepPartial set;
      // it is also deleted when no unique name can be made.
      if (info->status == QZ_DOWNLOAD_STATUS_PAUSING && info->keepPartial != 0 &&
          MakeUniqueFileName(info->targetPath, unique) == 0) {
        {
          UtilMutexHold hold(&mutex);
          UtilCopyText(info->finalPath, QZ_DOWNLOAD_TEXT_SIZE, unique);
        }
        RenameFile(tempPath, unique);
      } else {
        DeleteFile(tempPath);
      }
    }
    {
      UtilMutexHold hold(&mutex);
      info->progress = 0;
      info->downloadedBytes = 0;
    }
  }
  {
    UtilMutexHold hold(&mutex);
    info->stepValue0 = 0;
    info->stepValue1 = 0;
  }
  return 0;
}

int32_t QZDOWNLOADTASK::SetError(int32_t code) {
  if (info == nullptr) return -1;
  {
    UtilMutexHold hold(&mutex);
    info->errorCode = code;
  }
  return 0;
}

int32_t QZDOWNLOADTASK::TransferStep(const char*) { return -1; }

int32_t QZDOWNLOADTASK::StopTransfer() { return 0; }

int32_t QZDOWNLOADTASK::CanRemoveWhileTransferring() { return 1; }

int32_t QZDOWNLOADTASK::GetCacheKey(char* out) {
  if (out == nullptr) return -1;
  UtilCopyText(out, QZ_DOWNLOAD_TEXT_SIZE, info != nullptr ? info->name : "");
  return 0;
}

// ---- stepping ----

int32_t QZDOWNLOADTASK::Execute() {
  // A task without its description cannot do anything: drop it.
  if (info == nullptr) return -1;
  switch (stage) {
    case QZ_DOWNLOAD_STAGE_PREPARE:
      return ExecutePrepare();
    case QZ_DOWNLOAD_STAGE_START:
      return ExecuteStart();
    case QZ_DOWNLOAD_STAGE_TRANSFER:
      return ExecuteTransfer();
    default:
      return ExecuteStopped();
  }
}

int32_t QZDOWNLOADTASK::ExecutePrepare() {
  if (info->skipCache == 0 && useFileCache != 0 && fileCache != nullptr) {
    char key[QZ_DOWNLOAD_TEXT_SIZE];
    GetCacheKey(key);
    char cached[kPathSize] = "";
    int32_t rc;
    {
      UtilMutexHold hold(&mutex);
      rc = fileCache->Lookup(cached, key);
      // The cached path becomes the target, so the finished notification names the cached file. It
      // is taken over whenever Lookup fills it, even if rc is not 0, and the temporary name below
      // is then derived from it.
      if (cached[0] != '\0') UtilCopyText(info->targetPath, QZ_DOWNLOAD_TEXT_SIZE, cached);
    }
    if (rc == 0) {
      ReportProgress(100, 0);
      stage = QZ_DOWNLOAD_STAGE_STOPPED;
      command = 0;
      SetStatus(QZ_DOWNLOAD_STATUS_FINISHED);
      return 0;
    }
  }
  // An event already open is kept, and a failed start is printed without holding up the download.
  if (collector != nullptr && collector->eventId == 0 && collector->Start() < 0) {
    printf("trace start error on [%s][%s][%d]", __FILE__, "QZDOWNLOADTASK::Execute", __LINE__);
  }
  int32_t named = 0;
  if (info->useTempFile != 0) {
    // Must run before the claim below overwrites tempPath, since the release needs the old text.
    ReleaseTempName();
    named = DownloadTempNameClaim(info->targetPath, GetTimeSeconds(), tempPath, kPathSize);
    claimedTempName_ = named == 0 ? 1 : 0;
  } else if (strlen(info->targetPath) < kPathSize) {
    // Without a temporary file the transfer writes straight to the target. The length test keeps
    // the path within the kPathSize buffers used later: 259 characters pass, 260 do not.
    UtilCopyText(tempPath, QZ_DOWNLOAD_TEXT_SIZE, info->targetPath);
  } else {
    named = -1;
  }
  if (named != 0) {
    QZWLog(0, QZWLOG_ERROR, "QZDOWNLOADTASK:: Task %s has no usable file name\n", info->name);
    stage = QZ_DOWNLOAD_STAGE_STOPPED;
    command = 0;
    // The error code goes in before the status, because SetStatus posts the record that carries
    // it.
    SetError(QZ_DOWNLOAD_ERR_FAILED);
    SetStatus(QZ_DOWNLOAD_STATUS_FAILED);
    return 0;
  }
  stage = QZ_DOWNLOAD_STAGE_START;
  SetStatus(QZ_DOWNLOAD_STATUS_WAITING);
  // Continues in the same pass, so a command already stored takes effect without waiting for the
  // next one.
  return ExecuteStart();
}

int32_t QZDOWNLOADTASK::ExecuteStart() {
  if (command == QZ_DOWNLOAD_CMD_RUN) {
    // Checked at each entry into the transfer, restarts included, against the totalBytes known at
    // that moment. The first TransferStep follows on the next pass.
    if (checkFreeSpace != 0 && !HasEnoughSpace()) {
      // command 0 as for every failure: a run command left in place would
      // read as a restart in the stopped stage and retry on every pass.
      stage = QZ_DOWNLOAD_STAGE_STOPPED;
      command = 0;
      SetError(QZ_DOWNLOAD_ERR_NO_SPACE);
      SetStatus(QZ_DOWNLOAD_STATUS_FAILED);
    } else {
      stage = QZ_DOWNLOAD_STAGE_TRANSFER;
      SetStatus(QZ_DOWNLOAD_STATUS_DOWNLOADING);
    }
    return 0;
  }
  if (command == QZ_DOWNLOAD_CMD_WAIT) return 0;
  // Reached by a stop or remove before any transfer began; a remove is completed by ExecuteStopped
  // on the next pass.
  stoppedByUser = 1;
  stage = QZ_DOWNLOAD_STAGE_STOPPED;
  SetStatus(QZ_DOWNLOAD_STATUS_STOPPED);
  return 0;
}

int32_t QZDOWNLOADTASK::ExecuteTransfer() {
  if (command == QZ_DOWNLOAD_CMD_RUN) {
    int32_t r = TransferStep(tempPath);
    // With skipCache set, or without a temporary file, the base leaves the file where the transfer
    // wrote it.
    bool moves = info->skipCache == 0 && info->useTempFile != 0;
    if (r == QZ_DOWNLOAD_STEP_COMPLETE) {
      stage = QZ_DOWNLOAD_STAGE_STOPPED;
      command = 0;
      // A file that could not be put in place is not finished; it stays
      // where the transfer wrote it.
      if (moves && MoveIntoPlace() != 0) {
        SetError(QZ_DOWNLOAD_ERR_FAILED);
        SetStatus(QZ_DOWNLOAD_STATUS_FAILED);
        return 0;
      }
      SetStatus(QZ_DOWNLOAD_STATUS_FINISHED);
    } else if (r == QZ_DOWNLOAD_STEP_FILE_READY) {
      if (moves && MoveIntoPlace() != 0) {
        stage = QZ_DOWNLOAD_STAGE_STOPPED;
        command = 0;
        SetError(QZ_DOWNLOAD_ERR_FAILED);
        SetStatus(QZ_DOWNLOAD_STATUS_FAILED);
      }
    } else if (r != QZ_DOWNLOAD_STEP_MORE) {
      stage = QZ_DOWNLOAD_STAGE_STOPPED;
      command = 0;
      SetError(r);
      CloseTransfer();
      SetStatus(QZ_DOWNLOAD_STATUS_FAILED);
    }
    return 0;
  }
  // Set before StopTransfer because both CloseTransfer and Restart test for it. Later passes
  // repeat the call without a second notification, as the status is then unchanged.
  SetStatus(QZ_DOWNLOAD_STATUS_PAUSING);
  // Stopping may take several passes; command is untouched, so the next Execute arrives here
  // again.
  if (StopTransfer() == 1) return 0;
  CloseTransfer();
  // A restart that came in while pausing wins over the stored stop. Stop and Remove clear
  // restartPending, so one of them arriving later cancels it again.
  if (restartPending != 0) {
    command = QZ_DOWNLOAD_CMD_RUN;
    restartPending = 0;
    stage = QZ_DOWNLOAD_STAGE_START;
  } else {
    stoppedByUser = 1;
    SetStatus(QZ_DOWNLOAD_STATUS_STOPPED);
    stage = QZ_DOWNLOAD_STAGE_STOPPED;
  }
  return 0;
}

int32_t QZDOWNLOADTASK::ExecuteStopped() {
  StopTransfer();
  if (command == QZ_DOWNLOAD_CMD_REMOVE || dropPending != 0) {
    SetStatus(QZ_DOWNLOAD_STATUS_REMOVED);
    if (collector != nullptr && collector->eventId != 0) {
      // A stop by command cancels the collector's event; a finished or failed task ends it with
      // its error code.
      if (stoppedByUser != 0) {
        collector->Cancel();
      } else if (collector->Finish(info->errorCode, nullptr) < 0) {
        printf("trace end error on [%s][%s][%d]", __FILE__, "QZDOWNLOADTASK::Execute", __LINE__);
      }
    }
    return -1;
  }
  // Failures set command to 0, so a failed task rests here. Restart sets it to 1, the next pass
  // makes the task waiting, and it then needs a Start to run. A finished task is held back by the
  // status test.
  if ((command == QZ_DOWNLOAD_CMD_WAIT || command == QZ_DOWNLOAD_CMD_RUN) &&
      info->status != QZ_DOWNLOAD_STATUS_FINISHED) {
    // A restarted task runs anew: if it finishes now, it did not stop.
    stoppedByUser = 0;
    SetStatus(QZ_DOWNLOAD_STATUS_WAITING);
    stage = QZ_DOWNLOAD_STAGE_START;
  }
  return 0;
}

int32_t QZDOWNLOADTASK::MoveIntoPlace() {
  if (useFileCache != 0 && fileCache != nullptr) {
    char key[QZ_DOWNLOAD_TEXT_SIZE];
    GetCacheKey(key);
    // The cache keeps the file, so finalPath does not apply and the notification falls back to
    // targetPath.
    movedToFinal_ = 0;
    return fileCache->Add(tempPath, key, 0) == 0 ? 0 : -1;
  }
  char unique[kPathSize];
  if (MakeUniqueFileName(info->targetPath, unique) != 0) return -1;
  {
    UtilMutexHold hold(&mutex);
    UtilCopyText(info->finalPath, QZ_DOWNLOAD_TEXT_SIZE, unique);
  }
  if (RenameFile(tempPath, unique) != 0) return -1;
  // Set only after the rename succeeded, since NotifyStatus relies on it to report finalPath.
  movedToFinal_ = 1;
  return 0;
}

void QZDOWNLOADTASK::ReleaseTempName() {
  if (claimedTempName_ != 0) DownloadTempNameRelease(tempPath);
  claimedTempName_ = 0;
}

// ---- commands ----

int32_t QZDOWNLOADTASK::Start() {
  // Rejects a second Start too, because command is no longer waiting after the first.
  if (!IsWaiting()) return -1;
  command = QZ_DOWNLOAD_CMD_RUN;
  QZWLog(0, QZWLOG_INFO, "QZDOWNLOADTASK:: Task %s start download\n", GetName());
  return 0;
}

int32_t QZDOWNLOADTASK::Stop() {
  command = QZ_DOWNLOAD_CMD_STOP;
  restartPending = 0;
  return 0;
}

int32_t QZDOWNLOADTASK::Restart() {
  // Tested before the stage, because a pausing task is still in the transfer stage and would
  // otherwise be refused below.
  if (info != nullptr && info->status == QZ_DOWNLOAD_STATUS_PAUSING) {
    restartPending = 1;
    return 0;
  }
  if (stage == QZ_DOWNLOAD_STAGE_TRANSFER) return -1;
  command = QZ_DOWNLOAD_CMD_WAIT;
  QZWLog(0, QZWLOG_INFO, "QZDOWNLOADTASK:: Task %s restart\n", GetName());
  return 0;
}

int32_t QZDOWNLOADTASK::Remove() {
  restartPending = 0;
  // When the subclass forbids removal during a transfer, the request is dropped, yet 0 is returned
  // and a pending restart is cleared.
  if (CanRemoveWhileTransferring() != 0 || stage != QZ_DOWNLOAD_STAGE_TRANSFER) {
    command = QZ_DOWNLOAD_CMD_REMOVE;
  }
  return 0;
}

// ---- info, status and progress ----

int32_t QZDOWNLOADTASK::SetInfo(const QZDOWNLOADTASKINFO* source) {
  if (source == nullptr) return -1;
  int32_t rc;
  {
    UtilMutexHold hold(&mutex);
    if (info == nullptr) info = new (std::nothrow) QZDOWNLOADTASKINFO();
    rc = info != nullptr ? info->CopyFrom(source) : -1;
  }
  return rc;
}

int32_t QZDOWNLOADTASK::CopyInfoTo(QZDOWNLOADTASKINFO* dst) {
  if (dst == nullptr) return -1;
  UtilMutexHold hold(&mutex);
  return info != nullptr ? dst->CopyFrom(info) : -1;
}

int32_t QZDOWNLOADTASK::SetStatus(int32_t s) {
  if (info == nullptr) return -1;
  // Dropping repeats lets the stage handlers set a status on every pass without flooding the
  // queue.
  if (info->status == s) return 0;
  {
    UtilMutexHold hold(&mutex);
    info->status = s;
  }
  // Posted after the mutex is released, so a reader copying the info does not wait for the queue.
  if (s != QZ_DOWNLOAD_STATUS_STOPPED && s != QZ_DOWNLOAD_STATUS_REMOVED) NotifyStatus(s);
  return 0;
}

void QZDOWNLOADTASK::NotifyStatus(int32_t s) {
  struct {
    RecordQueueHeader header;
    char text[QZ_DOWNLOAD_TEXT_SIZE];
  } record;
  memset(&record, 0, sizeof(record));
  record.header.iID = info->taskId;
  record.header.iParam0 = s;
  if (s == QZ_DOWNLOAD_STATUS_DOWNLOADING) {
    record.header.iParam1 = info->progress;
  } else if (s == QZ_DOWNLOAD_STATUS_FINISHED) {
    record.header.iParam1 = info->completionValue;
    // The path the finished file really has: a name made unique differs
    // from the target.
    const char* path = movedToFinal_ != 0 ? info->finalPath : info->targetPath;
    size_t length = strnlen(path, QZ_DOWNLOAD_TEXT_SIZE - 1);
    // The length excludes the terminator. A path beyond the queue's payload limit is left out, and
    // the record still goes out with iLength 0.
    if (notifyQueue != nullptr && length <= static_cast<size_t>(notifyQueue->maxPayload)) {
      memcpy(record.text, path, length);
      record.header.iLength = static_cast<int32_t>(length);
    }
  } else if (s == QZ_DOWNLOAD_STATUS_FAILED) {
    record.header.iParam1 = info->errorCode;
    record.header.llParam = static_cast<int64_t>(info->errorDetail);
  }
  if (RecordQueueSend(&record, notifyQueue) == 0) {
    QZWLog(0, QZWLOG_INFO, "QZDOWNLOADTASK:: Task %s status changed : %d\n", info->name, s);
  } else {
    QZWLog(0, QZWLOG_ERROR, "QZDOWNLOADTASK:: Failed to notify status changed: %d\n", info->taskId);
  }
}

int32_t QZDOWNLOADTASK::ReportProgress(int32_t percent, int64_t bytes) {
  if (info == nullptr) return -1;
  {
    UtilMutexHold hold(&mutex);
    info->progress = percent;
  }
  int64_t now = static_cast<int64_t>(GetTickMs());
  int64_t elapsed = now - lastProgressTime;
  // An unchanged percentage is not posted, not even a repeated 100. Going from 40 to 41 after 800
  // ms stays silent, after 1001 ms it is posted, and a first 100 goes out at once.
  if (percent == lastProgressPercent || (percent != 100 && elapsed <= 1000)) return 0;
  QZWLog(0, QZWLOG_INFO, "QZDOWNLOADTASK:: Task %s progress changed : %d\n", info->name, percent);
  // Average since the last posted progress: 3000000 bytes now against 1000000 then, over 2000 ms,
  // gives 1000000 bytes per second. The test avoids dividing by zero when both fall on the same
  // tick.
  int64_t speed = elapsed > 0 ? (bytes - lastProgressBytes) * 1000 / elapsed : 0;
  if (RecordQueuePost(info->taskId, 0, QZ_DOWNLOAD_STATUS_DOWNLOADING, percent, speed, notifyQueue) != 0) {
    QZWLog(0, QZWLOG_ERROR, "QZDOWNLOADTASK:: Failed to notify progress: %d\n", info->taskId);
  }
  // The baseline moves even when posting failed, but not on the silent return above, so the next
  // speed covers the whole interval.
  lastProgressBytes = bytes;
  lastProgressPercent = percent;
  lastProgressTime = now;
  return 0;
}

bool QZDOWNLOADTASK::HasEnoughSpace() {
  char folder[QZ_DOWNLOAD_TEXT_SIZE];
  GetParentFolder(tempPath, folder);
  // A bare file name lives in the current folder.
  int64_t freeBytes = GetDiskFreeBytes(folder[0] != '\0' ? folder : ".");
  // A negative figure counts as not enough space, while a totalBytes of 0 passes with any other
  // figure.
  return freeBytes >= 0 && freeBytes >= info->totalBytes;
}

// ---- accessors ----

int32_t QZDOWNLOADTASK::GetTaskId() const { return info != nullptr ? info->taskId : 0; }

void QZDOWNLOADTASK::SetTaskId(int32_t id) {
  if (info == nullptr) return;
  {
    UtilMutexHold hold(&mutex);
    info->taskId = id;
  }
}

int32_t QZDOWNLOADTASK::GetType() const { return info != nullptr ? info->type : 0; }

const char* QZDOWNLOADTASK::GetName() const { return info != nullptr ? info->name : ""; }

bool QZDOWNLOADTASK::IsWaiting() const {
  return command == QZ_DOWNLOAD_CMD_WAIT && info != nullptr && info->status == QZ_DOWNLOAD_STATUS_WAITING;
}
