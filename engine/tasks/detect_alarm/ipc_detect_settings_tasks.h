// The detection handler tasks: load one detection kind's state into the
// device model, switch a kind on or off, set its sensitivity, and replace
// the areas of a kind or the motion rectangles. Each is a remote-device
// task: Send under the device-list lock on the route of the task's list and
// channel, the base's wait (15 s) and one re-login on an expired session,
// OnResponse (its stores under the lock) only on success, and one result
// with the task's three texts.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_list_lock.h"
#include "engine/device/ipc_device_blocks.h"
#include "engine/device/device_route.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "engine/tasks/ipc_base_device_task.h"

class QZWCOMMHLIPC;

// Texts of the engine's message table the tasks report with.
enum {
  DETECT_TEXT_SUCCESS = 537,
  DETECT_TEXT_FAILED = 538,
  DETECT_TEXT_TIMEOUT = 540,
  DETECT_TEXT_SWITCH_SUCCESS = 220,
  DETECT_TEXT_SWITCH_FAILED = 221,
  DETECT_TEXT_SWITCH_TIMEOUT = 222,
  DETECT_TEXT_SENSITIVITY_SUCCESS = 126,
  DETECT_TEXT_SENSITIVITY_FAILED = 127,
  DETECT_TEXT_SENSITIVITY_TIMEOUT = 128,
};

class IPCDetectDeviceTask : public IPCBaseRemoteDeviceTask {
 public:
  IPCDetectDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t kind,
                      int32_t successText, int32_t failureText, int32_t timeoutText);
  int32_t ReportResult() override;

  int32_t kind;

 protected:
  // Send's request object and route; the caller holds the list lock.
  QZWCOMMHLIPC* Requests() const;
  DeviceRoute Route() const;
  // Builds the request with build(ipc, queue, route) under the list lock:
  // its comm id, or IPC_ERR without a request object.
  template <typename Build>
  int32_t SendLocked(Build build);

 private:
  int32_t successText_, failureText_, timeoutText_;
};

template <typename Build>
int32_t IPCDetectDeviceTask::SendLocked(Build build) {
  IPCDeviceListLock lock(pContext);
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? build(ipc, pContext->GetCommOutQueue(1), Route()) : IPC_ERR;
}

class IPCAPPDeviceGetDetectionInfosTask : public IPCDetectDeviceTask {
 public:
  IPCAPPDeviceGetDetectionInfosTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                    int32_t kind);
  int32_t Send() override;
  // The kind's switch, notify list, alarm sound and regions into its record.
  int32_t OnResponse() override;
};

class IPCAppDevSetDetectionSwitchTask : public IPCDetectDeviceTask {
 public:
  IPCAppDevSetDetectionSwitchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                  int32_t kind, int32_t enabled);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
};

// Motion and tamper take all three values (a value below 0 is left as the
// device has it); people and cry their digital sensitivity only.
class IPCAppDevSetDetectionSensitivityTask : public IPCDetectDeviceTask {
 public:
  IPCAppDevSetDetectionSensitivityTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                       int32_t kind, int32_t enabled, int32_t sensitivity,
                                       int32_t digitalSensitivity);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled, sensitivity, digitalSensitivity;
};

// The areas of kinds 2, 3 and 5 to 13 (at most four), sent with the
// positions of the device's current areas of the same ids.
class IPCAPPDevReqSetSmartDetectRegionInfosTask : public IPCDetectDeviceTask {
 public:
  // count must be 0 to 4 (the request function refuses others).
  IPCAPPDevReqSetSmartDetectRegionInfosTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                            int32_t kind, int32_t count, const IPCRegionEntry* regions);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t count;
  IPCRegionEntry input[IPC_DEVICE_REGIONS];
  IPCRegionEntry output[IPC_DEVICE_REGIONS];
};

class IPCAPPDevSetMotionDetRegionInfosTask : public IPCDetectDeviceTask {
 public:
  // count must be 0 to 64.
  IPCAPPDevSetMotionDetRegionInfosTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                       int32_t count, const IPCMotionRegion* regions);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t count;
  IPCMotionRegion regions[IPC_DEVICE_MOTION_REGIONS];
};

class IPCAPPDeviceGetDetectionAlarmInfosTask : public IPCDetectDeviceTask {
 public:
  IPCAPPDeviceGetDetectionAlarmInfosTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                         int32_t kind);
  int32_t Send() override;
  int32_t OnResponse() override;
};

// Line crossing's lines (at most four), with the people and vehicle
// filters the channel's AI capability offers for lines.
class IPCAPPDevSetLineCrossingDetectRegionInfosTask : public IPCDetectDeviceTask {
 public:
  // count must be 0 to 4.
  IPCAPPDevSetLineCrossingDetectRegionInfosTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                int32_t count, const IPCLineRegion* lines);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t count;
  IPCLineRegion lines[IPC_DEVICE_REGIONS];
};

// One window of a weekly schedule as the caller gives it, in seconds of
// the day; the first and last words are not read.
struct ScheduleSecondsSegment {
  int32_t reserved0;
  int32_t startSeconds;
  int32_t endSeconds;
  int32_t weekday;  // 0 sunday to 6 saturday
  int32_t reserved1;
};

// A weekly arming schedule: a kind's own, or (channelAlarm non-zero) the
// channel alarm's, sent as both its sound and its light schedule. What the
// device took is the model's: the channel alarm's week as the schedule of
// each linkage it went as, a kind's as that kind's (motion, tamper and
// defocus keep none).
class IPCAPPDevReqSetAlarmingScheduleBeansTask : public IPCDetectDeviceTask {
 public:
  IPCAPPDevReqSetAlarmingScheduleBeansTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                           int32_t kind, int32_t channelAlarm);
  // The segments into the week, in their order, a time past 23:59:58 as
  // 24:00. -1 with the week left as it was for a null list, a negative
  // count, a weekday outside 0 to 6 or a day's 25th window: the caller
  // then posts nothing.
  int32_t SetAlarmingSchedule(int32_t count, const ScheduleSecondsSegment* segments);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t channelAlarm;
  WeeklySchedule schedule;
};
