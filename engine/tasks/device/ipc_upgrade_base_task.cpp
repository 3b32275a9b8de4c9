// The records of the firmware upgrade tasks and their common states
// (ipc_upgrade_tasks.h): start, connect, the wait for the restart, the
// reconnect, the version read and the final message.
#include "engine/context/ipc_app_context.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "engine/tasks/device/ipc_upgrade_tasks.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/qz_error_message_stash.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Task info states: PostProgress writes 2 while a record runs, StepStop writes 1 at its end.
const int32_t kTaskInfoRunning = 2;
const int32_t kTaskInfoDone = 1;
const int32_t kFirmwareChangedBroadcast = 12;

}  // namespace

// The parent gets no device and list type -1, since each record carries its own id. The
// constructor also notes the present firmware version, which StepWaitVersion later compares with
// the new one. A device not in the list keeps an empty version. With null ids or a count of 0 or
// less there are no records, and the first Run ends the task.
DEVICEUPGRADETASKBASE::DEVICEUPGRADETASKBASE(uint32_t* outRequestId, IPCAPPCONTEXT* context, const IPCDeviceId* ids,
                                             const int32_t* channels, int32_t count, int32_t automatic,
                                             int32_t checkFirst)
    : IPCBaseExecutorTask(outRequestId, context, nullptr, -1),
      recordCount(ids != nullptr && count > 0 ? count : 0),
      automaticFlag(automatic),
      checkFirstFlag(checkFirst) {
  if (recordCount > 0) records = new DeviceUpgradeRecord[recordCount];
  StorageListLock lock(pContext);
  for (int32_t i = 0; i < recordCount; ++i) {
    DeviceUpgradeRecord* r = &records[i];
    // UpgradeReleaseRecord frees the record's pointers when they are not null, so they must be
    // null from the start.
    memset(r, 0, sizeof(*r));
    r->id = ids[i];
    r->channelIndex = channels != nullptr ? channels[i] : -1;
    r->state = UPGRADE_START;
    IPCDEVICE* d = FindLocked(r);
    if (d == nullptr) continue;
    if (r->channelIndex < 0) {
      UtilCopyText(r->previousVersion, sizeof(r->previousVersion), d->GetSwVersion());
    } else if (IPCChannel* c = d->GetChannelList()->FindChannel(r->channelIndex)) {
      UtilCopyText(r->previousVersion, sizeof(r->previousVersion), c->GetSwVersion());
    }
  }
}

// Records can be dropped in any state, so this releases whatever they still hold; released
// pointers are null, and a second release does nothing.
DEVICEUPGRADETASKBASE::~DEVICEUPGRADETASKBASE() {
  for (int32_t i = 0; i < recordCount; ++i) UpgradeReleaseRecord(&records[i]);
  delete[] records;
}

// Whole seconds of a monotonic clock, so a change of the wall clock does not disturb the waits.
// Because of the rounding a difference of 2 can be little more than one real second: 10900 ms
// gives 10 and 12000 ms gives 12.
int64_t DEVICEUPGRADETASKBASE::Now() { return (int64_t)(PlatClockMonotonicMs() / 1000); }

// Longer text is cut to 511 characters. The finished line is passed on through %s, so a percent
// sign in it is not read as a format.
void DEVICEUPGRADETASKBASE::Log(int level, const DeviceUpgradeRecord* r, const char* fmt, ...) {
  char line[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  QZWLog(QZWLOG_MOD_ENGINE, level, "DeviceUpgrade:: %lld: [%p] %s", (long long)Now(), (const void*)r, line);
}

// The caller must hold the list lock and may use the pointer only while holding it. Every step
// looks the device up again by id, because it can leave the list between two steps.
IPCDEVICE* DEVICEUPGRADETASKBASE::FindLocked(const DeviceUpgradeRecord* r) {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  return list != nullptr ? list->FindDevice(nullptr, &r->id, 0) : nullptr;
}

QZWCOMMHLIPC* DEVICEUPGRADETASKBASE::RequestObjectLocked(IPCDEVICE* d) { return IPCStorageRequestObject(d); }

// Channel numbers on the route start at 1: index 0 becomes 1, index 2 becomes 3. A device record,
// or a nonzero wholeDevice, gives -1 and no forwarding.
DeviceRoute DEVICEUPGRADETASKBASE::RecordRoute(IPCDEVICE* d, const DeviceUpgradeRecord* r, int32_t wholeDevice) {
  int32_t channel = wholeDevice != 0 || r->channelIndex < 0 ? -1 : r->channelIndex + 1;
  // A channel's requests are forwarded by the recorder to the channel's camera.
  return DeviceRouteOf(d->GetRouteViaCloud(r->id.iListType, 0), channel, channel >= 0 ? 1 : 0);
}

// Setting the state it already has changes nothing, so stateTime holds the moment the state was
// entered. The answer and connect timeouts are measured from it.
void DEVICEUPGRADETASKBASE::SetRecordState(DeviceUpgradeRecord* r, int32_t next) {
  if (r->state == next) return;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_DEBUG, "DeviceUpgrade:: [%p] state %d -> %d\n", (const void*)r, (int)r->state,
         (int)next);
  r->state = next;
  r->stateTime = Now();
}

