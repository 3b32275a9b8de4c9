// The locked send and alarm record change of the channel alarm tasks,
// shared by the files that define them.
#pragma once
#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "engine/tasks/detect_alarm/ipc_alarm_device_tasks.h"

// The notify and alarm sound words of a detection kind in the model; null
// where the kind keeps none (tamper has no sound words; kinds outside 0
// to 19 none at all). The caller holds the device-list lock.
struct AlarmKindWords {
  int32_t* push = nullptr;
  int32_t* sound = nullptr;
  int32_t* light = nullptr;
  int32_t* soundType = nullptr;
  int32_t* playTimes = nullptr;
};

inline AlarmKindWords AlarmKindWordsOf(IPCDEVICE* d, int32_t kind) {
  AlarmKindWords w;
  if (kind == 0) {
    MotionDetectionConfig* m = d->GetMotionDetection();
    w.push = &m->notifyBits, w.sound = &m->soundAlarmEnabled, w.light = &m->lightAlarmEnabled;
    w.soundType = &m->soundAlarmType, w.playTimes = &m->soundAlarmTimes;
  } else if (kind == 1) {
    TamperDetectionConfig* t = d->GetTamperDetection();
    w.push = &t->notifyBits, w.sound = &t->soundAlarmEnabled, w.light = &t->lightAlarmEnabled;
  } else if (IPCDetectionAlarm* a = d->GetDetectionAlarm(kind)) {
    w.push = &a->notifyBits, w.sound = &a->soundAlarmEnabled, w.light = &a->lightAlarmEnabled;
    w.soundType = &a->soundAlarmType, w.playTimes = &a->soundAlarmTimes;
  }
  return w;
}

// The reply of the alarm plan get (no sound or light linkage) or of the
// arming schedules get, each schedule into its own table of the model; the
// parser's result. The caller holds the device-list lock.
inline int32_t ReadAlarmPlanOrSchedules(IPCDEVICE* device, QZWCOMMHLIPC* ipc, int32_t commId, int32_t sound,
                                        int32_t light, int32_t channel, DeviceRoute route) {
  if (ipc == nullptr) return -1;
  if (sound != 0 || light != 0) {
    WeeklySchedule soundWeek;
    WeeklySchedule lightWeek;
    memcpy(soundWeek.days, device->GetMsgAlarmSoundSchedule(), sizeof(soundWeek.days));
    memcpy(lightWeek.days, device->GetMsgAlarmLightSchedule(), sizeof(lightWeek.days));
    int32_t r = ipc->OnGetMsgAlarmArmingSchedules(commId, sound, light, &soundWeek, &lightWeek, route);
    if (r == 0) {
      memcpy(device->GetMsgAlarmSoundSchedule(), soundWeek.days, sizeof(soundWeek.days));
      memcpy(device->GetMsgAlarmLightSchedule(), lightWeek.days, sizeof(lightWeek.days));
    }
    return r;
  }
  QZWPlan_s items[IPC_PLAN_PERIODS] = {};
  int32_t n = 0;
  int32_t on = 0;
  int32_t r = ipc->OnGetMsgAlarmPlan(commId, channel, items, &n, &on);
  if (r == 0) device->SetAlarmPlan(on, items, n);
  return r;
}

template <typename SendFn>
int32_t IPCAlarmDeviceTask::LockedSend(SendFn send) {
  if (Lock() != 0) return -1;
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(device->GetComm());
  DeviceKey key{deviceRef.llDeviceId, deviceRef.iListType, deviceRef.iChannel};
  DeviceRoute route;
  device->MakeRoute(&route, key);
  int32_t id = ipc != nullptr ? send(ipc, pContext->GetCommOutQueue(1), route) : -1;
  Unlock();
  return id;
}

template <typename ChangeFn>
void IPCAlarmDeviceTask::ChangeAlarmInfo(ChangeFn change) {
  if (Lock() != 0) return;
  MsgAlarmInfo info;
  memcpy(&info, device->GetDeviceAlarmInfo(), sizeof(info));
  change(&info);
  device->SetDeviceAlarmInfo(&info);
  Unlock();
}
