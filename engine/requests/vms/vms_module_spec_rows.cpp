// The module document section's rows: every key a member of the module_spec
// object itself, each filling the ModuleSpecInfo field of its name, in the
// order the section is read (values, then lists, then version lists).
#include <stddef.h>

#include "engine/requests/vms/vms_capability_table.h"

namespace {

// Describes the module document as data: each row names a JSON key, the kind of value behind it,
// the devices it applies to, and the place and room in the device record's moduleSpec. The MS
// macros fill the columns that rows of one kind share, and the literal lists give the words the
// list rows look for. VmsFinishModuleSpec reads the audio field, so it must run after the "audio"
// row has been applied.
#define MS(member) VMS_CAP_AT(moduleSpec, ModuleSpecInfo, member)
// The key is the member's own name turned into text, so renaming the field in ModuleSpecInfo also
// changes the key looked up. The member has to be an int32_t, as the size is fixed.
#define MS_INT(member) VMS_CAP_SCALAR(#member, nullptr, VMS_CAP_INT, MS(member), sizeof(int32_t))
// The room comes from the member itself, so resizing the array needs no change here.
#define MS_TEXT(member) \
  VMS_CAP_SCALAR(#member, nullptr, VMS_CAP_TEXT, MS(member), VMS_CAP_BYTES(ModuleSpecInfo, member))
// One int32_t field collects what a whole list of names says. The literals go in by address, so
// one list can serve several rows.
#define MS_FLAGS(key, member, literals, flags) \
  VMS_CAP_ROW(key, nullptr, VMS_CAP_FLAGS, flags, MS(member), sizeof(int32_t), &literals, 0, VMS_CAP_NO_COUNT, 0, nullptr)
// Fills a field from a single word, which lets rows share a key: "events" is used twice, for
// events_motion and events_tamper.
#define MS_HOLDS(key, member, literal) \
  VMS_CAP_ROW(key, nullptr, VMS_CAP_HOLDS, VMS_CAP_ANY, MS(member), sizeof(int32_t), &literal, 0, VMS_CAP_NO_COUNT, 0, nullptr)
// One row fills two members: the array of texts and the field that counts them. The array in
// ModuleSpecInfo has to offer MODULE_SPEC_VERSION_SLOTS places of MODULE_SPEC_TEXT_SIZE bytes
// each.
#define MS_VERSIONS(member, count) \
  VMS_CAP_ROW(#member, nullptr, VMS_CAP_TEXT_LIST, VMS_CAP_ANY, MS(member), MODULE_SPEC_TEXT_SIZE, nullptr, \
              MODULE_SPEC_VERSION_SLOTS, MS(count), 0, nullptr)

VMS_CAP_LITERALS(kNetwork, "ethernet", "wifi");
VMS_CAP_LITERALS(kNotification, "text", "image", "video");
// There are three names here and three bits set in kRecorderPlayback (0x7 = 1 + 2 + 4), so a
// fourth way would need 0xf there for recorder channels to keep every way.
VMS_CAP_LITERALS(kPlaybackWays, "local", "p2p", "relay");
VMS_CAP_LITERALS(kPreviewWays, "local", "p2p", "relay", "local_rtsp_net_adapt");
VMS_CAP_LITERALS(kVideoCodecs, "h264", "h265");
VMS_CAP_LITERALS(kAudioSides, "speaker", "microphone");
VMS_CAP_LITERALS(kRecordTypes, "timing", "motion");
VMS_CAP_LITERALS(kDownloads, "video", "picture", "video_range", "picture_range", "condense_video", "thumbnail");
VMS_CAP_LITERALS(kDeviceShare, "preview", "playback", "msg", "voice", "motor", "cloud_storage");
VMS_CAP_LITERALS(kImageList, "expose", "clear_licence", "supplement_lamp", "smart_white_lamp", "main_scene_mode");
// Shared by msg_alarm_list and msg_alarm_separate_list, so a change here affects both fields.
VMS_CAP_LITERALS(kAlarmWays, "sound", "light");
// Belongs to the "exstreams" row, which keeps int32_t entries with a count instead of one field of
// flags.
VMS_CAP_LITERALS(kExstreams, "third_stream", "forth_stream", "jpeg_stream", "ive_stream", "single_stream");
VMS_CAP_LITERALS(kMotion, "motion");
VMS_CAP_LITERALS(kTamper, "tamper");
VMS_CAP_LITERALS(kTraditional, "traditional_enhance");
VMS_CAP_LITERALS(kFace, "face_enhance");
VMS_CAP_LITERALS(kPeopleGallery, "people_gallery");

// A channel of a recorder plays back by every way and at every scale of
// its recorder, whatever its own section says.
const int32_t kRecorderPlayback = 0x7;

}  // namespace

// Two keys have a pair of rows that split the devices between them: for a channel of a recorder
// "playback_scale" becomes the fixed 1 and "playback" the fixed 0x7, while a standalone device has
// both read from its section. Dropping one row of a pair leaves its group of devices without that
// value.
const VmsCapRow kVmsModuleSpecRows[] = {
    MS_TEXT(app_version), MS_INT(led), MS_INT(motor), MS_INT(ptz), MS_INT(change_password), MS_INT(local_storage),
    MS_INT(max_channels), MS_INT(video_share), MS_INT(record_max_slot_cnt), MS_INT(msg_push), MS_INT(timing_reboot),
    MS_TEXT(timing_reboot_version), MS_INT(backlight_coexistence), MS_INT(wireless_hotspot),
    MS_TEXT(storage_api_version), MS_INT(lens_mask), MS_INT(fish_eye), MS_INT(smart_codec),
    MS_INT(ir_exposure_control), MS_INT(smart_ir_exposure_control), MS_INT(custom_auto_mode_exposure_level),
    MS_INT(custom_area_compensation), MS_TEXT(ae_weighting_table_resolution), MS_INT(target_track),
    VMS_CAP_ROW("playback_scale", nullptr, VMS_CAP_INT, VMS_CAP_STANDALONE_ONLY, MS(playback_scale), sizeof(int32_t),
                nullptr, 0, VMS_CAP_NO_COUNT, 0, nullptr),
    VMS_CAP_ROW("playback_scale", nullptr, VMS_CAP_FIXED, VMS_CAP_RECORDER_ONLY, MS(playback_scale), sizeof(int32_t),
                nullptr, 0, VMS_CAP_NO_COUNT, 1, nullptr),
    MS_INT(msg_alarm), MS_INT(video_detection_digital_sensitivity), MS_TEXT(passenger_flow), MS_TEXT(heatmap),
    MS_INT(image_capability), MS_INT(client_info), MS_INT(wifi_connection_info), MS_INT(smart_detection),
    MS_INT(smart_msg_push_capability), MS_INT(video_message), MS_TEXT(greeter), MS_TEXT(cpe_version),
    MS_INT(media_encrypt), MS_INT(multi_user), MS_INT(auth_encrypt), MS_TEXT(ssl_cer_version),
    MS_TEXT(cloud_storage_version), MS_INT(reonboarding), MS_INT(corridor_mode), MS_INT(ai_enhance_capability),
    MS_INT(linkage_capability), MS_INT(osd_capability), MS_INT(verification_change_password),
    MS_INT(arming_schedule_max_num), MS_INT(multi_sensor), MS_INT(personalized_audio_alarm),
    MS_INT(weather_forecast), MS_INT(audio_lib), MS_INT(audio_alarm_clock), MS_INT(qums_config),
    MS_TEXT(playback_version), MS_INT(flicker_support_version), MS_INT(audio_capability),
    // The lists: a list of texts or an object whose member names are the flags.
    MS_FLAGS("network", network, kNetwork, VMS_CAP_ANY),
    MS_HOLDS("events", events_motion, kMotion),
    MS_HOLDS("events", events_tamper, kTamper),
    MS_FLAGS("event_notification", event_notification, kNotification, VMS_CAP_ANY),
    MS_FLAGS("playback", playback, kPlaybackWays, VMS_CAP_STANDALONE_ONLY),
    VMS_CAP_ROW("playback", nullptr, VMS_CAP_FIXED, VMS_CAP_RECORDER_ONLY, MS(playback), sizeof(int32_t), nullptr, 0,
                VMS_CAP_NO_COUNT, kRecorderPlayback, nullptr),
    MS_FLAGS("preview", preview, kPreviewWays, VMS_CAP_ANY),
    MS_FLAGS("video_codec", video_codec, kVideoCodecs, VMS_CAP_ANY),
    MS_FLAGS("audio", audio, kAudioSides, VMS_CAP_ANY),
    MS_FLAGS("record_type", record_type, kRecordTypes, VMS_CAP_ANY),
    MS_FLAGS("download", download, kDownloads, VMS_CAP_ANY),
    MS_FLAGS("device_share", device_share, kDeviceShare, VMS_CAP_ANY),
    MS_FLAGS("image_list", image_list, kImageList, VMS_CAP_ANY),
    MS_FLAGS("msg_alarm_list", msg_alarm_list, kAlarmWays, VMS_CAP_ANY),
    MS_FLAGS("msg_alarm_separate_list", msg_alarm_separate_list, kAlarmWays, VMS_CAP_ANY),
    MS_VERSIONS(streaming_support_versions, streaming_count),
    MS_VERSIONS(relay_support_versions, relay_count),
    MS_VERSIONS(p2p_support_versions, p2p_count),
    MS_INT(stream_max_sessions),
    VMS_CAP_ROW("exstreams", nullptr, VMS_CAP_ENUM_LIST, VMS_CAP_ANY, MS(exstreams), sizeof(int32_t), &kExstreams,
                MODULE_SPEC_VERSION_SLOTS, MS(exstreams_count), 0, "module document has too many exstreams\n"),
    VMS_CAP_ROW("support_get_by_page", nullptr, VMS_CAP_INT_LIST, VMS_CAP_ANY, MS(support_get_by_page),
                sizeof(int32_t), nullptr, MODULE_SPEC_VERSION_SLOTS, VMS_CAP_NO_COUNT, 0,
                "module document has too many support_get_by_page\n"),
    MS_HOLDS("ai_enhance_range", ai_enhance_traditional, kTraditional),
    MS_HOLDS("ai_enhance_range", ai_enhance_face, kFace),
    MS_HOLDS("ai_enhance_range", ai_enhance_people_gallery, kPeopleGallery),
};
const size_t kVmsModuleSpecRowCount = sizeof(kVmsModuleSpecRows) / sizeof(kVmsModuleSpecRows[0]);

void VmsFinishModuleSpec(void*, QZWRegionDevice_s* device, bool recorderChannel) {
  // A channel of a recorder that has audio at all takes the recorder's
  // audio capability.
  ModuleSpecInfo* spec = &device->moduleSpec;
  // Either side in kAudioSides is enough: a channel with only a microphone still gets
  // audio_capability 1, over whatever its own section said. With audio 0, or for a standalone
  // device, the value already in the field stays.
  if (recorderChannel && spec->audio != 0) spec->audio_capability = 1;
}
