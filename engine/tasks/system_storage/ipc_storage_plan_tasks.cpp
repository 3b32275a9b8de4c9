// The record-plan executor task (ipc_storage_plan_tasks.h).
#include "engine/tasks/system_storage/ipc_storage_plan_tasks.h"

#include <string.h>

#include <new>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/qz_message.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// A weekly recording plan is sent to or fetched from one device in a single request, and a batch
// does the fetch for many cameras at once. The single task starts as a get; a successful
// SetRecordPlan before the start turns it into a set. The batch gathers device ids under the list
// lock, posts one get for each after releasing it, then polls the slots until none is left.
const int32_t kDaySeconds = 86400;
const int32_t kLastSecond = 86398;

// Seconds of the day as a window's hour and minute; past 23:59:58 it is 24:00.
void HourMinute(int32_t seconds, int32_t* hour, int32_t* minute) {
  // 86399 becomes 86400 and so hour 24, minute 0, while 86398 stays 23:59. Odd seconds are
  // dropped: 5430 gives 1:30.
  if (seconds > kLastSecond) seconds = kDaySeconds;
  if (seconds < 0) seconds = 0;
  *hour = seconds / 3600;
  *minute = (seconds - *hour * 3600) / 60;
}

// The channels a task keeps: below IPC_RECORD_PLAN_CHANNELS.
int32_t ChannelCountOf(const int32_t* channels, int32_t count) {
  if (channels == nullptr || count < 0) return 0;
  // 256 or more channels are cut to 255, which also keeps the copy inside channelValues.
  return count < IPC_RECORD_PLAN_CHANNELS ? count : IPC_RECORD_PLAN_CHANNELS - 1;
}

}  // namespace

IPCDevRecordPlanTask::IPCDevRecordPlanTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                           int32_t listType, const int32_t* channels, int32_t count)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType),
      channelCount(ChannelCountOf(channels, count)),
      channelValues(),
      plans(nullptr) {
  if (channelCount > 0) {
    memcpy(channelValues, channels, sizeof(int32_t) * (size_t)channelCount);
    // Stays null when there are no channels or the allocation fails; SetRecordPlan and OnStart
    // test for that. The parentheses zero the plans.
    plans = new (std::nothrow) RecordPlanChannel[channelCount]();
  }
}

IPCDevRecordPlanTask::~IPCDevRecordPlanTask() { delete[] plans; }

// The plan is built in a local and copied to the task only after every segment has passed, so a
// refusal halfway leaves the earlier plan and step in place.
int32_t IPCDevRecordPlanTask::SetRecordPlan(int32_t count, const IPCRecordPlanSegment* segments, int32_t enabled) {
  if (plans == nullptr || count < 0 || (count > 0 && segments == nullptr)) return IPC_ERR;
  RecordPlanChannel plan;
  memset(&plan, 0, sizeof(plan));
  plan.enabled = enabled;
  for (int32_t i = 0; i < count; ++i) {
    const IPCRecordPlanSegment& s = segments[i];
    // A day outside the week or one segment too many would be written
    // beyond the plan: the whole plan is refused, nothing is posted.
    if (s.day < 0 || s.day >= IPC_WEEK_DAYS) return IPC_ERR;
    DayPlan& day = plan.days[s.day];
    if (day.count >= IPC_PLAN_WINDOWS) return IPC_ERR;
    // Windows fill in the order given: two segments of day 1 take its windows 0 and 1, and its
    // count becomes 2.
    QZWPlan_s& w = day.windows[day.count++];
    HourMinute(s.start, &w.startHour, &w.startMinute);
    HourMinute(s.end, &w.endHour, &w.endMinute);
    w.planValue = s.type;
  }
  plans[0] = plan;
  // This also selects the set's result texts in OnStop.
  firstStep = kStepSet;
  return IPC_OK;
}

