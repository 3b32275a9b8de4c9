// The batched message push executor tasks.
#include "engine/tasks/detect_alarm/ipc_alarm_push_executor_tasks.h"

#include <string.h>

#include <algorithm>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The base class walks a channel list in batches, and the tasks derived from it supply the request
// in Send and the model update in StoreBatch. Send sets batchSize, OnResponse stores that batch,
// advances batchStart and asks for the next one, and a failed batch is remembered while the rest
// still go out. The defence task can follow the batches with a lens mask step, which sends several
// requests at once and gathers their answers by id.
const int32_t kAlarmPushExecutorTasksSuccessText = 537;
const int32_t kAlarmPushExecutorTasksFailureText = 538;
const int32_t kAlarmPushExecutorTasksTimeoutText = 540;

// Runs f with the device list locked and passes on its result. If the context, the list or the
// lock is not to be had, f does not run and IPC_ERR comes back.
template <typename F>
int32_t Locked(IPCAPPCONTEXT* context, F f) {
  IPCDeviceListContext* list = context != nullptr ? context->GetDeviceListContext() : nullptr;
  if (list == nullptr || list->Lock() != 0) return IPC_ERR;
  int32_t r = f();
  list->Unlock();
  return r;
}

}  // namespace

// ---- the batch walk ----

int32_t IPCAlarmBatchTask::OnStart() {
  batchStart = 0;
  batchSize = 0;
  // An empty list ends the task with an argument error before any request, so Send can rely on at
  // least one entry.
  if (channelCount < 1) {
    iErrorCode = IPC_ERR_ARGUMENT;
    return SetStep(-1);
  }
  return SetStep(kStep);
}

int32_t IPCAlarmBatchTask::OnResponse(int32_t step) {
  if (step != kStep) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  // Storing is skipped after a failed reply, and a failure while storing counts as a failure of
  // the batch.
  if (iErrorCode == IPC_OK) iErrorCode = StoreBatch();
  // Only the first failure is kept, together with its sub code, so later errors cannot hide it.
  if (iErrorCode != IPC_OK && firstError == IPC_OK) {
    firstError = iErrorCode;
    firstSubCode = iSubCode;
  }
  // Advances by the size Send chose. With 20 entries and batches of 8 the start goes 0, 8, 16, 24,
  // and 24 ends the walk.
  batchStart += batchSize;
  // A cancelled batch ends the walk at once, while other errors let the remaining batches run.
  if (batchStart >= channelCount || iErrorCode == IPC_ERR_CANCELLED) {
    // The last batch may have succeeded after an earlier one failed, so the kept failure is put
    // back before the result is decided.
    if (firstError != IPC_OK) {
      iErrorCode = firstError;
      iSubCode = firstSubCode;
    }
    // The follow-up step is taken only when no batch failed.
    return SetStep(iErrorCode == IPC_OK ? StepAfterBatches() : -1);
  }
  // The next batch starts clean; the failure is kept above.
  iErrorCode = IPC_OK;
  iSubCode = 0;
  // Setting the same step again makes Send issue the next batch from the new start.
  return SetStep(kStep);
}

int32_t IPCAlarmBatchTask::OnStop() {
  return PostResultFormatted(kAlarmPushExecutorTasksSuccessText, kAlarmPushExecutorTasksFailureText, kAlarmPushExecutorTasksTimeoutText, -1, -1, -1, nullptr);
}

// ---- push plans ----

IPCAppGetMsgPushPlanTask::IPCAppGetMsgPushPlanTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   IPCDEVICE* device, int32_t listType)
    : IPCAlarmBatchTask(outRequestId, context, device, listType) {}

int32_t IPCAppGetMsgPushPlanTask::Send(int32_t step) {
  if (step != kStep || pDevice == nullptr) return kNoRequest;
  // Eight channels a request: a get names the plan sections only.
  batchSize = std::min(channelCount - batchStart, BatchLimit());
  return Locked(pContext, [&] {
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
    // The route carries no channel because the request lists this batch's channels itself.
    return ipc != nullptr ? ipc->GetMsgPushPlan(pDevice->GetDeviceType(), &channelIndexes[batchStart], batchSize,
                                                CommAnswerQueue(), DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, -1))
                          : IPC_ERR;
  });
}

int32_t IPCAppGetMsgPushPlanTask::StoreBatch() {
  int32_t status = 0;
  // Success is judged by the return value; status is there only because the call needs somewhere
  // to write it.
  int32_t r = pContext->PeekChannelMsgPushPlan(&status, pDevice, &channelIndexes[batchStart], batchSize,
                                               iCommRequestId);
  return r == 0 ? IPC_OK : IPC_ERR;
}

// ---- defence set ----

IPCAppDevSetDefenceConfigTask::IPCAppDevSetDefenceConfigTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             IPCDEVICE* device, int32_t listType)
    : IPCAlarmBatchTask(outRequestId, context, device, listType) {}

int32_t IPCAppDevSetDefenceConfigTask::BatchLimit() {
  // Send checks support on the first entry of a batch. With one entry a batch on a multi-sensor
  // device, each channel is judged by its own support.
  return pDevice != nullptr && pDevice->IsMultiSensor() != 0 ? 1 : IPC_PUSH_TASK_BATCH;
}

