// Records of the picture, stream and overlay requests of a camera or a
// recorder's channel: what their parsers fill and their setters take. Each
// record the device model keeps as bytes has that block's size, pinned
// below, so a block copied from one never reads past it.
//
// Enumerations hold the position of the device's text in its list from 0;
// switches 0 off, 1 on.
#pragma once
#include <stdint.h>

#include <type_traits>

#include "engine/device/ipc_device_blocks.h"
#include "engine/device/module_spec_info.h"

// Room of the texts the records hold, with their terminator.
#define IMAGE_FLICKER_TEXT_SIZE 256
#define IMAGE_STREAM_TEXT_SIZE 16
#define IMAGE_OSD_LABELS 3
#define IMAGE_OSD_LABEL_TEXT_SIZE 128
#define IMAGE_VIDEO_CAP_ENTRIES 16
#define IMAGE_COVER_REGIONS 4
// A region-of-interest record holds one rectangle per stream.
#define IMAGE_ROI_REGIONS 1
// The area-compensation list of an image option record holds one rectangle.
#define IMAGE_AREA_REGIONS 1
// The stream type of a forced key frame, with its terminator.
#define IMAGE_STREAM_TYPE_SIZE 32

// A forced key frame: the stream that sends one at once ("main", "minor").
struct VideoForceIframeInfo {
  char streamType[IMAGE_STREAM_TYPE_SIZE];
};

// A builder that had nothing to send (an option kind without a key, a
// stream the device does not have): negative so that no caller waits on it
// as a comm id, and apart from the refusals (-1, and -2 of a value the
// schema refuses). The engine's code of an argument out of range.
#define IMAGE_REQ_NOT_SENT (-4)

struct RegionRect {
  int32_t x, y, width, height;
};

// The image switches of the device or of one channel, laid out as the
// device model's image-switch block (ImageSwitchConfig). listSceneMode is
// the recorder list's scene flag: the full switch set names main_scene_mode
// only when it is 1.
struct ImageSwitchInfo {
  int32_t switchMode;
  int32_t rotateType;
  int32_t flipType;
  int32_t mainSceneMode;
  int32_t listSceneMode;
  int32_t scheduleStartTime;
  int32_t scheduleEndTime;
  int32_t nightVisionMode;
  int32_t wtlIntensityLevel;
  int32_t clearLicencePlateMode;
};
static_assert(sizeof(ImageSwitchInfo) == sizeof(ImageSwitchConfig), "the image-switch block");

// The tuning of one scene and its first area-compensation rectangle, laid
// out as the device model's image-option block (144 bytes; the words after
// the rectangle are spare).
struct ImageOptionInfo {
  int32_t chroma;
  int32_t wbRGain, wbGGain, wbBGain;
  int32_t backlight;
  int32_t wbType;
  int32_t infType;
  int32_t infDelay;
  int32_t infStartTime, infEndTime;
  int32_t infSensitivity;
  int32_t saturation;
  int32_t luma;
  int32_t wideDynamic;
  int32_t wdGain;
  int32_t contrast;
  int32_t sharpness;
  int32_t expGain;
  int32_t expType;
  int32_t expLevel;
  int32_t shutter;
  int32_t smartWtl;
  int32_t smartWtlDigitalLevel;
  int32_t smartIr;
  int32_t smartIrLevel;
  int32_t areaCompensation;
  int32_t regionCount;
  RegionRect region;
  int32_t spare[5];
};
static_assert(sizeof(ImageOptionInfo) == 144, "the image-option block");

// Option kinds of QZWCOMMHLIPC::SetImageOption: one setting a request.
enum ImageOptionKind {
  IMAGE_OPT_LUMA = 0,
  IMAGE_OPT_CONTRAST = 1,
  IMAGE_OPT_SATURATION = 2,
  IMAGE_OPT_SHARPNESS = 3,
  IMAGE_OPT_EXP_TYPE = 4,
  IMAGE_OPT_EXP_GAIN = 5,
  IMAGE_OPT_EXP_LEVEL = 6,
  IMAGE_OPT_SHUTTER = 7,
  IMAGE_OPT_SMART_IR = 8,
  IMAGE_OPT_SMART_IR_LEVEL = 9,
  IMAGE_OPT_NONE = 10,
  IMAGE_OPT_INF_TYPE = 11,
  IMAGE_OPT_INF_DELAY = 12,
  IMAGE_OPT_INF_SENSITIVITY = 13,
  IMAGE_OPT_INF_TIMES = 14,
  IMAGE_OPT_WIDE_DYNAMIC = 15,
  IMAGE_OPT_WD_GAIN = 16,
  IMAGE_OPT_AREA_COMPENSATION = 17,
  IMAGE_OPT_WB_TYPE = 18,
  IMAGE_OPT_WB_R_GAIN = 19,
  IMAGE_OPT_WB_G_GAIN = 20,
  IMAGE_OPT_WB_B_GAIN = 21,
  IMAGE_OPT_SMART_WTL = 22,
  IMAGE_OPT_SMART_WTL_DIGITAL_LEVEL = 23,
  IMAGE_OPT_KINDS = 24
};

