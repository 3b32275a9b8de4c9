// Capability queries answered by the module documents: the switches (one line
// of the switch table each), the values of one module document, and the tests that
// take the common module document first or one selected module document.
#include "engine/device/ipc_device.h"

#include <string.h>

#include "engine/device/ipc_device_capability_table.h"
#include "engine/device/version_fields.h"

namespace {

// A kind counts when either alarm list carries its bit: list 1 and separate list 2 give 3, and 3 &
// 2 leaves 2. The result is the masked bits, not 0 or 1; CommonFirst compares it with 0 and makes
// the 1 itself.
int32_t HasListBits(const ModuleSpecInfo& s, int32_t bits) {
  return (s.msg_alarm_list | s.msg_alarm_separate_list) & bits;
}
// Leaves out msg_alarm_list, so a kind named only there passes HasListBits but not this test; the
// linkage queries rest on that difference.
int32_t HasSeparateBits(const ModuleSpecInfo& s, int32_t bits) { return s.msg_alarm_separate_list & bits; }
int32_t HasRecordTypeBits(const ModuleSpecInfo& s, int32_t bits) { return s.record_type & bits; }
int32_t GreeterAtLeast10(const ModuleSpecInfo& s, int32_t) {
  return VersionSlotAtLeast(s.greeter, MODULE_SPEC_TEXT_SIZE, "1.0");
}
int32_t StorageApiMajor2(const ModuleSpecInfo& s, int32_t) {
  return VersionSlotAtLeast(s.storage_api_version, MODULE_SPEC_TEXT_SIZE, "2");
}
int32_t HeatMapAtLeast10(const ModuleSpecInfo& s) {
  return VersionSlotAtLeast(s.heatmap, MODULE_SPEC_TEXT_SIZE, "1.0");
}
int32_t PassengerFlowAtLeast10(const ModuleSpecInfo& s) {
  return VersionSlotAtLeast(s.passenger_flow, MODULE_SPEC_TEXT_SIZE, "1.0");
}

}  // namespace

// ---- Switches ----
int32_t IPCDEVICE::IsSupportDeviceAlarm(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_DEVICE_ALARM, ch); }
int32_t IPCDEVICE::IsSupportLinkageCapability(int32_t ch) const {
  return SpecSwitchValue(IPC_SWITCH_LINKAGE_CAPABILITY, ch);
}
int32_t IPCDEVICE::IsSupportLocalStorage(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_LOCAL_STORAGE, ch); }
int32_t IPCDEVICE::IsSupportMediaEncrypt(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_MEDIA_ENCRYPT, ch); }
int32_t IPCDEVICE::IsSupportMessagePush(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_MESSAGE_PUSH, ch); }
int32_t IPCDEVICE::IsSupportSmartDetectionCapability(int32_t ch) const {
  return SpecSwitchValue(IPC_SWITCH_SMART_DETECTION, ch);
}
int32_t IPCDEVICE::IsSupportSmartMsgPushCapability(int32_t ch) const {
  return SpecSwitchValue(IPC_SWITCH_SMART_MSG_PUSH, ch);
}
int32_t IPCDEVICE::IsSupportVideoMsg(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_VIDEO_MSG, ch); }
int32_t IPCDEVICE::IsSupportWirelessHotspot(int32_t ch) const {
  return SpecSwitchValue(IPC_SWITCH_WIRELESS_HOTSPOT, ch);
}
int32_t IPCDEVICE::IsSupportPersonalizedAudioAlarm(int32_t ch) const {
  return SpecSwitchValue(IPC_SWITCH_PERSONALIZED_AUDIO_ALARM, ch);
}
int32_t IPCDEVICE::IsSupportAICapability(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_AI_CAPABILITY, ch); }
int32_t IPCDEVICE::IsSupportCorridor(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_CORRIDOR, ch); }
int32_t IPCDEVICE::IsSupportBacklightCoexistence(int32_t ch) const {
  return SpecSwitchValue(IPC_SWITCH_BACKLIGHT_COEXISTENCE, ch);
}
int32_t IPCDEVICE::IsSupportLED(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_LED, ch); }
int32_t IPCDEVICE::IsSupportTargetTrack(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_TARGET_TRACK, ch); }
int32_t IPCDEVICE::IsSupportFishEye(int32_t ch) const { return SpecSwitchValue(IPC_SWITCH_FISH_EYE, ch); }
int32_t IPCDEVICE::IsSupportImageCapability(int32_t ch) const {
  return SpecSwitchValue(IPC_SWITCH_IMAGE_CAPABILITY, ch);
}
// This entry and the tamper one carry a null log name in the table, so an unknown channel answers
// 0 without an error line.
int32_t IPCDEVICE::IsSupportMotionDetection(int32_t ch) const {
  return SpecSwitchValue(IPC_SWITCH_MOTION_DETECTION, ch);
}
int32_t IPCDEVICE::IsSupportTamperDetection(int32_t ch) const {
  return SpecSwitchValue(IPC_SWITCH_TAMPER_DETECTION, ch);
}