// Gives each record one step per call and returns 0 while at least one is still going. The records
// advance side by side, and a failed one does not hold up the others.
int32_t DEVICEUPGRADETASKBASE::Run() {
  int32_t going = 0;
  for (int32_t i = 0; i < recordCount; ++i) {
    if (StepRecord(&records[i]) >= 0) going = 1;
  }
  if (going != 0) return 0;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "DeviceUpgrade:: %lld: [%p] upgrade task all finish, exit: %d\n",
         (long long)Now(), (void*)this, (int)uiRequestID);
  return -1;
}

int32_t DEVICEUPGRADETASKBASE::Cancel() {
  // Every record still open tells the shell its end: cancelled.
  for (int32_t i = 0; i < recordCount; ++i) {
    DeviceUpgradeRecord* r = &records[i];
    // A record whose final message is out must not get a second one.
    if (r->posted != 0 || r->state == UPGRADE_DONE) continue;
    r->result = IPC_ERR_CANCELLED;
    r->subCode = 0;
    r->phase = 0;
    // The record is ended in this call through StepStop; it does not wait for another Run.
    SetRecordState(r, UPGRADE_STOP);
    StepStop(r);
  }
  return 0;
}

// Reports progress in two places: the task info, keyed by request and device id, and a message on
// the out queue. The task info is updated even if the message cannot be sent. Callers at most log
// a failure, so lost progress does not stop an upgrade.
int32_t DEVICEUPGRADETASKBASE::PostProgress(int32_t kind, int32_t percent, int64_t deviceId) {
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = uiRequestID;
  m.iParam0 = kind;
  m.iParam1 = percent;
  m.llParam = deviceId;
  TASKINFO info;
  memset(&info, 0, sizeof(info));
  info.iTaskKey = (int32_t)uiRequestID;
  info.llSubKey = deviceId;
  info.iState = kTaskInfoRunning;
  info.progress = m;
  pContext->UpdateTaskInfo(&info);
  RecordQueue* q = GetOutQueue();
  return q != nullptr && QZMessageSend(&m, q) == 0 ? IPC_OK : IPC_ERR;
}

// Looks for the answer to commId without blocking. 1 means the wait is over and r->result tells
// how. 0 means no answer yet, or a queue error after which the record is already in UPGRADE_STOP,
// so a caller must return on 0 without setting a state.
int32_t DEVICEUPGRADETASKBASE::WaitCommResponse(DeviceUpgradeRecord* r) {
  QZMESSAGE m;
  int32_t got = IPCUtils::WaitForResult((uint32_t)r->commId, 0, &m, CommAnswerQueue());
  if (got == IPC_ERR_TIMEOUT) {
    // Still inside the waiting time, counted from the moment the record entered its present state.
    if (Now() - r->stateTime <= kAnswerWaitSeconds) return 0;
    Log(QZWLOG_ERROR, r, "wait task response(%d) timeout\n", (int)r->commId);
    r->result = IPC_ERR_TIMEOUT;
    return 1;
  }
  if (got != 0) {
    Log(QZWLOG_ERROR, r, "wait task response(%d) queue access error\n", (int)r->commId);
    r->result = got;
    SetRecordState(r, UPGRADE_STOP);
    return 0;
  }
  r->result = IPCUtils::MapCommError(m.iParam0);
  r->subCode = m.iParam1;
  // The request went through but the device answered with an error code. With an outer result of 0
  // and iParam1 of 5, the record gets IPC_ERR_SERVER and subCode 5.
  if (r->result == 0 && r->subCode != 0) r->result = IPC_ERR_SERVER;
  return 1;
}

