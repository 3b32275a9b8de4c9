// The audio alarm clock plans of a device: how many it takes, its list, and
// the add, change and delete of plans.
#include "engine/requests/qzwcommhlipc.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/audio_image/ipc_audio_greeter_tasks.h"

int32_t IPCAPPDevGetAudioAlarmClockCapabilityTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->GetAudioAlarmClockCapability(ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

// Reads the count into a local first and takes the lock only to store it, so a reply that cannot
// be read leaves the stored maximum alone.
int32_t IPCAPPDevGetAudioAlarmClockCapabilityTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  int32_t count = 0;
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr || ipc->OnGetAudioAlarmClockCapability(&count, iCommRequestId) != 0) return iErrorCode = IPC_ERR;
  Locked([&] { device->SetAudioAlarmClockMaxNum(count); });
  return IPC_OK;
}

int32_t IPCAPPDevGetAudioAlarmClockPlanListTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->GetAudioAlarmClockPlans(ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

// Asks the reply for its plan count, then has that many plans read into a local list, and replaces
// the device's list only when both steps worked.
int32_t IPCAPPDevGetAudioAlarmClockPlanListTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return iErrorCode = IPC_ERR;
  int32_t count = ipc->OnGetAudioAlarmClockPlanCount(iCommRequestId);
  // A negative count is itself the error code and is passed on as it is. Zero is not an error: the
  // read goes on and an empty list is stored.
  if (count < 0) return iErrorCode = count;
  QZArrayList<QZWAudioAlarmClockPlan_s> plans;
  if (ipc->OnGetAudioAlarmClockPlans(&plans, count, iCommRequestId) != 0) iErrorCode = IPC_ERR;
  if (iErrorCode == IPC_OK) Locked([&] { device->SetAudioAlarmClockPlanList(&plans); });
  plans.Clear();
  return iErrorCode;
}

IPCAPPDevAddAudioAlarmClockPlanTask::IPCAPPDevAddAudioAlarmClockPlanTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                         const DeviceRef& ref,
                                                                         const QZWAudioAlarmClockPlan_s& p, int32_t m)
    : IPCAudioDeviceTask(outId, context, ref), plan(p), modify(m) {}

// One task serves both adding and changing; modify picks the request here and the matching record
// update in OnResponse, so the two tests must stay alike.
int32_t IPCAPPDevAddAudioAlarmClockPlanTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return IPC_ERR;
  return modify != 0 ? ipc->ModifyAudioAlarmClockPlan(&plan, ReplyQueue(), DeviceRouteOfTask())
                     : ipc->AddAudioAlarmClockPlan(&plan, ReplyQueue(), DeviceRouteOfTask());
}

int32_t IPCAPPDevAddAudioAlarmClockPlanTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] {
    if (modify != 0) {
      device->ModifyAudioAlarmClockPlan(&plan);
    } else {
      // The device gets a heap copy of its own, which this task neither keeps nor frees. It is
      // made inside the lambda, so nothing is allocated when the lock cannot be taken.
      device->AddAudioAlarmClockPlan(new QZWAudioAlarmClockPlan_s(plan));
    }
  });
  return IPC_OK;
}

IPCAPPDevDeleteAudioAlarmClockPlansTask::IPCAPPDevDeleteAudioAlarmClockPlansTask(uint32_t* outId,
                                                                                 IPCAPPCONTEXT* context,
                                                                                 const DeviceRef& ref,
                                                                                 const int32_t* numbers, int32_t n)
    : IPCAudioDeviceTask(outId, context, ref) {
  // The numbers are copied because Send and OnResponse run after the constructor, when the
  // caller's array may be gone. A null array or a count below 1 copies nothing.
  if (numbers != nullptr && n >= 1) {
    planNumbers = new int32_t[(size_t)n];
    memcpy(planNumbers, numbers, sizeof(int32_t) * (size_t)n);
    count = n;
  }
}

// Pairs with the new[] in the constructor; the array has to last until OnResponse has used it.
IPCAPPDevDeleteAudioAlarmClockPlansTask::~IPCAPPDevDeleteAudioAlarmClockPlansTask() { delete[] planNumbers; }

int32_t IPCAPPDevDeleteAudioAlarmClockPlansTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->DeleteAudioAlarmClockPlans(planNumbers, count, ReplyQueue(), DeviceRouteOfTask())
                        : IPC_ERR;
}

int32_t IPCAPPDevDeleteAudioAlarmClockPlansTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // Uses the same copied numbers that Send passed on, so the record loses the plans the device was
  // asked to delete.
  Locked([&] { device->DeleteAudioAlarmClockPlans(planNumbers, count); });
  return IPC_OK;
}
