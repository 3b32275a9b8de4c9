// The rules behind every capability query: which module document answers a switch
// (own, common or the channel's), which module document a combined query tests, which
// record a record query reads, the recorder channel's capability bits, and
// the share and permission gates. The tables say per query what is read;
// the functions here are the one reader of each.
#include "engine/device/ipc_device.h"

#include <string.h>

#include "engine/device/ipc_device_capability_table.h"
#include "vms-libs/util/qzwlog.h"

#define SWITCH(which, field, logName) \
  { which, &ModuleSpecInfo::field, logName }

const IPCSpecSwitchEntry kIPCSpecSwitches[IPC_SWITCH_COUNT] = {
    SWITCH(IPC_SWITCH_DEVICE_ALARM, msg_alarm, "DeviceAlarm"),
    SWITCH(IPC_SWITCH_LINKAGE_CAPABILITY, linkage_capability, "LinkageCapability"),
    SWITCH(IPC_SWITCH_LOCAL_STORAGE, local_storage, "LocalStorage"),
    SWITCH(IPC_SWITCH_MEDIA_ENCRYPT, media_encrypt, "MediaEncrypt"),
    SWITCH(IPC_SWITCH_MESSAGE_PUSH, msg_push, "MessagePush"),
    SWITCH(IPC_SWITCH_SMART_DETECTION, smart_detection, "SmartDetectionCapability"),
    SWITCH(IPC_SWITCH_SMART_MSG_PUSH, smart_msg_push_capability, "SmartMsgPushCapability"),
    SWITCH(IPC_SWITCH_VIDEO_MSG, video_message, "VideoMsg"),
    SWITCH(IPC_SWITCH_WIRELESS_HOTSPOT, wireless_hotspot, "WirelessHotspot"),
    SWITCH(IPC_SWITCH_PERSONALIZED_AUDIO_ALARM, personalized_audio_alarm, "PersonalizedAudioAlarm"),
    SWITCH(IPC_SWITCH_AI_CAPABILITY, ai_enhance_capability, "AICapability"),
    SWITCH(IPC_SWITCH_CORRIDOR, corridor_mode, "Corridor"),
    SWITCH(IPC_SWITCH_BACKLIGHT_COEXISTENCE, backlight_coexistence, "BacklightCoexistence"),
    SWITCH(IPC_SWITCH_LED, led, "LED"),
    SWITCH(IPC_SWITCH_TARGET_TRACK, target_track, "TargetTrack"),
    SWITCH(IPC_SWITCH_FISH_EYE, fish_eye, "FishEyePrivate"),
    SWITCH(IPC_SWITCH_IMAGE_CAPABILITY, image_capability, "ImageCapabilityPrivate"),
    SWITCH(IPC_SWITCH_MOTION_DETECTION, events_motion, nullptr),
    SWITCH(IPC_SWITCH_TAMPER_DETECTION, events_tamper, nullptr),
    SWITCH(IPC_SWITCH_VIDEO_SHARE, video_share, "VideoShare"),
    SWITCH(IPC_SWITCH_IMAGE_LIST, image_list, "ImageListPrivate"),
    SWITCH(IPC_SWITCH_PTZ, ptz, "PTZPrivate"),
    SWITCH(IPC_SWITCH_MOTOR, motor, "MotorPrivate"),
};

#undef SWITCH

const char* const kIPCRecordLogNames[IPC_RECORD_COUNT] = {
    "MotorCapability",   "PTZCapability",   "ImageSwitchConfig",        "AICapability",
    "FishEyeCapability", "ImageCapability", "SmartDetectionCapability",
};

// Module-document rule: a device that is not multi-sensor answers from its own module document
// whatever the channel (a recorder's channels are not consulted). A
// multi-sensor device answers from its common module document when that answers, else
// from the channel's module document; the device itself (negative channel) then has no
// answer.
const ModuleSpecInfo* IPCDEVICE::SpecRuleSource(int32_t channel, const char* logName, bool commonAnswers) const {
  if (IsMultiSensor() == 0) return &state.moduleSpec;
  if (commonAnswers) return &state.commonModuleSpec;
  if (channel < 0) return nullptr;
  const IPCChannel* c = channelList.FindChannel(channel);
  if (c != nullptr) return c->GetModuleSpec();
  if (logName != nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCDevice:: IsSupport%s error, channel id not found!\n", logName);
  }
  return nullptr;
}

