// Request functions of the alarm, message push and plan tasks.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/detect_alarm/ipc_alarm_device_tasks.h"
#include "engine/tasks/detect_alarm/ipc_alarm_enables_executor_tasks.h"
#include "engine/tasks/detect_alarm/ipc_alarm_event_tasks.h"
#include "engine/tasks/detect_alarm/ipc_alarm_push_executor_tasks.h"
#include "engine/tasks/detect_alarm/ipc_alarm_push_plan_tasks.h"
#include "engine/tasks/detect_alarm/ipc_detect_settings_tasks.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Posts task on the handler thread when the id names a listed device (the
// task finds it again when it runs); else deletes it.
int32_t AlarmRequestsPostDeviceTask(IPCAPPCONTEXT* ctx, const IPCDeviceId* id, IPCThreadTask* task) {
  // Callers give up the task here: it is deleted when the device is not found and otherwise handed
  // to PostTask, so they must not touch it afterwards.
  IPCDEVICE* device = nullptr;
  if (id == nullptr || ctx->HoldListedDevice(id, &device) != IPC_OK) {
    delete task;
    return IPC_ERR_NO_DEVICE;
  }
  // The hold only proved that the device is listed. The task carries its own reference to look the
  // device up with, so nothing needs to stay held until it runs.
  IPCDEVICE::Release(device);
  task->SetOutQueue(ctx->GetAppOutQueue(0));
  return ctx->PostTask(task, 0);
}

// Lets a caller build its task even when id is null. Such a task never runs, because
// AlarmRequestsPostDeviceTask tests id itself and deletes it.
const DeviceRef kNoRef{-1, -1, -1};

// Posts an executor task made for the listed device the id names (the
// task holds the record); IPC_ERR_NO_DEVICE and no task when there is none.
template <typename MakeFn>
int32_t PostExecutorTask(IPCAPPCONTEXT* ctx, const IPCDeviceId* id, int32_t internalOut, MakeFn make) {
  IPCDEVICE* device = nullptr;
  if (id == nullptr || ctx->HoldListedDevice(id, &device) != IPC_OK) return IPC_ERR_NO_DEVICE;
  // make runs only after id and the device have been checked, so the lambdas may dereference id
  // freely. The hold is released after the task is built, since the task has to take its own
  // first.
  IPCThreadTask* task = make(device);
  IPCDEVICE::Release(device);
  task->SetOutQueue(ctx->GetAppOutQueue(internalOut));
  return ctx->PostTask(task, 1);
}

}  // namespace

