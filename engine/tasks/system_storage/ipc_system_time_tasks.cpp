// The clock update, clock settings and reboot tasks.
#include "engine/tasks/system_storage/ipc_system_time_tasks.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Step machines that correct a device's clock, write its clock settings and reboot it. OnStart
// chooses the first step, Send issues that step's request or returns kNoRequest, OnResponse
// chooses the next step from the answer, and SetStep(-1) ends the steps so that OnStop posts the
// result. The clock update reads the device's time before it writes one, the settings task
// compares the wanted timing mode with the stored one, and the reboot task measures its waits with
// startMs and stepMs. Stored clock info and online marks are touched under the device-list lock.
enum {
  kStepCheck = 11,
  kStepReadClock = 12,
  kStepTimingMode = 13,
  kStepDate = 14,
};
// The numbers overlap with the other two sets, which does no harm because each set is used by one
// task class.
enum { kStepSetMode = 11, kStepSetDate = 12, kStepSetServer = 13 };
enum { kStepReboot = 11, kStepGoDown = 12, kStepReconnect = 13 };

const int32_t kSystemTimeTasksKindCamera = 0;
const int32_t kSystemTimeTasksKindRecorder = 1;

int32_t NowSeconds() { return (int32_t)(PlatClockWallMs() / 1000); }

}  // namespace

QZWCOMMHLIPC* IPCSystemExecutorTask::Requests() const {
  // The cast gives null for an absent or differently typed object as well, so callers need a
  // single null check before using the result.
  return pDevice != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm()) : nullptr;
}

DeviceRoute IPCSystemExecutorTask::Route() const {
  // Worked out anew for each request, so a route that changes between two steps is picked up by
  // the next one.
  return DeviceRouteOf(pDevice != nullptr ? pDevice->GetRouteViaCloud(iListType, 0) : DEVICE_ROUTE_DIRECT, -1, -1);
}

bool IPCSystemExecutorTask::LockList() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  return list != nullptr && list->Lock() == 0;
}

// Call this only after LockList returned true: the context pointers checked there are not checked
// again here.
void IPCSystemExecutorTask::UnlockList() { pContext->GetDeviceListContext()->Unlock(); }

// ---- clock update ----

IPCAppDeviceUpdateTimeTask::IPCAppDeviceUpdateTimeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       IPCDEVICE* device, int32_t listType)
    : IPCSystemExecutorTask(outRequestId, context, device, listType) {}

int32_t IPCAppDeviceUpdateTimeTask::OnStart() {
  needUpdate = setTimingMode = setDate = 0;
  return SetStep(kStepCheck);
}

int32_t IPCAppDeviceUpdateTimeTask::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  switch (step) {
    case kStepCheck:
      if (LockList()) {
        int32_t kind = pDevice->GetDeviceType();
        // A camera qualifies, a recorder only when it is not shared in this list. Any other
        // device, and any device in list 0, leaves needUpdate at 0.
        bool own = kind == kSystemTimeTasksKindCamera || (kind == kSystemTimeTasksKindRecorder && pDevice->IsSharedIn(iListType) == 0);
        if (own && iListType != 0) {
          needUpdate = 1;
          const ModuleSpecInfo* spec =
              pDevice->IsMultiSensor() != 0 ? pDevice->GetCommonModuleSpec() : pDevice->GetOwnModuleSpec();
          setTimingMode = spec->local_storage == 0 ? 1 : 0;
        }
        UnlockList();
      }
      // The check is local and no answer will follow, so Send moves the step on itself.
      SetStep(kStepReadClock);
      return kNoRequest;
    case kStepReadClock:
      // The break leads to the common end below the switch: a device that does not qualify
      // finishes without any request.
      if (needUpdate == 0 || ipc == nullptr) break;
      return ipc->GetClockStatus(CommAnswerQueue(), Route());
    case kStepTimingMode:
      if (setTimingMode == 0 || ipc == nullptr) {
        SetStep(kStepDate);
        return kNoRequest;
      }
      {
        int32_t mode = 0;
        if (LockList()) {
          // The first word of the stored clock info is the timing mode, so the device is sent the
          // mode already held for it. It is copied out to keep the lock from being held during the
          // request.
          mode = *reinterpret_cast<const int32_t*>(pDevice->GetClockInfo());
          UnlockList();
        }
        return ipc->SetTimingMode(mode, CommAnswerQueue(), Route());
      }
    case kStepDate:
      if (setDate == 0 || ipc == nullptr) break;
      // The time is taken again at sending; the value compared earlier would be late by the length
      // of the steps in between.
      return ipc->SetDate(NowSeconds(), CommAnswerQueue(), Route());
  }
  SetStep(-1);
  return kNoRequest;
}

