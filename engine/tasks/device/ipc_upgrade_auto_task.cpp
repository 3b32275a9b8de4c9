// The automatic firmware upgrade (ipc_upgrade_tasks.h): the device, or the
// recorder's channel camera, checks the cloud for new firmware when asked,
// downloads it and installs it; the task follows the download and then the
// base's restart wait.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_utils_results.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device/qzwcommhlipc_cloud_records.h"
#include "engine/tasks/device/ipc_upgrade_tasks.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Result kept for a check that ran well but found nothing. OnRecordStop rebuilds only the text for
// it, so the final message still carries 118 and the caller can tell it from a failed check.
const int32_t kNoNewFirmware = 118;
// Text ids, passed to SetResultMessage in the place of the usual failure text.
const int32_t kTextDownloadFailed = 243;
const int32_t kTextNoDevice = 244;
// These replace the record's own code in OnRecordStop, chosen by the phase the record had reached,
// so the caller learns which part of the upgrade broke.
const int32_t kResultDownloadFailed = -110;
const int32_t kResultNoDevice = -111;

// The device's check states (action_status) and download states.
const int32_t kCheckFailed = 0;
// The one check state that leads on to UPGRADE_INFO. 0 and 5 end the record; another value, say 2,
// means the check is still going and is polled again.
const int32_t kCheckDone = 4;
const int32_t kCheckTimedOut = 5;
const int32_t kDownloadFailed = 0;
const int32_t kDownloading = 1;
const int32_t kDownloadDone = 2;

}  // namespace

// The 1 marks the records as automatic. checkFirst decides where they begin: nonzero asks for a
// firmware check, 0 goes straight to the download.
DEVICEUPGRADETASK::DEVICEUPGRADETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const IPCDeviceId* ids,
                                     const int32_t* channels, int32_t count, int32_t checkFirst)
    : DEVICEUPGRADETASKBASE(outRequestId, context, ids, channels, count, 1, checkFirst) {}

DEVICEUPGRADETASK::~DEVICEUPGRADETASK() = default;

// StepStop calls this just before it builds the final message, so what is left in result and
// resultText is what the caller gets. The phase is set on entering the download and again on the
// reconnect, so a failure before the download keeps its own code, one in the download becomes
// -110, and one in the reconnect or the version read becomes -111.
int32_t DEVICEUPGRADETASK::OnRecordStop(DeviceUpgradeRecord* r) {
  pContext->SetResultMessage(r->resultText, r->result, r->subCode, kUpgradeTextSuccess, kUpgradeTextFailure,
                             kUpgradeTextTimeout, 0);
  // Success and cancellation keep the message built above; a cancelled record must not turn into a
  // failed download because of its phase.
  if (r->result == 0 || r->result == IPC_ERR_CANCELLED) return 0;
  if (r->phase == UPGRADE_STEP_17) {
    r->result = kResultDownloadFailed;
    pContext->SetResultMessage(r->resultText, IPC_ERR, 0, kUpgradeTextSuccess, kTextDownloadFailed, kUpgradeTextTimeout,
                               0);
  } else if (r->phase == UPGRADE_RECONNECT) {
    r->result = kResultNoDevice;
    pContext->SetResultMessage(r->resultText, IPC_ERR, 0, kUpgradeTextSuccess, kTextNoDevice, kUpgradeTextTimeout, 0);
  } else if (r->result == kNoNewFirmware) {
    // The text is built from IPC_ERR with the plain failure text, while r->result stays 118.
    pContext->SetResultMessage(r->resultText, IPC_ERR, 0, kUpgradeTextSuccess, kUpgradeTextFailure, kUpgradeTextTimeout,
                               0);
  }
  return 0;
}

