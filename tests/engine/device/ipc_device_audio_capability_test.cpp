// The audio capability setter: the five query words, the voice-call mode of
// a direct device, the speaker's rate codes turned into Hz and the
// microphone's encoder types, each list cut to its array, in the places the
// stored 96-byte record names; nothing else of the device changes.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "engine/device/audio_capability_records.h"
#include "engine/device/ipc_device.h"
#include "engine/device/module_spec_info.h"

// A namespace of its own: the folder's tests compile in shared batches.
namespace device_audio_capability_test {

using Device = std::unique_ptr<IPCDEVICE>;

// Both halves start as zero bytes, so a list that a test does not fill has the count 0 and a word
// it does not set reads 0.
struct Answer {
  MicrophoneCapabilityInfo microphone;
  SpeakerCapabilityInfo speaker;
  Answer() {
    memset(&microphone, 0, sizeof(microphone));
    memset(&speaker, 0, sizeof(speaker));
  }
};

// The setter stores 0 or 1 in the rows below, so 7 can be read back only if the word was left
// alone.
const int32_t kUntouched = 7;

TEST(IPCDeviceAudioCapabilityTest, TheMicrophonesVolumeOrMuteSetsTheVoiceCallModeOfADirectDevice) {
  // The mode is written when the microphone has volume or mute and the parent id is 0; vad and aec
  // do not count. Sub type 4 then stores 0 where the other sub types tried store 1, and a parent
  // id of 5 leaves the word as it was.
  const struct Row {
    const char* name;
    int32_t subType;
    int64_t parentDeviceId;
    int32_t volume, mute, vad, aec;
    int32_t storedMode;  // the voiceCallMode word as stored, not as read
  } rows[] = {
      {"volume alone", 0, 0, 1, 0, 0, 0, 1},
      {"mute alone", 0, 0, 0, 1, 0, 0, 1},
      {"both", 2, 0, 1, 1, 0, 0, 1},
      {"a doorbell stores 0", 4, 0, 1, 1, 0, 0, 0},
      {"neither: the mode stays", 0, 0, 0, 0, 1, 1, kUntouched},
      {"a recorder's channel: the mode stays", 0, 5, 1, 1, 0, 0, kUntouched},
      {"a doorbell under a recorder: the mode stays", 4, 5, 1, 0, 0, 0, kUntouched},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Device d(new IPCDEVICE());
    d->SetSubType(row.subType);
    d->GetState()->basic.parentDeviceId = row.parentDeviceId;
    d->GetState()->basic.voiceCallMode = kUntouched;
    Answer a;
    a.microphone.volume = row.volume;
    a.microphone.mute = row.mute;
    a.microphone.vad = row.vad;
    a.microphone.aec = row.aec;
    d->SetAudioCapability(a.microphone, a.speaker);
    EXPECT_EQ(row.storedMode, d->GetState()->basic.voiceCallMode);
  }
}

// The words have different values, so two swapped places would show. The input type is the
// exception: the answer says 2, yet the 1 stored beforehand must remain.
TEST(IPCDeviceAudioCapabilityTest, TheQueryWordsLandInTheirPlacesAndTheInputWordStays) {
  Device d(new IPCDEVICE());
  d->GetAudioCapability()->microphone[AUDIO_CAP_MIC_INPUT_TYPE] = 1;
  Answer a;
  a.speaker.volume = 11;
  a.speaker.mute = 12;
  a.microphone.volume = 21;
  a.microphone.mute = 22;
  a.microphone.vad = 23;
  a.microphone.aec = 24;
  a.microphone.inputDeviceType = 2;
  d->SetAudioCapability(a.microphone, a.speaker);
  const AudioCapabilityInfo* c = d->GetAudioCapability();
  EXPECT_EQ(11, c->speaker[AUDIO_CAP_SPEAKER_VOLUME]);
  EXPECT_EQ(21, c->microphone[AUDIO_CAP_MIC_VOLUME]);
  EXPECT_EQ(22, c->microphone[AUDIO_CAP_MIC_MUTE]);
  EXPECT_EQ(23, c->microphone[AUDIO_CAP_MIC_VAD]);
  EXPECT_EQ(24, c->microphone[AUDIO_CAP_MIC_AEC]);
  EXPECT_EQ(1, c->microphone[AUDIO_CAP_MIC_INPUT_TYPE]);
}

TEST(IPCDeviceAudioCapabilityTest, RateCodesBecomeHertzInOrderCutAtFive) {
  const struct Row {
    const char* name;
    // This is the count as sent, which may be negative or larger than the list; keptCount is what
    // the record must hold afterwards.
    int32_t count;
    int32_t codes[QZW_AUDIO_SAMPLING_RATES];
    int32_t keptCount;
    int32_t hz[AUDIO_CAP_SAMPLE_RATES];
  } rows[] = {
      {"each known code", 5, {0, 1, 2, 3, 4}, 5, {8000, 16000, 22050, 44100, 48000}},
      {"codes 0 3 9", 3, {0, 3, 9, 0, 0}, 3, {8000, 44100, 0, 0, 0}},
      {"order kept", 3, {4, 0, 2, 1, 1}, 3, {48000, 8000, 22050, 0, 0}},
      {"unknown codes give 0", 4, {5, -1, 99, 1, 0}, 4, {0, 0, 0, 16000, 0}},
      {"more than five", 7, {1, 1, 1, 1, 1}, 5, {16000, 16000, 16000, 16000, 16000}},
      {"none", 0, {3, 3, 3, 3, 3}, 0, {0, 0, 0, 0, 0}},
      {"a negative count", -2, {3, 3, 3, 3, 3}, 0, {0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Device d(new IPCDEVICE());
    // An earlier, longer answer: its rates must not outlive the new one.
    Answer earlier;
    // Code 3 stands for 44100 Hz. When the next answer has three rates, places 3 and 4 must fall
    // back to 0 and not keep 44100 from this one.
    earlier.speaker.samplingRateCount = 5;
    for (int32_t i = 0; i < 5; ++i) earlier.speaker.samplingRates[i] = 3;
    d->SetAudioCapability(earlier.microphone, earlier.speaker);
    Answer a;
    a.speaker.samplingRateCount = row.count;
    memcpy(a.speaker.samplingRates, row.codes, sizeof(row.codes));
    d->SetAudioCapability(a.microphone, a.speaker);
    const AudioCapabilityInfo* c = d->GetAudioCapability();
    // The speaker's rates are kept in the microphone array and the microphone's encoder types in
    // the speaker array. The index name tells whose list it is; the array tells where it lies.
    EXPECT_EQ(row.keptCount, c->microphone[AUDIO_CAP_SPEAKER_RATE_COUNT]);
    // The loop runs over the whole array and not just the kept part. An unknown code still takes
    // up its place: codes 0, 3 and 9 keep the count 3 and give 8000, 44100 and 0.
    for (int32_t i = 0; i < AUDIO_CAP_SAMPLE_RATES; ++i)
      EXPECT_EQ(row.hz[i], c->microphone[AUDIO_CAP_SPEAKER_RATES + i]) << "rate " << i;
  }
}

TEST(IPCDeviceAudioCapabilityTest, EncoderTypesAreCopiedCutAtTenAndTheirCountReturned) {
  const struct Row {
    const char* name;
    int32_t count;
    int32_t kept;
  } rows[] = {
      {"none", 0, 0}, {"three", 3, 3}, {"ten", 10, 10}, {"twelve", 12, 10}, {"a negative count", -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Device d(new IPCDEVICE());
    Answer earlier;
    // A full list of nines goes in first; after a count of 3 the record must read 1, 2, 3 and then
    // zeros.
    earlier.microphone.encodeTypeCount = QZW_AUDIO_CODECS;
    for (int32_t i = 0; i < QZW_AUDIO_CODECS; ++i) earlier.microphone.encodeTypes[i] = 9;
    d->SetAudioCapability(earlier.microphone, earlier.speaker);
    Answer a;
    // With the count 12 the sent array is shorter than its count claims, so the setter has to cut
    // the count before it copies.
    a.microphone.encodeTypeCount = row.count;
    for (int32_t i = 0; i < QZW_AUDIO_CODECS; ++i) a.microphone.encodeTypes[i] = i + 1;
    // The returned number is the kept count, not the sent one: 12 gives 10 and -1 gives 0.
    EXPECT_EQ(row.kept, d->SetAudioCapability(a.microphone, a.speaker));
    const AudioCapabilityInfo* c = d->GetAudioCapability();
    EXPECT_EQ(row.kept, c->speaker[AUDIO_CAP_MIC_CODEC_COUNT]);
    for (int32_t i = 0; i < AUDIO_CAP_CODEC_VALUES; ++i)
      EXPECT_EQ(i < row.kept ? i + 1 : 0, c->speaker[AUDIO_CAP_MIC_CODECS + i]) << "type " << i;
  }
}

// Bytes of the record outside the audio block and the voice-call mode word.
std::vector<uint8_t> OtherBytes(const IPCDEVICE& d) {
  IPCDeviceState s;
  // A raw copy takes padding along with the fields, so two snapshots can be compared byte for
  // byte. The parts the setter may change are then blanked in the copy, and the device itself is
  // not touched.
  memcpy(static_cast<void*>(&s), d.GetState(), sizeof(s));
  memset(&s.settings.audioCapability, 0, sizeof(s.settings.audioCapability));
  s.basic.voiceCallMode = 0;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
  return std::vector<uint8_t>(b, b + sizeof(s));
}

TEST(IPCDeviceAudioCapabilityTest, OnlyTheAudioBlockAndTheVoiceCallModeChange) {
  Device d(new IPCDEVICE());
  // This word lies inside the audio block, which OtherBytes blanks, so the snapshots cannot vouch
  // for it and it is checked by its own value.
  d->GetAudioCapability()->microphone[11] = 42;  // the one word no list uses
  const std::vector<uint8_t> before = OtherBytes(*d);
  Answer a;
  // Filling both halves with a nonzero byte makes a write outside the intended places visible. The
  // counts are set afterwards to 9 and 99, both beyond their lists, so the cut is exercised at the
  // same time.
  memset(&a.microphone, 0x5A, sizeof(a.microphone));
  memset(&a.speaker, 0x5A, sizeof(a.speaker));
  a.speaker.samplingRateCount = 9;
  a.microphone.encodeTypeCount = 99;
  EXPECT_EQ(QZW_AUDIO_CODECS, d->SetAudioCapability(a.microphone, a.speaker));
  EXPECT_EQ(before, OtherBytes(*d));
  EXPECT_EQ(42, d->GetAudioCapability()->microphone[11]);
  EXPECT_EQ(0, d->GetLoadedFlags()[1]);  // the calling task raises it
}

}  // namespace device_audio_capability_test