// The mains flicker text and the sensor frame rate that goes with it.
struct FlickerSettingInfo {
  char flicker[IMAGE_FLICKER_TEXT_SIZE];
  int32_t sensorFramerate;
};

// One stream's settings: the device model's stream block.
typedef IPCVideoStreamInfo VideoStreamInfo;

// What one stream offers (the device model's 832-byte capability block).
struct VideoCapabilityInfo {
  int32_t codecs[IMAGE_VIDEO_CAP_ENTRIES];
  char resolutions[IMAGE_VIDEO_CAP_ENTRIES][IMAGE_STREAM_TEXT_SIZE];
  char bitrateTypes[IMAGE_VIDEO_CAP_ENTRIES][IMAGE_STREAM_TEXT_SIZE];
  int32_t qualities[IMAGE_VIDEO_CAP_ENTRIES];
  int32_t frameRates[IMAGE_VIDEO_CAP_ENTRIES];
  int64_t bitrates[IMAGE_VIDEO_CAP_ENTRIES];
};
static_assert(sizeof(VideoCapabilityInfo) == 832, "the stream capability block");

// One positioned OSD item: the date, the week day or a label.
struct OsdItemPosition {
  uint8_t enabled;
  int32_t xCoor;
  int32_t yCoor;
};

// One channel's on-screen display (the device model's 460-byte block).
struct VideoOSDInfo {
  uint8_t displayFlagT;  // the text line is shown ("tnb", "tb")
  uint8_t displayFlagB;  // the bottom line is shown ("ntb", "tb")
  int32_t colorType;
  int32_t color;
  int32_t size;
  OsdItemPosition date;
  OsdItemPosition week;
  OsdItemPosition labels[IMAGE_OSD_LABELS];
  char labelTexts[IMAGE_OSD_LABELS][IMAGE_OSD_LABEL_TEXT_SIZE];
};
static_assert(sizeof(VideoOSDInfo) == 460, "the OSD block");

// The privacy cover of the device or a channel (the 72-byte block).
struct CoverRegionInfo {
  int32_t enabled;
  int32_t count;  // as the device reports it; regions holds the first four
  RegionRect regions[IMAGE_COVER_REGIONS];
};
static_assert(sizeof(CoverRegionInfo) == 72, "the cover block");

// The multicast output of one stream (the device model's 268-byte block).
struct MulticastInfo {
  int32_t enabled;
  char address[256];  // the device takes 32 characters
  int32_t port;
  int32_t random;
};
static_assert(sizeof(MulticastInfo) == 268, "the multicast block");

// One stream's region of interest.
struct ROIRegionInfo {
  int32_t enabled;
  int32_t regionCount;  // as the device reports it
  int32_t interestLevel;
  int32_t x, y, width, height;
};

static_assert(std::is_trivial<ImageOptionInfo>::value && std::is_trivial<VideoOSDInfo>::value &&
                  std::is_trivial<CoverRegionInfo>::value && std::is_trivial<ROIRegionInfo>::value,
              "plain records");


// A multi-sensor camera's capability: its sensor count and the linkage
// kinds it offers, as bits.
#define MULTI_SENSOR_LINK_CLOSEUP 1
#define MULTI_SENSOR_LINK_STITCHING 2
#define MULTI_SENSOR_LINK_ZOOM_DUAL 4
struct MultiSensorCapabilityInfo {
  int32_t sensorNum;
  int32_t linkageSupportType;
};

// One sensor of a multi-sensor camera (a heap record its list owns): the
// shared module document with the sensor's own keys laid over it.
struct MultiSensorChannelInfo {
  int32_t sensorId;    // from 1
  int32_t sensorType;  // 0 fish_eye, 1 ptz, 2 normal
  ModuleSpecInfo moduleSpec;
};
