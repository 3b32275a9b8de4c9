// Image switches, scene tuning, wide dynamic range, white light, flicker,
// the status light and the lens mask: module "image" and its neighbours.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/requests/audio_image/image_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device_request_rows.h"

namespace {

// Builds the get and set requests for picture settings, status light and lens mask, and reads the
// answers into the caller's records. A get names its section and goes out through GetSpec; the
// matching OnGet method later looks the values up in pComm by commId, so it has to use the same
// module, scene and channel as the request. Setters pair a field table with a value array by
// position and send both through ImageSendSection, or through SendTableRequest where module and
// section are fixed. Scene kinds become section names through two parallel tables.
const char kImage[] = "image";
using devreq::kShort;

// Indexed by scene kind, so 3 gives "autoday". SceneIndex serves this table and kAreas alike: a
// new scene needs an entry at the same place in both and a wider range there.
const char* const kScenes[] = {"common", "day", "night", "autoday", "autonight", "shedday", "shednight"};
// Day and night have no region section of their own here; kinds 0 to 2 share the common one.
const char* const kAreas[] = {"common_area_compensation_region_info", "common_area_compensation_region_info",
                              "common_area_compensation_region_info", "autoday_area_compensation_region_info",
                              "autonight_area_compensation_region_info", "shedday_area_compensation_region_info",
                              "shednight_area_compensation_region_info"};

// Kinds outside 1..6 fall back to 0, the common scene, which keeps the index inside both tables:
// -1 and 7 both give 0.
int SceneIndex(int kind) { return kind >= 1 && kind <= 6 ? kind : 0; }

// Copies four bytes at a byte offset, so one setter can pick its field from a table. memcpy avoids
// alignment and aliasing trouble; the caller must make sure offset + 4 stays within the record.
int32_t Word(const void* record, size_t offset) {
  int32_t v = 0;
  memcpy(&v, static_cast<const char*>(record) + offset, sizeof(v));
  return v;
}

int GetSpec(QZWCOMMHLIPC* d, const char* module, const char* spec, int timeout, RecordQueue* q, DeviceRoute route,
            int* passthrough = nullptr) {
  return d->SendDeviceRequest(QZWCOMM_METHOD_GET, spec, timeout, module, q, -1, route,
                              DevSendOptions().Passthrough(passthrough));
}

// SetImageAllSwitch fills its values in exactly this order. Moving a row here without moving the
// value there would send a number under the wrong key.
const DevRequestField kSwitchAll[] = {
    {"switch_mode", DEV_FIELD_INT},        {"rotate_type", DEV_FIELD_INT},
    {"flip_type", DEV_FIELD_INT},          {"schedule_start_time", DEV_FIELD_INT},
    {"schedule_end_time", DEV_FIELD_INT},  {"night_vision_mode", DEV_FIELD_INT},
    {"main_scene_mode", DEV_FIELD_INT},
};
// Flip comes first, as in the values of SetImageFlipRotate, where mask bit 1 stands for flip and
// bit 2 for rotate.
const DevRequestField kFlipRotate[] = {{"flip_type", DEV_FIELD_INT}, {"rotate_type", DEV_FIELD_INT}};
const DevRequestField kNightVision[] = {{"night_vision_mode", DEV_FIELD_INT}};
// This table and kBacklightKey differ only in the first key, so SetWideDynamic can use one value
// array for either.
const DevRequestField kWideDynamicKey[] = {{"wide_dynamic", DEV_FIELD_INT}, {"wd_gain", DEV_FIELD_INT}};
const DevRequestField kBacklightKey[] = {{"backlight", DEV_FIELD_INT}, {"wd_gain", DEV_FIELD_INT}};
const DevRequestField kSmartWtl[] = {{"smartwtl", DEV_FIELD_INT}, {"smartwtl_level", DEV_FIELD_INT}};
const DevRequestField kWtlLevel[] = {{"wtl_intensity_level", DEV_FIELD_INT}};
const DevRequestField kFlicker[] = {{"flicker", DEV_FIELD_TEXT}};
const DevRequestField kSensorFramerate[] = {{"sensor_framerate", DEV_FIELD_INT}};
const DevRequestField kImageEnabled[] = {{"enabled", DEV_FIELD_INT}};

// The name in the parentheses of the spec text has to agree with the field table beside it.
const DevRequestSpec kFlickerSpec = {
    "SetImageFlicker",    QZWCOMM_METHOD_SET, kImage, "switch", " switch ( flicker ) ", kShort,
    DEV_FIELDS(kFlicker), DEV_REQ_CHECKED};
// The sensor frame rate belongs to module "video", section "common": what GetVideoCommon asks for
// and OnGetSensorFramerate reads.
const DevRequestSpec kSensorSpec = {
    "SetSensorFramerate",         QZWCOMM_METHOD_SET, "video", "common", " common ( sensor_framerate ) ", kShort,
    DEV_FIELDS(kSensorFramerate), DEV_REQ_CHECKED};
const DevRequestSpec kLedSpec = {"SetLedStatus",
                                 QZWCOMM_METHOD_SET,
                                 "led",
                                 "config",
                                 "config ( enabled )",
                                 QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                                 DEV_FIELDS(kImageEnabled),
                                 DEV_REQ_CHECKED};

}  // namespace

