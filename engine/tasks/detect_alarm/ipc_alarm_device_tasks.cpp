// The channel alarm tasks.
#include "engine/tasks/detect_alarm/ipc_alarm_device_tasks.h"
#include "engine/tasks/detect_alarm/ipc_alarm_device_task_send.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "vms-libs/util/qzwlog.h"

// ReadAlarmPlanOrSchedules copies whole weeks with memcpy by the size of days. This keeps the
// record to exactly the day entries, with no padding or further field.
static_assert(sizeof(WeeklySchedule) == sizeof(DaySchedule) * IPC_WEEK_DAYS, "a week is seven days");

namespace {

// Result texts of the alarm switch, the plans and the manual alarm.
const int32_t kAlarmSetTexts[3] = {274, 275, 276};
// The order in each of these arrays is success, failure, time-out, as the base constructor takes
// them: a plan read that times out reports 279.
const int32_t kPlanGetTexts[3] = {277, 278, 279};
const int32_t kPlanSetTexts[3] = {280, 281, 282};
const int32_t kManualTexts[3] = {283, 284, 285};
const int32_t kAlarmDeviceTasksGenericTexts[3] = {537, 538, 540};
const int32_t kPushSwitchTexts[3] = {253, 254, 255};

// The notify switches of a detection kind in the model; a null value is
// left as it is. The caller holds the device-list lock.
void StoreNotify(IPCDEVICE* d, int32_t kind, const int32_t* push, const int32_t* sound, const int32_t* light) {
  AlarmKindWords w = AlarmKindWordsOf(d, kind);
  int32_t* words[3] = {w.push, w.sound, w.light};
  const int32_t* values[3] = {push, sound, light};
  for (int i = 0; i < 3; ++i) {
    // Both sides may be null: the word where the model keeps none for this kind, the value where
    // the caller has nothing to store. A kind without a record therefore changes nothing.
    if (words[i] != nullptr && values[i] != nullptr) *words[i] = *values[i];
  }
}

}  // namespace

IPCAlarmDeviceTask::IPCAlarmDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                       const int32_t resultTexts[3])
    : IPCBaseRemoteDeviceTask(outRequestId, context, ref),
      texts{resultTexts[0], resultTexts[1], resultTexts[2]} {}

int32_t IPCAlarmDeviceTask::ReportResult() {
  // Type and value are both -1 unless OnResponse set them, which among these tasks only the manual
  // alarm does.
  return PostResultFormatted(texts[0], texts[1], texts[2], valueType, value, -1, nullptr);
}

int32_t IPCAlarmDeviceTask::Lock() {
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  // Returns 0 only when the list lock is held. Without a context, list or device it gives -1, and
  // the caller must then leave without calling Unlock.
  return list != nullptr && device != nullptr ? list->Lock() : -1;
}

// Does not check the context or the list again, so it may only follow a Lock that returned 0.
void IPCAlarmDeviceTask::Unlock() { pContext->GetDeviceListContext()->Unlock(); }

// ---- the alarm switch, sound and mode ----

IPCAPPDevSetDeviceAlarmEnabledTask::IPCAPPDevSetDeviceAlarmEnabledTask(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                                       int32_t enabledValue)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kAlarmSetTexts),
      enabled(enabledValue) {}

int32_t IPCAPPDevSetDeviceAlarmEnabledTask::Send() {
  // The lambda runs inside LockedSend with the device-list lock held, so it may read the device
  // but must not lock again. The request id it returns becomes the result of Send, or -1 when the
  // device has no request object of this type.
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->SetDeviceAlarmEnabled(enabled, q, r);
  });
}

int32_t IPCAPPDevSetDeviceAlarmEnabledTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // ChangeAlarmInfo takes the lock itself, so it is called here without one. It edits a copy of
  // the record, which leaves the other fields as they were.
  ChangeAlarmInfo([this](MsgAlarmInfo* a) { a->enabled = enabled; });
  return IPC_OK;
}

IPCAPPDevSetDeviceAlarmModeOrSoundTypeTask::IPCAPPDevSetDeviceAlarmModeOrSoundTypeTask(
    uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t flag, int32_t v)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kAlarmSetTexts),
      modeFlag(flag),
      modeValue(v) {}

int32_t IPCAPPDevSetDeviceAlarmModeOrSoundTypeTask::Send() {
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    int32_t ch = deviceRef.iChannel;
    // Either of the two capabilities is enough for the sound field to count as supported.
    int32_t sound = device->IsSupportSoundAlarm(ch) != 0 || device->IsSupportDeviceAlarm(ch) != 0 ? 1 : 0;
    int32_t light = device->IsSupportLightAlarm(ch) != 0 ? 1 : 0;
    // Remembers whether the channel supports the field that modeFlag picks. With modeFlag 1 on a
    // channel without a light alarm, light and written are both 0, and OnResponse leaves the model
    // alone.
    written = modeFlag != 0 ? light : sound;
    return ipc->SetDeviceAlarmModeOrSoundType(sound, light, modeFlag, modeValue, q, r);
  });
}

