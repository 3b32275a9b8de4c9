// Keeps the device's answer to the audio capability query in its 96-byte
// audioCapability record (stored whole in dev.db): the words the queries
// test, the speaker's sample rates and the microphone's encoder types, at
// the positions module_spec_info.h names.
#include "engine/device/ipc_device.h"

#include <string.h>

#include "engine/device/audio_capability_records.h"
#include "engine/device/module_spec_info.h"

static_assert(AUDIO_CAP_SAMPLE_RATES == QZW_AUDIO_SAMPLING_RATES && AUDIO_CAP_CODEC_VALUES == QZW_AUDIO_CODECS,
              "the kept lists are as long as the answer's");

namespace {

// A doorbell's voice-call mode is stored inverted (see GetVoiceCallMode).
const int32_t kAudioCapDoorbellSubType = 4;
// The answer's sample-rate codes, by code.
const int32_t kAudioCapRateHz[] = {8000, 16000, 22050, 44100, 48000};

int32_t AudioCapClampCount(int32_t count, int32_t capacity) {
  if (count < 0) return 0;
  return count > capacity ? capacity : count;
}

int32_t AudioCapRateOfCode(int32_t code) {
  const int32_t known = static_cast<int32_t>(sizeof(kAudioCapRateHz) / sizeof(kAudioCapRateHz[0]));
  return code >= 0 && code < known ? kAudioCapRateHz[code] : 0;
}

}  // namespace

int32_t IPCDEVICE::SetAudioCapability(const MicrophoneCapabilityInfo& microphone,
                                      const SpeakerCapabilityInfo& speaker) {
  AudioCapabilityInfo& to = state.settings.audioCapability;
  to.speaker[AUDIO_CAP_SPEAKER_VOLUME] = speaker.volume;
  to.microphone[AUDIO_CAP_MIC_VOLUME] = microphone.volume;
  to.microphone[AUDIO_CAP_MIC_MUTE] = microphone.mute;
  to.microphone[AUDIO_CAP_MIC_VAD] = microphone.vad;
  to.microphone[AUDIO_CAP_MIC_AEC] = microphone.aec;

  // Only a device reached on its own (not a recorder's channel) takes its
  // voice-call mode from its microphone; the stored word is written as is.
  if ((microphone.volume != 0 || microphone.mute != 0) && state.basic.parentDeviceId == 0)
    state.basic.voiceCallMode = state.basic.subType != kAudioCapDoorbellSubType ? 1 : 0;

  // Slots past the count are cleared so a shorter answer leaves no rate or
  // type of an earlier one behind.
  const int32_t rates = AudioCapClampCount(speaker.samplingRateCount, AUDIO_CAP_SAMPLE_RATES);
  int32_t* rateTo = &to.microphone[AUDIO_CAP_SPEAKER_RATES];
  for (int32_t i = 0; i < AUDIO_CAP_SAMPLE_RATES; ++i)
    rateTo[i] = i < rates ? AudioCapRateOfCode(speaker.samplingRates[i]) : 0;
  to.microphone[AUDIO_CAP_SPEAKER_RATE_COUNT] = rates;

  const int32_t codecs = AudioCapClampCount(microphone.encodeTypeCount, AUDIO_CAP_CODEC_VALUES);
  int32_t* codecTo = &to.speaker[AUDIO_CAP_MIC_CODECS];
  memset(codecTo, 0, sizeof(int32_t) * AUDIO_CAP_CODEC_VALUES);
  memcpy(codecTo, microphone.encodeTypes, sizeof(int32_t) * static_cast<size_t>(codecs));
  to.speaker[AUDIO_CAP_MIC_CODEC_COUNT] = codecs;
  return codecs;
}
