// The twenty detection kinds of a camera as one table: for each kind its
// device module, the names of its sections, its event bit and push code,
// its bit in the linkage masks and its flag in the push capability, and
// which fields its switch section and its regions carry. Every detection
// builder and reader of the request class walks this table, so a kind is
// described once.
#pragma once
#include <stdint.h>

// The kinds, numbered as callers pass them.
enum DetectKind {
  DETECT_MOTION = 0,
  DETECT_TAMPER = 1,
  DETECT_INTRUSION = 2,
  DETECT_PEOPLE = 3,
  DETECT_LINE_CROSSING = 4,
  DETECT_REGION_ENTRANCE = 5,
  DETECT_REGION_EXITING = 6,
  DETECT_LOITERING = 7,
  DETECT_GATHERING = 8,
  DETECT_FAST_MOVING = 9,
  DETECT_PARKING = 10,
  DETECT_UNATTENDED_BAGGAGE = 11,
  DETECT_OBJECT_REMOVE = 12,
  DETECT_ABANDON_AND_TAKEN = 13,
  DETECT_DEFOCUS = 14,
  DETECT_SCENE_CHANGE = 15,
  DETECT_AUDIO_EXCEPTION = 16,
  DETECT_FACE = 17,
  DETECT_VEHICLE = 18,
  DETECT_CRY = 19,
  DETECT_KIND_COUNT = 20
};

// What a kind's regions are.
enum DetectRegionKind {
  DETECT_REGIONS_NONE = 0,
  DETECT_REGIONS_RECT = 1,     // motion and tamper rectangles, "add_md_regions" / "add_td_regions"
  DETECT_REGIONS_POLYGON = 2,  // four-corner areas, "add_regions"
  DETECT_REGIONS_LINE = 3,     // line crossing's lines, "add_regions"
};

// The second value of a switch section besides "enabled".
enum DetectSwitchValue {
  DETECT_SWITCH_ONLY = 0,
  DETECT_SWITCH_SENSITIVITY = 1,          // "sensitivity" 1 to 100
  DETECT_SWITCH_DIGITAL_SENSITIVITY = 2,  // "digital_sensitivity" 1 to 100
};

// The weekly arming schedule of a kind.
enum DetectScheduleUse {
  DETECT_SCHEDULE_NONE = 0,
  DETECT_SCHEDULE_COMBINED = 1,  // also fetched by the combined detection get
  DETECT_SCHEDULE_OWN_GET = 2,   // only by its own get
};

// The fields a region of a kind carries besides its id and points.
enum DetectRegionField {
  DETECT_RF_SENSITIVITY = 0x1,
  DETECT_RF_THRESHOLD = 0x2,
  DETECT_RF_PERCENTAGE = 0x4,
  DETECT_RF_PEOPLE = 0x8,
  DETECT_RF_VEHICLE = 0x10,
  DETECT_RF_DIRECTION = 0x20,
  DETECT_RF_CHANNEL = 0x40,  // "channel" is sent on a camera's channel 2 and up
};

// What a region builder sends for a value the caller left low: a value
// below `below` goes out as `value`.
struct DetectFloor {
  int32_t below;
  int32_t value;
};

struct DetectKindRow {
  int32_t kind;
  const char* name;       // for log lines
  const char* module;     // the device module (comm)
  const char* detection;  // the switch section
  const char* notify;     // the notify-list section
  int64_t eventBit;
  const char* pushCode;   // the code in the push capability's "support" list
  int32_t linkageBit;     // bit of the kind in the linkage masks
  int32_t pushFlag;       // index of the kind in the push capability record
  DetectSwitchValue switchValue;
  DetectScheduleUse schedule;
  DetectRegionKind regions;
  int32_t regionFields;  // DETECT_RF_* the device's schema has
  // Set by the region builder (with their replacements): sensitivity,
  // threshold, percentage; a zero `below` and value: the field is not sent.
  int32_t sentFields;
  DetectFloor threshold;
  DetectFloor percentage;
  // The region bit of the people and vehicle masks (0: no filter).
  int32_t targetBit;
};

// The row of a kind; null for a number outside 0 to 19.
const DetectKindRow* DetectKindOf(int32_t kind);
// The row at table position i (0 to DETECT_KIND_COUNT - 1): the kinds in
// number order.
const DetectKindRow& DetectKindAt(int32_t i);
// Whether the linkage masks or the push flags say the kind is notified.
bool DetectKindLinked(const DetectKindRow& row, int64_t soundMask, int64_t lightMask, int64_t pushMask);