// Used twice: as seconds in the expected restart time and as a number of tries in the reconnect
// limit.
int32_t DEVICEUPGRADETASKBASE::ListBase(const DeviceUpgradeRecord* r) const {
  return r->id.iListType == IPC_LIST_CLOUD ? 60 : 30;
}

// Elapsed share of the expected restart time, kept within 0 to 100. Outside the cloud list with
// waitTime 120 the expected time is 30 * 2 * 1.25 + 120 = 195 s, so 90 s give 46 percent. A zero
// or negative expectation returns 100 and avoids the division.
int32_t DEVICEUPGRADETASKBASE::WaitPercent(const DeviceUpgradeRecord* r) const {
  int64_t elapsed = Now() - r->waitStartTime;
  int64_t expected = (int64_t)(ListBase(r) * 2 * 1.25) + r->waitTime;
  if (expected <= 0) return 100;
  int64_t p = elapsed * 100 / expected;
  return p > 100 ? 100 : (p < 0 ? 0 : (int32_t)p);
}

// Both kinds of upgrade meet at this point: the automatic one through StepDisconnect, the manual
// one straight from its upload answer. waitTime must be set and retryCount be 0 beforehand.
// waitStartTime is not touched again, so the percentage runs on through the reconnects.
void DEVICEUPGRADETASKBASE::BeginRestartWait(DeviceUpgradeRecord* r) {
  Log(QZWLOG_INFO, r, "wait time waiting enter, waittime=%d\n", (int)r->waitTime);
  r->waitStartTime = r->lastStepTime = Now();
  SetRecordState(r, UPGRADE_WAIT_RESTART);
}

// Handles the states both upgrades share and passes the rest to OnRecordStep. A negative return
// tells Run that this record needs no more steps.
int32_t DEVICEUPGRADETASKBASE::StepRecord(DeviceUpgradeRecord* r) {
  switch (r->state) {
    case UPGRADE_START: {
      // The first message names the work that comes first: upload for a manual upgrade, check when
      // one was asked for, otherwise download.
      int32_t kind = automaticFlag == 0    ? UPGRADE_PROGRESS_UPLOAD
                     : checkFirstFlag != 0 ? UPGRADE_PROGRESS_CHECK
                                           : UPGRADE_PROGRESS_DOWNLOAD;
      if (PostProgress(kind, 0, r->id.llDeviceId) != 0) {
        Log(QZWLOG_ERROR, r, "start task failed to send download progress message\n");
      }
      int32_t online = 0;
      {
        StorageListLock lock(pContext);
        IPCDEVICE* d = FindLocked(r);
        // A device that is already online on its list skips the login. For a channel record this
        // is the recorder's state, not the channel's.
        online = d != nullptr && d->GetListOnline(r->id.iListType) != 0 ? 1 : 0;
      }
      SetRecordState(r, online != 0 ? UPGRADE_BEGIN : UPGRADE_CONNECT);
      return 0;
    }
    case UPGRADE_CONNECT:
      if (StepConnect(r) != 0) {
        Log(QZWLOG_ERROR, r, "start device connect failed\n");
        SetRecordState(r, UPGRADE_STOP);
      } else {
        SetRecordState(r, UPGRADE_WAIT_CONNECT);
      }
      return 0;
    case UPGRADE_WAIT_CONNECT:
      StepWaitConnect(r, UPGRADE_BEGIN, UPGRADE_STOP);
      return 0;
    case UPGRADE_DISCONNECT:
      StepDisconnect(r);
      return 0;
    case UPGRADE_WAIT_RESTART:
      StepWaitRestart(r);
      return 0;
    case UPGRADE_RECONNECT:
      // From this point a failure is reported as one of the reconnect, including a failure of the
      // version read that follows.
      r->phase = UPGRADE_RECONNECT;
      if (Now() - r->lastStepTime >= 2) {
        r->retryCount += 1;
        r->lastStepTime = Now();
        // Only a login that was started and then failed is tried again; one that cannot even be
        // started ends the record.
        SetRecordState(r, StepConnect(r) != 0 ? UPGRADE_STOP : UPGRADE_WAIT_RECONNECT);
      }
      return 0;
    case UPGRADE_WAIT_RECONNECT:
      StepWaitReconnect(r);
      return 0;
    case UPGRADE_READ_VERSION:
      StepReadVersion(r);
      return 0;
    case UPGRADE_WAIT_VERSION:
      StepWaitVersion(r);
      return 0;
    case UPGRADE_DONE:
      return -1;
    case UPGRADE_STOP:
      return StepStop(r);
    default:
      return OnRecordStep(r, r->state);
  }
}