// Sends the request that belongs to r->state. Returns 1 with commId set, or 0 after moving the
// record to UPGRADE_STOP itself, so a caller may set the waiting state only on a nonzero return.
// The lock covers the whole call because the request object is reached through the listed device.
int32_t DEVICEUPGRADETASK::SendRecordRequest(DeviceUpgradeRecord* r) {
  StorageListLock lock(pContext);
  IPCDEVICE* d = FindLocked(r);
  QZWCOMMHLIPC* ipc = d != nullptr ? RequestObjectLocked(d) : nullptr;
  if (ipc == nullptr) {
    // A device that left its list does not come back by asking again.
    Log(QZWLOG_ERROR, r, "call task request(%d) not found device\n", (int)r->state);
    r->commId = -1;
    // The cancelled code passes through OnRecordStop unchanged, so a device that left the list
    // during the download is not reported as -110.
    r->result = IPC_ERR_CANCELLED;
    SetRecordState(r, UPGRADE_STOP);
    return 0;
  }
  RecordQueue* q = CommAnswerQueue();
  DeviceRoute route = RecordRoute(d, r, 0);
  // Starts as an error, so a state that has no request in the switch ends on the failure path
  // below.
  int32_t id = IPC_ERR;
  switch (r->state) {
    case UPGRADE_STEP_17: id = ipc->DownloadFirmware(q, route); break;
    case UPGRADE_STEP_19: id = ipc->GetCloudClientInfo(q, route); break;
    case UPGRADE_CHECK: id = ipc->CheckFwVersion(q, route); break;
    case UPGRADE_POLL_CHECK: id = ipc->GetCheckFwVer(q, route); break;
    case UPGRADE_INFO: id = ipc->GetUpgradeInfo(q, route); break;
    default: break;
  }
  if (id > 0) {
    r->commId = id;
    r->lastStepTime = Now();
    return 1;
  }
  Log(QZWLOG_ERROR, r, "call task request(%d) failed to call\n", (int)r->state);
  r->result = IPCUtils::MapCommError(id);
  SetRecordState(r, UPGRADE_STOP);
  return 0;
}

// Takes the states the base does not know. A sending state moves to its waiting state once the
// request is out, and a waiting state stays put until WaitCommResponse has an outcome, so no call
// blocks. The path is check, status polls, upgrade info, download, download polls, then the base's
// UPGRADE_DISCONNECT.
int32_t DEVICEUPGRADETASK::OnRecordStep(DeviceUpgradeRecord* r, int32_t state) {
  switch (state) {
    case UPGRADE_BEGIN:
      if (checkFirstFlag == 0) {
        SetRecordState(r, UPGRADE_STEP_17);
        return 0;
      }
      // The state must change before falling through: SendRecordRequest picks its request by
      // r->state and has none for UPGRADE_BEGIN.
      SetRecordState(r, UPGRADE_CHECK);
      [[fallthrough]];
    case UPGRADE_CHECK:
      Log(QZWLOG_INFO, r, "check firmware enter\n");
      if (SendRecordRequest(r) != 0) SetRecordState(r, UPGRADE_WAIT_CHECK);
      return 0;
    case UPGRADE_WAIT_CHECK:
      // 0 means either no answer yet or a queue error that has already moved the record to
      // UPGRADE_STOP; both need nothing more done in this pass.
      if (WaitCommResponse(r) == 0) return 0;
      if (r->result != 0) {
        Log(QZWLOG_ERROR, r, "check firmware failed\n");
        SetRecordState(r, UPGRADE_STOP);
        return 0;
      }
      // The counter starts again for the status polls, and the fresh time puts the first poll
      // about 2 s after this answer.
      r->retryCount = 0;
      r->lastStepTime = Now();
      SetRecordState(r, UPGRADE_POLL_CHECK);
      return 0;
    case UPGRADE_POLL_CHECK:
      // The time test comes first, so nothing is sent before the poll is due; until then the
      // record stays in this state.
      if (Now() - r->lastStepTime >= 2 && SendRecordRequest(r) != 0) SetRecordState(r, UPGRADE_WAIT_CHECK_STATUS);
      return 0;
    case UPGRADE_WAIT_CHECK_STATUS:
      OnCheckStatus(r);
      return 0;
    case UPGRADE_INFO:
      if (SendRecordRequest(r) != 0) SetRecordState(r, UPGRADE_WAIT_INFO);
      return 0;
    case UPGRADE_WAIT_INFO:
      OnUpgradeInfo(r);
      return 0;
    case UPGRADE_STEP_17:
      // Set before the request goes out, so that even a download request that could not be sent is
      // reported as a failed download.
      r->phase = UPGRADE_STEP_17;
      if (SendRecordRequest(r) != 0) SetRecordState(r, UPGRADE_STEP_18);
      return 0;
    case UPGRADE_STEP_18:
      OnDownloadAnswer(r);
      return 0;
    case UPGRADE_STEP_19:
      if (Now() - r->lastStepTime >= 1 && SendRecordRequest(r) != 0) SetRecordState(r, UPGRADE_STEP_20);
      return 0;
    case UPGRADE_STEP_20:
      OnDownloadStatus(r);
      return 0;
    case UPGRADE_STOP:
      return 0;  // nothing held
    default:
      Log(QZWLOG_ERROR, r, "auto upgrade state is %d, should not be here\n", (int)state);
      return -1;
  }
}

