// The greeter tasks of a device's channel: the load of its settings and
// files, the switch, line, mute period, plan, volume and sounds, and the
// delete of a file; and the audio alarm clock plans. Sets store what the
// device took; a set of the sounds or the volume then test-plays the
// greeting (not waited for).
#pragma once
#include <stdint.h>

#include "engine/requests/audio_image/qzwcommhlipc_audio_records.h"
#include "engine/tasks/audio_image/ipc_audio_base_tasks.h"

// Two requests: the channel's settings with the device's preset files (the
// record's file list is rebuilt from them and the built-in greetings), then
// the user's files, merged in by id.
class IPCAPPDevLoadGreeterConfigTask : public IPCAudioDeviceTask {
 public:
  using IPCAudioDeviceTask::IPCAudioDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  void LoadUserFiles();
};

class IPCAPPDevSetGreeterCtrlTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevSetGreeterCtrlTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t enabled);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
};

class IPCAPPDevSetGreeterLineTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevSetGreeterLineTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                              const GreeterLineInfo& line);
  int32_t Send() override;
  int32_t OnResponse() override;
  GreeterLineInfo line;
};

class IPCAPPDevSetGreeterMuteTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevSetGreeterMuteTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                              const GreeterMuteInfo& mute);
  int32_t Send() override;
  int32_t OnResponse() override;
  GreeterMuteInfo mute;
};

class IPCAPPDevSetGreeterPlanTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevSetGreeterPlanTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t enabled,
                              const GreeterPlanInfo& plan);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
  GreeterPlanInfo plan;
};

class IPCAPPDevSetGreeterVolumeTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevSetGreeterVolumeTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t volume);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t volume;
};

// A negative id leaves that sound as it is.
class IPCAPPDevSetGreeterAudioTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevSetGreeterAudioTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t libraryType,
                               int32_t enterAudioId, int32_t leaveAudioId);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t libraryType;
  int32_t enterAudioId;
  int32_t leaveAudioId;
};

// The file leaves the record's list; a sound that used it falls back to
// the first preset that may serve in its place.
class IPCAPPDevDeleteGreeterFileTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevDeleteGreeterFileTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t id);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t id;
};

class IPCAPPDevGetAudioAlarmClockCapabilityTask : public IPCAudioDeviceTask {
 public:
  using IPCAudioDeviceTask::IPCAudioDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
};

// The record's plan list is replaced by the device's, only when every plan
// was read.
class IPCAPPDevGetAudioAlarmClockPlanListTask : public IPCAudioDeviceTask {
 public:
  using IPCAudioDeviceTask::IPCAudioDeviceTask;
  int32_t Send() override;
  int32_t OnResponse() override;
};

// Add (modify 0) or change (modify 1) one plan, a copy the task owns.
class IPCAPPDevAddAudioAlarmClockPlanTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevAddAudioAlarmClockPlanTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                      const QZWAudioAlarmClockPlan_s& plan, int32_t modify = 0);
  int32_t Send() override;
  int32_t OnResponse() override;
  QZWAudioAlarmClockPlan_s plan;
  int32_t modify;
};
class IPCAPPDevModifyAudioAlarmClockPlanTask : public IPCAPPDevAddAudioAlarmClockPlanTask {
 public:
  IPCAPPDevModifyAudioAlarmClockPlanTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                         const QZWAudioAlarmClockPlan_s& plan)
      : IPCAPPDevAddAudioAlarmClockPlanTask(outId, context, ref, plan, 1) {}
};

// A count below 1 keeps no list: the task then fails without a request.
class IPCAPPDevDeleteAudioAlarmClockPlansTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevDeleteAudioAlarmClockPlansTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                          const int32_t* planNumbers, int32_t count);
  ~IPCAPPDevDeleteAudioAlarmClockPlansTask() override;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t* planNumbers = nullptr;
  int32_t count = 0;
};