int32_t IPCDEVICE::IsSupportVideoShare(int32_t ch) const {
  // The video_share switch answers first. A 0 also covers a missing document, so the document is
  // looked up again under GetModuleSpec's rule, which differs for the device itself: on a
  // multi-sensor device a negative channel then reads device_share from the common document.
  int32_t value = SpecSwitchValue(IPC_SWITCH_VIDEO_SHARE, ch);
  if (value != 0) return value;
  const ModuleSpecInfo* selected = GetModuleSpec(ch);
  return selected != nullptr && selected->device_share != 0 ? 1 : 0;
}

// ---- Values of one module document ----
int32_t IPCDEVICE::IsSupportSpeaker() const { return (state.moduleSpec.audio & IPC_AUDIO_SPEAKER) != 0 ? 1 : 0; }
int32_t IPCDEVICE::IsSupportMicrophone() const { return (state.moduleSpec.audio & IPC_AUDIO_MICROPHONE) != 0 ? 1 : 0; }
// This getter and the ones below it down to GetAudioAlarmClockSupport return the own document's
// field as stored, also on a multi-sensor device; the common document is not consulted.
int32_t IPCDEVICE::GetPlaybackSupport() const { return state.moduleSpec.playback; }
int32_t IPCDEVICE::GetPreviewSupport() const { return state.moduleSpec.preview; }
int32_t IPCDEVICE::GetAudioLibSupport() const { return state.moduleSpec.audio_lib; }
int32_t IPCDEVICE::GetAuthEncrypt() const { return state.moduleSpec.auth_encrypt; }
int32_t IPCDEVICE::IsSupportWeatherForecast() const { return state.moduleSpec.weather_forecast; }
int32_t IPCDEVICE::GetMultiUserSupport() const { return state.moduleSpec.multi_user; }
int32_t IPCDEVICE::GetReonboardingSupport() const { return state.moduleSpec.reonboarding; }
int32_t IPCDEVICE::GetAudioAlarmClockSupport() const { return state.moduleSpec.audio_alarm_clock; }
int32_t IPCDEVICE::CheckCpeVersion() const {
  return VersionSlotAtLeast(state.moduleSpec.cpe_version, MODULE_SPEC_TEXT_SIZE, "1.0");
}
int32_t IPCDEVICE::IsCloudStorageVersion11() const {
  return VersionSlotAtLeast(state.moduleSpec.cloud_storage_version, MODULE_SPEC_TEXT_SIZE, "1.1");
}
// The range is closed below and open above: "1.1" and "1.10" pass, "2.0" does not. Both
// comparisons use one pointer, so they judge the same document.
int32_t IPCDEVICE::IsPlaybackVersion11() const {
  const char* v = AnsweringSpec()->playback_version;
  return VersionSlotAtLeast(v, MODULE_SPEC_TEXT_SIZE, "1.1") != 0 &&
                 CompareVersionSlot(v, MODULE_SPEC_TEXT_SIZE, "2.0") < 0
             ? 1
             : 0;
}
int32_t IPCDEVICE::IsCloudStorageVersion2() const {
  return VersionSlotAtLeast(AnsweringSpec()->cloud_storage_version, MODULE_SPEC_TEXT_SIZE, "2.0");
}
int32_t IPCDEVICE::GetMaxChannels() const { return AnsweringSpec()->max_channels; }
int32_t IPCDEVICE::IsSingleCamera() const {
  return state.basic.kind == IPC_KIND_CAMERA && IsMultiSensor() == 0 ? 1 : 0;
}