// Judges one status poll. State 4 goes on, 0 and 5 end the record, and another state or a failed
// answer costs one of the kCheckPollLimit tries. An answer that arrived but cannot be read ends
// the record at once.
void DEVICEUPGRADETASK::OnCheckStatus(DeviceUpgradeRecord* r) {
  if (WaitCommResponse(r) == 0) return;
  int32_t status = -1;
  if (r->result == 0) {
    if (!ReadLocked(r, [&](QZWCOMMHLIPC* ipc, IPCDEVICE*) { return ipc->OnGetCheckFwVer(r->commId, &status); })) {
      SetRecordState(r, UPGRADE_STOP);
      return;
    }
    if (status == kCheckDone) {
      SetRecordState(r, UPGRADE_INFO);
      return;
    }
    if (status == kCheckFailed || status == kCheckTimedOut) {
      Log(QZWLOG_ERROR, r, "check firmware action status %d by remote\n", (int)status);
      // The two ends get different codes: 0 becomes a plain failure, 5 a timeout.
      r->result = status == kCheckFailed ? IPC_ERR : IPC_ERR_TIMEOUT;
      SetRecordState(r, UPGRADE_STOP);
      return;
    }
  }
  r->lastStepTime = Now();
  // Not reset between polls, so this limits all polls of one check, not just failures in a row.
  r->retryCount += 1;
  if (r->retryCount < kCheckPollLimit) {
    // A failed poll that will be repeated must not leave its code in the record.
    r->result = 0;
    SetRecordState(r, UPGRADE_POLL_CHECK);
    return;
  }
  Log(QZWLOG_ERROR, r, "check firmware action status get check firmware version action status timeout\n");
  r->result = IPC_ERR_TIMEOUT;
  SetRecordState(r, UPGRADE_STOP);
}

