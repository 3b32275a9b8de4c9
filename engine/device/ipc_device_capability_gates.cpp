// Capability queries that take an ignore-sharing flag: where the user acts
// on a device shared in to them, the share gate answers 0 and the
// permission gate the share permission bit the owner gave. The remaining
// device-level answers follow.
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_capability_table.h"

namespace {

// A range of 0 to 0 counts as not filled in; one nonzero end is enough, so 0 to 4 is bounded.
bool ZoomBounded(const PTZCapabilityInfo* p) {
  return p != nullptr && (p->position_zoom_range.min != 0.0f || p->position_zoom_range.max != 0.0f);
}

}  // namespace

// The PTZ and motor switches, and on a recorder channel its capability bit
// when its module document is silent.
int32_t IPCDEVICE::IsSupportPTZPrivate(int32_t ignoreSharing, int32_t ch) const {
  int32_t capable = SpecSwitchValue(IPC_SWITCH_PTZ, ch);
  if (capable == 0 && ch >= 0) capable = HasChannelCapabilityBit(ch, IPC_CHANNEL_BIT_PTZ);
  // The gate comes last so that it applies to the answer of either source, the switch or the
  // channel bit.
  return PermissionGate(ignoreSharing, ch, DEVICE_SHARE_MOTOR, capable);
}

// Takes the same two steps as IsSupportPTZPrivate and asks for the same motor permission, so one
// share bit governs both answers.
int32_t IPCDEVICE::IsSupportMotorPrivate(int32_t ignoreSharing, int32_t ch) const {
  int32_t capable = SpecSwitchValue(IPC_SWITCH_MOTOR, ch);
  if (capable == 0 && ch >= 0) capable = HasChannelCapabilityBit(ch, IPC_CHANNEL_BIT_MOTOR);
  return PermissionGate(ignoreSharing, ch, DEVICE_SHARE_MOTOR, capable);
}

int32_t IPCDEVICE::IsSupportLensMask(int32_t ignoreSharing, int32_t ch) const {
  const ModuleSpecInfo* s = GetModuleSpec(ch);
  // A missing spec counts as 0, which still lets the channel bit answer below; a negative ch never
  // gets that second chance.
  int32_t capable = s != nullptr ? s->lens_mask : 0;
  if (capable == 0 && ch >= 0) capable = HasChannelCapabilityBit(ch, IPC_CHANNEL_BIT_LENS_MASK);
  return ShareGate(ignoreSharing, capable);
}

// Asks three sources in turn, each only when the one before gave 0: the motor record, the PTZ
// record, then the channel's capability bit.
int32_t IPCDEVICE::IsSupportCalibrate(int32_t ignoreSharing, int32_t ch) const {
  const MotorCapabilityInfo* m = GetMotorCapability(ch);
  int32_t capable = m != nullptr && m->calibrate != 0;
  if (capable == 0) {
    const PTZCapabilityInfo* p = GetPTZCapability(ch);
    capable = p != nullptr && p->calibrate_supported != 0;
  }
  if (capable == 0 && ch >= 0) capable = HasChannelCapabilityBit(ch, IPC_CHANNEL_BIT_CALIBRATE);
  return ShareGate(ignoreSharing, capable);
}

// Motor record first, then PTZ record. Unlike IsSupportCalibrate there is no channel bit to fall
// back on, so a channel with both records silent answers 0.
int32_t IPCDEVICE::IsSupportTour(int32_t ignoreSharing, int32_t ch) const {
  const MotorCapabilityInfo* m = GetMotorCapability(ch);
  int32_t capable = m != nullptr && m->scan_tour != 0;
  if (capable == 0) {
    const PTZCapabilityInfo* p = GetPTZCapability(ch);
    capable = p != nullptr && p->scan_tour_supported != 0;
  }
  return ShareGate(ignoreSharing, capable);
}

// Reads the multipoint tour fields, not the scan tour ones of IsSupportTour, so the two queries
// can differ for the same channel.
int32_t IPCDEVICE::IsSupportPtzPlan(int32_t ignoreSharing, int32_t ch) const {
  const MotorCapabilityInfo* m = GetMotorCapability(ch);
  int32_t capable = m != nullptr && m->multipoint_tour != 0;
  if (capable == 0) {
    const PTZCapabilityInfo* p = GetPTZCapability(ch);
    capable = p != nullptr && p->multipoint_tour_supported != 0;
  }
  return ShareGate(ignoreSharing, capable);
}

// Presets move the camera: a shared-in device needs the motor permission
// and PTZ as that user sees it.
int32_t IPCDEVICE::IsSupportPreset(int32_t ignoreSharing, int32_t ch) const {
  const MotorCapabilityInfo* m = GetMotorCapability(ch);
  int32_t capable = m != nullptr && m->preset != 0;
  if (capable == 0) {
    const PTZCapabilityInfo* p = GetPTZCapability(ch);
    capable = p != nullptr && p->preset_supported != 0;
  }
  // Leaving here keeps the sharing tests below from turning a missing preset capability into a 1.
  if (capable == 0) return 0;
  if (ignoreSharing != 0 || IsSharedIn(IPC_LIST_CLOUD) == 0) return 1;
  // The 0 makes the PTZ query apply its own permission gate. A channel whose record has presets
  // but whose PTZ switch and channel bit are both 0 therefore answers 1 to its owner and 0 to a
  // user it is shared in to.
  return HasSharePermission(DEVICE_SHARE_MOTOR, ch) && IsSupportPTZPrivate(0, ch) != 0 ? 1 : 0;
}