// ---- Tests with a channel ----
int32_t IPCDEVICE::IsSupportGreeter(int32_t ch) const { return CommonFirst(ch, GreeterAtLeast10, 0); }

int32_t IPCDEVICE::IsSupportHeatMap(int32_t ch) const {
  // The common document is tested before the choice because SpecRuleSource needs to know whether
  // it answers; that result is ignored when the device is not multi-sensor. Going through
  // SpecRuleSource rather than CommonFirst means an unknown channel is logged under the name given
  // here.
  const ModuleSpecInfo* spec = SpecRuleSource(ch, "HeatMap", HeatMapAtLeast10(state.commonModuleSpec) != 0);
  return spec != nullptr ? HeatMapAtLeast10(*spec) : 0;
}

int32_t IPCDEVICE::IsSupportPassengerFlow(int32_t ch) const {
  const ModuleSpecInfo* spec = SpecRuleSource(ch, "PassengerFlow", PassengerFlowAtLeast10(state.commonModuleSpec) != 0);
  return spec != nullptr ? PassengerFlowAtLeast10(*spec) : 0;
}

// A recorder, display or doorbell serves the newer storage calls whatever
// its capability record says.
int32_t IPCDEVICE::IsStorageApiVersion2(int32_t ch) const {
  if (state.basic.kind != IPC_KIND_CAMERA) return 1;
  return CommonFirst(ch, StorageApiMajor2, 0);
}

int32_t IPCDEVICE::IsStorageApiVersion21() const {
  // A device other than a camera answers 0 here but 1 in IsStorageApiVersion2, so a 1 there does
  // not tell which newer version is served.
  if (state.basic.kind != IPC_KIND_CAMERA) return 0;
  return VersionSlotAtLeast(AnsweringSpec()->storage_api_version, MODULE_SPEC_TEXT_SIZE, "2.1");
}

int32_t IPCDEVICE::IsSupportLightAlarm(int32_t ch) const { return CommonFirst(ch, HasListBits, IPC_ALARM_LIST_LIGHT); }
int32_t IPCDEVICE::IsSupportSoundAlarm(int32_t ch) const { return CommonFirst(ch, HasListBits, IPC_ALARM_LIST_SOUND); }
int32_t IPCDEVICE::IsSupportLightAlarmLinkage(int32_t ch) const {
  return CommonFirst(ch, HasSeparateBits, IPC_ALARM_LIST_LIGHT);
}
int32_t IPCDEVICE::IsSupportSoundAlarmLinkage(int32_t ch) const {
  return CommonFirst(ch, HasSeparateBits, IPC_ALARM_LIST_SOUND);
}
// Tests the one selected document and not the common one first: on a multi-sensor device, a
// channel whose own document has no alarm field set answers 0 whatever the common document holds.
int32_t IPCDEVICE::IsSupportAnyMsgAlarm(int32_t ch) const {
  const ModuleSpecInfo* s = GetModuleSpec(ch);
  return s != nullptr && (s->msg_alarm != 0 || s->msg_alarm_list != 0 || s->msg_alarm_separate_list != 0) ? 1 : 0;
}
int32_t IPCDEVICE::IsSupportTimingRecord(int32_t ch) const {
  return CommonFirst(ch, HasRecordTypeBits, IPC_RECORD_TYPE_TIMING);
}
int32_t IPCDEVICE::IsSupportMotionRecord(int32_t ch) const {
  return CommonFirst(ch, HasRecordTypeBits, IPC_RECORD_TYPE_MOTION);
}
int32_t IPCDEVICE::IsSupportRecord(int32_t ch) const {
  return CommonFirst(ch, HasRecordTypeBits, IPC_RECORD_TYPE_TIMING | IPC_RECORD_TYPE_MOTION);
}

