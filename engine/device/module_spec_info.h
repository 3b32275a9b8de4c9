// Module document and capability records of devices and channels.
//
// These blocks are kept once in the device record and once in every channel
// record, and dev.db stores them as hexadecimal text of their bytes. So each
// one is a standard-layout struct with its padding spelled out and its size
// asserted: a stored block reads back the same on every build, and a block
// of another size (another layout) can be recognised and refused.
#pragma once
#include <stdint.h>

#include <type_traits>

#define MODULE_SPEC_TEXT_SIZE 16
#define MODULE_SPEC_VERSION_SLOTS 8

// Bit values of the list fields.
enum ModuleSpecDeviceShareBits {
  DEVICE_SHARE_PREVIEW = 1,
  DEVICE_SHARE_PLAYBACK = 2,
  DEVICE_SHARE_MSG = 4,
  DEVICE_SHARE_VOICE = 8,
  DEVICE_SHARE_MOTOR = 16,
  DEVICE_SHARE_CLOUD_STORAGE = 32
};

// The device's module_spec reply (900 bytes).
struct ModuleSpecInfo {
  char app_version[MODULE_SPEC_TEXT_SIZE];
  int32_t led;
  int32_t motor;
  int32_t ptz;
  int32_t change_password;
  int32_t local_storage;
  int32_t network;  // bits: 1 ethernet, 2 wifi
  int32_t max_channels;
  int32_t record_max_slot_cnt;
  int32_t events_motion;
  int32_t events_tamper;
  int32_t msg_push;
  int32_t fish_eye;
  int32_t event_notification;  // bits: 1 text, 2 image, 4 video
  int32_t playback;            // bits: 1 local, 2 p2p, 4 relay
  int32_t preview;             // bits: 1 local, 2 p2p, 4 relay, 8 local_rtsp_net_adapt
  int32_t video_codec;         // bits: 1 h264, 2 h265
  int32_t audio;               // bits: 1 speaker, 2 microphone
  int32_t record_type;         // bits: 1 timing, 2 motion
  int32_t download;            // bits: 1 video ... 32 thumbnail
  int32_t video_share;
  int32_t device_share;  // ModuleSpecDeviceShareBits
  char streaming_support_versions[MODULE_SPEC_VERSION_SLOTS][MODULE_SPEC_TEXT_SIZE];
  int32_t streaming_count;
  int32_t stream_max_sessions;
  char relay_support_versions[MODULE_SPEC_VERSION_SLOTS][MODULE_SPEC_TEXT_SIZE];
  int32_t relay_count;
  char p2p_support_versions[MODULE_SPEC_VERSION_SLOTS][MODULE_SPEC_TEXT_SIZE];
  int32_t p2p_count;
  int32_t exstreams[MODULE_SPEC_VERSION_SLOTS];
  int32_t exstreams_count;
  int32_t timing_reboot;
  int32_t backlight_coexistence;
  int32_t wireless_hotspot;
  int32_t lens_mask;
  int32_t target_track;
  int32_t playback_scale;
  int32_t msg_alarm;
  int32_t video_detection_digital_sensitivity;
  int32_t image_capability;
  int32_t image_list;      // bits: 1 expose ... 16 main_scene_mode
  int32_t msg_alarm_list;  // bits: 1 sound, 2 light
  int32_t client_info;
  int32_t wifi_connection_info;
  int32_t smart_detection;
  int32_t smart_msg_push_capability;
  int32_t support_get_by_page[MODULE_SPEC_VERSION_SLOTS];
  int32_t video_message;
  int32_t media_encrypt;
  int32_t multi_user;
  int32_t auth_encrypt;
  char storage_api_version[MODULE_SPEC_TEXT_SIZE];
  char passenger_flow[MODULE_SPEC_TEXT_SIZE];
  char heatmap[MODULE_SPEC_TEXT_SIZE];
  char cpe_version[MODULE_SPEC_TEXT_SIZE];
  char greeter[MODULE_SPEC_TEXT_SIZE];
  char ssl_cer_version[MODULE_SPEC_TEXT_SIZE];
  char cloud_storage_version[MODULE_SPEC_TEXT_SIZE];
  int32_t reonboarding;
  int32_t ai_enhance_capability;
  int32_t linkage_capability;
  int32_t msg_alarm_separate_list;  // bits: 1 sound, 2 light
  int32_t verification_change_password;
  int32_t corridor_mode;
  int32_t arming_schedule_max_num;
  int32_t ai_enhance_traditional;
  int32_t ai_enhance_face;
  int32_t personalized_audio_alarm;
  int32_t multi_sensor;
  int32_t ai_enhance_people_gallery;
  int32_t custom_area_compensation;
  char ae_weighting_table_resolution[MODULE_SPEC_TEXT_SIZE];
  int32_t custom_auto_mode_exposure_level;
  int32_t ir_exposure_control;
  int32_t smart_ir_exposure_control;
  int32_t weather_forecast;
  int32_t audio_lib;
  int32_t audio_alarm_clock;
  int32_t qums_config;
  int32_t smart_codec;
  char playback_version[MODULE_SPEC_TEXT_SIZE];
  int32_t flicker_support_version;
  int32_t osd_capability;
  char timing_reboot_version[MODULE_SPEC_TEXT_SIZE];
  int32_t audio_capability;
};

