// Capability queries answered by the capability records (motor, PTZ, image
// switch, AI, fish-eye, image, smart detection) under the record rule: the
// device's own record, or the channel's on a recorder or multi-sensor
// camera. A missing channel gives a null record or 0 after the rule's line.
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_capability_table.h"
#include "engine/device/version_fields.h"

namespace {

// Turns the source RecordSource chose into a pointer to the record; field names the same record
// inside a channel's capabilities. The result points into the live record and is no copy, so it
// must not outlive the device or channel. Any other source, or a null channel, gives null, which
// callers have to check.
template <typename T>
const T* Pick(int32_t source, const T& own, const IPCChannel* channel, T IPCChannelCapabilities::*field) {
  if (source == IPC_RECORD_OWN) return &own;
  if (source == IPC_RECORD_CHANNEL && channel != nullptr) return &(channel->GetCapabilities()->*field);
  return nullptr;
}

// Clamps a reported count to the list's room: with room for 4, -1 becomes 0 and 9 becomes 4.
int32_t KeptCount(int32_t count, int32_t room) { return count < 0 ? 0 : (count > room ? room : count); }

}  // namespace

const MotorCapabilityInfo* IPCDEVICE::GetMotorCapability(int32_t ch) const {
  const IPCChannel* c;
  // This has to be a statement of its own before Pick: c has no value until RecordSource fills it,
  // and C++ does not fix the order in which arguments of one call are evaluated. The getters below
  // follow the same pattern, each with its own record kind, which must match the fields given to
  // Pick.
  int32_t source = RecordSource(ch, IPC_RECORD_MOTOR, &c);
  return Pick(source, state.settings.motorCapability, c, &IPCChannelCapabilities::motorCapability);
}

// The calibrate, tour, plan and preset queries turn to this record when the motor record does not
// report the feature.
const PTZCapabilityInfo* IPCDEVICE::GetPTZCapability(int32_t ch) const {
  const IPCChannel* c;
  int32_t source = RecordSource(ch, IPC_RECORD_PTZ, &c);
  return Pick(source, state.settings.ptzCapability, c, &IPCChannelCapabilities::ptzCapability);
}

const ImageSwitchConfig* IPCDEVICE::GetImageSwitchConfig(int32_t ch) const {
  const IPCChannel* c;
  int32_t source = RecordSource(ch, IPC_RECORD_IMAGE_SWITCH, &c);
  return Pick(source, state.settings.imageSwitchConfig, c, &IPCChannelCapabilities::imageSwitchConfig);
}

const SmartDetectionInfo* IPCDEVICE::GetSmartDetectionCapability(int32_t ch) const {
  const IPCChannel* c;
  int32_t source = RecordSource(ch, IPC_RECORD_SMART_DETECTION, &c);
  return Pick(source, state.settings.smartDetection, c, &IPCChannelCapabilities::smartDetection);
}

// May be null; the fish-eye getters below turn that into 0 or a null list.
const FishEyeCapabilityInfo* IPCDEVICE::FishEyeRecord(int32_t ch) const {
  const IPCChannel* c;
  int32_t source = RecordSource(ch, IPC_RECORD_FISH_EYE, &c);
  return Pick(source, state.settings.fishEyeCapability, c, &IPCChannelCapabilities::fishEyeCapability);
}

const AICapabilityInfo* IPCDEVICE::AIRecord(int32_t ch) const {
  const IPCChannel* c;
  int32_t source = RecordSource(ch, IPC_RECORD_AI, &c);
  return Pick(source, state.settings.aiCapability, c, &IPCChannelCapabilities::aiCapability);
}

const ImageCapabilityInfo* IPCDEVICE::ImageRecord(int32_t ch) const {
  const IPCChannel* c;
  int32_t source = RecordSource(ch, IPC_RECORD_IMAGE, &c);
  return Pick(source, state.settings.imageCapability, c, &IPCChannelCapabilities::imageCapability);
}

