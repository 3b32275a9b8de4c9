// The disk-format executor tasks (ipc_storage_format_tasks.h).
#include "engine/tasks/system_storage/ipc_storage_format_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_app_context_types.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Two step machines run here: Send issues the request of the current step, OnResponse reads the
// answer and sets the next step, and SetStep(-1) ends the task. The format goes from step 10 to
// status polls (11), disk-list polls (12) or straight to its end, and a finished status poll
// passes through a re-read (13) first. The wait swaps between a poll (10) and a pause (11) until
// the named disk has left the formatting state. Both pace themselves with lastPollMs, and both
// write the device record under the device-list lock.
const int32_t kTextFormatted = 226;
const int32_t kTextFormatFailed = 227;
const int32_t kTextFormatTimeout = 228;
const int32_t kStatusNormal = 2;
const int32_t kStatusFormatting = 4;
const int32_t kStepFormat = 10;
const int32_t kStepStatus = 11;
const int32_t kStepDiskList = 12;
const int32_t kStepReRead = 13;
// The wait's steps reuse 10 and 11 of the format; the two sets never meet, because each task only
// sees step values it set itself.
const int32_t kStepPoll = 10;
const int32_t kStepPause = 11;
const uint64_t kSecondMs = 1000;
// A progress entry's states.
const int32_t kEntryRunning = 3;
const int32_t kEntryProgress = 2;
const int32_t kEntryRemoved = 1;

// Bounds a percent that comes from the device, so -5 is shown as 0 and 130 as 100.
int32_t Percent(int32_t v) { return v < 0 ? 0 : (v > 100 ? 100 : v); }

}  // namespace

// ---- shared ----

IPCStorageExecutorTask::IPCStorageExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                               int32_t listType, const char* name)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType) {
  // The parameter is called name here so that diskName means the member array and sizeof gives its
  // capacity, not the size of a pointer. A null name becomes an empty one.
  UtilCopyText(diskName, sizeof(diskName), name != nullptr ? name : "");
}

int32_t IPCStorageExecutorTask::OnStop() {
  return PostResultFormatted(kTextFormatted, kTextFormatFailed, kTextFormatTimeout, -1, 0, 0, nullptr);
}

DeviceRoute IPCStorageExecutorTask::WholeDevice() const { return IPCStorageWholeDevice(pDevice, iListType); }

int32_t IPCStorageExecutorTask::SendStorageRead() {
  return IPCStorageCall(pContext, pDevice, [this](QZWCOMMHLIPC* ipc) {
    return IPCStorageSendRead(ipc, pDevice, iListType, CommAnswerQueue());
  });
}

// Callers zero disks and count beforehand, so a read that fills nothing leaves an empty list.
int32_t IPCStorageExecutorTask::ReadStorage(int32_t commId, HarddiskInfoEntry* disks, int32_t* count) {
  return IPCStorageCall(pContext, pDevice,
                        [&](QZWCOMMHLIPC* ipc) { return IPCStorageReadList(ipc, pDevice, commId, disks, count); });
}

bool IPCStorageExecutorTask::PostNote(int32_t code, int64_t value, const char* line) {
  return IPCStoragePostNote(pContext, uiRequestID, code, value, line);
}

uint64_t IPCStorageExecutorTask::NowMs() { return PlatClockMonotonicMs(); }

// ---- format ----

IPCDevFormatDiskTask::IPCDevFormatDiskTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                           int32_t listType, const char* name)
    : IPCStorageExecutorTask(outRequestId, context, device, listType, name) {
  // 135 s is the 120 s estimate plus 15 s, which leaves a recorder's disk time to be polled after
  // its estimated percent has reached 100.
  SetTimeout(kFormatTaskSeconds);
}

// Writes a complete entry each time. Without a progress message the entry still carries the
// request id in a cleared one, so its id matches its key.
void IPCDevFormatDiskTask::ProgressEntry(int32_t state, const QZMESSAGE* progress) {
  TASKINFO info;
  memset(&info, 0, sizeof(info));
  info.iTaskKey = static_cast<int32_t>(uiRequestID);
  info.iState = state;
  if (progress != nullptr) {
    info.progress = *progress;
  } else {
    QZMessageClear(&info.progress);
    info.progress.iID = static_cast<int32_t>(uiRequestID);
  }
  if (pContext != nullptr) pContext->UpdateTaskInfo(&info);
}

int32_t IPCDevFormatDiskTask::OnStart() {
  ProgressEntry(kEntryRunning, nullptr);
  return SetStep(kStepFormat);
}

// The entry goes before the base posts the result, so whoever receives the result no longer finds
// a running format.
int32_t IPCDevFormatDiskTask::OnStop() {
  ProgressEntry(kEntryRemoved, nullptr);
  return IPCStorageExecutorTask::OnStop();
}

