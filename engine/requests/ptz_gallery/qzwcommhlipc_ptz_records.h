// Records of the PTZ family of the device request object: the reply entries
// of the preset and tour lists, one tour with its spots, the 3D positioning
// rectangle, and the park, motor status, scan tour and tour switch records
// the device model keeps as blocks of the same layout.
#pragma once
#include <stdint.h>

// A preset or tour list is read a page at a time; a tour has at most this
// many spots and a device at most QZW_TOUR_MAX tours (tour_1 .. tour_8).
#define QZW_PTZ_PAGE_SIZE 32
#define QZW_TOUR_SPOTS 32
#define QZW_TOUR_MAX 8
#define QZW_PTZ_TEXT_SIZE 256
#define QZW_TOUR_DETAIL_NAME_SIZE 260
// A position, speed or velocity text ("%.6f"), terminator included.
#define QZW_PTZ_FLOAT_TEXT_SIZE 17
// A float argument of this value is not given: left out of the request.
#define QZW_PTZ_NOT_GIVEN (-65535.0f)
// The PTZ plan's weekdays, bit 0 Sunday .. bit 6 Saturday.
#define QZW_PTZ_WEEKDAYS 7
// Preset ids of one remove request; a preset or tour name with its NUL.
#define QZW_PRESET_REMOVE_MAX 300
#define QZW_PTZ_NAME_SIZE 33

// The device model's records these requests fill (engine/device).
struct QZWPTZPLAN_s;
struct PTZCapabilityInfo;
struct MotorCapabilityInfo;

// One preset of a list reply (280 bytes).
struct QZWPresetEntry_s {
  int32_t id;
  char name[QZW_PTZ_TEXT_SIZE];
  int32_t readOnly;
  float positionPan;
  float positionTilt;
  float positionZoom;
  int32_t channel;  // a recorder's reply names the channel; 0 when it does not
};

// One tour of a list reply (268 bytes).
struct QZWTourEntry_s {
  int32_t id;  // the n of the reply's row "tour_<n>"
  char name[QZW_PTZ_TEXT_SIZE];
  int32_t status;
  int32_t spare;
};

struct QZWTourSpot_s {
  int32_t spotId;    // the preset of the spot
  int32_t stayTime;  // seconds
};

// One tour with its spots (524 bytes).
struct TourDetailInfo {
  int32_t id;
  char name[QZW_TOUR_DETAIL_NAME_SIZE];
  int32_t spotCount;  // 0 .. QZW_TOUR_SPOTS
  QZWTourSpot_s spots[QZW_TOUR_SPOTS];
};

// The rectangle drawn on the picture, in the device's picture coordinates.
struct QZWPosition3D_s {
  int32_t startPan;
  int32_t startTilt;
  int32_t endPan;
  int32_t endTilt;
};

// The park settings (268 bytes, the device model's park block).
struct ParkConfigInfo {
  int32_t enabled;
  int32_t parkTime;  // seconds, at least 5
  char actionMode[QZW_PTZ_TEXT_SIZE];
  int32_t actionId;
};

// The motor's place and speed (the device model's 16-byte block).
struct MotorStatusInfo {
  int32_t xCoord;
  int32_t yCoord;
  int32_t xSpeed;
  int32_t ySpeed;
};

// The scan tour between two pan positions (16 bytes).
struct ScanTourInfo {
  int32_t xCoordStart;
  int32_t xCoordEnd;
  int32_t startTime;  // minutes of the day
  int32_t endTime;
};

// The tour switch (the device model's two words).
struct TourModeInfo {
  int32_t enabled;
  int32_t tourType;  // 0 .. 2
};

static_assert(sizeof(QZWPresetEntry_s) == 280, "preset reply entry");
static_assert(sizeof(QZWTourEntry_s) == 268, "tour reply entry");
static_assert(sizeof(TourDetailInfo) == 524, "tour detail record");
static_assert(sizeof(ParkConfigInfo) == 268, "park record");