// The result points into a static table and is not null for any kind, so callers use it unchecked
// and never free it.
const char* QZWCOMMHLIPC::ImageSceneName(int sceneKind) { return kScenes[SceneIndex(sceneKind)]; }

const char* QZWCOMMHLIPC::AreaCompensationSectionName(int sceneKind) {
  return kAreas[SceneIndex(sceneKind)];
}

int QZWCOMMHLIPC::GetImageSwitch(RecordQueue* q, DeviceRoute route) {
  char section[IMAGE_SECTION_SIZE];
  if (ImageRecorderSection(section, "switch", &route) != 0) return QZWCOMMHLIPC_ERR;
  return GetSpec(this, kImage, section, kShort, q, route);
}

// Asks for plain "switch" with the route as given, whereas GetImageSwitch lets
// ImageRecorderSection choose the name first.
int QZWCOMMHLIPC::GetImageSwitchInfo(RecordQueue* q, DeviceRoute route) {
  return GetSpec(this, kImage, "switch", kShort, q, route);
}

// One request can fetch the scene and its compensation region together. The region section keeps
// its plain table name whatever ImageRecorderSection makes of the scene's, and OnGetImageOption
// looks it up under that same plain name.
int QZWCOMMHLIPC::GetImageOption(int sceneKind, RecordQueue* q, DeviceRoute route, int withArea) {
  char section[IMAGE_SECTION_SIZE];
  if (ImageRecorderSection(section, ImageSceneName(sceneKind), &route) != 0) return QZWCOMMHLIPC_ERR;
  // Room for two section names, the space between them and the terminator.
  char spec[2 * IMAGE_SECTION_SIZE + 2];
  if (withArea != 0) {
    snprintf(spec, sizeof(spec), "%s %s", section, AreaCompensationSectionName(sceneKind));
  } else {
    snprintf(spec, sizeof(spec), "%s", section);
  }
  return GetSpec(this, kImage, spec, kShort, q, route);
}

int QZWCOMMHLIPC::GetVideoCommon(RecordQueue* q, DeviceRoute route) {
  return GetSpec(this, "video", "common", kShort, q, route);
}

