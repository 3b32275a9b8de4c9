// The settings load task (ipc_load_settings_tasks.h): the walk over the
// steps; what each step sends and reads is ipc_load_settings_steps.cpp.
#include "engine/tasks/device/ipc_load_settings_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/device/ipc_load_settings_steps.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int32_t kLoadSuccessText = 214;
const int32_t kLoadFailureText = 215;
const int32_t kLoadTimeoutText = 216;
const int32_t kLoadResultText = 2;
const int32_t kLoadPushStep = 15;
const int32_t kLoadPushPlanStep = 16;

}  // namespace

IPCLoadSettingsTask::IPCLoadSettingsTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                         int32_t listType, int32_t channelIndex)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType),
      channel(channelIndex < 0 ? -1 : channelIndex) {
  memset(status, '1', IPC_LOAD_STATUS_CHARS);
  status[IPC_LOAD_STATUS_CHARS] = '\0';
}

IPCLoadSettingsTask::~IPCLoadSettingsTask() = default;

void IPCLoadSettingsTask::SetStatusChar(int32_t flag, int32_t step) {
  if (step < IPC_LOAD_FIRST_STEP || step > IPC_LOAD_LAST_STEP) return;
  status[step - IPC_LOAD_FIRST_STEP] = flag == 1 ? '0' : '1';
}

int32_t IPCLoadSettingsTask::OnStart() {
  SetCommandTimeout(kTimeoutSeconds);
  SetTimeout(kTimeoutSeconds);
  return SetStep(IPC_LOAD_FIRST_STEP);
}

void IPCLoadSettingsTask::FinishWalk() {
  walkEnded = 1;
  SetStep(-1);
}

int32_t IPCLoadSettingsTask::Send(int32_t step) {
  // The steps whose condition fails are passed over in this pass: each
  // would only cost the executor a pass of its own.
  for (int32_t s = step; s >= IPC_LOAD_FIRST_STEP && s <= IPC_LOAD_LAST_STEP; ++s) {
    int32_t id = kNoRequest;
    bool subTask = false;
    {
      IPCDeviceListLock lock(pContext);
      LoadView v;
      LoadViewOf(&v, pContext, pDevice, iListType, channel, CommAnswerQueue());
      if (s == IPC_LOAD_FIRST_STEP) {
        id = LoadCombinedSend(v, s);
      } else if (s == IPC_LOAD_SMART_STEP) {
        // A camera's detections; with no detection flag there is nothing
        // to ask for.
        int32_t steps[IPC_LOAD_COMBINED_MAX];
        if (v.kind != kLoadCamera || LoadCombinedSteps(v, s, steps) == 0) continue;
        id = LoadCombinedSend(v, s);
      } else if (LoadStepWanted(v, s) == 0) {
        continue;
      } else if ((s == kLoadPushStep || s == kLoadPushPlanStep) && v.kind != kLoadCamera) {
        subTask = true;
      } else {
        id = LoadStepSend(v, s);
      }
    }
    iStep = s;
    if (!subTask) return id;
    // A recorder's push switches and plans, of every channel, come from
    // the push tasks; the step waits for that task's result.
    uint32_t taskId = 0;
    int32_t r = s == kLoadPushStep ? pContext->DevReqGetMessagePush(&taskId, pDevice)
                                   : pContext->DevReqGetMsgPushPlan(&taskId, pDevice);
    if (r == IPC_OK) {
      iLoginRequestId = static_cast<int32_t>(taskId);
      return kNoRequest;
    }
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCLoadSettingsTask:: push step %d not posted (%d)\n", s, r);
    SetStatusChar(0, s);
  }
  FinishWalk();
  return kNoRequest;
}

int32_t IPCLoadSettingsTask::OnResponse(int32_t step) {
  int32_t code = iErrorCode;
  if (code == IPC_OK) {
    LoadView v;
    int32_t steps[IPC_LOAD_COMBINED_MAX];
    int32_t n = 0;
    bool combined = step == IPC_LOAD_FIRST_STEP || step == IPC_LOAD_SMART_STEP;
    {
      IPCDeviceListLock lock(pContext);
      LoadViewOf(&v, pContext, pDevice, iListType, channel, CommAnswerQueue());
      if (combined) n = LoadCombinedSteps(v, step, steps);
    }
    if (!combined) {
      code = LoadStepRead(v, step, iCommRequestId);
    } else {
      // Each item of the combined answer has its own character; the step's
      // code is that of the last reader.
      for (int32_t i = 0; i < n; ++i) {
        code = LoadCombinedRead(v, step, steps[i], iCommRequestId);
        SetStatusChar(code == IPC_OK ? 1 : 0, steps[i]);
      }
    }
  }
  SetStatusChar(code == IPC_OK ? 1 : 0, step);
  int32_t next = NextStep(step, code);
  if (next < 0) {
    FinishWalk();
    return IPC_OK;
  }
  // A failed item does not fail the ones after it.
  iErrorCode = IPC_OK;
  iSubCode = 0;
  return SetStep(next);
}

int32_t IPCLoadSettingsTask::NextStep(int32_t step, int32_t code) {
  int32_t kind = kLoadCamera, smart = 0;
  {
    IPCDeviceListLock lock(pContext);
    kind = pDevice->GetDeviceType();
    smart = pDevice->IsSupportSmartDetectionCapability(channel);
  }
  if (step == IPC_LOAD_FIRST_STEP) {
    if (code != IPC_OK) return kind != kLoadCamera ? IPC_LOAD_SMART_STEP + 1 : IPC_LOAD_SMART_STEP;
    combinedLoaded = 1;
    if (kind == kLoadRecorder) {
      if (iListType != IPC_LIST_CLOUD) return -1;
      nvrCloud = 1;
      return kLoadPushStep;
    }
    return smart != 0 ? IPC_LOAD_SMART_STEP : -1;
  }
  if (step == IPC_LOAD_SMART_STEP) return combinedLoaded != 0 && code == IPC_OK ? -1 : step + 1;
  if (step >= IPC_LOAD_LAST_STEP) return -1;
  if (step == kLoadPushPlanStep && nvrCloud != 0) return combinedLoaded != 0 ? -1 : kLoadFirstDisplayStep;
  return step + 1;
}

int32_t IPCLoadSettingsTask::OnStop() {
  // A walk that reached its end reports what it loaded in the string; a
  // task stopped before (login, time-out, cancel, a device gone, a request
  // that could not be built) reports why, with the string as far as it got.
  if (walkEnded != 0) {
    iErrorCode = IPC_OK;
    iSubCode = 0;
  } else if (iErrorCode == IPC_OK) {
    iErrorCode = IPC_ERR;
  }
  return PostResultFormatted(kLoadSuccessText, kLoadFailureText, kLoadTimeoutText, kLoadResultText, -1, -1, status);
}