int32_t IPCDevRecordPlanTask::OnStart() {
  if (plans == nullptr) {
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  return SetStep(firstStep);
}

int32_t IPCDevRecordPlanTask::Send(int32_t step) {
  if (step != kStepSet && step != kStepGet) return kNoRequest;
  return IPCStorageCall(pContext, pDevice, [&](QZWCOMMHLIPC* ipc) {
    DeviceRoute route = IPCStorageWholeDevice(pDevice, iListType);
    return step == kStepSet ? ipc->SetRecordPlan(plans, channelValues, channelCount, CommAnswerQueue(), route)
                            : ipc->GetRecordPlan(channelValues, channelCount, CommAnswerQueue(), route);
  });
}

// One answer ends the task, good or bad. After a set, the plan that was sent is stored, as the
// device has accepted it; after a get, the plan comes from the reply.
int32_t IPCDevRecordPlanTask::OnResponse(int32_t step) {
  if (iErrorCode != IPC_OK) return SetStep(-1);
  if (step == kStepSet) {
    StorageListLock lock(pContext);
    IPCRecordPlan kept;
    static_assert(sizeof(kept) == sizeof(*plans), "a channel's plan is the device record's plan");
    // The request's plan and the record's plan are separate types copied byte for byte, so a
    // change to one layout must be made in the other; the assertion catches only a difference in
    // size.
    memcpy(&kept, &plans[0], sizeof(kept));
    pDevice->SetRecordPlan(&kept);
  } else {
    iErrorCode = pContext->PeekRecordPlan(&iSubCode, pDevice, iCommRequestId, channelValues, channelCount);
  }
  return SetStep(-1);
}

int32_t IPCDevRecordPlanTask::OnStop() {
  if (firstStep == kStepSet) return PostResultFormatted(364, 365, 366, -1, 0, 0, nullptr);
  return PostResultFormatted(367, 368, 369, -1, 0, 0, nullptr);
}

// ---- every camera of a list ----

BATCHGETDEVICERECORDPLANTASK::BATCHGETDEVICERECORDPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           int32_t listType)
    : IPCFanOutExecutorTask(outRequestId, context, kSubTaskResults), targetList(listType) {
  iErrorCode = IPC_OK;
}

int32_t BATCHGETDEVICERECORDPLANTASK::Send(int32_t step) {
  (void)step;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppDeviceRecordPlanTask:: ##### get plan of all device start\n");
  ResetSlots();
  // Ids are kept rather than device pointers, because a device may leave the list once the lock is
  // released.
  std::vector<int64_t> eligible;
  IPCDeviceListContext* lists = pContext->GetDeviceListContext();
  if (lists != nullptr && lists->Lock() == 0) {
    IPCDEVICELIST* list = lists->GetDeviceList();
    for (int32_t i = 0; i < list->Count(); ++i) {
      IPCDEVICE* d = list->Get(i);
      if (d == nullptr || d->GetListOnline(targetList) != 1 || d->GetDeviceType() != IPC_KIND_CAMERA) continue;
      // In list 0 a camera shared in from elsewhere is skipped; in other lists sharing is not
      // looked at.
      if (targetList == 0 && d->IsSharedIn(targetList) != 0) continue;
      eligible.push_back(d->GetDeviceID());
    }
    lists->Unlock();
  }
  // Each record-plan request finds its device itself, without this lock.
  slotDevices.clear();
  for (int64_t device : eligible) {
    IPCDeviceId id{device, targetList, -1};
    uint32_t requestId = 0;
    int32_t r = pContext->DevReqRecordPlan(&requestId, &id, 0, 1);
    if (r != IPC_OK) {
      // One refused request does not stop the batch: its code is noted, it takes no slot, and the
      // loop goes on to the next camera.
      KeepFirstFailure(r, 0);
      continue;
    }
    AddSlot(static_cast<int32_t>(requestId), nullptr);
    // Must stay paired with AddSlot: slotDevices is indexed by slot number, and a push without a
    // slot would report later results under the wrong device.
    slotDevices.push_back(device);
  }
  return BeginWait();
}

// Each sub-task's result code decides between 201 and 202 for its camera. The step is kept while
// slots remain open.
int32_t BATCHGETDEVICERECORDPLANTASK::OnResponse(int32_t step) {
  (void)step;
  int32_t left = PollSlots([&](size_t slot, const QZMESSAGE& m) {
    IPCStoragePostNote(pContext, uiRequestID, m.iParam0 == IPC_OK ? kDeviceRead : kDeviceFailed, slotDevices[slot],
                       "IPCAppDeviceRecordPlanTask:: Failed to send record plane one finish message\n");
  });
  return left > 0 ? 0 : SetStep(-1);
}

int32_t BATCHGETDEVICERECORDPLANTASK::OnFinish() {
  IPCStoragePostNote(pContext, uiRequestID, kAllDone, 0,
                     "IPCAppDeviceRecordPlanTask:: Failed to send record plane all finish message\n");
  return 0;
}
