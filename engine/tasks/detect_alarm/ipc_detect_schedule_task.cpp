// The weekly arming schedule task of the detections
// (ipc_detect_settings_tasks.h): the week from the caller's segments, its
// set, and what the device took kept in the model.
#include "engine/context/ipc_app_context.h"

#include "engine/tasks/detect_alarm/ipc_detect_settings_tasks.h"

#include <string.h>

#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"

// The week starts out empty, with a count of 0 on each day. SetAlarmingSchedule has to succeed
// before the task is posted, or Send would send that empty week.
IPCAPPDevReqSetAlarmingScheduleBeansTask::IPCAPPDevReqSetAlarmingScheduleBeansTask(uint32_t* outRequestId,
                                                                                   IPCAPPCONTEXT* context,
                                                                                   const DeviceRef& ref, int32_t kind,
                                                                                   int32_t channelAlarm)
    : IPCDetectDeviceTask(outRequestId, context, ref, kind, DETECT_TEXT_SUCCESS, DETECT_TEXT_FAILED,
                          DETECT_TEXT_TIMEOUT),
      channelAlarm(channelAlarm) {
  memset(&schedule, 0, sizeof(schedule));
}

// Turns segments in seconds of the day into hour and minute windows grouped by weekday. It works
// in two passes, checking and then filling, and on IPC_ERR the schedule held by the task is
// unchanged.
int32_t IPCAPPDevReqSetAlarmingScheduleBeansTask::SetAlarmingSchedule(int32_t count,
                                                                      const ScheduleSecondsSegment* segments) {
  const int32_t kDayEnd = 86400, kLastSecond = 86398;
  if (count < 0 || (count > 0 && segments == nullptr)) return IPC_ERR;
  // Checked whole first: a week is taken complete or not at all.
  int32_t perDay[IPC_WEEK_DAYS] = {};
  for (int32_t i = 0; i < count; ++i) {
    int32_t d = segments[i].weekday;
    // The range test must come first, since d indexes perDay in the same condition. The count test
    // is what keeps day.count within the windows array in the second pass, which does not check
    // again.
    if (d < 0 || d >= IPC_WEEK_DAYS || ++perDay[d] > IPC_SCHEDULE_WINDOWS) return IPC_ERR;
  }
  WeeklySchedule week;
  memset(&week, 0, sizeof(week));
  for (int32_t i = 0; i < count; ++i) {
    DaySchedule& day = week.days[segments[i].weekday];
    // The last second of the day is rounded up to midnight: 86399 becomes 86400 and so 24:00,
    // while 86398 stays and gives 23:59.
    int32_t start = segments[i].startSeconds > kLastSecond ? kDayEnd : segments[i].startSeconds;
    int32_t end = segments[i].endSeconds > kLastSecond ? kDayEnd : segments[i].endSeconds;
    // Windows land in the order the caller gave them; they are neither sorted nor merged.
    QZWSchedule_s& w = day.windows[day.count++];
    // Seconds below a full minute are dropped. A start of 30600 gives hour 8 and minute (30600 -
    // 28800) / 60 = 30, so 8:30; 30659 gives 8:30 as well.
    w.startHour = start / 3600;
    w.startMinute = (start - w.startHour * 3600) / 60;
    w.endHour = end / 3600;
    w.endMinute = (end - w.endHour * 3600) / 60;
  }
  schedule = week;
  return IPC_OK;
}

int32_t IPCAPPDevReqSetAlarmingScheduleBeansTask::Send() {
  return SendLocked([this](QZWCOMMHLIPC* ipc, RecordQueue* queue, DeviceRoute route) {
    // channelAlarm chooses between two sets: 0 sends the week for the task's detection kind, any
    // other value sends it for the channel's sound and light alarms, and kind is then not used.
    // Both alarms get the same week.
    if (channelAlarm == 0) return ipc->SetAlarmingSchedule(kind, &schedule, queue, route);
    int32_t channel = deviceRef.iChannel;
    return ipc->SetMsgAlarmArmingSchedule(device->IsSupportSoundAlarmLinkage(channel),
                                          device->IsSupportLightAlarmLinkage(channel), &schedule, &schedule, queue,
                                          route);
  });
}

int32_t IPCAPPDevReqSetAlarmingScheduleBeansTask::OnResponse() {
  // A refused or timed-out set leaves before the model is touched, so the model keeps the week it
  // had.
  if (iErrorCode != IPC_OK) return IPC_OK;
  IPCDeviceListLock lock(pContext);
  if (channelAlarm != 0) {
    // The channel alarm's week went as the schedule of each linkage the
    // device has: the model keeps it for each of them.
    int32_t channel = deviceRef.iChannel;
    if (device->IsSupportSoundAlarmLinkage(channel) != 0)
      memcpy(device->GetMsgAlarmSoundSchedule(), schedule.days, sizeof(schedule.days));
    if (device->IsSupportLightAlarmLinkage(channel) != 0)
      memcpy(device->GetMsgAlarmLightSchedule(), schedule.days, sizeof(schedule.days));
    return IPC_OK;
  }
  // Motion, tamper and defocus keep no arming schedule.
  if (kind == DETECT_MOTION || kind == DETECT_TAMPER || kind == DETECT_DEFOCUS) return IPC_OK;
  // A kind without alarm words has nowhere to keep a week, and nothing is stored for it.
  if (IPCDetectionAlarm* alarm = device->GetDetectionAlarm(kind))
    memcpy(alarm->armingSchedule, schedule.days, sizeof(schedule.days));
  return IPC_OK;
}
