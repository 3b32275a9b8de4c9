// Field setters and the getters with a rule of the device record.
#include "engine/device/ipc_device.h"

#include <string.h>

#include "engine/device/field_codec.h"
#include "vms-libs/util/util_text_copy.h"

// Text setters: at most the field's width less one, cut on a character
// boundary, always terminated. Outside texts never write past their field.
void IPCDEVICE::SetAlias(const char* t) { DEVICE_COPY_TEXT(state.basic.alias, t); }
void IPCDEVICE::SetCloudDeviceID(const char* t) { DEVICE_COPY_TEXT(state.basic.cloudDeviceId, t); }
void IPCDEVICE::SetIP(const char* t) { DEVICE_COPY_TEXT(state.basic.ip, t); }
void IPCDEVICE::SetMac(const char* t) { DEVICE_COPY_TEXT(state.basic.mac, t); }
void IPCDEVICE::SetUsername(const char* t) { DEVICE_COPY_TEXT(state.basic.username, t); }
void IPCDEVICE::SetPassword(const char* t) { DEVICE_COPY_TEXT(state.basic.password, t); }
void IPCDEVICE::SetShareOwnerInfo(const char* t) { DEVICE_COPY_TEXT(state.basic.shareOwner, t); }
void IPCDEVICE::SetQRCode(const char* t) { DEVICE_COPY_TEXT(state.basic.qrCode, t); }
void IPCDEVICE::SetSwVersion(const char* t) { DEVICE_COPY_TEXT(state.basic.swVersion, t); }
void IPCDEVICE::SetHwVersion(const char* t) { DEVICE_COPY_TEXT(state.basic.hwVersion, t); }
void IPCDEVICE::SetDevModel(const char* t) { DEVICE_COPY_TEXT(state.basic.devModel, t); }
void IPCDEVICE::SetFwId(const char* t) { DEVICE_COPY_TEXT(state.basic.fwId, t); }
void IPCDEVICE::SetHwId(const char* t) { DEVICE_COPY_TEXT(state.basic.hwId, t); }
void IPCDEVICE::SetAppServerUrl(const char* t) { DEVICE_COPY_TEXT(state.basic.appServerUrl, t); }
void IPCDEVICE::SetChannelName(const char* t) { DEVICE_COPY_TEXT(state.basic.channelName, t); }
void IPCDEVICE::SetAuxText(const char* t) { DEVICE_COPY_TEXT(state.basic.auxText, t); }
void IPCDEVICE::SetAuxId(const char* t) { DEVICE_COPY_TEXT(state.basic.auxId, t); }
void IPCDEVICE::SetOfflineTime(const char* t) { DEVICE_COPY_TEXT(state.settings.offlineTime, t); }
void IPCDEVICE::SetWeatherForecastLocation(const char* t) {
  DEVICE_COPY_TEXT(state.settings.deviceConfig.weatherForecastLocation, t);
}
// The text goes to the start of wlanApInfo, a block that needs a cast to be written as characters.
// The limit of 256 is given by hand, so it must stay within that block's size.
void IPCDEVICE::SetSSID(const char* t) {
  UtilCopyText(reinterpret_cast<char*>(state.settings.wlanApInfo), 256, t);
}

int32_t IPCDEVICE::SetChannelsHidden(const char* text) {
  if (text == nullptr) return 0;
  size_t n = strnlen(text, IPC_DEVICE_CHANNELS_HIDDEN);
  memcpy(state.settings.channelsHidden, text, n);
  return 0;
}

// The count is held between 0 and IPC_DEVICE_HARD_DISKS: a negative value becomes 0 and a larger
// one the maximum.
void IPCDEVICE::SetHarddiskCount(int32_t v) {
  if (v < 0) v = 0;
  state.settings.hardDiskCount = v > IPC_DEVICE_HARD_DISKS ? IPC_DEVICE_HARD_DISKS : v;
}

// Null pairs or a negative n empty the table, and pairs beyond its size are dropped.
void IPCDEVICE::SetScaleValues(const ScaleCapability* pairs, int32_t n) {
  IPCDeviceSettings& s = state.settings;
  if (pairs == nullptr || n < 0) n = 0;
  if (n > IPC_DEVICE_SCALE_PAIRS) n = IPC_DEVICE_SCALE_PAIRS;
  // The whole table is zeroed first, so a shorter set leaves no pairs of a longer one behind. For
  // the same reason pairs must not point into this table.
  memset(s.scaleValues, 0, sizeof(s.scaleValues));
  if (n > 0) memcpy(s.scaleValues, pairs, sizeof(ScaleCapability) * static_cast<size_t>(n));
  s.scaleCount = n;
}

int32_t IPCDEVICE::SetFishEyeCapability(const int32_t values[FISH_EYE_SOURCE_VALUES]) {
  return FillFishEyeCapability(values, &state.settings.fishEyeCapability);
}

// A doorbell stores its voice-call mode inverted (0 and 1 swap).
int32_t IPCDEVICE::GetVoiceCallMode() const {
  // Sub-type 4 undoes here the swap that SetVoiceCallMode makes, so the two must change together:
  // mode 0 is stored as 1 and read back as 0. Only 0 and 1 survive that round trip, since a mode
  // of 2 is stored as 1 and read as 0.
  int32_t v = state.basic.voiceCallMode;
  return state.basic.subType == 4 ? (v + 1) % 2 : v;
}

