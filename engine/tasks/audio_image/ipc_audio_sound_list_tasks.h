// The handler tasks of a device's own sound files: the user-defined alarm
// sounds (or, on request, the user's greeting files), their removal and
// their names. Each stores what the device took once it answered; a refused
// request or an answer that does not read leaves the model as it was.
#pragma once
#include <stdint.h>

#include "engine/requests/audio_image/qzwcommhlipc_audio_records.h"
#include "engine/tasks/audio_image/ipc_audio_base_tasks.h"

// greeterList 1: the user's greeting files (the audio library's where the
// device keeps one) into the greeter file list; 0: the alarm sounds.
class IPCAPPDevGetUserDefAudioAlarmListTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevGetUserDefAudioAlarmListTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                        int32_t greeterList);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t greeterList;
};

// The ids are the task's own copy.
class IPCAPPDevDeleteUserDefAudiosTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevDeleteUserDefAudiosTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, const int32_t* ids,
                                   int32_t count);
  ~IPCAPPDevDeleteUserDefAudiosTask() override;
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t* ids = nullptr;
  int32_t count = 0;
};

// The name is cut to its field.
class IPCAPPDevModifyUserDefAudioNameTask : public IPCAudioDeviceTask {
 public:
  IPCAPPDevModifyUserDefAudioNameTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                      int32_t greeterList, int32_t id, const char* name);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t greeterList;
  int32_t id;
  char name[QZW_AUDIO_NAME_SIZE];
};