// The connect is a real login with the record's own credentials (its
// result on internal-appout): a device that is gone or refuses the login
// is not taken as connected.
int32_t DEVICEUPGRADETASKBASE::StepConnect(DeviceUpgradeRecord* r) {
  // Preset for the early return: a device that is no longer listed ends the record as cancelled.
  r->result = IPC_ERR_CANCELLED;
  IPCDEVICE* d = nullptr;
  if (pContext->HoldListedDevice(&r->id, &d) != IPC_OK || d == nullptr) return r->result;
  uint32_t id = 0;
  r->result = pContext->DevReqConnect(&id, d, r->id.iListType);
  // The hold keeps the device alive only for the call that starts the login, and it is given back
  // whatever that call returned.
  IPCDEVICE::Release(d);
  // Without a request id there would be no answer to wait for, so this counts as a failure.
  if (r->result == IPC_OK && id == 0) r->result = IPC_ERR;
  r->subRequestId = id;
  return r->result;
}

// 1 connected (state onSuccess), -1 failed (state onFailure), 0 nothing yet.
int32_t DEVICEUPGRADETASKBASE::StepWaitConnect(DeviceUpgradeRecord* r, int32_t onSuccess, int32_t onFailure) {
  QZMESSAGE m;
  int32_t got = IPCUtils::WaitForResult(r->subRequestId, 0, &m, SubTaskAnswerQueue());
  if (got == IPC_ERR_TIMEOUT) {
    if (Now() - r->stateTime <= kConnectWaitSeconds) return 0;
    r->result = IPC_ERR_TIMEOUT;
  } else if (got != 0) {
    r->result = got;
  } else {
    r->result = m.iParam0;
    // The sub code is the low 32 bits of llParam: 0x100000005 gives 5.
    r->subCode = (int32_t)(uint32_t)(m.llParam & 0xffffffffu);
    if (r->result == 0) {
      SetRecordState(r, onSuccess);
      return 1;
    }
  }
  // Timeout, queue error and refused login all end up at this line, with the reason in r->result.
  SetRecordState(r, onFailure);
  return -1;
}

// Marks the device or the channel offline in the model, because it is about to restart.
// StepWaitReconnect sets a device online again, StepWaitVersion a channel.
void DEVICEUPGRADETASKBASE::StepDisconnect(DeviceUpgradeRecord* r) {
  {
    StorageListLock lock(pContext);
    if (IPCDEVICE* d = FindLocked(r)) {
      if (r->channelIndex < 0) {
        d->SetListOnline(0, r->id.iListType);
      } else if (IPCChannel* c = d->GetChannelList()->FindChannel(r->channelIndex)) {
        c->SetOnline(0);
      }
    }
  }
  // The download polls used this counter; from now on it counts restart seconds and logins.
  r->retryCount = 0;
  BeginRestartWait(r);
}

// Acts at most once a second. Each turn adds to retryCount, so the announced time is counted there
// as well, and the limit in StepWaitReconnect allows for it by adding waitTime.
void DEVICEUPGRADETASKBASE::StepWaitRestart(DeviceUpgradeRecord* r) {
  int64_t now = Now();
  if (now - r->lastStepTime < 1) return;
  r->retryCount += 1;
  if (PostProgress(UPGRADE_PROGRESS_RESTART, WaitPercent(r), r->id.llDeviceId) != 0) {
    Log(QZWLOG_ERROR, r, "wait time failed to send progress message\n");
  }
  // With waitTime 0 the first turn, about 1 s after the wait began, already moves on to the
  // reconnect.
  if (now - r->waitStartTime >= r->waitTime) SetRecordState(r, UPGRADE_RECONNECT);
  r->lastStepTime = now;
}

