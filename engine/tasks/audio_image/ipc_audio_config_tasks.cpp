// Speaker and microphone settings and volumes, ring tone, voice control and
// the test plays a caller asks for.
#include "engine/requests/qzwcommhlipc.h"

#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/audio_image/ipc_audio_tasks.h"

namespace {

// Each row is ordered success, failure, timeout, the order UseTexts reads: a read that succeeds
// reports 346, one that fails 347, one that times out 348.
const int32_t kGetAudioConfigTexts[3] = {346, 347, 348};
const int32_t kSetMicVolumeTexts[3] = {352, 353, 354};
const int32_t kSetSpeakerVolumeTexts[3] = {355, 356, 357};

// Taking the array by reference to exactly three elements makes the compiler refuse a shorter or
// longer row.
void UseTexts(int32_t* success, int32_t* failure, int32_t* timeout, const int32_t (&texts)[3]) {
  *success = texts[0];
  *failure = texts[1];
  *timeout = texts[2];
}

}  // namespace

IPCAPPDEVGETAUDIOCONFIGVOLUMETASK::IPCAPPDEVGETAUDIOCONFIGVOLUMETASK(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                     const DeviceRef& ref)
    : IPCAudioDeviceTask(outId, context, ref) {
  // Runs after the base constructor has set the general texts, so these replace them before
  // anything is reported.
  UseTexts(&successText, &failureText, &timeoutText, kGetAudioConfigTexts);
}

int32_t IPCAPPDEVGETAUDIOCONFIGVOLUMETASK::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->GetAudioConfig(ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

// Reads the whole audio configuration but keeps just the two volumes, in the capability block.
// IPCAppGetAudioConfigInfoTask sends the same request and stores the full settings instead.
int32_t IPCAPPDEVGETAUDIOCONFIGVOLUMETASK::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] {
    AudioChannelConfig speaker, mic;
    // Cleared first, so a field the reader does not fill is zero and not stack garbage.
    memset(&speaker, 0, sizeof(speaker));
    memset(&mic, 0, sizeof(mic));
    QZWCOMMHLIPC* ipc = Ipc();
    // iSubCode keeps the reader's own code, while iErrorCode below turns any non-zero one into a
    // plain IPC_ERR.
    iSubCode = ipc != nullptr ? ipc->OnGetAudioConfig(iCommRequestId, &speaker, &mic) : IPC_ERR;
    if (iSubCode != 0) {
      iErrorCode = IPC_ERR;
      // Leaves only the lambda: Locked still releases the lock, and the method returns the
      // iErrorCode set above.
      return;
    }
    // The volume controls of both sides are drawn from the capability
    // block; the speaker and microphone settings keep what their own read
    // stored.
    AudioCapabilityInfo* cap = device->GetAudioCapability();
    cap->microphone[AUDIO_CAP_MIC_VOLUME] = mic.volume;
    cap->speaker[AUDIO_CAP_SPEAKER_VOLUME] = speaker.volume;
  });
  return iErrorCode;
}

IPCAppGetAudioConfigInfoTask::IPCAppGetAudioConfigInfoTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref)
    : IPCAudioDeviceTask(outId, context, ref) {
  UseTexts(&successText, &failureText, &timeoutText, kGetAudioConfigTexts);
}

int32_t IPCAppGetAudioConfigInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->GetAudioConfig(ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

// Stores the complete speaker and microphone settings, where the volume task touches only the
// capability block. The reply is read and stored under one lock, so no other holder of the list
// lock sees the speaker side new and the microphone side old.
int32_t IPCAppGetAudioConfigInfoTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] {
    // Decided once and used twice: a device without a speaker gets a null speaker pointer in the
    // read, and its stored speaker settings are then left alone. Both uses must agree, or the
    // zeroed local would be stored as real settings.
    bool speakerWanted = device->IsSupportSpeaker() != 0;
    AudioChannelConfig speaker, mic;
    memset(&speaker, 0, sizeof(speaker));
    memset(&mic, 0, sizeof(mic));
    QZWCOMMHLIPC* ipc = Ipc();
    iSubCode = ipc != nullptr ? ipc->OnGetAudioConfig(iCommRequestId, speakerWanted ? &speaker : nullptr, &mic)
                              : IPC_ERR;
    if (iSubCode != 0) {
      iErrorCode = IPC_ERR;
      return;
    }
    if (speakerWanted) device->SetSpeakerAudioConfig(&speaker);
    device->SetMicAudioConfig(&mic);
  });
  return iErrorCode;
}

IPCAPPDEVSETMICROPHONEVOLUMETASK::IPCAPPDEVSETMICROPHONEVOLUMETASK(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                   const DeviceRef& ref, int32_t v)
    : IPCAudioDeviceTask(outId, context, ref), volume(v) {
  UseTexts(&successText, &failureText, &timeoutText, kSetMicVolumeTexts);
}

// The volume goes out as the caller gave it; no range is checked here.
int32_t IPCAPPDEVSETMICROPHONEVOLUMETASK::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetMicrophoneVolume(volume, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

// Stores the volume that was sent, since the value is not taken from the reply. A refused set
// returns on the first line and leaves the old volume in place.
int32_t IPCAPPDEVSETMICROPHONEVOLUMETASK::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // The volume control is drawn from the capability block, as the volume read keeps it.
  Locked([&] { device->GetAudioCapability()->microphone[AUDIO_CAP_MIC_VOLUME] = volume; });
  return IPC_OK;
}

