// The event alarm handler tasks.
#include "engine/tasks/detect_alarm/ipc_alarm_event_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "engine/tasks/detect_alarm/ipc_alarm_device_task_send.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Each task sends one setting or query to a device and, once a good reply is in, brings the device
// model into line. Send works through LockedSend, which hands its callback the request object, the
// answer queue and a route. What Send finds out about the device's support is kept in members, so
// OnResponse changes just the fields that apply. OnResponse takes the lock itself and must release
// it on each path that got it.
const int32_t kEventAlarmTexts[3] = {274, 275, 276};
const int32_t kAlarmEventTasksGenericTexts[3] = {537, 538, 540};

// The route of a request to the device itself rather than the key's channel.
DeviceRoute DeviceItself(const IPCDEVICE* device, const DeviceRef& ref) {
  // The two -1 values leave out the channel and the forward value; only the list type of the
  // reference still matters, for the choice between cloud and direct.
  return DeviceRouteOf(device->GetRouteViaCloud(ref.iListType, 0), -1, -1);
}

}  // namespace

// ---- an event alarm record's siren and light ----

IPCAPPDevSetDeviceEventAlarmEnabledTask::IPCAPPDevSetDeviceEventAlarmEnabledTask(uint32_t* outRequestId,
                                                                                 IPCAPPCONTEXT* context,
                                                                                 const DeviceRef& ref, int32_t s,
                                                                                 int32_t l, int32_t i)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kEventAlarmTexts), sound(s), light(l), index(i) {}

int32_t IPCAPPDevSetDeviceEventAlarmEnabledTask::Send() {
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    int32_t ch = deviceRef.iChannel;
    // The channel's support is settled here and kept, so the model update follows what this
    // request wrote. Either a sound alarm or a device alarm is enough for the siren switch to be
    // written.
    writeSound = device->IsSupportSoundAlarm(ch) != 0 || device->IsSupportDeviceAlarm(ch) != 0 ? 1 : 0;
    writeLight = device->IsSupportLightAlarm(ch) != 0 ? 1 : 0;
    // Only the five kinds with an event alarm record are asked for.
    if (device->GetEventAlarmInfo(index) == nullptr) return static_cast<int32_t>(QZWCOMMHLIPC_ERR);
    return ipc->SetDeviceEventAlarmEnabled(sound, light, index, writeSound, writeLight, q, r);
  });
}

int32_t IPCAPPDevSetDeviceEventAlarmEnabledTask::OnResponse() {
  // A failed request returns before Lock is tried, so no unlock is due. If the lock cannot be had,
  // the model stays as it is and the request's own result stands.
  if (iErrorCode != IPC_OK || Lock() != 0) return iErrorCode;
  // The record is looked up again under this lock instead of keeping the pointer from Send.
  if (EventAlarmInfo* record = device->GetEventAlarmInfo(index)) {
    // A switch the channel does not support was not written, so its word keeps the old value. With
    // writeSound 1 and writeLight 0 only the event sound word changes.
    if (writeSound != 0) record->words[ALARM_EVENT_WORD_EVENT_SOUND] = sound;
    if (writeLight != 0) record->words[ALARM_EVENT_WORD_EVENT_LIGHT] = light;
  }
  Unlock();
  return IPC_OK;
}

// ---- a kind's alarm sound or play count ----

IPCAPPDevSetSmartEventAlarmAudioTypeOrPlayTimesTask::IPCAPPDevSetSmartEventAlarmAudioTypeOrPlayTimesTask(
    uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t k, int32_t flag, int32_t type,
    int32_t times)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kAlarmEventTasksGenericTexts),
      kind(k),
      typeFlag(flag),
      soundType(type),
      playTimes(times) {}

