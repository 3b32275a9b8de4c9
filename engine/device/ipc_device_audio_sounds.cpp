// The user-defined alarm sound list of a device: a few entries the audio
// tasks keep current with what the device lists.
#include "engine/device/ipc_device.h"

#include <string.h>

#include "vms-libs/util/util_text_copy.h"

// Replaces the whole list; a null entries or a negative count empties it. The old list is zeroed
// before entries is read, so entries must not point into userDefAudios_.
void IPCDEVICE::SetUserDefAudios(const UserDefAudio* entries, int32_t count) {
  if (entries == nullptr || count < 0) count = 0;
  if (count > IPC_USER_DEF_AUDIOS) count = IPC_USER_DEF_AUDIOS;
  memset(userDefAudios_, 0, sizeof(userDefAudios_));
  for (int32_t i = 0; i < count; ++i) {
    userDefAudios_[i].id = entries[i].id;
    // The caller's name may fill its field without a terminator.
    char name[IPC_USER_DEF_AUDIO_NAME_SIZE + 1];
    memcpy(name, entries[i].name, IPC_USER_DEF_AUDIO_NAME_SIZE);
    name[IPC_USER_DEF_AUDIO_NAME_SIZE] = '\0';
    UtilCopyText(userDefAudios_[i].name, sizeof(userDefAudios_[i].name), name);
  }
  userDefAudioCount_ = count;
}

// Returns the stored count, not the number copied: with three sounds kept and a capacity of 2, two
// are written and 3 comes back. A null out just asks for the count.
int32_t IPCDEVICE::GetUserDefAudios(UserDefAudio* out, int32_t capacity) const {
  if (out != nullptr) {
    for (int32_t i = 0; i < userDefAudioCount_ && i < capacity; ++i) out[i] = userDefAudios_[i];
  }
  return userDefAudioCount_;
}

// Drops the listed ids and closes the gaps in place, keeping the order: sounds 4, 5, 6 with ids
// {5} become 4, 6. Null ids remove nothing.
void IPCDEVICE::KeepUserDefAudiosExcept(const int32_t* ids, int32_t count) {
  int32_t kept = 0;
  for (int32_t i = 0; i < userDefAudioCount_; ++i) {
    bool gone = false;
    for (int32_t k = 0; ids != nullptr && k < count && !gone; ++k) gone = ids[k] == userDefAudios_[i].id;
    if (!gone) userDefAudios_[kept++] = userDefAudios_[i];
  }
  for (int32_t i = kept; i < userDefAudioCount_; ++i) memset(&userDefAudios_[i], 0, sizeof(userDefAudios_[i]));
  userDefAudioCount_ = kept;
}

// Only the first entry with the id is renamed; a null name or an unknown id gives -1.
int32_t IPCDEVICE::RenameUserDefAudio(int32_t id, const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < userDefAudioCount_; ++i) {
    if (userDefAudios_[i].id != id) continue;
    UtilCopyText(userDefAudios_[i].name, sizeof(userDefAudios_[i].name), name);
    return 0;
  }
  return -1;
}
