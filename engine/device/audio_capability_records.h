// The speaker and microphone capability records: what the audio capability
// reader fills from the device's answer and what the device model keeps of
// it (IPCDEVICE::SetAudioCapability). Enumerations are held as the position
// of their name, counted from 0; each count beside a list is the number of
// values the answer held, capped to its array.
#pragma once
#include <stdint.h>

#define QZW_AUDIO_SAMPLING_RATES 5
#define QZW_AUDIO_CODECS 10
#define QZW_AUDIO_BITRATES 4

struct SpeakerCapabilityInfo {
  int32_t samplingRates[QZW_AUDIO_SAMPLING_RATES];  // "8" "16" "22.05" "44.1" "48"
  int32_t samplingRateCount;
  int32_t channels;
  int32_t decodeTypes[QZW_AUDIO_CODECS];  // "AAC" "G711" "AC3" "DTS"
  int32_t decodeTypeCount;
  int32_t volume;
  int32_t mute;
};

struct MicrophoneCapabilityInfo {
  int32_t samplingRates[QZW_AUDIO_SAMPLING_RATES];
  int32_t samplingRateCount;
  int32_t channels;
  int32_t encodeTypes[QZW_AUDIO_CODECS];
  int32_t encodeTypeCount;
  int32_t bitrates[QZW_AUDIO_BITRATES];  // "AAC_16" "AAC_32" "AAC_64" "MP2L2_32"
  int32_t bitrateCount;
  int32_t volume, mute, vad, inputDeviceType, noiseCancelling, aec;
};
