// Handler tasks of a device's event alarms: the siren and light switches
// of an event alarm record, a detection kind's alarm sound or play count,
// the video message switch and the alarm sounds the device offers.
//
// Remote device tasks as the channel alarm tasks (ipc_alarm_device_tasks.h):
// one result each; OnResponse changes the model only after a reply the
// device took, and only in the fields the request carried.
#pragma once
#include <stdint.h>

#include "engine/tasks/detect_alarm/ipc_alarm_device_tasks.h"

// Word positions of an event alarm record (EventAlarmInfo): the channel's
// siren and light, then the kind's own notify switches.
enum AlarmEventWord {
  ALARM_EVENT_WORD_ALARM_TYPE = 0,
  ALARM_EVENT_WORD_LIGHT_TYPE = 1,
  ALARM_EVENT_WORD_CHANNEL_SOUND = 2,
  ALARM_EVENT_WORD_CHANNEL_LIGHT = 3,
  ALARM_EVENT_WORD_MSG_PUSH = 4,
  ALARM_EVENT_WORD_RECORD = 5,
  ALARM_EVENT_WORD_EVENT_SOUND = 6,
  ALARM_EVENT_WORD_EVENT_LIGHT = 7,
};

// Event alarm record index 0..4 (the kinds motion, tamper, intrusion,
// people, line crossing): its sound switch where the channel has a sound
// alarm, its light switch where it has a light alarm.
class IPCAPPDevSetDeviceEventAlarmEnabledTask : public IPCAlarmDeviceTask {
 public:
  IPCAPPDevSetDeviceEventAlarmEnabledTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                          int32_t sound, int32_t light, int32_t index);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t sound, light, index;

 private:
  int32_t writeSound = 0, writeLight = 0;
};

// typeFlag set: the kind's alarm sound; clear: how often it plays. The
// model takes the one value sent, where the sound linkage has the kind.
class IPCAPPDevSetSmartEventAlarmAudioTypeOrPlayTimesTask : public IPCAlarmDeviceTask {
 public:
  IPCAPPDevSetSmartEventAlarmAudioTypeOrPlayTimesTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                      const DeviceRef& ref, int32_t kind, int32_t typeFlag,
                                                      int32_t soundType, int32_t playTimes);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t kind, typeFlag, soundType, playTimes;

 private:
  int32_t linked = 0;
};

// Sent to the device itself (channel -1), whatever the key's channel.
class IPCAPPDevSetVideoMsgSwitchTask : public IPCAlarmDeviceTask {
 public:
  IPCAPPDevSetVideoMsgSwitchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                 int32_t enabled);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
};

class IPCAPPGETALARMAUDIOTYPECAPABILITYTASK : public IPCAlarmDeviceTask {
 public:
  IPCAPPGETALARMAUDIOTYPECAPABILITYTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};