// Besides publishing the progress, this picks the next step: formatting goes back to polling, done
// and failed end the task. A message the queue refuses is only logged; the entry is updated and
// the format followed all the same.
void IPCDevFormatDiskTask::Report(Progress kind, int32_t percent) {
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = static_cast<int32_t>(uiRequestID);
  m.iParam0 = kind == kFormatting ? kProgressFormatting : (kind == kDone ? kProgressDone : kProgressFailed);
  m.llParam = Percent(percent);
  if (pContext == nullptr || QZMessageSend(&m, pContext->GetAppOutQueue(0)) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppDeviceFormatDiskTask:: Failed to send format disk progress\n");
  }
  // Keyed by this task's request id: another format has its own entry.
  ProgressEntry(kEntryProgress, &m);
  if (kind == kFormatting) {
    lastPollMs = NowMs();
    SetStep(statusPoll != 0 ? kStepStatus : kStepDiskList);
    return;
  }
  if (kind == kDone) {
    // Overwrites an error left by the re-read: the format succeeded even if the list could not be
    // read afterwards.
    iErrorCode = IPC_OK;
  } else if (iErrorCode == IPC_OK) {
    // A failure the device reports inside a good answer arrives with IPC_OK and would otherwise
    // end as a success. An error already set is kept.
    iErrorCode = IPC_ERR;
  }
  SetStep(-1);
}

// Only time-outs count, since the increment is reached after that test, and a good answer resets
// the count. Three time-outs in a row are therefore tried again and the fourth fails the format.
bool IPCDevFormatDiskTask::RetryTimeout(int32_t step) {
  if (iErrorCode != IPC_ERR_TIMEOUT || ++retries > kTimeoutRetries) return false;
  lastPollMs = NowMs();
  SetStep(step);
  return true;
}

int32_t IPCDevFormatDiskTask::Send(int32_t step) {
  if (step == kStepFormat) {
    return IPCStorageCall(pContext, pDevice, [this](QZWCOMMHLIPC* ipc) {
      bool recorder = pDevice->GetDeviceType() == IPC_KIND_RECORDER;
      if (recorder || IPCStorageUsesDisks(pDevice) != 0) {
        // Set while the request is made, because OnResponse and Report choose the poll step from
        // it. A recorder of another subtype gets 0 here and is followed through its disk list
        // instead.
        statusPoll = recorder ? (pDevice->GetSubType() == 3 ? 1 : 0) : 1;
        return ipc->FormatHarddisk(diskName, CommAnswerQueue(), WholeDevice());
      }
      statusPoll = 0;
      return ipc->FormatSDCard(diskName, CommAnswerQueue(), WholeDevice());
    });
  }
  if (step == kStepStatus || step == kStepDiskList) {
    // At most one poll a second.
    if (NowMs() - lastPollMs < kSecondMs) return kNoRequest;
    return IPCStorageCall(pContext, pDevice, [this, step](QZWCOMMHLIPC* ipc) {
      return step == kStepStatus ? ipc->GetHarddiskFormatStatus(diskName, CommAnswerQueue(), WholeDevice())
                                 : ipc->GetHarddiskInfo(CommAnswerQueue(), WholeDevice());
    });
  }
  if (step == kStepReRead) return SendStorageRead();
  return kNoRequest;
}