int32_t IPCDEVICE::IsSupportZoom(int32_t ignoreSharing, int32_t position) const {
  bool capable = ZoomBounded(GetPTZCapability(position));
  // On a recorder the channel's own PTZ record is read directly when the one chosen by
  // GetPTZCapability is null or has no zoom range. A negative position names no channel and skips
  // this.
  if (!capable && state.basic.kind == IPC_KIND_RECORDER && position >= 0) {
    const IPCChannel* c = channelList.Get(position);
    capable = c != nullptr && ZoomBounded(&c->GetCapabilities()->ptzCapability);
  }
  return PermissionGate(ignoreSharing, position, DEVICE_SHARE_MOTOR, capable ? 1 : 0);
}

// Either audio bit is enough, speaker or microphone. The capability is the device's own; position
// only matters to the permission gate.
int32_t IPCDEVICE::IsSupportAudio(int32_t ignoreSharing, int32_t position) const {
  int32_t capable = (state.moduleSpec.audio & (IPC_AUDIO_SPEAKER | IPC_AUDIO_MICROPHONE)) != 0;
  return PermissionGate(ignoreSharing, position, DEVICE_SHARE_VOICE, capable);
}

int32_t IPCDEVICE::IsSupportLocalPlayback(int32_t ignoreSharing, int32_t position) const {
  // While the module spec is marked missing, local_storage is not believed, even if it is nonzero.
  int32_t capable = AnsweringSpec()->local_storage != 0 && state.basic.moduleSpecMissing == 0;
  return PermissionGate(ignoreSharing, position, DEVICE_SHARE_PLAYBACK, capable);
}

// Only cameras qualify: a recorder with the same download bit set still answers 0.
int32_t IPCDEVICE::IsSupportCondenseVideo(int32_t ignoreSharing) const {
  int32_t capable =
      state.basic.kind == IPC_KIND_CAMERA && (state.moduleSpec.download & IPC_DOWNLOAD_CONDENSE_VIDEO) != 0;
  return ShareGate(ignoreSharing, capable);
}

int32_t IPCDEVICE::IsSupportSoundOrLightAlarm(int32_t ignoreSharing, int32_t ch) const {
  return ShareGate(ignoreSharing, IsSupportSoundAlarm(ch) != 0 || IsSupportLightAlarm(ch) != 0);
}

int32_t IPCDEVICE::CanLoadHeatMap(int32_t ignoreSharing, int32_t ch) const {
  return ShareGate(ignoreSharing, IsSupportHeatMap(ch));
}

int32_t IPCDEVICE::CanLoadPassengerFlow(int32_t ignoreSharing, int32_t ch) const {
  return ShareGate(ignoreSharing, IsSupportPassengerFlow(ch));
}

// Passes on the word SetAudioCapability stored from the microphone's volume answer, without
// reducing it to 0 or 1 first. The speaker volume and AEC queries below work the same way on their
// own words.
int32_t IPCDEVICE::CanSetMicVolume(int32_t ignoreSharing) const {
  return ShareGate(ignoreSharing, state.settings.audioCapability.microphone[AUDIO_CAP_MIC_VOLUME]);
}

int32_t IPCDEVICE::CanSetSpeakerVolume(int32_t ignoreSharing) const {
  return ShareGate(ignoreSharing, state.settings.audioCapability.speaker[AUDIO_CAP_SPEAKER_VOLUME]);
}

int32_t IPCDEVICE::CanUseMicAec(int32_t ignoreSharing) const {
  return ShareGate(ignoreSharing, state.settings.audioCapability.microphone[AUDIO_CAP_MIC_AEC]);
}

// ---- Other device-level answers ----
int32_t IPCDEVICE::CanDownloadVideo() const {
  // A device with a parent can download whatever its own download bits say. Testing for more than
  // 0 leaves out both 0 and negative parent ids.
  return (state.moduleSpec.download & IPC_DOWNLOAD_VIDEO) != 0 || state.basic.parentDeviceId > 0 ? 1 : 0;
}

// The linkage word is a bit mask, so this and the stitching query can both answer 1 for one
// device; without multiple sensors both answer 0.
int32_t IPCDEVICE::IsSupportPanoramaCloseupLinkage() const {
  return IsMultiSensor() != 0 && (state.settings.linkageSupportType & IPC_LINKAGE_CLOSEUP) != 0 ? 1 : 0;
}

int32_t IPCDEVICE::IsSupportPanoramaStitchingLinkage() const {
  return IsMultiSensor() != 0 && (state.settings.linkageSupportType & IPC_LINKAGE_STITCHING) != 0 ? 1 : 0;
}

// Close-up is tested first and wins: with both bits set the result is 0, with only the dual-lens
// bit 1, with neither -1. Because 0 is a real kind, callers must compare with -1 and not test for
// zero.
int32_t IPCDEVICE::GetDualLensKind() const {
  if (IsMultiSensor() == 0) return -1;
  if ((state.settings.linkageSupportType & IPC_LINKAGE_CLOSEUP) != 0) return 0;
  return (state.settings.linkageSupportType & IPC_LINKAGE_DUAL_LENS) != 0 ? 1 : -1;
}