// The image list bits count only where the image capability is served.
int32_t IPCDEVICE::ImageListBit(int32_t ch, int32_t bit) const {
  // Capability and list are each resolved on their own, so on a multi-sensor device the first may
  // come from the common document and the second from the channel's.
  if (SpecSwitchValue(IPC_SWITCH_IMAGE_CAPABILITY, ch) == 0) return 0;
  // With image_list 5, expose (1) and supplement lamp (4) answer 1 and clear licence (2) answers
  // 0.
  return (SpecSwitchValue(IPC_SWITCH_IMAGE_LIST, ch) & bit) != 0 ? 1 : 0;
}
int32_t IPCDEVICE::IsSupportExpose(int32_t ch) const { return ImageListBit(ch, IPC_IMAGE_LIST_EXPOSE); }
int32_t IPCDEVICE::IsSupportClearLicence(int32_t ch) const { return ImageListBit(ch, IPC_IMAGE_LIST_CLEAR_LICENCE); }
int32_t IPCDEVICE::IsSupportSupplementLamp(int32_t ch) const {
  return ImageListBit(ch, IPC_IMAGE_LIST_SUPPLEMENT_LAMP);
}
int32_t IPCDEVICE::IsSupportSmartWhiteLampList(int32_t ch) const {
  return ImageListBit(ch, IPC_IMAGE_LIST_SMART_WHITE_LAMP);
}

int32_t IPCDEVICE::IsWirelessHotspotOn() const {
  if (AnsweringSpec()->wireless_hotspot == 0) return 0;
  // The access point record's last word, after its SSID text.
  int32_t on = 0;
  // The word is addressed from the end, as the last four bytes of the block, so a change to the
  // record's tail changes what is read. Copying it out avoids relying on the block's alignment.
  memcpy(&on, state.settings.wlanApInfo + sizeof(state.settings.wlanApInfo) - sizeof(on), sizeof(on));
  return on != 0 ? 1 : 0;
}

int32_t IPCDEVICE::IsWideDynamicOn(int32_t ch) const {
  // The channel only chooses between the two slots; the settings are the device's. With
  // coexistence the second slot is returned as stored, otherwise the first counts as on at the
  // value 2 alone.
  if (SpecSwitchValue(IPC_SWITCH_BACKLIGHT_COEXISTENCE, ch) != 0) return state.settings.wideDynamic[1];
  return state.settings.wideDynamic[0] == 2 ? 1 : 0;
}

int32_t IPCDEVICE::IsSupportSmartCodec(int32_t position) const {
  // The argument is a position in the channel list, unlike the channel that the switch queries
  // pass on to FindChannel. A negative one means the device itself, answered by its own document.
  if (position < 0) return state.moduleSpec.smart_codec;
  const IPCChannel* c = channelList.Get(position);
  if (c == nullptr) return 0;
  const char* text = c->GetCapabilityFlags();
  const size_t at = IPC_CHANNEL_BIT_SMART_CODEC - 1;
  // Bit 23 is character 22. A text of 22 characters has length 22, which is not above 22, so it
  // answers 0 and no character past its end is read; strnlen also bounds a text without a
  // terminator.
  return strnlen(text, IPC_CHANNEL_TEXT_SIZE) > at && text[at] == '1' ? 1 : 0;
}