int QZWCOMMHLIPC::GetLedConfig(RecordQueue* q, DeviceRoute route) {
  return GetSpec(this, "led", "config", QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::GetLensMask(RecordQueue* q, DeviceRoute route) {
  return GetSpec(this, "lens_mask", "lens_mask_info", QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

// With recorder set the section always carries the channel, so channel 1 reads "chn1_switch";
// otherwise MakeChannelSectionName decides on the prefix.
int QZWCOMMHLIPC::OnGetImageSwitch(int commId, ImageSwitchInfo* info, int channel, int recorder) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  int r = recorder != 0 ? (snprintf(section, sizeof(section), "chn%d_switch", channel) > 0 ? 0 : -1)
                        : MakeChannelSectionName(section, "switch", channel, 0);
  if (r != 0) return QZWCOMMHLIPC_ERR;
  // The first five keys every firmware has decide the result.
  int result = ImageReadFields(pComm, commId, kImage, kImageSwitchFields, 5, section, info);
  // The remaining keys are read for what they give and their result is dropped, so firmware
  // without them does not fail the call. This relies on the table order: a key that may be missing
  // must not move into the first five rows.
  ImageReadFields(pComm, commId, kImage, kImageSwitchFields + 5, kImageSwitchFieldCount - 5, section, info);
  return result;
}

// The out buffer must hold IMAGE_FLICKER_TEXT_SIZE bytes, as no length is passed in.
int QZWCOMMHLIPC::OnGetImageFlicker(int commId, char* out) {
  if (out == nullptr) return QZWCOMMHLIPC_ERR;
  return DevReadText(pComm, commId, kImage, "flicker", "switch", -1, out, IMAGE_FLICKER_TEXT_SIZE);
}

int QZWCOMMHLIPC::OnGetImageOption(int commId, int sceneKind, ImageOptionInfo* info, DeviceRoute route) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  if (ImageRecorderSection(section, ImageSceneName(sceneKind), &route) != 0) return QZWCOMMHLIPC_ERR;
  // A scene read is best effort, as firmware leaves out the keys it lacks;
  // but an answer without one key of the scene did not answer for it.
  int found = 0;
  // One key per call, so each success is counted by itself and a missing key does not hide the
  // others.
  for (int i = 0; i < kImageOptionFieldCount; ++i)
    found += ImageReadFields(pComm, commId, kImage, &kImageOptionFields[i], 1, section, info) == 0 ? 1 : 0;
  const char* area = AreaCompensationSectionName(sceneKind);
  int n = pComm != nullptr ? pComm->GetGroupValueCount("x_coor", area, commId, kImage) : 0;
  // A failed count, like a null pComm, is stored as 0 regions. The count can exceed one although
  // info->region has room for a single region.
  info->regionCount = n > 0 ? n : 0;
  // The result is left out on purpose of the return value below: only the scene's own keys decide
  // success.
  if (n > 0) ImageReadFields(pComm, commId, kImage, kImageRegionFields, kImageRegionFieldCount, area, &info->region, 0);
  return found > 0 ? 0 : QZWCOMMHLIPC_ERR;
}

int QZWCOMMHLIPC::OnGetSensorFramerate(int commId, FlickerSettingInfo* info) {
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(&info->sensorFramerate, "sensor_framerate", "common", commId, "video");
}

int QZWCOMMHLIPC::OnGetLedConfig(int commId, int* enabled) {
  if (enabled == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(enabled, "enabled", "config", commId, "led");
}

// GetLensMask sends the plain section name along with its route, while the value is looked up
// under the channel's name. The route given here must therefore carry the same channel and
// nvrForward as the request.
int QZWCOMMHLIPC::OnGetLensMask(int commId, int* enabled, DeviceRoute route) {
  if (enabled == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(section, "lens_mask_info", route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(enabled, "enabled", section, commId, "lens_mask");
}

// Sends one option, with its companion key if it has one, out of a full record. IMAGE_REQ_NOT_SENT
// means the option kind has no keys under the given support flags, so no answer will follow;
// QZWCOMMHLIPC_ERR covers a null record or a section that could not be named.
int QZWCOMMHLIPC::SetImageOption(const ImageOptionInfo* info, int optionKind, RecordQueue* q, DeviceRoute route,
                                 int sceneKind, int expLevelSupported, int smartIrSupported) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  const ImageOptionKeys* keys = ImageOptionKeysOf(optionKind, expLevelSupported, smartIrSupported);
  if (keys == nullptr) return IMAGE_REQ_NOT_SENT;
  char section[IMAGE_SECTION_SIZE];
  // ImageRecorderSection gets the route by address, so this call has to stay ahead of the send
  // that uses the route.
  if (ImageRecorderSection(section, ImageSceneName(sceneKind), &route) != 0) return QZWCOMMHLIPC_ERR;
  DevRequestField fields[2] = {{keys->key, DEV_FIELD_INT}, {keys->secondKey, DEV_FIELD_INT}};
  // Both words are read even when there is no second key, so secondOffset must lie within the
  // record in every row of the key table. Offsets count from the start of ImageOptionInfo.
  DevFieldValue values[2] = {DevNumber(Word(info, keys->offset)), DevNumber(Word(info, keys->secondOffset))};
  // A null second key must not reach the sender; a count of 1 keeps that row out.
  int count = keys->secondKey != nullptr ? 2 : 1;
  if (optionKind == IMAGE_OPT_WB_TYPE && info->wbType == 1) {
    // A locked white balance is locked from here: the remote source.
    fields[1] = {"lock_source", DEV_FIELD_INT};
    // This replaces any second pair taken from the table. With wbType 1 the request holds the
    // option's first key and lock_source 0; other types keep the table's pair and count.
    values[1] = DevNumber(0);
    count = 2;
  }
  return ImageSendSection(this, "SetImageOption", QZWCOMM_METHOD_SET, kImage, section, fields, values, count, kShort,
                          q, route);
}

int QZWCOMMHLIPC::SetImageFlipRotate(const ImageSwitchInfo* info, int mask, RecordQueue* q, DeviceRoute route) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(section, "switch", route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
  // Slots stay in place when a bit is clear, since values match kFlipRotate by position. Mask 2
  // gives an empty flip slot and the rotate value, still with a count of 2.
  DevFieldValue values[2] = {(mask & 1) != 0 ? DevNumber(info->flipType) : DevNone(),
                             (mask & 2) != 0 ? DevNumber(info->rotateType) : DevNone()};
  // Bits above the lowest two are ignored, so mask 4 sends nothing, just like 0.
  if ((mask & 3) == 0) return IMAGE_REQ_NOT_SENT;
  return ImageSendSection(this, "SetImageFlipRotate", QZWCOMM_METHOD_SET, kImage, section, kFlipRotate, values, 2,
                          kShort, q, route);
}

int QZWCOMMHLIPC::SetImageAllSwitch(const ImageSwitchInfo* info, RecordQueue* q, DeviceRoute route) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  if (ImageRecorderSection(section, "switch", &route) != 0) return QZWCOMMHLIPC_ERR;
  // main_scene_mode goes out only when listSceneMode is 1. OnGetImageSceneMode fills that flag, so
  // the record should have passed through it before this call, or the scene mode is left out.
  DevFieldValue values[] = {DevNumber(info->switchMode),        DevNumber(info->rotateType),
                            DevNumber(info->flipType),          DevNumber(info->scheduleStartTime),
                            DevNumber(info->scheduleEndTime),   DevNumber(info->nightVisionMode),
                            info->listSceneMode == 1 ? DevNumber(info->mainSceneMode) : DevNone()};
  return ImageSendSection(this, "SetImageAllSwitch", QZWCOMM_METHOD_SET, kImage, section, kSwitchAll, values, 7,
                          kShort, q, route);
}

int QZWCOMMHLIPC::SetNightVisionMode(const ImageSwitchInfo* info, RecordQueue* q, DeviceRoute route) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  char section[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(section, "switch", route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
  DevFieldValue values[] = {DevNumber(info->nightVisionMode)};
  return ImageSendSection(this, "SetNightVisionMode", QZWCOMM_METHOD_SET, kImage, section, kNightVision, values, 1,
                          kShort, q, route);
}

int QZWCOMMHLIPC::SetWideDynamic(int useWideDynamicKey, int enable, int wdGain, RecordQueue* q, DeviceRoute route) {
  char section[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(section, "common", route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
  // Without the wide-dynamic key the backlight mode carries it: 2 wide_dynamic, 0 off.
  int value = useWideDynamicKey != 0 ? enable : (enable != 0 ? 2 : 0);
  // The gain goes along only while the function is on. Enable 1 with gain 50 sends wide_dynamic 1
  // and wd_gain 50, or backlight 2 and wd_gain 50 without the key; enable 0 sends a 0 and no gain.
  DevFieldValue values[] = {DevNumber(value), value != 0 ? DevNumber(wdGain) : DevNone()};
  return ImageSendSection(this, "SetWideDynamic", QZWCOMM_METHOD_SET, kImage, section,
                          useWideDynamicKey != 0 ? kWideDynamicKey : kBacklightKey, values, 2, kShort, q, route);
}

// The two paths differ in section as well as keys: the smart path writes smartwtl to "common", the
// other writes wtl_intensity_level to "switch" and ignores smartWtlMode. On the smart path, mode 2
// with level 40 sends both numbers, while mode 1 sends the mode alone.
int QZWCOMMHLIPC::SetWhiteLampLevel(int smartWtlMode, int level, int smartPath, RecordQueue* q, DeviceRoute route) {
  char section[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(section, smartPath != 0 ? "common" : "switch", route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  if (smartPath != 0) {
    // The level is the manual mode's (2) only.
    DevFieldValue values[] = {DevNumber(smartWtlMode), smartWtlMode == 2 ? DevNumber(level) : DevNone()};
    return ImageSendSection(this, "SetWhiteLampLevel", QZWCOMM_METHOD_SET, kImage, section, kSmartWtl, values, 2,
                            kShort, q, route);
  }
  DevFieldValue values[] = {DevNumber(level)};
  return ImageSendSection(this, "SetWhiteLampLevel", QZWCOMM_METHOD_SET, kImage, section, kWtlLevel, values, 1,
                          kShort, q, route);
}

// The text is passed on as given, without a check against a list of accepted values; only null is
// refused.
int QZWCOMMHLIPC::SetImageFlicker(const char* flicker, RecordQueue* q, DeviceRoute route) {
  if (flicker == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue values[] = {DevText(flicker)};
  return SendTableRequest(kFlickerSpec, values, q, route);
}

int QZWCOMMHLIPC::OnSetImageFlicker(int) { return 0; }

int QZWCOMMHLIPC::SetSensorFramerate(const FlickerSettingInfo* info, RecordQueue* q, DeviceRoute route) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  DevFieldValue values[] = {DevNumber(info->sensorFramerate)};
  return SendTableRequest(kSensorSpec, values, q, route);
}

int QZWCOMMHLIPC::OnSetSensorFramerate(int) { return 0; }

int QZWCOMMHLIPC::SetLedStatus(int enabled, RecordQueue* q, DeviceRoute route) {
  // Any nonzero input becomes 1, so the key only ever carries 0 or 1.
  DevFieldValue values[] = {DevNumber(enabled != 0 ? 1 : 0)};
  return SendTableRequest(kLedSpec, values, q, route);
}

// Shares the single "enabled" field table with the status light, but needs a section named for the
// channel and so cannot use a fixed spec like kLedSpec.
int QZWCOMMHLIPC::SetLensMask(int enabled, RecordQueue* q, DeviceRoute route) {
  char section[IMAGE_SECTION_SIZE];
  if (MakeChannelSectionName(section, "lens_mask_info", route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  DevFieldValue values[] = {DevNumber(enabled != 0 ? 1 : 0)};
  return ImageSendSection(this, "SetLensMask", QZWCOMM_METHOD_SET, "lens_mask", section, kImageEnabled, values, 1,
                          QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}