void DEVICEUPGRADETASKBASE::StepWaitReconnect(DeviceUpgradeRecord* r) {
  // Taken before the connect step, so all messages of this pass use the same value.
  int32_t p = WaitPercent(r);
  int32_t got = StepWaitConnect(r, UPGRADE_READ_VERSION, UPGRADE_RECONNECT);
  if (got == 0) return;
  if (got < 0) {
    Log(QZWLOG_ERROR, r, "reconnect device reconnect failed\n");
    // The restart wait has already used about waitTime of these counts. Outside the cloud list
    // with waitTime 120 the limit is 150, which leaves roughly 30 logins; the cloud list gets
    // about 60.
    if (r->retryCount > ListBase(r) + r->waitTime) {
      r->result = IPC_ERR;
      SetRecordState(r, UPGRADE_STOP);
      return;
    }
    PostProgress(UPGRADE_PROGRESS_RESTART, p, r->id.llDeviceId);
    r->lastStepTime = Now();
    return;
  }
  Log(QZWLOG_INFO, r, "reconnect device reconnect success\n");
  // Moves the display up in steps when the device is back early: 40 gives 70 and then 100, while
  // 90 gives only 100. Half plus 50 is never below p, so the display does not jump back.
  if (p <= 85) PostProgress(UPGRADE_PROGRESS_RESTART, p / 2 + 50, r->id.llDeviceId);
  if (p < 100) PostProgress(UPGRADE_PROGRESS_RESTART, 100, r->id.llDeviceId);
  // The device is looked up again because it may have left the list while the login ran.
  StorageListLock lock(pContext);
  IPCDEVICE* d = FindLocked(r);
  if (d == nullptr) {
    r->result = IPC_ERR;
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  if (r->channelIndex < 0) {
    d->SetListOnline(1, r->id.iListType);
    // The stored check result and upgrade information describe the firmware before the restart and
    // must not go on announcing it as new.
    memset(&d->GetSettings()->checkFwVersionResult, 0, sizeof(d->GetSettings()->checkFwVersionResult));
    memset(d->GetSettings()->upgradeInfo, 0, sizeof(d->GetSettings()->upgradeInfo));
  } else if (IPCChannel* c = d->GetChannelList()->FindChannel(r->channelIndex)) {
    memset(c->GetCheckFwVersionResult(), 0, sizeof(*c->GetCheckFwVersionResult()));
    // The accessor returns a bare pointer, so the size is written out; it has to match the
    // channel's block.
    memset(c->GetUpgradeInfo(), 0, 2560);
  }
}

// The version is read from the device (or, forwarded, the channel's
// camera) after the restart: the record's copy would still hold the old one.
void DEVICEUPGRADETASKBASE::StepReadVersion(DeviceUpgradeRecord* r) {
  StorageListLock lock(pContext);
  IPCDEVICE* d = FindLocked(r);
  QZWCOMMHLIPC* ipc = d != nullptr ? RequestObjectLocked(d) : nullptr;
  int32_t id = ipc != nullptr ? ipc->GetDeviceBasicInfo(nullptr, 0, nullptr, CommAnswerQueue(), RecordRoute(d, r, 0))
                              : IPC_ERR;
  if (id < 1) {
    Log(QZWLOG_ERROR, r, "get current firmware version failed to call\n");
    // A listed device without a request object keeps IPC_ERR as its id and takes the mapped code;
    // a device that is gone gets IPC_ERR itself.
    r->result = d == nullptr ? IPC_ERR : IPCUtils::MapCommError(id);
    SetRecordState(r, UPGRADE_STOP);
    return;
  }
  r->commId = id;
  r->lastStepTime = Now();
  SetRecordState(r, UPGRADE_WAIT_VERSION);
}

void DEVICEUPGRADETASKBASE::StepWaitVersion(DeviceUpgradeRecord* r) {
  if (WaitCommResponse(r) == 0) return;
  // Every path below ends the record, so the state is set first and only r->result separates
  // success from failure.
  SetRecordState(r, UPGRADE_STOP);
  if (r->result != 0) {
    Log(QZWLOG_ERROR, r, "get current firmware version failed\n");
    return;
  }
  int32_t changed = 0;
  bool read = ReadLocked(r, [&](QZWCOMMHLIPC* ipc, IPCDEVICE* d) {
    QZWDeviceBasicInfo_s info;
    memset(&info, 0, sizeof(info));
    // An empty version is no proof of a new firmware and is treated as a failed read.
    if (ipc->OnGetDeviceBasicInfo(r->commId, &info) != 0 || info.swVersion[0] == '\0') return IPC_ERR;
    if (r->channelIndex < 0) {
      // Stored first and then compared through the getter, so both sides of the comparison come
      // from the same stored form.
      d->SetSwVersion(info.swVersion);
      changed = strcmp(d->GetSwVersion(), r->previousVersion) != 0 ? 1 : 0;
    } else if (IPCChannel* c = d->GetChannelList()->FindChannel(r->channelIndex)) {
      c->SetSwVersion(info.swVersion);
      c->SetOnline(1);  // it answered through the recorder
      changed = strcmp(c->GetSwVersion(), r->previousVersion) != 0 ? 1 : 0;
    }
    return IPC_OK;
  });
  if (!read) return;
  // A device that answers with its old version has not been upgraded: "1.0.2" before and after is
  // a failure. A channel that is gone leaves changed at 0 and fails too.
  if (changed == 0) {
    Log(QZWLOG_ERROR, r, "the firmware version did not change\n");
    r->result = IPC_ERR;
    return;
  }
  if (r->channelIndex < 0) pContext->PostBroadcast(kFirmwareChangedBroadcast, 0, 0, r->id.llDeviceId);
}

// Ends a record, and the order matters: the subclass gives up its resources, the task info is
// closed, OnRecordStop settles the code and text, and only then is the message built from them. If
// the message cannot be sent, the state stays UPGRADE_STOP, so a further Run would try again.
int32_t DEVICEUPGRADETASKBASE::StepStop(DeviceUpgradeRecord* r) {
  OnRecordStep(r, UPGRADE_STOP);
  TASKINFO info;
  memset(&info, 0, sizeof(info));
  info.iTaskKey = (int32_t)uiRequestID;
  info.llSubKey = r->id.llDeviceId;
  info.iState = kTaskInfoDone;
  pContext->UpdateTaskInfo(&info);
  Log(QZWLOG_INFO, r, "upgrade state to stop\n");
  OnRecordStop(r);
  QZMESSAGE m;
  QZMessageClear(&m);
  m.iID = uiRequestID;
  m.SetResult(pContext->GetErrorMessageStash(), r->result, r->subCode, r->resultText);
  m.llParam = r->id.llDeviceId;
  if (r->result == IPC_ERR_SERVER) {
    pContext->BroadcastSessionExpired(r->subCode);
    // The device no longer accepts the session, so it is marked offline; a later upgrade task then
    // starts with a login.
    if (r->subCode == QZWCOMM_UNAUTHORIZED_VALUE) {
      StorageListLock lock(pContext);
      if (IPCDEVICE* d = FindLocked(r)) d->SetListOnline(0, r->id.iListType);
    }
  }
  RecordQueue* q = GetOutQueue();
  if (q == nullptr || QZMessageSend(&m, q) != 0) {
    Log(QZWLOG_ERROR, r, "upgrade state to stop failed to send exeutor result message: %d\n", (int)uiRequestID);
    return -1;
  }
  // Cancel looks at this mark, so the record's end is reported once.
  r->posted = 1;
  SetRecordState(r, UPGRADE_DONE);
  return -1;
}

// The client goes before the ring, since it streams its request body from it, and the ring goes
// before the buffer it works on. Each pointer is nulled because this runs at several points: after
// the upload answer, at the stop and in the destructor.
void UpgradeReleaseRecord(DeviceUpgradeRecord* r) {
  if (r->file != nullptr) fclose(r->file);
  r->file = nullptr;
  delete r->client;
  r->client = nullptr;
  if (r->ring != nullptr) ByteRingReset(0, r->ring);
  delete r->ring;
  r->ring = nullptr;
  delete[] r->ringBuffer;
  r->ringBuffer = nullptr;
}