int32_t IPCAPPDevSetSmartEventAlarmAudioTypeOrPlayTimesTask::Send() {
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    LinkageCapabilityInfo linkage;
    memcpy(&linkage, device->GetSettings()->linkageCapability, sizeof(linkage));
    const DetectKindRow* row = DetectKindOf(kind);
    // A kind without a table row counts as not linked. The bit test uses the low 32 bits: linkage
    // 0x6 holds a kind with eventBit 0x2 but not one with 0x8. The request goes out either way;
    // the flag only governs the model update.
    linked = row != nullptr && (linkage.soundAlarmCapability & row->eventBit & 0xffffffffLL) != 0 ? 1 : 0;
    return ipc->SetSmartEventAlarmAudioTypeOrPlayTimes(kind, typeFlag, soundType, playTimes, q, r);
  });
}

int32_t IPCAPPDevSetSmartEventAlarmAudioTypeOrPlayTimesTask::OnResponse() {
  // For a kind outside the sound linkage the request's result is returned and the model is not
  // touched.
  if (iErrorCode != IPC_OK || linked == 0 || Lock() != 0) return iErrorCode;
  AlarmKindWords w = AlarmKindWordsOf(device, kind);
  // The request carried one of the two: the other keeps what the device has.
  if (typeFlag != 0 && w.soundType != nullptr) *w.soundType = soundType;
  // With typeFlag 0 and playTimes 3, the play count becomes 3 and the alarm sound stays. The null
  // test covers a kind that has no such word on this device.
  if (typeFlag == 0 && w.playTimes != nullptr) *w.playTimes = playTimes;
  Unlock();
  return IPC_OK;
}

// ---- the video message switch ----

IPCAPPDevSetVideoMsgSwitchTask::IPCAPPDevSetVideoMsgSwitchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               const DeviceRef& ref, int32_t enabledValue)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kAlarmEventTasksGenericTexts), enabled(enabledValue) {}

int32_t IPCAPPDevSetVideoMsgSwitchTask::Send() {
  // The route offered by LockedSend follows the key's channel, so it is left unnamed and replaced
  // by one to the device itself.
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute) {
    return ipc->SetVideoMessage(enabled, q, DeviceItself(device, deviceRef));
  });
}

int32_t IPCAPPDevSetVideoMsgSwitchTask::OnResponse() {
  if (iErrorCode != IPC_OK || Lock() != 0) return iErrorCode;
  // Reached only with a good reply and the lock held, so a refused change leaves the old switch
  // value in the model.
  device->SetVideoMsgSwitch(enabled);
  Unlock();
  return IPC_OK;
}

// ---- the alarm sounds the device offers ----

IPCAPPGETALARMAUDIOTYPECAPABILITYTASK::IPCAPPGETALARMAUDIOTYPECAPABILITYTASK(uint32_t* outRequestId,
                                                                             IPCAPPCONTEXT* context,
                                                                             const DeviceRef& ref)
    : IPCAlarmDeviceTask(outRequestId, context, ref, kAlarmEventTasksGenericTexts) {}

int32_t IPCAPPGETALARMAUDIOTYPECAPABILITYTASK::Send() {
  return LockedSend([this](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute) {
    // The sound list belongs to the whole device, so the query bypasses the key's channel in the
    // same way.
    return ipc->GetAlarmAudioTypeCapability(q, DeviceItself(device, deviceRef));
  });
}

int32_t IPCAPPGETALARMAUDIOTYPECAPABILITYTASK::OnResponse() {
  if (iErrorCode != IPC_OK || Lock() != 0) return iErrorCode;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  AlarmAudioTypeCapabilityInfo info;
  // Cleared first so that a field the reader does not fill holds zero rather than stray memory
  // when the block is stored.
  memset(&info, 0, sizeof(info));
  int32_t r = ipc != nullptr ? ipc->OnGetAlarmAudioTypeCapability(iCommRequestId, &info) : IPC_ERR;
  // The stored capability is replaced only after a complete read; on failure the device keeps the
  // one it had.
  if (r == 0) device->SetAlarmAudioTypeCapability(&info);
  Unlock();
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Failed to alarm audio type capability\n");
    // The request itself succeeded, so an unreadable reply has to be turned into a failure here or
    // the task would report success.
    iErrorCode = IPC_ERR;
  }
  return iErrorCode;
}