int32_t IPCAPPDevSetDeviceAlarmModeOrSoundTypeTask::OnResponse() {
  // With written at 0 and a good reply this returns IPC_OK: the task succeeds without a model
  // change.
  if (iErrorCode != IPC_OK || written == 0) return iErrorCode;
  // The conditional yields a reference to one of the two fields, so the assignment goes to
  // alarmMode or alarmType and never to both.
  ChangeAlarmInfo([this](MsgAlarmInfo* a) { (modeFlag != 0 ? a->alarmMode : a->alarmType) = modeValue; });
  return IPC_OK;
}

IPCAPPDevSetMsgAlarmTask::IPCAPPDevSetMsgAlarmTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   const DeviceRef& ref, int32_t s, int32_t l, int32_t ss,
                                                   int32_t sl)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kAlarmDeviceTasksGenericTexts),
      sound(s),
      light(l),
      setSound(ss),
      setLight(sl) {}

int32_t IPCAPPDevSetMsgAlarmTask::Send() {
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // The flags are worked out here and not in the constructor, because the device may only be
    // read under the lock. They replace the members, so OnResponse works with exactly the flags
    // that were sent.
    if (bySupport) {
      setSound = device->IsSupportSoundAlarmLinkage(deviceRef.iChannel) != 0 ? 1 : 0;
      setLight = device->IsSupportLightAlarmLinkage(deviceRef.iChannel) != 0 ? 1 : 0;
    }
    return ipc->SetMsgAlarmSeparateMode(setSound, setLight, sound, light, q, r);
  });
}

int32_t IPCAPPDevSetMsgAlarmTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  ChangeAlarmInfo([this](MsgAlarmInfo* a) {
    // With setSound 1 and setLight 0, only soundAlarmEnabled changes, even though a light value
    // was given.
    if (setSound != 0) a->soundAlarmEnabled = sound;
    if (setLight != 0) a->lightAlarmEnabled = light;
  });
  return IPC_OK;
}

IPCAPPDevSetMsgAlarmSeparateModeTask::IPCAPPDevSetMsgAlarmSeparateModeTask(uint32_t* outRequestId,
                                                                           IPCAPPCONTEXT* context,
                                                                           const DeviceRef& ref, int32_t s, int32_t l)
    : IPCAPPDevSetMsgAlarmTask(outRequestId, context, ref, s, l, 0, 0) {
  // The two zero flags passed to the base are placeholders; this makes Send replace them with the
  // channel's linkages.
  bySupport = true;
}

// ---- plans ----

IPCAPPDEVSETDEVICEALARMPLANTASK::IPCAPPDEVSETDEVICEALARMPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 const DeviceRef& ref, int32_t enabledValue,
                                                                 const QZWPlan_s* items, int32_t n)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kPlanSetTexts),
      enabled(enabledValue),
      count(items != nullptr && n > 0 ? (n < IPC_PLAN_PERIODS ? n : IPC_PLAN_PERIODS) : 0) {
  // count is already capped at IPC_PLAN_PERIODS, so the copy fits plans. Null items or an n of 0
  // or less give a count of 0 and leave plans zeroed. The task owns its copy, so the caller's
  // array need not outlive the constructor.
  if (count > 0) memcpy(plans, items, sizeof(QZWPlan_s) * static_cast<size_t>(count));
}

int32_t IPCAPPDEVSETDEVICEALARMPLANTASK::Send() {
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->SetDeviceAlarmPlan(enabled, plans, count, q, r);
  });
}

int32_t IPCAPPDEVSETDEVICEALARMPLANTASK::OnResponse() {
  // If the reply was good but the lock is not to be had, iErrorCode is still IPC_OK: the device
  // took the plan and only the model goes without it.
  if (iErrorCode != IPC_OK || Lock() != 0) return iErrorCode;
  device->SetAlarmPlan(enabled, plans, count);
  Unlock();
  return IPC_OK;
}

IPCAPPDEVGETALARMPLANTASK::IPCAPPDEVGETALARMPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     const DeviceRef& ref, int32_t channelNumber)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kPlanGetTexts),
      channel(channelNumber) {}

int32_t IPCAPPDEVGETALARMPLANTASK::Send() {
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // Route, sound and light are kept because the reply must be read with the same values the
    // request was made with.
    route = r;
    sound = device->IsSupportSoundAlarmLinkage(-1) != 0 ? 1 : 0;
    light = device->IsSupportLightAlarmLinkage(-1) != 0 ? 1 : 0;
    // One linkage is enough for the schedules request: sound 1 and light 0 asks for schedules,
    // while 0 and 0 asks for the plan items of channel. OnResponse makes the same choice from the
    // stored values.
    return sound != 0 || light != 0 ? ipc->GetMsgAlarmArmingSchedules(sound, light, q, r)
                                    : ipc->GetMsgAlarmPlan(channel, q, r);
  });
}