// Motor capability reply (88 bytes).
struct MotorCapabilityInfo {
  int32_t x_coord_min, x_coord_max, y_coord_min, y_coord_max;
  int32_t x_max_speed, y_max_speed;
  int32_t simultaneous, preset, calibrate, scan_tour, multipoint_tour, panorama;
  int32_t picture_number;
  uint8_t pad0[4];
  double overlap_width_percent;
  int32_t panorama_x_coord_start, panorama_x_coord_end;
  double distortion_correction_k1, distortion_correction_k2;
};

struct FloatRange {
  float min, max;
};
struct IntRange {
  int32_t min, max;
};

// PTZ capability reply (152 bytes).
struct PTZCapabilityInfo {
  FloatRange position_pan_range, position_tilt_range, position_zoom_range;
  float speed_pan_max, speed_tilt_max, speed_zoom_max;
  int32_t home_position_mode;
  int32_t absolute_move_supported, relative_move_supported, continuous_move_supported;
  int32_t preset_supported, preset_number_max;
  int32_t calibrate_supported, scan_tour_supported, multipoint_tour_supported, panorama_supported;
  int32_t picture_number;
  double overlap_width_percent;
  int32_t panorama_x_coord_start, panorama_x_coord_end;
  double distortion_correction_k1, distortion_correction_k2;
  int32_t tour_supported, tour_number_max, tour_spots_number_max;
  IntRange tour_stay_time_range;
  int32_t park_supported;
  IntRange park_time_range;
  int32_t park_support_mode_list;  // bits: 1 auto_scan ... 128 tilt_scan
  int32_t reserved;
};

#define FISH_EYE_TOP_MODES 5
#define FISH_EYE_WALL_MODES 3

// Fish-eye capability reply (76 bytes).
struct FishEyeCapabilityInfo {
  int32_t set_mode0, set_mode1;
  int32_t top_display_mode[FISH_EYE_TOP_MODES];
  int32_t top_display_count;
  int32_t wall_display_mode[FISH_EYE_WALL_MODES];
  int32_t wall_display_count;
  float invalid_pixel;
  int32_t osd_in_video;
  int32_t video_type_flag;  // 1 when the reply's video_type is 0
  int32_t center_calibration;
  float circle_center_x, circle_center_y, radius;
};

// Image capability reply (20 bytes).
struct ImageCapabilityInfo {
  int32_t clear_licence_supported;
  int32_t supplement_lamp_type0, supplement_lamp_type1;
  int32_t smart_white_lamp_supported;
  int32_t night_vision_modes;  // bits: 1 inf, 2 md, 4 wtl, 8 auto
};

// Smart-detection capability reply (72 bytes): one flag per kind.
struct SmartDetectionInfo {
  int32_t intrusion, people, linecrossing, regionentrance, regionexiting, loitering;
  int32_t gathering, fastmoving, parking, unattendedbaggage, objectremove, abandonandtaken;
  int32_t face, vehicle, scenechange, defocus, audioexception, cry;
};

#define AI_CAPABILITY_TEXT_SIZE 256

// AI enhance capability reply (784 bytes).
struct AICapabilityInfo {
  int32_t people_enhance_ver;   // tested as bits
  int32_t vehicle_enhance_ver;  // tested as bits
  int32_t family_face_max_num;
  char face_gallery_ver[AI_CAPABILITY_TEXT_SIZE];
  char face_compare_ver[AI_CAPABILITY_TEXT_SIZE];
  char people_gallery_ver[AI_CAPABILITY_TEXT_SIZE];
  uint8_t pad0[4];
};

// Speaker and microphone capability values (96 bytes): what each side
// offers (present, volume range and step, codecs, sample rates, modes).
struct AudioCapabilityInfo {
  int32_t speaker[12];
  int32_t microphone[12];
};