// ---- Fish-eye ----
int32_t IPCDEVICE::GetFishEyeSetMode0(int32_t ch) const {
  const FishEyeCapabilityInfo* r = FishEyeRecord(ch);
  return r != nullptr ? r->set_mode0 : 0;
}
int32_t IPCDEVICE::GetFishEyeSetMode1(int32_t ch) const {
  const FishEyeCapabilityInfo* r = FishEyeRecord(ch);
  return r != nullptr ? r->set_mode1 : 0;
}
// The list has no end mark, so read it only up to GetFishEyeTopModeCount for the same ch. A
// non-null list can still have a count of 0.
const int32_t* IPCDEVICE::GetFishEyeTopModes(int32_t ch) const {
  const FishEyeCapabilityInfo* r = FishEyeRecord(ch);
  return r != nullptr ? r->top_display_mode : nullptr;
}
int32_t IPCDEVICE::GetFishEyeTopModeCount(int32_t ch) const {
  const FishEyeCapabilityInfo* r = FishEyeRecord(ch);
  // The stored count is bounded here so that a caller looping up to it stays inside the mode list,
  // even if the record claims more.
  return r != nullptr ? KeptCount(r->top_display_count, FISH_EYE_TOP_MODES) : 0;
}
const int32_t* IPCDEVICE::GetFishEyeWallModes(int32_t ch) const {
  const FishEyeCapabilityInfo* r = FishEyeRecord(ch);
  return r != nullptr ? r->wall_display_mode : nullptr;
}
int32_t IPCDEVICE::GetFishEyeWallModeCount(int32_t ch) const {
  const FishEyeCapabilityInfo* r = FishEyeRecord(ch);
  // Bounded like the top modes, but by the wall list's own size; the two limits must not be
  // swapped.
  return r != nullptr ? KeptCount(r->wall_display_count, FISH_EYE_WALL_MODES) : 0;
}
int32_t IPCDEVICE::IsSupportFishEyeSetMode(int32_t ch) const {
  bool fishEye =
      SpecSwitchValue(IPC_SWITCH_FISH_EYE, ch) != 0 || HasChannelCapabilityBit(ch, IPC_CHANNEL_BIT_FISH_EYE) != 0;
  // The mode words count only for a channel known as fish-eye by its switch or its capability bit.
  // With that settled, one nonzero mode is enough.
  if (!fishEye) return 0;
  const FishEyeCapabilityInfo* r = FishEyeRecord(ch);
  return r != nullptr && (r->set_mode0 != 0 || r->set_mode1 != 0) ? 1 : 0;
}

// ---- AI ----
int32_t IPCDEVICE::GetFamilyFaceMaxNum(int32_t ch) const {
  const AICapabilityInfo* r = AIRecord(ch);
  return r != nullptr ? r->family_face_max_num : 0;
}
// Any one bit of the mask is enough: a stored 4 with mask 6 gives 1, a stored 1 gives 0. To
// require several bits, ask for each one separately. A mask of 0 always answers 0.
int32_t IPCDEVICE::HasAICapabilityBit(int32_t mask, int32_t ch) const {
  const AICapabilityInfo* r = AIRecord(ch);
  return r != nullptr && (r->people_enhance_ver & mask) != 0 ? 1 : 0;
}
int32_t IPCDEVICE::HasVehicleEnhanceBit(int32_t mask, int32_t ch) const {
  const AICapabilityInfo* r = AIRecord(ch);
  return r != nullptr && (r->vehicle_enhance_ver & mask) != 0 ? 1 : 0;
}
// Support means the version text is not empty; its value is not looked at, so even "0" counts. The
// face comparison and people gallery queries use the same test on their own texts.
int32_t IPCDEVICE::IsSupportFaceGallery(int32_t ch) const {
  const AICapabilityInfo* r = AIRecord(ch);
  return r != nullptr && r->face_gallery_ver[0] != '\0' ? 1 : 0;
}
int32_t IPCDEVICE::IsSupportFaceComparison(int32_t ch) const {
  const AICapabilityInfo* r = AIRecord(ch);
  return r != nullptr && r->face_compare_ver[0] != '\0' ? 1 : 0;
}
int32_t IPCDEVICE::IsSupportPeopleGallery(int32_t ch) const {
  const AICapabilityInfo* r = AIRecord(ch);
  return r != nullptr && r->people_gallery_ver[0] != '\0' ? 1 : 0;
}
// Looks at the device's own AI record only and takes no channel, so on a recorder the version in a
// channel's record has no say here.
int32_t IPCDEVICE::IsFaceGalleryVersion11() const {
  return VersionSlotAtLeast(state.settings.aiCapability.face_gallery_ver, AI_CAPABILITY_TEXT_SIZE, "1.1");
}

// ---- Image ----
int32_t IPCDEVICE::IsSupportSupplementLampType0(int32_t ch) const {
  const ImageCapabilityInfo* r = ImageRecord(ch);
  return r != nullptr && r->supplement_lamp_type0 != 0 && IsSupportSupplementLamp(ch) != 0 ? 1 : 0;
}
int32_t IPCDEVICE::IsSupportSupplementLampType1(int32_t ch) const {
  const ImageCapabilityInfo* r = ImageRecord(ch);
  return r != nullptr && r->supplement_lamp_type1 != 0 && IsSupportSupplementLamp(ch) != 0 ? 1 : 0;
}
// Pairs its record flag with the smart white lamp list, not with the supplement lamp query the two
// types above depend on.
int32_t IPCDEVICE::IsSupportWhiteLampLevel(int32_t ch) const {
  const ImageCapabilityInfo* r = ImageRecord(ch);
  return r != nullptr && r->smart_white_lamp_supported != 0 && IsSupportSmartWhiteLampList(ch) != 0 ? 1 : 0;
}
