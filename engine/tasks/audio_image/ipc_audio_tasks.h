// The audio handler tasks of one device: speaker and microphone settings
// and volumes, ring tone, voice control and the test plays; the greeter of
// a channel with its files; the audio alarm clock plans. Each sends one
// request (the greeter load two), stores what the device took or answered
// in the device record under the device-list lock, and posts one result
// with its texts. Their request functions are the context's DevReq*
// functions of the audio family.
//
// The speaker and microphone volumes are kept in the two audio settings
// records; the audio capability words only say what the device offers.
#pragma once
#include <stdint.h>

#include "engine/requests/audio_image/qzwcommhlipc_audio_records.h"
#include "engine/tasks/audio_image/ipc_audio_base_tasks.h"

// Reads speaker and microphone volumes (texts 346 / 347 / 348).
class IPCAPPDEVGETAUDIOCONFIGVOLUMETASK : public IPCAudioDeviceTask {
 public:
  IPCAPPDEVGETAUDIOCONFIGVOLUMETASK(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

// Reads both settings records (the speaker's when the device has one).
class IPCAppGetAudioConfigInfoTask : public IPCAudioDeviceTask {
 public:
  IPCAppGetAudioConfigInfoTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAPPDEVSETMICROPHONEVOLUMETASK : public IPCAudioDeviceTask {
 public:
  IPCAPPDEVSETMICROPHONEVOLUMETASK(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t volume);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t volume;
};

class IPCAPPDEVSETSPEAKERVOLUMETASK : public IPCAudioDeviceTask {
 public:
  IPCAPPDEVSETSPEAKERVOLUMETASK(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t volume);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t volume;
};

class IPCAppSetMicAudioConfigInfoTask : public IPCAudioDeviceTask {
 public:
  IPCAppSetMicAudioConfigInfoTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                  const AudioChannelConfig& config);
  int32_t Send() override;
  int32_t OnResponse() override;
  AudioChannelConfig config;
};

class IPCAppSetSpeakerAudioConfigInfoTask : public IPCAudioDeviceTask {
 public:
  IPCAppSetSpeakerAudioConfigInfoTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                      const AudioChannelConfig& config);
  int32_t Send() override;
  int32_t OnResponse() override;
  AudioChannelConfig config;
};

class IPCAppDevSetRingToneTask : public IPCAudioDeviceTask {
 public:
  IPCAppDevSetRingToneTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t selected,
                           int32_t volume);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t selected;
  int32_t volume;
};

class IPCAppDevSetVoiceControlTask : public IPCAudioDeviceTask {
 public:
  IPCAppDevSetVoiceControlTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t enabled);
  int32_t Send() override;
  int32_t OnResponse() override;
  int32_t enabled;
};

// The three test plays the caller asks for (and waits for): a ring tone, a
// greeting, an alarm sound.
class IPCAppDevTestAudioTask : public IPCAudioDeviceTask {
 public:
  enum Source { RING_TONE = 0, GREETING = 1, ALARM_SOUND = 2 };
  IPCAppDevTestAudioTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t id, int32_t force,
                         Source source = RING_TONE);
  int32_t Send() override;
  int32_t OnResponse() override { return 0; }
  int32_t id;
  int32_t force;
  Source source;
};
class IPCAPPDevTestGreeterAudioTask : public IPCAppDevTestAudioTask {
 public:
  IPCAPPDevTestGreeterAudioTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t id,
                                int32_t force)
      : IPCAppDevTestAudioTask(outId, context, ref, id, force, GREETING) {}
};
class IPCAPPDevTestUserDefAudioAlarmTask : public IPCAppDevTestAudioTask {
 public:
  IPCAPPDevTestUserDefAudioAlarmTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t id,
                                     int32_t force)
      : IPCAppDevTestAudioTask(outId, context, ref, id, force, ALARM_SOUND) {}
};