// The words of AudioCapabilityInfo the capability queries read: each is 1
// when that side offers the setting. The audio capability setter copies the
// speaker's volume and the microphone's volume, mute, vad and aec words into
// them.
enum AudioCapabilityWord {
  AUDIO_CAP_SPEAKER_VOLUME = 0,  // in speaker[]
  AUDIO_CAP_MIC_VOLUME = 0,      // in microphone[]
  AUDIO_CAP_MIC_MUTE = 1,
  AUDIO_CAP_MIC_VAD = 2,
  AUDIO_CAP_MIC_AEC = 3,
  AUDIO_CAP_MIC_INPUT_TYPE = 4  // the input (line, microphone) can be chosen
};

// Where the audio capability setter keeps the two lists of the answer, in
// words no query used before, so dev.db rows written earlier keep their
// meaning (their list words read as empty lists). Neither list fits beside
// its own side's words: the microphone's ten encoder types with their count
// take speaker[1..11], the speaker's five sample rates (in Hz) with their
// count take microphone[5..10]; microphone[11] stays unused.
#define AUDIO_CAP_CODEC_VALUES 10
#define AUDIO_CAP_SAMPLE_RATES 5
enum AudioCapabilityListWord {
  AUDIO_CAP_MIC_CODECS = 1,                                              // in speaker[]
  AUDIO_CAP_MIC_CODEC_COUNT = AUDIO_CAP_MIC_CODECS + AUDIO_CAP_CODEC_VALUES,  // in speaker[]
  AUDIO_CAP_SPEAKER_RATES = AUDIO_CAP_MIC_INPUT_TYPE + 1,                 // in microphone[]
  AUDIO_CAP_SPEAKER_RATE_COUNT = AUDIO_CAP_SPEAKER_RATES + AUDIO_CAP_SAMPLE_RATES  // in microphone[]
};

// Image switch configuration (40 bytes); opaque to the capability queries.
struct ImageSwitchConfig {
  int32_t words[10];
};

// One playback speed the device offers (numerator / denominator); the first
// pair is the stored scale capability.
struct ScaleCapability {
  int32_t numerator, denominator;
};

#define MODULE_SPEC_BLOCK(type, bytes)                                            \
  static_assert(std::is_standard_layout<type>::value && std::is_trivial<type>::value, \
                #type " is stored as raw bytes");                                 \
  static_assert(sizeof(type) == (bytes), #type " must keep its stored size")

MODULE_SPEC_BLOCK(ModuleSpecInfo, 900);
MODULE_SPEC_BLOCK(MotorCapabilityInfo, 88);
MODULE_SPEC_BLOCK(PTZCapabilityInfo, 152);
MODULE_SPEC_BLOCK(FishEyeCapabilityInfo, 76);
MODULE_SPEC_BLOCK(ImageCapabilityInfo, 20);
MODULE_SPEC_BLOCK(SmartDetectionInfo, 72);
static_assert(AUDIO_CAP_MIC_CODEC_COUNT < static_cast<int>(sizeof(AudioCapabilityInfo::speaker) / sizeof(int32_t)) &&
                  AUDIO_CAP_SPEAKER_RATE_COUNT < static_cast<int>(sizeof(AudioCapabilityInfo::microphone) / sizeof(int32_t)),
              "the audio lists stay inside their side of the record");
MODULE_SPEC_BLOCK(AICapabilityInfo, 784);
MODULE_SPEC_BLOCK(AudioCapabilityInfo, 96);
MODULE_SPEC_BLOCK(ImageSwitchConfig, 40);
MODULE_SPEC_BLOCK(ScaleCapability, 8);

// The fish-eye reader's 20 integers (see FillFishEyeCapability).
#define FISH_EYE_SOURCE_VALUES 20

// Clears out and fills it from the reader's values: set modes (values 0, 1
// and their count at 2), top display modes (3..7, count at 8, at most 5),
// wall display modes (9..11, count at 12, at most 3), then invalid_pixel,
// osd_in_video, video_type, center_calibration, circle_center_x,
// circle_center_y and radius. Counts are capped at their arrays, and a
// negative count copies nothing. 0, or -1 for a null argument.
int32_t FillFishEyeCapability(const int32_t values[FISH_EYE_SOURCE_VALUES], FishEyeCapabilityInfo* out);

// The number of support_get_by_page kinds the device sent. The record keeps
// no count of its own (its stored layout is fixed), and the reader leaves
// zeros after the last kind sent, so the kinds sent run up to the last
// non-zero entry; the zeros after it are room, not kind 0.
int32_t ModuleSpecGetByPageCount(const ModuleSpecInfo* spec);
