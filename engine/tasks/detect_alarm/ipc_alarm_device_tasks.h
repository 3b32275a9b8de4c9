// The channel alarm tasks of a device (handler thread): the alarm switch,
// its sound or mode, the separate sound and light switches, the alarm plan
// set and get, and the manual alarm.
//
// Each is a remote device task (send, 15 s wait, one re-login on an
// expired session, OnResponse, one result with its texts). The route is
// the device's for the task's key (IPCDEVICE::MakeRoute). OnResponse runs
// only after a reply the device took and writes the model under the
// device-list lock: only the fields the request carried change, so a
// value the device was not asked to change is never overwritten with one
// it did not take.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/device/ipc_device_records.h"
#include "engine/tasks/ipc_base_device_task.h"

class QZWCOMMHLIPC;
struct MsgAlarmInfo;
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"

// The base: result texts and the locked access of the subclasses.
class IPCAlarmDeviceTask : public IPCBaseRemoteDeviceTask {
 public:
  // resultTexts: the success, failure and time-out text ids.
  IPCAlarmDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                     const int32_t resultTexts[3]);
  int32_t ReportResult() override;

 protected:
  // Under the device-list lock: send(ipc, route) with the device's request
  // object, the comm out queue and its route; -1 when there is none.
  template <typename SendFn>
  int32_t LockedSend(SendFn send);
  // Under the device-list lock: change(alarm) on a copy of the device's
  // alarm record, stored back after.
  template <typename ChangeFn>
  void ChangeAlarmInfo(ChangeFn change);
  int32_t Lock();
  void Unlock();
  // The value the result message carries (type -1: none).
  int32_t valueType = -1;
  int32_t value = -1;

 private:
  int32_t texts[3];
};

class IPCAPPDevSetDeviceAlarmEnabledTask : public IPCAlarmDeviceTask {
 public:
  IPCAPPDevSetDeviceAlarmEnabledTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                     int32_t enabled);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
};

// modeFlag set: value is the alarm mode bits; clear: the alarm sound.
class IPCAPPDevSetDeviceAlarmModeOrSoundTypeTask : public IPCAlarmDeviceTask {
 public:
  IPCAPPDevSetDeviceAlarmModeOrSoundTypeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                             int32_t modeFlag, int32_t value);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t modeFlag, modeValue;

 private:
  int32_t written = 0;  // the request carried the field
};

// The sound and light switches. The separate-mode task writes the switch
// of each linkage the channel has; the plain one the switches its flags
// name. Either way the model takes only the switches written.
class IPCAPPDevSetMsgAlarmTask : public IPCAlarmDeviceTask {
 public:
  IPCAPPDevSetMsgAlarmTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t sound,
                           int32_t light, int32_t setSound, int32_t setLight);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t sound, light, setSound, setLight;

 protected:
  bool bySupport = false;  // the flags come from the channel's linkages
};

class IPCAPPDevSetMsgAlarmSeparateModeTask : public IPCAPPDevSetMsgAlarmTask {
 public:
  IPCAPPDevSetMsgAlarmSeparateModeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                       int32_t sound, int32_t light);
};

class IPCAPPDEVSETDEVICEALARMPLANTASK : public IPCAlarmDeviceTask {
 public:
  // count: 0..IPC_PLAN_PERIODS (the request function refuses more).
  IPCAPPDEVSETDEVICEALARMPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                  int32_t enabled, const QZWPlan_s* plans, int32_t count);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled, count;
  QZWPlan_s plans[IPC_PLAN_PERIODS] = {};
};

// A device with a sound or light linkage reads its two weekly arming
// schedules, each into its own table of the model; one without reads the
// alarm plan items of the channel.
class IPCAPPDEVGETALARMPLANTASK : public IPCAlarmDeviceTask {
 public:
  IPCAPPDEVGETALARMPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t channel);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t channel;

 private:
  int32_t sound = 0, light = 0;
  DeviceRoute route{};
};

// action 0 starts the alarm: the result carries the device's countdown.
class IPCAPPDEVREQDOMANUALALARMTASK : public IPCAlarmDeviceTask {
 public:
  IPCAPPDEVREQDOMANUALALARMTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                int32_t action);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t action;
};

// A detection kind's siren and light switches, each written where the
// device's linkage capability has the kind (and kept only then).
class IPCAPPDevSetSmartEventAlarmModeTask : public IPCAlarmDeviceTask {
 public:
  IPCAPPDevSetSmartEventAlarmModeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                      int32_t sound, int32_t light, int32_t kind);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t sound, light, kind;

 private:
  LinkageCapabilityInfo linkage{};
};

// A detection kind's push switch (motion without push support: the
// channel's own), by the device's push capability and linkage.
class IPCAPPDEVICESETMSGPUSHEVENTTYPESWITCHTASK : public IPCAlarmDeviceTask {
 public:
  IPCAPPDEVICESETMSGPUSHEVENTTYPESWITCHTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                            int32_t enabled, int32_t kind);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled, kind;
};