// Stores the upgrade information in the model and decides from the notify flag whether there is
// anything to download.
void DEVICEUPGRADETASK::OnUpgradeInfo(DeviceUpgradeRecord* r) {
  if (WaitCommResponse(r) == 0) return;
  if (r->result != 0) {
    Log(QZWLOG_ERROR, r, "get firmware result failed\n");
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  QZWNewFirmwareFlags_s flags;
  // Zeroed first, so a flag the reader does not fill counts as no new firmware.
  memset(&flags, 0, sizeof(flags));
  // The memcpy below writes sizeof(info) bytes into a raw byte block; a change in either size then
  // breaks the build, not the memory behind the block.
  static_assert(sizeof(QZWUpgradeInfo_s) == sizeof(IPCDeviceSettings::upgradeInfo), "the block is the record");
  bool read = ReadLocked(r, [&](QZWCOMMHLIPC* ipc, IPCDEVICE* d) {
    QZWUpgradeInfo_s info;
    memset(&info, 0, sizeof(info));
    int32_t got = ipc->OnGetUpgradeInfo(r->commId, &flags, &info);
    uint8_t* block = d->GetUpgradeInfo();
    // A channel's information goes into the channel's own block. If the channel is gone the copy
    // is skipped, but the flag still decides the next step.
    if (r->channelIndex >= 0) {
      IPCChannel* c = d->GetChannelList()->FindChannel(r->channelIndex);
      block = c != nullptr ? c->GetUpgradeInfo() : nullptr;
    }
    if (got == 0 && block != nullptr) memcpy(block, &info, sizeof(info));
    return got;
  });
  if (!read) {
    SetRecordState(r, UPGRADE_STOP);
  } else if (flags.fwNewNotify == 0) {
    Log(QZWLOG_INFO, r, "get firmware result peek no upgrade\n");
    r->result = kNoNewFirmware;
    SetRecordState(r, UPGRADE_STOP);
  } else {
    SetRecordState(r, UPGRADE_STEP_17);
  }
}

// Takes the restart time the device announces and starts the download polls. The time is used only
// after the download, by StepWaitRestart and WaitPercent.
void DEVICEUPGRADETASK::OnDownloadAnswer(DeviceUpgradeRecord* r) {
  if (WaitCommResponse(r) == 0) return;
  if (r->result != 0) {
    Log(QZWLOG_ERROR, r, "download firmware failed\n");
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  if (!ReadLocked(r, [&](QZWCOMMHLIPC* ipc, IPCDEVICE*) { return ipc->OnDownloadFirmware(r->commId, &r->waitTime); })) {
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  // A negative time would shorten the expected restart and the reconnect limit, both of which add
  // waitTime to a base value.
  if (r->waitTime < 0) r->waitTime = 0;
  // The two counters differ: retryCount counts bad polls since the last good one, pollCount counts
  // every poll of the download.
  r->retryCount = 0;
  r->pollCount = 0;
  r->lastStepTime = Now();
  SetRecordState(r, UPGRADE_STEP_19);
}

// A poll that failed or found the device idle is counted; too many in a
// row are a failed download, never a finished one: only a device that says
// its download is done and verified goes on to the install.
void DEVICEUPGRADETASK::OnDownloadStatus(DeviceUpgradeRecord* r) {
  if (WaitCommResponse(r) == 0) return;
  int32_t status = -1;
  int32_t progress = 0;
  if (r->result == 0) {
    QZWCloudClientInfo_s info;
    memset(&info, 0, sizeof(info));
    bool read = ReadLocked(r, [&](QZWCOMMHLIPC* ipc, IPCDEVICE* d) {
      int32_t got = ipc->OnGetCloudClientInfo(r->commId, &info);
      // Only the device's own record updates the device's block; a channel's status would
      // overwrite that of the recorder.
      if (got == 0 && r->channelIndex < 0) memcpy(d->GetCloudClientInfo(), &info, sizeof(info));
      return got;
    });
    if (!read) Log(QZWLOG_ERROR, r, "get download status failed to on get status & progress\n");
    status = info.fwDownloadStatus;
    progress = info.fwDownloadProgress;
  }
  r->lastStepTime = Now();
  // Counts good polls too, so a device that reports "downloading" forever still comes to an end.
  r->pollCount += 1;
  if (r->pollCount > kDownloadPollLimit) {
    Log(QZWLOG_ERROR, r, "get download status gave no end in %d polls\n", (int)kDownloadPollLimit);
    r->result = IPC_ERR_TIMEOUT;
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  if (r->result != 0) {
    // Shared with the idle count further down and set back to 0 by a poll that shows the download
    // moving or done.
    r->retryCount += 1;
    if (r->retryCount >= kFailedPollLimit) {
      Log(QZWLOG_ERROR, r, "get download status failed %d times in a row\n", (int)r->retryCount);
      SetRecordState(r, UPGRADE_STOP);
      return;
    }
    r->result = 0;
    SetRecordState(r, UPGRADE_STEP_19);
    return;
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
         "DeviceUpgrade:: %lld:  pTask:[%p], Auto upgrade: download status=%d, download progress=%d \n",
         (long long)Now(), (void*)this, (int)status, (int)progress);
  // Only for display: -1 shows as 0 and 130 as 100. The decisions below use the raw progress.
  int32_t percent = progress < 0 ? 0 : (progress > 100 ? 100 : progress);
  // State 2 with progress -1 counts as failed although the state says done. This test must come
  // before the branch for states 1 and 2, which would keep polling it.
  if (status == kDownloadFailed || (status == kDownloadDone && progress == -1)) {
    Log(QZWLOG_ERROR, r, "get download status failed to download firmware\n");
    r->result = IPC_ERR;
    SetRecordState(r, UPGRADE_STOP);
  } else if (status == kDownloadDone && progress > 99) {
    // Needs both state 2 and a progress above 99. State 2 at 60 posts 60 and polls again, and so
    // does state 1 at 100.
    r->retryCount = 0;
    PostProgress(UPGRADE_PROGRESS_DOWNLOADED, 100, r->id.llDeviceId);
    SetRecordState(r, UPGRADE_DISCONNECT);
  } else if (status == kDownloading || status == kDownloadDone) {
    r->retryCount = 0;
    PostProgress(UPGRADE_PROGRESS_DOWNLOAD, percent, r->id.llDeviceId);
    SetRecordState(r, UPGRADE_STEP_19);
  } else {
    Log(QZWLOG_ERROR, r, "get download status failed to get, status=%d\n", (int)status);
    // A state outside 0 to 2 is tolerated for a while. r->result is still 0 at this point, so the
    // limit has to set an error itself or the record would end as a success.
    r->retryCount += 1;
    if (r->retryCount > kIdlePollLimit) {
      r->result = IPC_ERR;
      SetRecordState(r, UPGRADE_STOP);
      return;
    }
    SetRecordState(r, UPGRADE_STEP_19);
  }
}