// Arguments are checked in two places: here id and itemCounts, which are read before the task has
// the lists, and in SetPlans the other three lists. Each plan block must have room for all
// IPC_PLAN_PERIODS items, because SetPlans copies the full block even when itemCounts says 2.
int32_t IPCAPPCONTEXT::DevReqSetMessagePushPlans(uint32_t* outId, const IPCDeviceId* id, const int32_t* enabled,
                                                 const QZWPlan_s* plans, const int32_t* itemCounts,
                                                 const int32_t* indexes, int32_t count) {
  if (id == nullptr || itemCounts == nullptr || count < 1 || count > IPC_PUSH_PLAN_TASK_CHANNELS) {
    return IPC_ERR_ARGUMENT;
  }
  // A count past the plan's six items would be a plan the device cannot
  // hold: refused here rather than cut on the way.
  for (int32_t i = 0; i < count; ++i) {
    // Counts 0 to 6 pass and 7 is refused. One bad entry refuses the whole request before a task
    // exists, so no part of the list is sent.
    if (itemCounts[i] < 0 || itemCounts[i] > IPC_PLAN_PERIODS) return IPC_ERR_ARGUMENT;
  }
  IPCAPPDEVSETMESSAGEPUSHPLANTASK* task = new IPCAPPDEVSETMESSAGEPUSHPLANTASK(outId, this, *id);
  // The task has not been handed over yet, so a refusal has to delete it here; after the call
  // below the helper deals with it.
  if (task->SetPlans(indexes, enabled, plans, itemCounts, count) != IPC_OK) {
    delete task;
    return IPC_ERR_ARGUMENT;
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: DevReqSetMessagePushPlans of %d channels\n", count);
  return AlarmRequestsPostDeviceTask(this, id, task);
}

int32_t IPCAPPCONTEXT::DevReqSetMessagePushPlan(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                                const QZWPlan_s* plan, int32_t itemCount, int32_t index) {
  // The addresses of the parameters serve as lists of one entry. That works because SetPlans
  // copies them before this call returns. plan must still point to a full block of six items,
  // whatever itemCount is.
  return DevReqSetMessagePushPlans(outId, id, &enabled, plan, &itemCount, &index, 1);
}


int32_t IPCAPPCONTEXT::DevReqSetDeviceAlarmEnabled(uint32_t* outId, const IPCDeviceId* id, int32_t enabled) {
  return AlarmRequestsPostDeviceTask(this, id, new IPCAPPDevSetDeviceAlarmEnabledTask(outId, this, id ? *id : kNoRef, enabled));
}

int32_t IPCAPPCONTEXT::DevReqSetDeviceAlarmModeOrSoundType(uint32_t* outId, const IPCDeviceId* id, int32_t modeFlag,
                                                           int32_t value) {
  return AlarmRequestsPostDeviceTask(
      this, id, new IPCAPPDevSetDeviceAlarmModeOrSoundTypeTask(outId, this, id ? *id : kNoRef, modeFlag, value));
}

int32_t IPCAPPCONTEXT::DevReqSetMsgAlarmSeparateMode(uint32_t* outId, const IPCDeviceId* id, int32_t sound,
                                                     int32_t light) {
  return AlarmRequestsPostDeviceTask(this, id,
                        new IPCAPPDevSetMsgAlarmSeparateModeTask(outId, this, id ? *id : kNoRef, sound, light));
}

int32_t IPCAPPCONTEXT::DevReqSetMsgAlarm(uint32_t* outId, const IPCDeviceId* id, int32_t setSound, int32_t sound,
                                         int32_t setLight, int32_t light) {
  // The task takes the two values first and the two set flags after them, unlike this function's
  // parameters. All four are int32_t, so a swap would compile unnoticed.
  return AlarmRequestsPostDeviceTask(
      this, id, new IPCAPPDevSetMsgAlarmTask(outId, this, id ? *id : kNoRef, sound, light, setSound, setLight));
}

int32_t IPCAPPCONTEXT::DevReqDoManualAlarm(uint32_t* outId, const IPCDeviceId* id, int32_t action) {
  return AlarmRequestsPostDeviceTask(this, id, new IPCAPPDEVREQDOMANUALALARMTASK(outId, this, id ? *id : kNoRef, action));
}

int32_t IPCAPPCONTEXT::DevReqSetDeviceAlarmPlan(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                                const QZWPlan_s* plans, int32_t count) {
  // A count of 0 may come with null plans; 1 to IPC_PLAN_PERIODS needs a list. This is tested
  // before the task is built, so a bad argument leaves nothing to delete.
  if (count < 0 || count > IPC_PLAN_PERIODS || (count > 0 && plans == nullptr)) return IPC_ERR_ARGUMENT;
  return AlarmRequestsPostDeviceTask(this, id,
                        new IPCAPPDEVSETDEVICEALARMPLANTASK(outId, this, id ? *id : kNoRef, enabled, plans, count));
}

int32_t IPCAPPCONTEXT::DevReqGetMsgPushPlan(uint32_t* outId, IPCDEVICE* device) {
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  IPCAppGetMsgPushPlanTask* task = new IPCAppGetMsgPushPlanTask(outId, this, device, IPC_LIST_CLOUD);
  int32_t n = device->GetMaxChannels();
  // Keeps the count within 0..IPC_PUSH_TASK_CHANNELS: -1 becomes 0 and 300 becomes 256. The loop
  // below then lists channels 0 to channelCount - 1 without overrunning channelIndexes.
  task->channelCount = n < 0 ? 0 : (n > IPC_PUSH_TASK_CHANNELS ? IPC_PUSH_TASK_CHANNELS : n);
  for (int32_t i = 0; i < task->channelCount; ++i) task->channelIndexes[i] = i;
  task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}

int32_t IPCAPPCONTEXT::DevReqSetDefenceConfig(uint32_t* outId, const IPCDeviceId* id, const int32_t* pushValues,
                                              const int32_t* alarmValues, const int32_t* lensMaskValues,
                                              const int32_t* indexes, int32_t count, IPCDEVICE* device) {
  // At least one of the three value lists must be given. Those present run parallel to indexes, so
  // each needs count entries.
  if (indexes == nullptr || count < 1 || count > IPC_DEFENCE_TASK_CHANNELS ||
      (pushValues == nullptr && alarmValues == nullptr && lensMaskValues == nullptr)) {
    return IPC_ERR_ARGUMENT;
  }
  IPCDEVICE* held = device;
  // A device passed in by the caller is used as it is and id may then be null; otherwise id must
  // name a listed device. Only the hold taken here is released below, never the caller's.
  if (held == nullptr && (id == nullptr || HoldListedDevice(id, &held) != IPC_OK)) return IPC_ERR_NO_DEVICE;
  IPCAppDevSetDefenceConfigTask* task =
      new IPCAppDevSetDefenceConfigTask(outId, this, held, id != nullptr ? id->iListType : IPC_LIST_LOCAL);
  if (device == nullptr) IPCDEVICE::Release(held);  // the task holds its own
  size_t n = static_cast<size_t>(count) * sizeof(int32_t);
  // The value arrays start as zeros, so the flags are what tells a list that was not given from
  // one full of zeros. StepAfterBatches reads hasLensMask to decide whether the lens-mask step
  // follows.
  task->hasPush = pushValues != nullptr ? 1 : 0;
  task->hasAlarm = alarmValues != nullptr ? 1 : 0;
  task->hasLensMask = lensMaskValues != nullptr ? 1 : 0;
  if (pushValues != nullptr) memcpy(task->pushValues, pushValues, n);
  if (alarmValues != nullptr) memcpy(task->alarmValues, alarmValues, n);
  // n is a size in bytes here, not a count. The range check on count above keeps these copies
  // inside the task's arrays of IPC_DEFENCE_TASK_CHANNELS entries.
  if (lensMaskValues != nullptr) memcpy(task->lensMaskValues, lensMaskValues, n);
  memcpy(task->channelIndexes, indexes, n);
  task->channelCount = count;
  task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}

int32_t IPCAPPCONTEXT::DevReqSetAlarmingScheduleBeans(uint32_t* outId, const IPCDeviceId* id, int32_t scheduleKind,
                                                      int32_t detectionType, int32_t count,
                                                      const ScheduleSecondsSegment* segments) {
  // The constructor takes detectionType before scheduleKind, the reverse of this function's
  // parameters.
  IPCAPPDevReqSetAlarmingScheduleBeansTask* task =
      new IPCAPPDevReqSetAlarmingScheduleBeansTask(outId, this, id ? *id : kNoRef, detectionType, scheduleKind);
  // The segments are checked before the device is looked up, so a bad schedule gives
  // IPC_ERR_ARGUMENT even when id is null.
  if (task->SetAlarmingSchedule(count, segments) != IPC_OK) {
    delete task;
    return IPC_ERR_ARGUMENT;
  }
  return AlarmRequestsPostDeviceTask(this, id, task);
}

int32_t IPCAPPCONTEXT::DevReqSetSmartEventAlarmMode(uint32_t* outId, const IPCDeviceId* id, int32_t kind,
                                                    int32_t sound, int32_t light) {
  // kind comes first in this function but last in the task's constructor, after sound and light.
  return AlarmRequestsPostDeviceTask(this, id,
                        new IPCAPPDevSetSmartEventAlarmModeTask(outId, this, id ? *id : kNoRef, sound, light, kind));
}

int32_t IPCAPPCONTEXT::DevReqSetMsgPushEventTypeSwitch(uint32_t* outId, const IPCDeviceId* id, int32_t enabled,
                                                       int32_t kind) {
  return AlarmRequestsPostDeviceTask(
      this, id, new IPCAPPDEVICESETMSGPUSHEVENTTYPESWITCHTASK(outId, this, id ? *id : kNoRef, enabled, kind));
}

int32_t IPCAPPCONTEXT::DevReqGetMsgAlarmPlanAndEventEnables(uint32_t* outId, const IPCDeviceId* id,
                                                            int32_t channel) {
  // Reading id inside the lambda is fine although it is not tested here: PostExecutorTask returns
  // IPC_ERR_NO_DEVICE for a null id without calling it.
  return PostExecutorTask(this, id, 0, [&](IPCDEVICE* device) {
    return new IPCAppDeviceGetMsgAlarmPlanAndEventEnablesTask(outId, this, device, id->iListType, channel);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetMsgPushInfos(uint32_t* outId, const IPCDeviceId* id) {
  return PostExecutorTask(this, id, 0, [&](IPCDEVICE* device) {
    return new IPCAppDeviceGetMsgPushInfosTask(outId, this, device, id->iListType, id->iChannel);
  });
}

int32_t IPCAPPCONTEXT::DevReqGetMessagePush(uint32_t* outId, IPCDEVICE* device) {
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  IPCAPPDEVMESSAGEPUSHTASK* task = new IPCAPPDEVMESSAGEPUSHTASK(outId, this, device, IPC_LIST_CLOUD, 0);
  // The device's own switch, then one a channel.
  int32_t n = device->GetMaxChannels();
  // One entry is kept back for the device's own switch, so at most 256 channels follow it. A
  // device with 4 channels gives the list -1, 0, 1, 2, 3 and a channelCount of 5.
  n = n < 0 ? 0 : (n > IPC_DEFENCE_TASK_CHANNELS - 1 ? IPC_DEFENCE_TASK_CHANNELS - 1 : n);
  task->channelIndexes[0] = -1;
  for (int32_t i = 0; i < n; ++i) task->channelIndexes[i + 1] = i;
  task->channelCount = n + 1;
  task->SetOutQueue(GetAppOutQueue(1));
  return PostTask(task, 1);
}

// Builds the same task type as DevReqGetMessagePush, but with 1 as the last constructor argument
// where the get passes 0, and with values filled in. The device is chosen as in
// DevReqSetDefenceConfig: the caller's own, or one looked up by id and held only until the task is
// built.
int32_t IPCAPPCONTEXT::DevReqSetMessagePushList(uint32_t* outId, const IPCDeviceId* id, const int32_t* enabled,
                                                const int32_t* indexes, int32_t count, int32_t sync,
                                                IPCDEVICE* device) {
  if (enabled == nullptr || indexes == nullptr || count < 1 || count > IPC_DEFENCE_TASK_CHANNELS) {
    return IPC_ERR_ARGUMENT;
  }
  IPCDEVICE* held = device;
  if (held == nullptr && (id == nullptr || HoldListedDevice(id, &held) != IPC_OK)) return IPC_ERR_NO_DEVICE;
  IPCAPPDEVMESSAGEPUSHTASK* task =
      new IPCAPPDEVMESSAGEPUSHTASK(outId, this, held, id != nullptr ? id->iListType : IPC_LIST_LOCAL, 1);
  if (device == nullptr) IPCDEVICE::Release(held);  // the task holds its own
  size_t bytes = static_cast<size_t>(count) * sizeof(int32_t);
  memcpy(task->values, enabled, bytes);
  memcpy(task->channelIndexes, indexes, bytes);
  task->channelCount = count;
  // sync changes only the queue the result goes to; the task is posted the same way in both cases.
  task->SetOutQueue(GetAppOutQueue(sync != 0 ? 1 : 0));
  return PostTask(task, 1);
}

int32_t IPCAPPCONTEXT::DevReqSetMessagePush(uint32_t* outId, const IPCDeviceId* id, int32_t enabled, int32_t index,
                                            int32_t sync) {
  // The parameters act as lists of one entry, copied into the task before the call returns. With a
  // null device, id has to name a listed one.
  return DevReqSetMessagePushList(outId, id, &enabled, &index, 1, sync, nullptr);
}

int32_t IPCAPPCONTEXT::DevReqSetDeviceEventAlarmEnabled(uint32_t* outId, const IPCDeviceId* id, int32_t sound,
                                                        int32_t light, int32_t index) {
  return AlarmRequestsPostDeviceTask(this, id,
                       new IPCAPPDevSetDeviceEventAlarmEnabledTask(outId, this, id ? *id : kNoRef, sound, light,
                                                                   index));
}

int32_t IPCAPPCONTEXT::DevReqSetSmartEventAlarmAudioTypeOrPlayTimes(uint32_t* outId, const IPCDeviceId* id,
                                                                    int32_t kind, int32_t typeFlag,
                                                                    int32_t soundType, int32_t playTimes) {
  return AlarmRequestsPostDeviceTask(this, id,
                       new IPCAPPDevSetSmartEventAlarmAudioTypeOrPlayTimesTask(outId, this, id ? *id : kNoRef,
                                                                               kind, typeFlag, soundType,
                                                                               playTimes));
}

int32_t IPCAPPCONTEXT::DevReqSetVideoMsgSwitch(uint32_t* outId, const IPCDeviceId* id, int32_t enabled) {
  return AlarmRequestsPostDeviceTask(this, id, new IPCAPPDevSetVideoMsgSwitchTask(outId, this, id ? *id : kNoRef, enabled));
}

int32_t IPCAPPCONTEXT::DevReqGetAlarmAudioTypeCapability(uint32_t* outId, const IPCDeviceId* id) {
  return AlarmRequestsPostDeviceTask(this, id, new IPCAPPGETALARMAUDIOTYPECAPABILITYTASK(outId, this, id ? *id : kNoRef));
}
