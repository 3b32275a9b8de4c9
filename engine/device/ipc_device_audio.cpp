// Where the audio and display tasks keep a display device's settings: the
// words of the display record (IPCDisplayWords), copied and reset with it.
// The first six words are the screen's and the voice control's, the next
// eight the ring tone's and the screen saver's.
#include "engine/device/ipc_device.h"

namespace {

const int kFirstRecordWords = 6;

}  // namespace

void IPCDEVICE::SetDisplayWord(DisplayWord word, int32_t value) {
  if (word < 0 || word >= DISPLAY_WORDS) return;
  IPCDisplayWords& d = state.settings.display;
  if (word < kFirstRecordWords) {
    d.words6[word] = value;
  } else {
    d.words8[word - kFirstRecordWords] = value;
  }
}

int32_t IPCDEVICE::GetDisplayWord(DisplayWord word) const {
  if (word < 0 || word >= DISPLAY_WORDS) return 0;
  const IPCDisplayWords& d = state.settings.display;
  return word < kFirstRecordWords ? d.words6[word] : d.words8[word - kFirstRecordWords];
}

void IPCDEVICE::SetRingToneSettings(int32_t selected, int32_t volume) {
  SetDisplayWord(DISPLAY_RING_TONE_SELECTED, selected);
  SetDisplayWord(DISPLAY_RING_TONE_VOLUME, volume);
}

int32_t IPCDEVICE::GetRingToneSelected() const { return GetDisplayWord(DISPLAY_RING_TONE_SELECTED); }

int32_t IPCDEVICE::GetRingToneVolume() const { return GetDisplayWord(DISPLAY_RING_TONE_VOLUME); }

void IPCDEVICE::SetVoiceControlEnabled(int32_t enabled) { SetDisplayWord(DISPLAY_VOICE_CONTROL, enabled); }

int32_t IPCDEVICE::GetVoiceControlEnabled() const { return GetDisplayWord(DISPLAY_VOICE_CONTROL); }