void IPCDEVICE::SetVoiceCallMode(int32_t mode) {
  state.basic.voiceCallMode = state.basic.subType == 4 ? (mode + 1) % 2 : mode;
}

// A nonzero upnpVideoPortFlag makes entry 9 of upnpStatus the answer; otherwise the port in the
// basic record counts.
int32_t IPCDEVICE::GetVideoPort() const {
  return state.settings.upnpVideoPortFlag != 0 ? state.settings.upnpStatus[9] : state.basic.videoPort;
}

// Nonzero device_share bits are returned as they are and win over video_share, which is only a yes
// or no and is reported as 3.
int32_t IPCDEVICE::GetVideoShareMode() const {
  int32_t bits = state.moduleSpec.device_share;
  if (bits != 0) return bits;
  return state.moduleSpec.video_share != 0 ? 3 : 0;
}

EventAlarmInfo* IPCDEVICE::GetEventAlarmInfo(int32_t kind) {
  // The records lie in the memory order of kinds 0, 1, 3, 4, 2.
  static const int32_t kSlot[IPC_DEVICE_EVENT_ALARMS] = {0, 1, 4, 2, 3};
  // The range check guards the index into kSlot, which turns a kind into a memory position: kind 2
  // is read from slot 4 and kind 3 from slot 2.
  if (kind < 0 || kind >= IPC_DEVICE_EVENT_ALARMS) return nullptr;
  return &state.detections.eventAlarms[kSlot[kind]];
}

// Folds the stored sensitivity into three levels: up to 33 gives 0, 34 to 66 gives 1, and 67 or
// more gives 2.
int32_t IPCDEVICE::GetCrySensitivityLevel() const {
  int32_t s = state.detections.cry.alarm.sensitivity;
  if (s <= 33) return 0;
  return s <= 66 ? 1 : 2;
}

// The cast of this to const picks the const overload; without it the method would call itself
// without end.
ModuleSpecInfo* IPCDEVICE::GetModuleSpec(int32_t channelIndex) {
  // The selection rule has its one home in the const query.
  return const_cast<ModuleSpecInfo*>(static_cast<const IPCDEVICE*>(this)->GetModuleSpec(channelIndex));
}

// On a multi-sensor device a positive common value wins over the channel's own. With a common
// value of 0, a channel that reports 8 gives 8, while a negative index, an unknown channel or a
// channel value below 1 gives the default of 6.
int32_t IPCDEVICE::GetArmingScheduleMaxNum(int32_t channelIndex) {
  if (IsMultiSensor()) {
    int32_t common = state.commonModuleSpec.arming_schedule_max_num;
    if (common > 0) return common;
    int32_t v;
    if (channelIndex < 0) {
      v = common;
    } else {
      IPCChannel* channel = channelList.FindChannel(channelIndex);
      if (channel == nullptr) return 6;
      v = channel->GetModuleSpec()->arming_schedule_max_num;
    }
    return v >= 1 ? v : 6;
  }
  int32_t v = state.moduleSpec.arming_schedule_max_num;
  return v >= 1 ? v : 6;
}

// A single-sensor camera answers with its alias whatever the index is. Otherwise an index with no
// channel gives null, which the caller must check for.
const char* IPCDEVICE::GetChannelDisplayName(int32_t channelIndex) {
  if (state.basic.kind == IPC_KIND_CAMERA && !IsMultiSensor()) return state.basic.alias;
  IPCChannel* channel = channelList.FindChannel(channelIndex);
  return channel != nullptr ? channel->GetDisplayName() : nullptr;
}

int32_t IPCDEVICE::CountAddedChannels() const {
  int32_t n = 0;
  for (int32_t i = 0; i < channelList.Count(); i++) {
    const IPCChannel* c = channelList.Get(i);
    if (c != nullptr && c->IsAdded() != 0) n++;
  }
  return n;
}

// Every requested bit must be granted, not just one of them: asking for 5 against a permission of
// 4 gives 4 after the mask and fails. A negative index asks about the device itself.
bool IPCDEVICE::HasSharePermission(int32_t bits, int32_t channelIndex) const {
  if (channelIndex < 0) return (state.basic.sharePermission & bits) == bits;
  // By position in the list, not by the channel's index value.
  const IPCChannel* channel = channelList.Get(channelIndex);
  // A missing channel grants nothing, so only an empty request passes.
  if (channel == nullptr) return bits == 0;
  return (channel->GetSharePermission() & bits) == bits;
}

// The size is that of the record's own field, so out must have room for all of it.
void IPCDEVICE::GetCondenseVideoInterval(void* out) const {
  if (out != nullptr) memcpy(out, state.settings.condenseVideoInterval, sizeof(state.settings.condenseVideoInterval));
}

// Puts the device and its channels back to the unshared state. The permission becomes -1, which
// has all bits set, so HasSharePermission then passes for any bits asked of the device.
int32_t IPCDEVICE::ClearShareState() {
  IPCDeviceBasicInfo& b = state.basic;
  b.sharePermission = -1;
  b.sharedIn = b.sharedOut = b.shareAttr = b.shareMode = 0;
  b.shareOwner[0] = '\0';
  shareBindPending = 0;  // a record no longer shared in owes no share object
  for (int32_t i = 0; i < channelList.Count(); i++) {
    IPCChannel* c = channelList.Get(i);
    if (c == nullptr) continue;
    c->SetSharedIn(0);
    c->SetSharePermission(-1);
    c->SetShareAttr(0);
    c->SetShareMode(0);
  }
  return 0;
}