int32_t IPCDevFormatDiskTask::OnResponse(int32_t step) {
  if (step == kStepFormat) {
    if (iErrorCode != IPC_OK) {
      Report(kFailed, 0);
    } else if (statusPoll != 0) {
      lastPollMs = NowMs();
      SetStep(kStepStatus);
    } else if (pDevice->GetDeviceType() == IPC_KIND_RECORDER) {
      // The start of the estimated percent; it must be set before the first disk-list poll, which
      // measures elapsed time from it.
      formatStartMs = lastPollMs = NowMs();
      SetStep(kStepDiskList);
    } else {
      Report(kDone, 100);
    }
    return IPC_OK;
  }
  if (step == kStepStatus || step == kStepDiskList) {
    if (iErrorCode != IPC_OK) {
      if (!RetryTimeout(step)) Report(kFailed, 0);
      return IPC_OK;
    }
    retries = 0;
    if (step == kStepStatus) {
      // The initial -1 is neither finished (1) nor failed (2), so a result left unset counts as
      // still formatting.
      int32_t result = -1, percent = 0;
      int32_t r = IPCStorageCall(pContext, pDevice, [&](QZWCOMMHLIPC* ipc) {
        return ipc->OnGetHarddiskFormatStatus(iCommRequestId, &result, &percent);
      });
      if (r != 0) {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppDeviceFormatDiskTask:: Failed at on get format status\n");
        iErrorCode = IPC_ERR;
        SetStep(-1);
      } else if (result == 1) {
        // Done is reported only after the re-read, so that the device record can already hold the
        // formatted disk's new state by then.
        SetStep(kStepReRead);
      } else {
        Report(result == 2 ? kFailed : kFormatting, percent);
      }
      return IPC_OK;
    }
    int32_t status = 0;
    if (pContext->PeekHarddiskInfo(&status, pDevice, iCommRequestId) != IPC_OK) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppDeviceFormatDiskTask:: Failed at on get hard disk info\n");
      iErrorCode = IPC_ERR;
      SetStep(-1);
      return IPC_OK;
    }
    int32_t diskStatus;
    {
      // The lock covers just the lookup in the record and is released before Report sends messages
      // and updates the entry.
      StorageListLock lock(pContext);
      diskStatus = pDevice->GetHarddiskStatus(diskName);
    }
    if (diskStatus == kStatusNormal) {
      Report(kDone, 100);
    } else if (diskStatus == kStatusFormatting) {
      uint64_t elapsed = (NowMs() - formatStartMs) / kSecondMs;
      // The recorder gives no percent, so it is estimated from the time: after 30 s, 30 * 100 /
      // 120 = 25. From 120 s on it stays at 100 while the disk still reports formatting.
      Report(kFormatting, elapsed >= (uint64_t)kEstimateSeconds ? 100 : (int32_t)(elapsed * 100 / kEstimateSeconds));
    } else {
      Report(kFailed, 0);
    }
    return IPC_OK;
  }
  if (step == kStepReRead) {
    if (iErrorCode == IPC_OK) {
      HarddiskInfoEntry disks[QZW_STORAGE_CAPACITY];
      memset(disks, 0, sizeof(disks));
      int32_t count = 0;
      if (ReadStorage(iCommRequestId, disks, &count) == 0) {
        StorageListLock lock(pContext);
        // Only a list that was read successfully replaces the stored one.
        IPCStorageStoreStorage(pDevice, disks, count);
      }
    }
    // The format itself is done whatever the re-read gave.
    Report(kDone, 100);
    return IPC_OK;
  }
  return SetStep(-1);
}

// ---- the wait ----

IPCAppDevWaitUntilFormatDiskFinishTask::IPCAppDevWaitUntilFormatDiskFinishTask(uint32_t* outRequestId,
                                                                               IPCAPPCONTEXT* context,
                                                                               IPCDEVICE* device, int32_t listType,
                                                                               const char* name)
    : IPCStorageExecutorTask(outRequestId, context, device, listType, name) {
  // Its own 300 s of polls and the last answer's wait.
  SetTimeout(kWaitSeconds + kDefaultCommandTimeoutSeconds);
}

int32_t IPCAppDevWaitUntilFormatDiskFinishTask::OnStart() {
  startMs = lastPollMs = NowMs();
  return SetStep(kStepPoll);
}

// The pause step sends nothing: after 5 s it switches to the poll step, whose request goes out on
// the next call. The 300 s limit is checked only between polls, so a poll begun at 299 s may be
// answered after the limit; the constructor's extra command time-out allows for that.
int32_t IPCAppDevWaitUntilFormatDiskFinishTask::Send(int32_t step) {
  if (step == kStepPoll) return SendStorageRead();
  uint64_t now = NowMs();
  if (now - lastPollMs < (uint64_t)kPollSeconds * kSecondMs) return kNoRequest;
  if (now - startMs < (uint64_t)kWaitSeconds * kSecondMs) {
    lastPollMs = now;
    SetStep(kStepPoll);
    return kNoRequest;
  }
  PostNote(kWaitTimedOut, 0, "IPCAppExecutorDev:: Failed to send sd formatting timeout message\n");
  iErrorCode = kWaitTimedOut;
  SetStep(-1);
  return kNoRequest;
}

int32_t IPCAppDevWaitUntilFormatDiskFinishTask::OnResponse(int32_t) {
  if (iErrorCode != IPC_OK) {
    PostNote(kPollFailed, iSubCode, "IPCAppExecutorDev:: Failed to send get sd info failed message\n");
    return SetStep(-1);
  }
  HarddiskInfoEntry disks[QZW_STORAGE_CAPACITY];
  memset(disks, 0, sizeof(disks));
  int32_t count = 0;
  iSubCode = ReadStorage(iCommRequestId, disks, &count);
  bool finished = false;
  for (int32_t i = 0; i < count && i < QZW_STORAGE_CAPACITY; ++i) {
    // A disk missing from the list is not finished, nor is one with status 4; both lead to another
    // pause. Status 2, or any other value, ends the wait.
    finished |= strcmp(disks[i].diskName, diskName) == 0 && disks[i].status != kStatusFormatting;
  }
  if (!finished) {
    // The pause is counted from the answer, not from the request, so a slow device still gets the
    // full 5 s between polls.
    lastPollMs = NowMs();
    return SetStep(kStepPause);
  }
  StorageListLock lock(pContext);
  // Reached only when the disk was found; a read that also gave an error code fails the task and
  // leaves the stored list as it was.
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;
  } else {
    IPCStorageStoreStorage(pDevice, disks, count);
  }
  return SetStep(-1);
}