int32_t IPCAPPDEVGETALARMPLANTASK::OnResponse() {
  if (iErrorCode != IPC_OK || Lock() != 0) return iErrorCode;
  // The lock is held for the whole call, since it writes the parsed tables into the model. A
  // missing request object comes back as -1.
  int32_t r = ReadAlarmPlanOrSchedules(device, dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()), iCommRequestId,
                                       sound, light, channel, route);
  Unlock();
  // Whatever code the parser gave, a reply that cannot be read becomes IPC_ERR, so a good reply
  // status alone does not make the task succeed.
  iErrorCode = r == 0 ? IPC_OK : IPC_ERR;
  return iErrorCode;
}

// ---- the manual alarm ----

IPCAPPDEVREQDOMANUALALARMTASK::IPCAPPDEVREQDOMANUALALARMTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                             const DeviceRef& ref, int32_t actionValue)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kManualTexts),
      action(actionValue) {}

int32_t IPCAPPDEVREQDOMANUALALARMTASK::Send() {
  return LockedSend(
      [this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->DoManualAlarm(action, q, r); });
}

int32_t IPCAPPDEVREQDOMANUALALARMTASK::OnResponse() {
  // Only action 0 has a countdown to read; for other actions a good reply ends the task here with
  // IPC_OK and no value.
  if (iErrorCode != IPC_OK || action != 0 || Lock() != 0) return iErrorCode;
  // The request object is fetched from the device again under the lock, not kept from Send, where
  // it was only valid while locked.
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  int32_t countdown = 0;
  int32_t r = ipc != nullptr ? ipc->OnDoManualAlarm(iCommRequestId, &countdown) : -1;
  Unlock();
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Failed to get countdown of starting manual alarm\n");
    iErrorCode = IPC_ERR;
    return iErrorCode;
  }
  // Type 0 in place of -1 marks the value as present: a countdown of 10 makes ReportResult post
  // type 0 and value 10.
  valueType = 0;
  value = countdown;
  return IPC_OK;
}

// ---- detection kinds' notify switches ----

IPCAPPDevSetSmartEventAlarmModeTask::IPCAPPDevSetSmartEventAlarmModeTask(uint32_t* outRequestId,
                                                                         IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                                         int32_t s, int32_t l, int32_t k)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kAlarmDeviceTasksGenericTexts), sound(s), light(l), kind(k) {}

int32_t IPCAPPDevSetSmartEventAlarmModeTask::Send() {
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // Kept in a member so that OnResponse judges by the capability the request was built from,
    // even if the device's settings have changed in between.
    memcpy(&linkage, device->GetSettings()->linkageCapability, sizeof(linkage));
    return ipc->SetSmartEventAlarmMode(kind, sound, light, &linkage, q, r);
  });
}

int32_t IPCAPPDevSetSmartEventAlarmModeTask::OnResponse() {
  if (iErrorCode != IPC_OK || Lock() != 0) return iErrorCode;
  // The request carried only the switches the linkage has: only those change.
  int32_t sent = QZWCOMMHLIPC::SmartEventAlarmFields(kind, &linkage);
  // Bit 1 stands for the sound switch and bit 2 for the light: sent 2 stores only light, sent 3
  // stores both. The push word gets null and so keeps its value.
  StoreNotify(device, kind, nullptr, (sent & 1) != 0 ? &sound : nullptr, (sent & 2) != 0 ? &light : nullptr);
  Unlock();
  return IPC_OK;
}

IPCAPPDEVICESETMSGPUSHEVENTTYPESWITCHTASK::IPCAPPDEVICESETMSGPUSHEVENTTYPESWITCHTASK(
    uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t enabledValue, int32_t k)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kPushSwitchTexts), enabled(enabledValue), kind(k) {}

int32_t IPCAPPDEVICESETMSGPUSHEVENTTYPESWITCHTASK::Send() {
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // Local copies are enough here: OnResponse stores enabled without looking at the capabilities
    // again.
    LinkageCapabilityInfo linkage;
    SmartMsgPushCapabilityInfo push;
    memcpy(&linkage, device->GetSettings()->linkageCapability, sizeof(linkage));
    memcpy(&push, device->GetSettings()->smartMsgPushCapability, sizeof(push));
    return ipc->SetMsgPushEventTypeSwitch(enabled, kind, &push, linkage.msgPushCapability, q, r);
  });
}

int32_t IPCAPPDEVICESETMSGPUSHEVENTTYPESWITCHTASK::OnResponse() {
  if (iErrorCode != IPC_OK || Lock() != 0) return iErrorCode;
  // The nulls leave the kind's sound and light words untouched; this request concerned only the
  // push switch.
  StoreNotify(device, kind, &enabled, nullptr, nullptr);
  Unlock();
  return IPC_OK;
}