int32_t IPCAppDeviceUpdateTimeTask::OnResponse(int32_t step) {
  // A failure at any step ends the sequence, so a refused timing mode leaves the date unsent.
  if (iErrorCode != IPC_OK) return SetStep(-1);
  if (step == kStepReadClock) {
    int32_t now = NowSeconds();
    int seconds = 0;
    iSubCode = Requests()->OnGetClockStatus(iCommRequestId, &seconds);
    if (iSubCode != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to peek get date\n");
      iErrorCode = IPC_ERR;
      return SetStep(-1);
    }
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: Get date time second = %d, curSecond = %d %d\n",
           seconds, now, now - seconds);
    int64_t apart = (int64_t)now - (int64_t)seconds;
    // A difference of exactly 300 s is left alone; 301 s in either direction leads to the writing
    // steps.
    if (apart > kToleranceSeconds || apart < -kToleranceSeconds) {
      setDate = 1;
      return SetStep(kStepTimingMode);
    }
    return SetStep(-1);
  }
  if (step == kStepTimingMode) return SetStep(kStepDate);
  return SetStep(-1);
}

int32_t IPCAppDeviceUpdateTimeTask::OnStop() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: Dev update time task end\n");
  return PostResultFormatted(289, 290, 291, -1, 0, 0, nullptr);
}

// ---- clock settings ----

IPCAppSetDeviceClockInfoTask::IPCAppSetDeviceClockInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           IPCDEVICE* device, int32_t listType,
                                                           const QZWClockInfo_s& c)
    : IPCSystemExecutorTask(outRequestId, context, device, listType), clock(c) {
  // The text comes from the caller's record and is later passed on as a C string, so its end is
  // forced here.
  clock.server[sizeof(clock.server) - 1] = '\0';
}

int32_t IPCAppSetDeviceClockInfoTask::OnStart() {
  // Starting from the wanted mode means that the mode step is skipped when the lock cannot be
  // taken.
  int32_t stored = clock.timingMode;
  if (LockList()) {
    stored = *reinterpret_cast<const int32_t*>(pDevice->GetClockInfo());
    UnlockList();
  }
  // With mode 0 stored and 1 wanted, the steps are set mode, then set date. With 0 stored and 0
  // wanted, only the server is sent.
  if (clock.timingMode != stored) return SetStep(kStepSetMode);
  return SetStep(clock.timingMode != 0 ? kStepSetDate : kStepSetServer);
}

int32_t IPCAppSetDeviceClockInfoTask::Send(int32_t step) {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  switch (step) {
    case kStepSetMode:
      return ipc->SetTimingMode(clock.timingMode, CommAnswerQueue(), Route());
    case kStepSetDate:
      return ipc->SetDate(clock.secondsFrom1970, CommAnswerQueue(), Route());
    case kStepSetServer:
      return ipc->SetNtpServer(clock.server, CommAnswerQueue(), Route());
  }
  SetStep(-1);
  return kNoRequest;
}

int32_t IPCAppSetDeviceClockInfoTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK || step != kStepSetMode) return SetStep(-1);
  return SetStep(clock.timingMode != 0 ? kStepSetDate : kStepSetServer);
}

int32_t IPCAppSetDeviceClockInfoTask::OnStop() { return PostResultFormatted(669, 670, 671, -1, 0, 0, nullptr); }

// ---- reboot ----

IPCAPPDEVICEREBOOTTASK::IPCAPPDEVICEREBOOTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                               int32_t listType)
    : IPCSystemExecutorTask(outRequestId, context, device, listType) {
  // The default lifetime would end the task in its own wait for the
  // device; no lifetime at all could leave it waiting for ever.
  SetTimeout(kLifetimeSeconds);
}