int32_t IPCDEVICE::SpecSwitchValue(int32_t which, int32_t channel) const {
  if (which < 0 || which >= IPC_SWITCH_COUNT) return 0;
  const IPCSpecSwitchEntry& entry = kIPCSpecSwitches[which];
  const ModuleSpecInfo* spec = SpecRuleSource(channel, entry.logName, state.commonModuleSpec.*entry.field != 0);
  return spec != nullptr ? spec->*entry.field : 0;
}

// Selected module document: own for a device that is not multi-sensor; for a
// multi-sensor device the common module document for itself, else the channel's.
const ModuleSpecInfo* IPCDEVICE::GetModuleSpec(int32_t channel) const {
  if (IsMultiSensor() == 0) return &state.moduleSpec;
  if (channel < 0) return &state.commonModuleSpec;
  const IPCChannel* c = channelList.FindChannel(channel);
  return c != nullptr ? c->GetModuleSpec() : nullptr;
}

int32_t IPCDEVICE::CommonFirst(int32_t channel, int32_t (*test)(const ModuleSpecInfo&, int32_t), int32_t arg) const {
  if (IsMultiSensor() != 0 && test(state.commonModuleSpec, arg) != 0) return 1;
  const ModuleSpecInfo* spec = GetModuleSpec(channel);
  return spec != nullptr && test(*spec, arg) != 0 ? 1 : 0;
}

// Record rule: the device's own record for itself and for a single device
// (neither multi-sensor nor a recorder); else the record of the channel of
// that index.
int32_t IPCDEVICE::RecordSource(int32_t channel, int32_t record, const IPCChannel** out) const {
  *out = nullptr;
  const bool single = IsMultiSensor() == 0 && state.basic.kind != IPC_KIND_RECORDER;
  if (channel < 0 || single) return IPC_RECORD_OWN;
  *out = channelList.FindChannel(channel);
  if (*out != nullptr) return IPC_RECORD_CHANNEL;
  const char* name = record >= 0 && record < IPC_RECORD_COUNT ? kIPCRecordLogNames[record] : "Capability";
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCDevice:: Get%s error, channel id not found!\n", name);
  return IPC_RECORD_MISSING;
}

int32_t IPCDEVICE::HasChannelCapabilityBit(int32_t channel, int32_t bit) const {
  if (state.basic.kind != IPC_KIND_RECORDER || bit < 1 || bit > IPC_CHANNEL_BIT_LAST) return 0;
  const IPCChannel* c = channelList.FindChannel(channel);
  if (c == nullptr) return 0;
  const char* text = c->GetCapabilityFlags();
  const size_t at = static_cast<size_t>(bit - 1);
  return strnlen(text, IPC_CHANNEL_TEXT_SIZE) > at && text[at] == '1' ? 1 : 0;
}

// Share gate: where the user acts on a device shared in to them
// (ignoreSharing 0), the owner's capabilities are not theirs.
int32_t IPCDEVICE::ShareGate(int32_t ignoreSharing, int32_t capable) const {
  if (capable == 0) return 0;
  return ignoreSharing == 0 && IsSharedIn(IPC_LIST_CLOUD) != 0 ? 0 : 1;
}

// Permission gate: a device shared in answers the permission bit the owner
// gave for the device (negative position) or the channel at that position.
int32_t IPCDEVICE::PermissionGate(int32_t ignoreSharing, int32_t position, int32_t bit, int32_t capable) const {
  if (capable == 0) return 0;
  if (ignoreSharing != 0 || IsSharedIn(IPC_LIST_CLOUD) == 0) return 1;
  return (GetSharePermission(position) & bit) != 0 ? 1 : 0;
}

int32_t IPCDEVICE::GetSharePermission(int32_t position) const {
  if (position < 0) return state.basic.sharePermission;
  const IPCChannel* c = channelList.Get(position);
  return c != nullptr ? c->GetSharePermission() : 0;
}

int32_t IPCDEVICE::GetShareAttr(int32_t position) const {
  if (position < 0) return state.basic.shareAttr;
  const IPCChannel* c = channelList.Get(position);
  return c != nullptr ? c->GetShareAttr() : 0;
}

int32_t IPCDEVICE::GetShareMode(int32_t position) const {
  if (position < 0) return state.basic.shareMode;
  const IPCChannel* c = channelList.Get(position);
  return c != nullptr ? c->GetShareMode() : 0;
}

int32_t IPCDEVICE::IsSharedOut(int32_t position) const {
  if (position < 0) return state.basic.sharedOut;
  const IPCChannel* c = channelList.Get(position);
  return c != nullptr ? c->IsSharedOut() : 0;
}
