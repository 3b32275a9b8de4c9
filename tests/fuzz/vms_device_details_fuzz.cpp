// Fuzz target: the device records of the VMS device detail replies and the
// capability sections inside them, JSON texts the reader parses and walks
// itself: one section's text read into its blocks (as a standalone device
// or as a channel of a recorder), or one device object read whole (plain
// values, every section, the device manager's address). Every text lands
// terminated within its field, every count within its array.
//
// Input: one byte choosing the section (or, past the sections, a whole
// device of either reply), one byte whose low bit makes the record a
// channel of a recorder, then the text.
// orvex-fuzz-libs: orvex_requests
// orvex-fuzz-options: -max_len=32768
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/requests/vms/vms_capability_sections.h"
#include "engine/requests/vms/vms_region_device.h"
#include "engine/requests/vms/vms_region_device_read.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void CountWithin(int32_t count, int32_t most) {
  if (count < 0 || count > most) abort();
}

void CheckTexts(const QZWRegionDevice_s& d) {
  fuzz::Terminated(d.devId, sizeof(d.devId));
  fuzz::Terminated(d.deviceName, sizeof(d.deviceName));
  fuzz::Terminated(d.deviceModel, sizeof(d.deviceModel));
  fuzz::Terminated(d.macAddress, sizeof(d.macAddress));
  fuzz::Terminated(d.parentOnlineStatus, sizeof(d.parentOnlineStatus));
  fuzz::Terminated(d.password, sizeof(d.password));
  fuzz::Terminated(d.channelName, sizeof(d.channelName));
  fuzz::Terminated(d.deviceManager.url, sizeof(d.deviceManager.url));
  fuzz::Terminated(d.basicInfo.deviceModel, sizeof(d.basicInfo.deviceModel));
  fuzz::Terminated(d.basicInfo.barcode, sizeof(d.basicInfo.barcode));
  fuzz::Terminated(d.basicInfo.manufacturerName, sizeof(d.basicInfo.manufacturerName));
  fuzz::Terminated(d.moduleSpec.app_version, sizeof(d.moduleSpec.app_version));
  fuzz::Terminated(d.moduleSpec.timing_reboot_version, sizeof(d.moduleSpec.timing_reboot_version));
  for (int i = 0; i < MODULE_SPEC_VERSION_SLOTS; ++i) {
    fuzz::Terminated(d.moduleSpec.streaming_support_versions[i], MODULE_SPEC_TEXT_SIZE);
    fuzz::Terminated(d.moduleSpec.p2p_support_versions[i], MODULE_SPEC_TEXT_SIZE);
  }
  fuzz::Terminated(d.aiEnhance.peopleGalleryVer, sizeof(d.aiEnhance.peopleGalleryVer));
  for (int i = 0; i < QZW_REGION_DEVICE_SCALES; ++i) {
    fuzz::Terminated(d.playbackScales[i].value, sizeof(d.playbackScales[i].value));
  }
}

void CheckCounts(const QZWRegionDevice_s& d) {
  CountWithin(d.moduleSpec.streaming_count, MODULE_SPEC_VERSION_SLOTS);
  CountWithin(d.moduleSpec.relay_count, MODULE_SPEC_VERSION_SLOTS);
  CountWithin(d.moduleSpec.p2p_count, MODULE_SPEC_VERSION_SLOTS);
  CountWithin(d.moduleSpec.exstreams_count, MODULE_SPEC_VERSION_SLOTS);
  CountWithin(d.speaker.samplingRateCount, QZW_AUDIO_SAMPLING_RATES);
  CountWithin(d.speaker.decodeTypeCount, QZW_AUDIO_CODECS);
  CountWithin(d.microphone.encodeTypeCount, QZW_AUDIO_CODECS);
  CountWithin(d.microphone.bitrateCount, QZW_AUDIO_BITRATES);
  CountWithin(d.alarmAudioType.count, QZW_ALARM_AUDIO_TYPES);
  CountWithin(d.playbackScaleCount, QZW_REGION_DEVICE_SCALES);
  CountWithin(d.fishEye.top_display_count, FISH_EYE_TOP_MODES);
  CountWithin(d.fishEye.wall_display_count, FISH_EYE_WALL_MODES);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 32768) return 0;
  fuzz::Input in(data, size);
  const uint32_t kind = in.Below(VMS_SECTION_COUNT + 2);
  const bool recorderChannel = in.Flag();
  const std::string text = fuzz::Text(in.Rest());
  QZWRegionDevice_s device;
  QZWRegionDeviceInit(&device);
  if (kind < VMS_SECTION_COUNT) {
    VmsReadCapabilitySection(static_cast<VmsSectionId>(kind), text.c_str(), recorderChannel, &device);
  } else {
    cJSON* object = cJSON_Parse(text.c_str());
    VmsReadRegionDevice(object, kind == VMS_SECTION_COUNT ? VMS_DETAIL_ONE_DEVICE : VMS_DETAIL_PAGE_ELEMENT, &device);
    cJSON_Delete(object);
  }
  CheckTexts(device);
  CheckCounts(device);
  QZWRegionDeviceWipe(&device);
  return 0;
}
