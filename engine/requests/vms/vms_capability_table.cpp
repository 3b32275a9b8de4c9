// The capability sections of a cloud device record as data: each section's
// keys, the blocks it clears and its rows (the module document's rows are in
// vms_module_spec_rows.cpp). Sections are listed in the order they are read.
#include <stddef.h>
#include <string.h>

#include "engine/requests/vms/vms_capability_table.h"

namespace {

// A name's position in its list is the value stored for it: an ENUM_LIST row turns "22.05" into 2,
// and a text equal to no name into -1. Inserting or reordering names therefore renumbers what
// readers of the field see. New names belong at the end.
VMS_CAP_LITERALS(kSamplingRates, "8", "16", "22.05", "44.1", "48");
// The codecs as the device's own audio answers list them.
VMS_CAP_LITERALS(kCodecs, "AAC", "G711", "AC3", "DTS", "G711alaw", "G711ulaw", "PCM", "OPUS", "G726", "ADPCM");
VMS_CAP_LITERALS(kBitrates, "AAC_16", "AAC_32", "AAC_64", "MP2L2_32");
// "off" must stay at 0 and "on" at 1: message push and media encryption both look their texts up
// here, so swapping the two would invert both fields.
VMS_CAP_LITERALS(kOffOn, "off", "on");
// The HOLDS form tests for a row's one literal, so each lamp needs a list of its own, although
// both are looked for under the same key.
VMS_CAP_LITERALS(kInfraredLamp, "infrared_lamp");
VMS_CAP_LITERALS(kWhiteLamp, "white_lamp");
// Used as flags, not as indexes: the modes are worth 1, 2, 4 and 8 in this order, so a device
// listing "inf_night_vision" and "auto" stores 1 | 8 = 9.
VMS_CAP_LITERALS(kNightVision, "inf_night_vision", "md_night_vision", "wtl_night_vision", "auto");
// Flags as well: "tour" is bit 3 and "preset" bit 4, so the two together store 8 | 16 = 24. The
// last name, "tilt_scan", is bit 7, worth 128.
VMS_CAP_LITERALS(kParkModes, "auto_scan", "frame_scan", "random_scan", "tour", "preset", "pattern", "panorama_scan",
                 "tilt_scan");
// The two names match the two entries of VmsFishEyeValues::setModes; a third name would need a
// larger array there, and that changes the count its static_assert checks.
VMS_CAP_LITERALS(kSetModes, "top", "wall");
VMS_CAP_LITERALS(kTopModes, "win_plane_top", "360D", "180D", "cylinder", "win_plane_top_quad");
VMS_CAP_LITERALS(kWallModes, "win_plane_wall", "longitude", "calib");

// Offset of a field that sits directly in the device record. Fields inside a block go through
// VMS_CAP_AT, which adds the block's own offset.
#define DEV(member) offsetof(QZWRegionDevice_s, member)
// Initialises one VmsClearRange, offset first and size second. The null pointer is never followed,
// because sizeof does not evaluate its operand.
#define BLOCK(member) {DEV(member), sizeof(((QZWRegionDevice_s*)nullptr)->member)}
// The size of 0 is what marks the range unused; offset 0 alone could not, since it is also where
// the record's first member lies.
#define NO_BLOCK {0, 0}

// ---- device information ("device_info") ----
#define BI(member) VMS_CAP_AT(basicInfo, DeviceBasicInfo, member)
// The size is taken from the member itself, so the cut follows the field when its capacity
// changes. This holds only for a char array member: for a pointer it would give the pointer's
// size.
#define BI_TEXT(key, member) \
  VMS_CAP_SCALAR("basic_info", key, VMS_CAP_TEXT, BI(member), VMS_CAP_BYTES(DeviceBasicInfo, member))
// Two groups of the section, "basic_info" and "info", fill the one basicInfo block. The mac is
// kept as a 64-bit number, not as text, so its row must give eight bytes.
const VmsCapRow kDeviceInfoRows[] = {
    BI_TEXT("device_model", deviceModel), BI_TEXT("device_name", deviceName), BI_TEXT("fw_cur_id", fwCurId),
    BI_TEXT("device_type", deviceType),   BI_TEXT("device_info", deviceInfo), BI_TEXT("hw_id", hwId),
    VMS_CAP_SCALAR("basic_info", "mac", VMS_CAP_INT64_DIGITS, BI(mac), sizeof(int64_t)),
    BI_TEXT("sw_version", swVersion),     BI_TEXT("dev_id", devId),           BI_TEXT("barcode", barcode),
    BI_TEXT("hw_version", hwVersion),
    VMS_CAP_SCALAR("basic_info", "features", VMS_CAP_INT, BI(features), sizeof(int32_t)),
    BI_TEXT("manufacturer_name", manufacturerName),
    VMS_CAP_SCALAR("info", "md_reg_num", VMS_CAP_INT, BI(mdRegNum), sizeof(int32_t)),
    VMS_CAP_SCALAR("info", "roi_reg_num", VMS_CAP_INT, BI(roiRegNum), sizeof(int32_t)),
};

// ---- audio ("audio_capability") ----
#define SPK(member) VMS_CAP_AT(speaker, SpeakerCapabilityInfo, member)
#define MIC(member) VMS_CAP_AT(microphone, MicrophoneCapabilityInfo, member)
// `literals` is passed by name and its address taken here. `cap` counts entries, while the size is
// that of one entry. `at` and `count` must already be offsets from the start of the record, as SPK
// and MIC make them. With no overLine, a list over its cap is cut without a logged line.
#define AUDIO_LIST(side, key, at, literals, cap, count) \
  VMS_CAP_ROW(side, key, VMS_CAP_ENUM_LIST, VMS_CAP_ANY, at, sizeof(int32_t), &literals, cap, count, 0, nullptr)
#define AUDIO_INT(side, key, at) VMS_CAP_SCALAR(side, key, VMS_CAP_INT, at, sizeof(int32_t))
// Speaker and microphone share the codec list, so an index means the same on both sides: "AAC" is
// 0 and "OPUS" is 7. Entries past a list's count stay 0 from the clearing, which is also a valid
// index, so readers must go by the count.
const VmsCapRow kAudioRows[] = {
    AUDIO_LIST("device_speaker", "sampling_rate", SPK(samplingRates), kSamplingRates, QZW_AUDIO_SAMPLING_RATES,
               SPK(samplingRateCount)),
    AUDIO_INT("device_speaker", "channels", SPK(channels)),
    AUDIO_LIST("device_speaker", "decode_type", SPK(decodeTypes), kCodecs, QZW_AUDIO_CODECS, SPK(decodeTypeCount)),
    AUDIO_INT("device_speaker", "volume", SPK(volume)),
    AUDIO_INT("device_speaker", "mute", SPK(mute)),
    AUDIO_LIST("device_microphone", "sampling_rate", MIC(samplingRates), kSamplingRates, QZW_AUDIO_SAMPLING_RATES,
               MIC(samplingRateCount)),
    AUDIO_INT("device_microphone", "channels", MIC(channels)),
    AUDIO_LIST("device_microphone", "encode_type", MIC(encodeTypes), kCodecs, QZW_AUDIO_CODECS, MIC(encodeTypeCount)),
    AUDIO_LIST("device_microphone", "bitrate", MIC(bitrates), kBitrates, QZW_AUDIO_BITRATES, MIC(bitrateCount)),
    AUDIO_INT("device_microphone", "volume", MIC(volume)),
    AUDIO_INT("device_microphone", "mute", MIC(mute)),
    AUDIO_INT("device_microphone", "vad", MIC(vad)),
    AUDIO_INT("device_microphone", "input_device_type", MIC(inputDeviceType)),
    AUDIO_INT("device_microphone", "noise_cancelling", MIC(noiseCancelling)),
    AUDIO_INT("device_microphone", "aec", MIC(aec)),
};

// ---- movement ("motor", "ptz"): keys under "capability" named as the fields ----
#define MOTOR_INT(member) \
  VMS_CAP_SCALAR("capability", #member, VMS_CAP_INT, VMS_CAP_AT(motor, MotorCapabilityInfo, member), sizeof(int32_t))
// The field's name is turned into the JSON key, so renaming a member of MotorCapabilityInfo
// silently changes the key that is looked up.
#define MOTOR_DOUBLE(member) \
  VMS_CAP_SCALAR("capability", #member, VMS_CAP_DOUBLE, VMS_CAP_AT(motor, MotorCapabilityInfo, member), sizeof(double))
// No row names a default, so a missing key leaves the cleared 0, which cannot be told from a 0 the
// device reported.
const VmsCapRow kMotorRows[] = {
    MOTOR_INT(x_coord_min),      MOTOR_INT(x_coord_max),           MOTOR_INT(y_coord_min),
    MOTOR_INT(y_coord_max),      MOTOR_INT(x_max_speed),           MOTOR_INT(y_max_speed),
    MOTOR_INT(simultaneous),     MOTOR_INT(preset),                MOTOR_INT(calibrate),
    MOTOR_INT(scan_tour),        MOTOR_INT(multipoint_tour),       MOTOR_INT(panorama),
    MOTOR_INT(picture_number),   MOTOR_INT(panorama_x_coord_start), MOTOR_INT(panorama_x_coord_end),
    MOTOR_DOUBLE(overlap_width_percent), MOTOR_DOUBLE(distortion_correction_k1),
    MOTOR_DOUBLE(distortion_correction_k2),
};

#define PTZ(member) VMS_CAP_AT(ptz, PTZCapabilityInfo, member)
// The byte count is given by hand and must fit both the form and the field: 4 for ints and floats,
// sizeof(double) for doubles.
#define PTZ_SCALAR(form, member, bytes) VMS_CAP_SCALAR("capability", #member, form, PTZ(member), bytes)
// A range of two 4-byte entries, with no count kept. Of [0, 90, 180] the first two stay; of [90]
// the second entry stays at the cleared 0, and nothing records that it was missing.
#define PTZ_PAIR(form, member) \
  VMS_CAP_ROW("capability", #member, form, VMS_CAP_ANY, PTZ(member), 4, nullptr, 2, VMS_CAP_NO_COUNT, 0, nullptr)
// Several keys, such as "picture_number" and "overlap_width_percent", also occur in the motor
// rows. They are read from another section into another block, so neither set overwrites the
// other.
const VmsCapRow kPtzRows[] = {
    PTZ_PAIR(VMS_CAP_FLOAT_LIST, position_pan_range),
    PTZ_PAIR(VMS_CAP_FLOAT_LIST, position_tilt_range),
    PTZ_PAIR(VMS_CAP_FLOAT_LIST, position_zoom_range),
    PTZ_PAIR(VMS_CAP_INT_LIST, park_time_range),
    PTZ_PAIR(VMS_CAP_INT_LIST, tour_stay_time_range),
    PTZ_SCALAR(VMS_CAP_FLOAT, speed_pan_max, sizeof(float)),
    PTZ_SCALAR(VMS_CAP_FLOAT, speed_tilt_max, sizeof(float)),
    PTZ_SCALAR(VMS_CAP_FLOAT, speed_zoom_max, sizeof(float)),
    PTZ_SCALAR(VMS_CAP_INT, home_position_mode, 4),
    PTZ_SCALAR(VMS_CAP_INT, absolute_move_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, relative_move_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, continuous_move_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, preset_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, preset_number_max, 4),
    PTZ_SCALAR(VMS_CAP_INT, tour_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, tour_number_max, 4),
    PTZ_SCALAR(VMS_CAP_INT, tour_spots_number_max, 4),
    PTZ_SCALAR(VMS_CAP_INT, park_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, calibrate_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, scan_tour_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, multipoint_tour_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, panorama_supported, 4),
    PTZ_SCALAR(VMS_CAP_INT, picture_number, 4),
    PTZ_SCALAR(VMS_CAP_INT, panorama_x_coord_start, 4),
    PTZ_SCALAR(VMS_CAP_INT, panorama_x_coord_end, 4),
    PTZ_SCALAR(VMS_CAP_DOUBLE, overlap_width_percent, sizeof(double)),
    PTZ_SCALAR(VMS_CAP_DOUBLE, distortion_correction_k1, sizeof(double)),
    PTZ_SCALAR(VMS_CAP_DOUBLE, distortion_correction_k2, sizeof(double)),
    VMS_CAP_ROW("capability", "park_support_mode_list", VMS_CAP_FLAGS, VMS_CAP_ANY, PTZ(park_support_mode_list), 4,
                &kParkModes, 0, VMS_CAP_NO_COUNT, 0, nullptr),
};

// ---- fields of the record itself: message push, media encryption, playback scales ----
const VmsCapRow kMsgPushRows[] = {
    // The one channel these records are asked for.
    VMS_CAP_ROW("chn1_msg_push_info", nullptr, VMS_CAP_ENUM_CHILDREN, VMS_CAP_ANY, DEV(msgPush), 4, &kOffOn, 0,
                VMS_CAP_NO_COUNT, 0, nullptr),
};
// Only the first child decides here, whereas the message push row lets the last one decide. Its
// section clears nothing, so a missing text leaves mediaEncrypt as it was before the read.
const VmsCapRow kMediaEncryptRows[] = {
    VMS_CAP_ROW("media_encrypt", nullptr, VMS_CAP_ENUM_FIRST, VMS_CAP_ANY, DEV(mediaEncrypt), 4, &kOffOn, 0,
                VMS_CAP_NO_COUNT, 0, nullptr),
};
// These are fields of the record itself, yet their section does clear them: both the table and its
// count are listed as blocks, so no old count can outlive its entries. The size is that of one
// whole scale entry and the cap is the number of entries.
const VmsCapRow kPlaybackScaleRows[] = {
    VMS_CAP_ROW("scale_capability", nullptr, VMS_CAP_SCALES, VMS_CAP_ANY, DEV(playbackScales),
                sizeof(QZWScaleCapability_s), nullptr, QZW_REGION_DEVICE_SCALES, DEV(playbackScaleCount), 0, nullptr),
};

// ---- image ("image_capability", "switch") ----
#define IMG(member) VMS_CAP_AT(image, ImageCapabilityInfo, member)
// The first two rows read the same key, each asking for its own lamp, so a device that lists both
// lamps sets both fields. The night vision modes share one integer as flags.
const VmsCapRow kImageRows[] = {
    VMS_CAP_ROW("supplement_lamp", "supplement_lamp_type", VMS_CAP_HOLDS, VMS_CAP_ANY, IMG(supplement_lamp_type0), 4,
                &kInfraredLamp, 0, VMS_CAP_NO_COUNT, 0, nullptr),
    VMS_CAP_ROW("supplement_lamp", "supplement_lamp_type", VMS_CAP_HOLDS, VMS_CAP_ANY, IMG(supplement_lamp_type1), 4,
                &kWhiteLamp, 0, VMS_CAP_NO_COUNT, 0, nullptr),
    VMS_CAP_ROW("supplement_lamp", "night_vision_mode_range", VMS_CAP_FLAGS, VMS_CAP_ANY, IMG(night_vision_modes), 4,
                &kNightVision, 0, VMS_CAP_NO_COUNT, 0, nullptr),
    VMS_CAP_SCALAR("clear_licence", "clear_licence_supported", VMS_CAP_INT, IMG(clear_licence_supported), 4),
    VMS_CAP_SCALAR("smart_white_lamp", "smart_white_lamp_supported", VMS_CAP_INT, IMG(smart_white_lamp_supported), 4),
};

// These keys sit at the root of the section's text, so the second path key is null; in "ptz" and
// "motor" the values lie one level down, under "capability".
#define SWITCH_INT(key, member) \
  VMS_CAP_SCALAR(key, nullptr, VMS_CAP_INT, VMS_CAP_AT(imageSwitch, ImageSwitchInfo, member), 4)
const VmsCapRow kSwitchRows[] = {
    SWITCH_INT("switch_mode", switchMode),
    SWITCH_INT("rotate_type", rotateType),
    SWITCH_INT("flip_type", flipType),
    SWITCH_INT("schedule_start_time", scheduleStartTime),
    SWITCH_INT("schedule_end_time", scheduleEndTime),
    SWITCH_INT("main_scene_mode", mainSceneMode),
    SWITCH_INT("night_vision_mode", nightVisionMode),
    SWITCH_INT("wtl_intensity_level", wtlIntensityLevel),
    SWITCH_INT("clear_licence_plate_mode", clearLicencePlateMode),
};

// ---- detections and AI ("smart_detection", "ai_enhance_capability",
// "alarm_audio_type_capability") ----
#define SD(key, member) \
  VMS_CAP_SCALAR("capability", key, VMS_CAP_INT, VMS_CAP_AT(smartDetection, SmartDetectionInfo, member), 4)
// Region exiting has no key of its own in this section: its flag stays 0.
const VmsCapRow kSmartDetectionRows[] = {
    SD("intrusion_detection", intrusion),         SD("people_detection", people),
    SD("linecrossing_detection", linecrossing),   SD("regionentrance_detection", regionentrance),
    SD("loitering_detection", loitering),         SD("gathering_detection", gathering),
    SD("fastmoving_detection", fastmoving),       SD("parking_detection", parking),
    SD("unattendedbaggage_detection", unattendedbaggage), SD("objectremove_detection", objectremove),
    SD("abandonandtaken_detection", abandonandtaken), SD("face_detection", face),
    SD("vehicle_detection", vehicle),             SD("scenechange_detection", scenechange),
    SD("defocus_detection", defocus),             SD("audioexception_detection", audioexception),
    SD("cry_detection", cry),
};

#define AI(member) VMS_CAP_AT(aiEnhance, QZWAIEnhanceCapability_s, member)
// The group is a parameter because the version texts come from two of them, "face_enhance" and
// "people_gallery".
#define AI_TEXT(group, key, member) \
  VMS_CAP_SCALAR(group, key, VMS_CAP_TEXT, AI(member), VMS_CAP_BYTES(QZWAIEnhanceCapability_s, member))
// A device that gives no number of family faces keeps this many.
const int32_t kFamilyFaceDefault = 5;
// "family_face_max_num" is read twice on purpose. A missing key gives familyFaceMaxNum 5 and
// familyFaceMaxReported 0; a reported 5 gives 5 and 1. Only the second field tells the default
// from a real answer.
const VmsCapRow kAiEnhanceRows[] = {
    VMS_CAP_SCALAR("traditional_enhance", "people_enhance_ver", VMS_CAP_INT, AI(peopleEnhanceVer), 4),
    VMS_CAP_SCALAR("traditional_enhance", "vehicle_enhance_ver", VMS_CAP_INT, AI(vehicleEnhanceVer), 4),
    VMS_CAP_ROW("face_enhance", "family_face_max_num", VMS_CAP_INT, VMS_CAP_HAS_DEFAULT, AI(familyFaceMaxNum), 4,
                nullptr, 0, VMS_CAP_NO_COUNT, kFamilyFaceDefault, nullptr),
    VMS_CAP_SCALAR("face_enhance", "family_face_max_num", VMS_CAP_PRESENT, AI(familyFaceMaxReported), 4),
    AI_TEXT("face_enhance", "face_gallery_ver", faceGalleryVer),
    AI_TEXT("face_enhance", "face_compare_ver", faceCompareVer),
    AI_TEXT("people_gallery", "people_gallery_ver", peopleGalleryVer),
};

#define AAT(member) VMS_CAP_AT(alarmAudioType, AlarmAudioTypeCapabilityInfo, member)
// Alarm types are stored as the numbers the device sends, with no literals to look up. A maximum
// left at 0 by the last row is settled afterwards by FinishAlarmAudioType.
const VmsCapRow kAlarmAudioTypeRows[] = {
    VMS_CAP_ROW("capability", "alarm_type", VMS_CAP_INT_LIST, VMS_CAP_ANY, AAT(alarmTypes), 4, nullptr,
                QZW_ALARM_AUDIO_TYPES, AAT(count), 0, nullptr),
    VMS_CAP_SCALAR("capability", "event_separate_audio_alarm_support", VMS_CAP_INT, AAT(eventSeparateAudioAlarmSupport),
                   4),
    VMS_CAP_SCALAR("capability", "usr_def_audio_alarm_support", VMS_CAP_INT, AAT(usrDefAudioAlarmSupport), 4),
    VMS_CAP_SCALAR("capability", "usr_def_audio_alarm_max_num", VMS_CAP_INT, AAT(usrDefAudioAlarmMaxNum), 4),
};

// Runs after the rows because it weighs two of their values against each other. The rows wrote
// straight into the record, so it works on device and needs neither the target nor the recorder
// flag.
void FinishAlarmAudioType(void*, QZWRegionDevice_s* device, bool) {
  AlarmAudioTypeCapabilityInfo* a = &device->alarmAudioType;
  // A reported maximum of 0 and a missing one are treated alike: both take the default when user
  // audio is supported. Without support the maximum stays as read.
  if (a->usrDefAudioAlarmSupport != 0 && a->usrDefAudioAlarmMaxNum == 0) {
    a->usrDefAudioAlarmMaxNum = QZW_ALARM_USER_AUDIO_DEFAULT;
  }
}

// ---- fish-eye lens ("fish_eye"): its values, then the model's block ----
#define FE(member) offsetof(VmsFishEyeValues, member)
// Offsets here count from VmsFishEyeValues, not from the device record, so these rows are valid
// only in a section whose target is VMS_CAP_TARGET_FISH_EYE.
#define FE_INT(key, member) VMS_CAP_SCALAR("capability", key, VMS_CAP_INT, FE(member), 4)
// Takes bare member names for both the list and its count and makes the offsets itself, unlike
// AUDIO_LIST, which expects finished offsets.
#define FE_LIST(key, member, literals, cap, count) \
  VMS_CAP_ROW("capability", key, VMS_CAP_ENUM_LIST, VMS_CAP_ANY, FE(member), 4, &literals, cap, FE(count), 0, nullptr)
// Each row carries its own offset, so the rows need not follow the member order of
// VmsFishEyeValues. The caps must equal the array sizes there, because each count lies directly
// behind its array.
const VmsCapRow kFishEyeRows[] = {
    FE_LIST("set_mode", setModes, kSetModes, 2, setModeCount),
    FE_LIST("top_display_mode", topDisplayModes, kTopModes, FISH_EYE_TOP_MODES, topDisplayModeCount),
    FE_LIST("wall_display_mode", wallDisplayModes, kWallModes, FISH_EYE_WALL_MODES, wallDisplayModeCount),
    FE_INT("osd_in_video", osdInVideo),
    FE_INT("video_type", videoType),
    // A lens that says nothing of its calibration is calibrated.
    VMS_CAP_ROW("capability", "center_calibration", VMS_CAP_INT, VMS_CAP_HAS_DEFAULT, FE(centerCalibration), 4,
                nullptr, 0, VMS_CAP_NO_COUNT, 1, nullptr),
    FE_INT("invalid_pixel", invalidPixel),
    FE_INT("circle_center_x", circleCenterX),
    FE_INT("circle_center_y", circleCenterY),
    FE_INT("radius", radius),
};

// The cast holds only because this section's target is the fish-eye values. The section clears no
// block of its own: the record's fishEye is made here from the values the rows left, so this must
// run after them.
void FinishFishEye(void* target, QZWRegionDevice_s* device, bool) {
  VmsFishEyeValues* v = static_cast<VmsFishEyeValues*>(target);
  // The circle of an uncalibrated lens means nothing.
  if (v->centerCalibration == 0) v->invalidPixel = v->circleCenterX = v->circleCenterY = v->radius = 0;
  // A flat copy, taken after the zeroing above so that it carries the final values. Copying the
  // bytes avoids walking an int pointer past the end of the struct's first array, which the
  // language does not allow.
  int32_t values[FISH_EYE_SOURCE_VALUES];
  // Values are passed on by position. The static_assert beside VmsFishEyeValues checks only the
  // total size, so swapping two of its members would still compile and hand FillFishEyeCapability
  // the wrong values.
  memcpy(values, v, sizeof(values));
  FillFishEyeCapability(values, &device->fishEye);
}

// Fills two members at once, rows and rowCount, so the count always follows the array. It needs an
// array whose size is known here; the module document's rows are declared without one and bring
// kVmsModuleSpecRowCount instead.
#define ROWS(rows) rows, sizeof(rows) / sizeof(rows[0])

// Indexed by VmsSectionId, so the entries must stand in the enum's order: "playback" is entry 11,
// as VMS_SECTION_PLAYBACK_SCALE is 11. One entry too many fails to compile, but one too few leaves
// a zeroed last entry with a null key. Only "playback" names a second key for recorder channels,
// read with the same rows. The two entries marked false are the ones the detail replies do not
// carry.
const VmsSectionDef kSections[VMS_SECTION_COUNT] = {
    {"device_info", nullptr, true, VMS_CAP_TARGET_DEVICE, {BLOCK(basicInfo), NO_BLOCK}, ROWS(kDeviceInfoRows),
     nullptr},
    {"module_spec", nullptr, true, VMS_CAP_TARGET_DEVICE, {BLOCK(moduleSpec), NO_BLOCK}, kVmsModuleSpecRows,
     kVmsModuleSpecRowCount, VmsFinishModuleSpec},
    {"audio_capability", nullptr, true, VMS_CAP_TARGET_DEVICE, {BLOCK(speaker), BLOCK(microphone)}, ROWS(kAudioRows),
     nullptr},
    {"motor", nullptr, true, VMS_CAP_TARGET_DEVICE, {BLOCK(motor), NO_BLOCK}, ROWS(kMotorRows), nullptr},
    {"ptz", nullptr, true, VMS_CAP_TARGET_DEVICE, {BLOCK(ptz), NO_BLOCK}, ROWS(kPtzRows), nullptr},
    {"msg_push", nullptr, true, VMS_CAP_TARGET_DEVICE, {NO_BLOCK, NO_BLOCK}, ROWS(kMsgPushRows), nullptr},
    {"image_capability", nullptr, true, VMS_CAP_TARGET_DEVICE, {BLOCK(image), NO_BLOCK}, ROWS(kImageRows), nullptr},
    {"smart_detection", nullptr, true, VMS_CAP_TARGET_DEVICE, {BLOCK(smartDetection), NO_BLOCK},
     ROWS(kSmartDetectionRows), nullptr},
    {"ai_enhance_capability", nullptr, true, VMS_CAP_TARGET_DEVICE, {BLOCK(aiEnhance), NO_BLOCK},
     ROWS(kAiEnhanceRows), nullptr},
    {"switch", nullptr, false, VMS_CAP_TARGET_DEVICE, {BLOCK(imageSwitch), NO_BLOCK}, ROWS(kSwitchRows), nullptr},
    {"alarm_audio_type_capability", nullptr, false, VMS_CAP_TARGET_DEVICE, {BLOCK(alarmAudioType), NO_BLOCK},
     ROWS(kAlarmAudioTypeRows), FinishAlarmAudioType},
    {"playback", "nvr_scale_capability", true, VMS_CAP_TARGET_DEVICE,
     {BLOCK(playbackScales), BLOCK(playbackScaleCount)}, ROWS(kPlaybackScaleRows), nullptr},
    {"fish_eye", nullptr, true, VMS_CAP_TARGET_FISH_EYE, {NO_BLOCK, NO_BLOCK}, ROWS(kFishEyeRows), FinishFishEye},
    {"cet", nullptr, true, VMS_CAP_TARGET_DEVICE, {NO_BLOCK, NO_BLOCK}, ROWS(kMediaEncryptRows), nullptr},
};

}  // namespace

// Indexes without a check, so the caller must have tested the id first; VMS_SECTION_COUNT is
// already one past the end. The reference is to a constant table and stays valid for the whole
// run.
const VmsSectionDef& VmsSection(VmsSectionId id) { return kSections[id]; }