IPCAPPDEVSETSPEAKERVOLUMETASK::IPCAPPDEVSETSPEAKERVOLUMETASK(uint32_t* outId, IPCAPPCONTEXT* context,
                                                             const DeviceRef& ref, int32_t v)
    : IPCAudioDeviceTask(outId, context, ref), volume(v) {
  UseTexts(&successText, &failureText, &timeoutText, kSetSpeakerVolumeTexts);
}

int32_t IPCAPPDEVSETSPEAKERVOLUMETASK::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetSpeakerVolume(volume, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

int32_t IPCAPPDEVSETSPEAKERVOLUMETASK::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // The speaker block has its own index for the volume; the microphone's index belongs to the
  // other array.
  Locked([&] { device->GetAudioCapability()->speaker[AUDIO_CAP_SPEAKER_VOLUME] = volume; });
  return IPC_OK;
}

IPCAppSetMicAudioConfigInfoTask::IPCAppSetMicAudioConfigInfoTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                 const DeviceRef& ref, const AudioChannelConfig& c)
    : IPCAudioDeviceTask(outId, context, ref), config(c) {}

int32_t IPCAppSetMicAudioConfigInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return IPC_ERR;
  // Whether the device lets the input be chosen: read under the lock.
  int32_t withInput = 0;
  // The lock covers just this read and is released before the request is built. If it cannot be
  // taken, withInput stays 0 and the request goes out without the input choice.
  Locked([&] { withInput = device->GetAudioCapability()->microphone[AUDIO_CAP_MIC_INPUT_TYPE]; });
  return ipc->SetMicAudioConfig(&config, withInput, ReplyQueue(), DeviceRouteOfTask());
}

int32_t IPCAppSetMicAudioConfigInfoTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // config was copied in the constructor, so what is stored here is what Send passed on, whatever
  // the caller has done with its own record since.
  Locked([&] { device->SetMicAudioConfig(&config); });
  return IPC_OK;
}

IPCAppSetSpeakerAudioConfigInfoTask::IPCAppSetSpeakerAudioConfigInfoTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                         const DeviceRef& ref,
                                                                         const AudioChannelConfig& c)
    : IPCAudioDeviceTask(outId, context, ref), config(c) {}

// Unlike the microphone set, this needs nothing from the capability block, so no lock is taken
// before sending.
int32_t IPCAppSetSpeakerAudioConfigInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetSpeakerAudioConfig(&config, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

int32_t IPCAppSetSpeakerAudioConfigInfoTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] { device->SetSpeakerAudioConfig(&config); });
  return IPC_OK;
}

IPCAppDevSetRingToneTask::IPCAppDevSetRingToneTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                   int32_t s, int32_t v)
    : IPCAudioDeviceTask(outId, context, ref), selected(s), volume(v) {}

int32_t IPCAppDevSetRingToneTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  // Mind the order: the request takes volume before selected, while SetRingToneSettings in
  // OnResponse takes selected before volume. Both are int32_t, so the compiler does not catch a
  // swap.
  return ipc != nullptr ? ipc->SetRingTone(volume, selected, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

int32_t IPCAppDevSetRingToneTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] { device->SetRingToneSettings(selected, volume); });
  return IPC_OK;
}

IPCAppDevSetVoiceControlTask::IPCAppDevSetVoiceControlTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref, int32_t e)
    : IPCAudioDeviceTask(outId, context, ref), enabled(e) {}

int32_t IPCAppDevSetVoiceControlTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetVoiceControl(enabled, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

int32_t IPCAppDevSetVoiceControlTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // The request carries enabled as given, but the record keeps only 0 or 1: a caller's 5 is sent
  // as 5 and stored as 1.
  Locked([&] { device->SetVoiceControlEnabled(enabled != 0 ? 1 : 0); });
  return IPC_OK;
}

IPCAppDevTestAudioTask::IPCAppDevTestAudioTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                               int32_t i, int32_t f, Source s)
    : IPCAudioDeviceTask(outId, context, ref), id(i), force(f), source(s) {}

// Picks the test request from source. In contrast to TestPlayGreeting, it passes the caller's
// force value and the reply queue, because here the test play is the task's own request and its
// answer is waited for.
int32_t IPCAppDevTestAudioTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return IPC_ERR;
  DeviceRoute route = DeviceRouteOfTask();
  switch (source) {
    case GREETING:
      // A greeting has two homes: with an audio library the id is sent as text, so 12 becomes
      // "12"; without one the greeter takes the number itself.
      if (UsesAudioLibrary() != 0) {
        char text[QZW_AUDIO_ID_TEXT_SIZE];
        snprintf(text, sizeof(text), "%d", id);
        return ipc->TestAudioLibAudio(text, 1, force, ReplyQueue(), route);
      }
      return ipc->TestGreeterAudio(id, force, ReplyQueue(), route);
    case ALARM_SOUND:
      return ipc->TestUserDefAudio(id, force, ReplyQueue(), route);
    // Any source value not named above is played as a ring tone, so a new Source needs its own
    // case.
    case RING_TONE:
    default:
      return ipc->TestRingtoneAudio(id, force, ReplyQueue(), route);
  }
}