int32_t IPCAppDevSetDefenceConfigTask::Send(int32_t step) {
  // The lens mask step comes through here more than once: the first pass sends, and later passes
  // collect answers.
  if (step == kLensMaskStep && pDevice != nullptr) return lensMasksSent == 0 ? SendLensMasks() : TakeLensMaskAnswers();
  if (step != kStep || pDevice == nullptr) return kNoRequest;
  batchSize = std::min(channelCount - batchStart, BatchLimit());
  // Cleared for each batch, so StoreBatch cannot take the previous batch's request for this one's.
  sent = 0;
  int32_t id = Locked(pContext, [&] {
    // The first channel stands for the whole batch in the support checks below.
    int32_t ch = channelIndexes[batchStart];
    sound = pDevice->IsSupportSoundAlarmLinkage(ch) != 0 ? 1 : 0;
    light = pDevice->IsSupportLightAlarmLinkage(ch) != 0 ? 1 : 0;
    bool push = hasPush != 0 && pDevice->IsSupportMessagePush(ch) != 0;
    // An alarm value goes out if the channel has sound linkage, light linkage or a device alarm;
    // any one is enough.
    bool alarm = hasAlarm != 0 && (sound != 0 || light != 0 || pDevice->IsSupportDeviceAlarm(ch) != 0);
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
    if (!push && !alarm) return static_cast<int32_t>(kNoRequest);
    if (ipc == nullptr) return static_cast<int32_t>(IPC_ERR);
    sent = 1;
    // A null list leaves that part out of the request, so a batch can carry push values, alarm
    // values or both.
    return ipc->SetDefenceConfig(sound, light, &channelIndexes[batchStart], push ? &pushValues[batchStart] : nullptr,
                                 alarm ? &alarmValues[batchStart] : nullptr, batchSize, pDevice->GetDeviceType(),
                                 CommAnswerQueue(),
                                 DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, pDevice->GetDeviceType()));
  });
  if (id == kNoRequest) {
    // Nothing this batch can carry: on to the next one without a request.
    iErrorCode = IPC_OK;
    // No reply will come to move the walk on, so OnResponse is called directly. As sent is 0,
    // StoreBatch changes nothing and the next batch is set up.
    OnResponse(kStep);
  }
  return id;
}

int32_t IPCAppDevSetDefenceConfigTask::StoreBatch() {
  if (sent == 0) return IPC_OK;
  return Locked(pContext, [&] {
    bool push = hasPush != 0 && pDevice->IsSupportMessagePush(channelIndexes[batchStart]) != 0;
    bool alarm = hasAlarm != 0;
    for (int32_t i = batchStart; i < batchStart + batchSize; ++i) {
      int32_t ch = channelIndexes[i];
      if (ch == -1) {
        if (push) pDevice->SetDeviceMsgPushEnabled(pushValues[i]);
        if (alarm) {
          MsgAlarmInfo info;
          // The whole record is copied, changed and set back, so the fields not named here keep
          // their values.
          memcpy(&info, pDevice->GetDeviceAlarmInfo(), sizeof(info));
          if (sound != 0) info.soundAlarmEnabled = alarmValues[i];
          if (light != 0) info.lightAlarmEnabled = alarmValues[i];
          // The plain switch is used only without either linkage. With sound 1, light 0 and value
          // 1, soundAlarmEnabled becomes 1 while the light and plain switches stay.
          if (sound == 0 && light == 0) info.enabled = alarmValues[i];
          pDevice->SetDeviceAlarmInfo(&info);
        }
      } else if (IPCChannel* c = pDevice->GetChannelList()->Get(ch)) {
        // Only a push value the request carried changes the channel's switch.
        if (push) c->SetMsgPushEnabled(pushValues[i]);
      }
    }
    return static_cast<int32_t>(IPC_OK);
  });
}

int32_t IPCAppDevSetDefenceConfigTask::SendLensMasks() {
  // Set before anything is sent, so the next pass collects answers even if no request went out.
  lensMasksSent = 1;
  Locked(pContext, [&] {
    QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
    if (ipc == nullptr) return static_cast<int32_t>(IPC_ERR);
    const int32_t viaCloud = pDevice->GetRouteViaCloud(iListType, 0);
    const int32_t kind = pDevice->GetDeviceType();
    for (int32_t i = 0; i < channelCount; ++i) {
      const int32_t ch = channelIndexes[i];
      // A negative value means this entry has no mask to set; channels without lens mask support
      // are skipped too.
      if (lensMaskValues[i] < 0 || pDevice->IsSupportLensMask(iListType, ch) == 0) continue;
      int32_t id = ipc->SetLensMask(lensMaskValues[i], CommAnswerQueue(), DeviceRouteOf(viaCloud, ChannelIndexToId(ch), kind));
      // Only a positive id is kept. A zero in lensMaskIds means no answer is awaited for that
      // entry.
      if (id > 0) lensMaskIds[i] = id;
    }
    return static_cast<int32_t>(IPC_OK);
  });
  // Several requests may be open, so no single id is returned; they are tracked in lensMaskIds.
  return kNoRequest;
}

int32_t IPCAppDevSetDefenceConfigTask::TakeLensMaskAnswers() {
  bool pending = false;
  for (int32_t i = 0; i < channelCount; ++i) {
    if (lensMaskIds[i] == 0) continue;
    // Set before the answer is tried, so the pass that takes the last answer does not end the
    // task. With one open id, the first pass clears it and the next finds nothing and finishes.
    pending = true;
    QZMESSAGE m;
    int32_t taken = TakeAnswer(static_cast<uint32_t>(lensMaskIds[i]), CommAnswerQueue(), &m);
    if (taken < 0) return kNoRequest;  // the queue failed: the task is finished
    // An answer not yet there leaves its id in place for a later pass.
    if (taken == 1) lensMaskIds[i] = 0;
  }
  // This also ends the step when no mask was sent at all.
  if (!pending) SetStep(-1);
  return kNoRequest;
}