void IPCAPPDEVICEREBOOTTASK::MarkOnline(int32_t online) {
  if (!LockList()) return;
  pDevice->SetListOnline(online, iListType);
  UnlockList();
}

void IPCAPPDEVICEREBOOTTASK::Note(int32_t code, int64_t value, const char* line) {
  // A note that cannot be queued costs the caller only the progress.
  IPCStoragePostNote(pContext, uiRequestID, code, value, line);
}

int32_t IPCAPPDEVICEREBOOTTASK::OnStart() {
  // startMs stays fixed and bounds the whole reboot, while stepMs restarts with each wait. The
  // monotonic clock keeps a change of the computer's time from stretching or cutting the waits.
  startMs = stepMs = PlatClockMonotonicMs();
  return SetStep(kStepReboot);
}

int32_t IPCAPPDEVICEREBOOTTASK::Send(int32_t step) {
  uint64_t now = PlatClockMonotonicMs();
  switch (step) {
    case kStepReboot: {
      QZWCOMMHLIPC* ipc = Requests();
      return ipc != nullptr ? ipc->Reboot(CommAnswerQueue(), Route()) : IPC_ERR;
    }
    case kStepGoDown:
      if (now - stepMs >= (uint64_t)kDownMs) {
        // Restarting stepMs makes the retry pause apply to the first login too, which therefore
        // comes about 23 s after the device took the reboot: 20 s going down plus 3 s.
        stepMs = now;
        SetStep(kStepReconnect);
      }
      return kNoRequest;
    case kStepReconnect:
      if (now - stepMs < (uint64_t)kRetryPauseMs) return kNoRequest;
      stepMs = now;
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: Device reconnecting...\n");
      // The login's result comes as the step's answer (a sub-task).
      RequestDeviceLogin();
      // Returning kNoRequest announces no answer, so the waiting state is set by hand for the
      // login's result to arrive in OnResponse.
      SetState(EXECUTOR_TASK_WAIT_ANSWER);
      return kNoRequest;
  }
  SetStep(-1);
  return kNoRequest;
}

int32_t IPCAPPDEVICEREBOOTTASK::OnResponse(int32_t step) {
  if (step == kStepReboot) {
    if (iErrorCode != IPC_OK) {
      Note(kNoteRefused, iSubCode, "IPCAppExecutorDev:: Failed to send reboot failed message\n");
      return SetStep(-1);
    }
    MarkOnline(0);
    Note(kNoteRebooting, 0, "IPCAppExecutorDev:: Failed to send reboot success message\n");
    // The time to go down counts from the accepted reboot, not from the moment the request was
    // sent.
    stepMs = PlatClockMonotonicMs();
    return SetStep(kStepGoDown);
  }
  if (step != kStepReconnect) return SetStep(-1);
  if (iErrorCode == IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: reconnect success\n");
    Note(kNoteBack, 0, "IPCAppExecutorDev:: Failed to send reconnect success message\n");
    MarkOnline(1);
    return SetStep(-1);
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCAppExecutorDev:: reconnect fail\n");
  // Measured from the start of the task, not from the last try: a login failing at 69 s gets
  // another try at about 72 s, one failing at 70 s does not.
  if (PlatClockMonotonicMs() - startMs < (uint64_t)kComeBackMs) {
    // A failed try is not yet the task's result, so its codes are cleared before the next login.
    iErrorCode = IPC_OK;
    iSubCode = 0;
    stepMs = PlatClockMonotonicMs();
    return SetStep(kStepReconnect);
  }
  // The last login's own error is replaced, so the result tells of a device that did not come back
  // in time.
  iErrorCode = IPC_ERR_TIMEOUT;
  Note(kNoteNotBack, 0, "IPCAppExecutorDev:: Failed to send reconnect timeout message\n");
  return SetStep(-1);
}

int32_t IPCAPPDEVICEREBOOTTASK::OnStop() { return PostResultFormatted(379, 380, 381, -1, 0, 0, nullptr); }
