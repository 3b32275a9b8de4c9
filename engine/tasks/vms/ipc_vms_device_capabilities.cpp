// The capability groups of a converted VMS device, as one table of rows:
// the gate the device's module document answers, where the group goes and the
// loaded flag it sets. A multi-sensor camera's group goes on the channel
// of the device's channel number (nothing when it has none); any other
// device's on the device, which then marks the group loaded.
#include "engine/device/ipc_device.h"

#include <string.h>

#include "engine/device/ipc_channel.h"
#include "engine/tasks/vms/ipc_vms_device_convert.h"

namespace {

enum VmsCapTarget { VMS_CAP_DEVICE_ONLY = 0, VMS_CAP_CHANNEL_OR_DEVICE };

// Words of the device's loaded flags.
enum VmsCapLoaded {
  VMS_LOADED_NONE = -1,
  VMS_LOADED_AUDIO = 1,
  VMS_LOADED_MOTOR = 2,
  VMS_LOADED_PTZ = 3,
  VMS_LOADED_SCALES = 4,
  VMS_LOADED_FISH_EYE = 5,
  VMS_LOADED_IMAGE = 6,
  VMS_LOADED_DETECTION = 7,
  VMS_LOADED_AI = 8,
};

struct VmsCapRow {
  const char* group;
  bool cameraOnly;  // the first rows: cameras (kind 0) only
  VmsCapTarget target;
  VmsCapLoaded loaded;
  // The module document's answer for the device (listType, channel).
  bool (*gate)(const IPCDEVICE* d, int32_t listType, int32_t ch);
  // Stores the group: on channel c when given, else on the device.
  void (*apply)(IPCDEVICE* d, IPCChannel* c, const QZWRegionDevice_s& r);
};

// The module document that answers for a device-wide group: the common one of a
// multi-sensor camera, else the device's own.
const ModuleSpecInfo* DeviceModuleSpec(const IPCDEVICE* d) { return d->GetModuleSpec(-1); }

const VmsCapRow kCapRows[] = {
    {"audio_capability", true, VMS_CAP_DEVICE_ONLY, VMS_LOADED_AUDIO,
     [](const IPCDEVICE* d, int32_t t, int32_t) { return d->IsSupportAudio(t, -1) != 0; },
     [](IPCDEVICE* d, IPCChannel*, const QZWRegionDevice_s& r) {
       // The words the capability queries test; the record has no place
       // for the rate and value lists.
       AudioCapabilityInfo* to = d->GetAudioCapability();
       to->speaker[AUDIO_CAP_SPEAKER_VOLUME] = r.speaker.volume;
       to->microphone[AUDIO_CAP_MIC_VOLUME] = r.microphone.volume;
       to->microphone[AUDIO_CAP_MIC_MUTE] = r.microphone.mute;
       to->microphone[AUDIO_CAP_MIC_VAD] = r.microphone.vad;
       to->microphone[AUDIO_CAP_MIC_AEC] = r.microphone.aec;
     }},
    {"motor", true, VMS_CAP_CHANNEL_OR_DEVICE, VMS_LOADED_MOTOR,
     [](const IPCDEVICE* d, int32_t t, int32_t ch) { return d->IsSupportMotorPrivate(t, ch) != 0; },
     [](IPCDEVICE* d, IPCChannel* c, const QZWRegionDevice_s& r) {
       *(c != nullptr ? c->GetMotorCapability() : d->GetMotorCapability()) = r.motor;
     }},
    {"ptz", true, VMS_CAP_CHANNEL_OR_DEVICE, VMS_LOADED_PTZ,
     [](const IPCDEVICE* d, int32_t t, int32_t ch) { return d->IsSupportPTZPrivate(t, ch) != 0; },
     [](IPCDEVICE* d, IPCChannel* c, const QZWRegionDevice_s& r) {
       *(c != nullptr ? c->GetPTZCapability() : d->GetPTZCapability()) = r.ptz;
     }},
    {"msg_push", true, VMS_CAP_CHANNEL_OR_DEVICE, VMS_LOADED_NONE,
     [](const IPCDEVICE* d, int32_t t, int32_t ch) { return t == IPC_LIST_CLOUD && d->IsSupportMessagePush(ch) != 0; },
     [](IPCDEVICE* d, IPCChannel* c, const QZWRegionDevice_s& r) {
       if (c != nullptr) {
         c->SetMsgPushEnabled(r.msgPush);
       } else {
         d->SetDeviceMsgPushEnabled(r.msgPush);
       }
     }},
    {"image_capability", true, VMS_CAP_CHANNEL_OR_DEVICE, VMS_LOADED_IMAGE,
     [](const IPCDEVICE* d, int32_t, int32_t ch) {
       return d->IsSupportSupplementLamp(ch) != 0 || d->IsSupportSmartWhiteLampList(ch) != 0;
     },
     [](IPCDEVICE* d, IPCChannel* c, const QZWRegionDevice_s& r) {
       *(c != nullptr ? c->GetImageCapability() : d->GetImageCapability()) = r.image;
     }},
    {"smart_detection", true, VMS_CAP_CHANNEL_OR_DEVICE, VMS_LOADED_DETECTION,
     [](const IPCDEVICE* d, int32_t, int32_t ch) { return d->IsSupportSmartDetectionCapability(ch) != 0; },
     [](IPCDEVICE* d, IPCChannel* c, const QZWRegionDevice_s& r) {
       *(c != nullptr ? c->GetSmartDetection() : d->GetSmartDetection()) = r.smartDetection;
     }},
    {"ai_enhance_capability", true, VMS_CAP_CHANNEL_OR_DEVICE, VMS_LOADED_AI,
     [](const IPCDEVICE* d, int32_t, int32_t ch) { return d->IsSupportAICapability(ch) != 0; },
     [](IPCDEVICE* d, IPCChannel* c, const QZWRegionDevice_s& r) {
       AICapabilityInfo* to = c != nullptr ? c->GetAICapability() : d->GetAICapability();
       memcpy(to, &r.aiEnhance, sizeof(*to));
     }},
    {"nvr_scale_capability", false, VMS_CAP_DEVICE_ONLY, VMS_LOADED_SCALES,
     [](const IPCDEVICE* d, int32_t, int32_t) { return DeviceModuleSpec(d) != nullptr && DeviceModuleSpec(d)->playback_scale != 0; },
     [](IPCDEVICE* d, IPCChannel*, const QZWRegionDevice_s& r) {
       char texts[QZW_REGION_DEVICE_SCALES][20] = {};
       int32_t n = r.playbackScaleCount < QZW_REGION_DEVICE_SCALES ? r.playbackScaleCount : QZW_REGION_DEVICE_SCALES;
       for (int32_t i = 0; i < n; ++i) memcpy(texts[i], r.playbackScales[i].value, sizeof(r.playbackScales[i].value));
       d->SetPlaybackScaleCapability(texts, n);
     }},
    {"fish_eye", false, VMS_CAP_DEVICE_ONLY, VMS_LOADED_FISH_EYE,
     [](const IPCDEVICE* d, int32_t, int32_t ch) { return d->IsSupportFishEye(ch) != 0; },
     [](IPCDEVICE* d, IPCChannel*, const QZWRegionDevice_s& r) { *d->GetFishEyeCapability() = r.fishEye; }},
    {"cet", false, VMS_CAP_DEVICE_ONLY, VMS_LOADED_NONE,
     [](const IPCDEVICE* d, int32_t, int32_t) { return DeviceModuleSpec(d) != nullptr && DeviceModuleSpec(d)->media_encrypt != 0; },
     [](IPCDEVICE* d, IPCChannel*, const QZWRegionDevice_s& r) {
       d->GetDeviceConfig()->mediaEncryptSwitch = r.mediaEncrypt;
     }},
};

}  // namespace

void IPCVmsApplyCapabilities(IPCDEVICE* d, const QZWRegionDevice_s& r, int32_t listType) {
  const int32_t ch = d->GetChannelID();
  const bool camera = d->GetDeviceType() == IPC_KIND_CAMERA;
  for (const VmsCapRow& row : kCapRows) {
    if (row.cameraOnly && !camera) continue;
    if (!row.gate(d, listType, ch)) continue;
    if (row.target == VMS_CAP_CHANNEL_OR_DEVICE && d->IsMultiSensor() != 0) {
      IPCChannel* c = d->GetChannelList()->FindChannel(ch);
      if (c != nullptr) row.apply(d, c, r);
      continue;
    }
    row.apply(d, nullptr, r);
    if (row.loaded != VMS_LOADED_NONE) d->GetLoadedFlags()[row.loaded] = 1;
  }
}
