// Records of the smart detection requests: the motion switch record, the options of the region builders and
// the capacities of every list a detection reader fills.
//
// The region records are the device model's own (ipc_device_blocks.h), so
// a reader fills what the model stores without a copy in between:
// IPCRegionEntry is a four-corner area (its `reserved` word holds the
// percentage, tail[0] the people filter, tail[1] the vehicle filter),
// IPCLineRegion a line (`tail` holds its people filter and the spare
// `threshold` word its vehicle filter), IPCMotionRegion a rectangle.
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_blocks.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"  // the linkage and push capability records

// Areas and lines a kind keeps, and motion rectangles.
#define DETECT_REGION_CAPACITY IPC_DEVICE_REGIONS
#define DETECT_MOTION_REGION_CAPACITY IPC_DEVICE_MOTION_REGIONS
// A region's position text (pan, tilt or zoom of the head) with its NUL.
#define DETECT_POSITION_TEXT_SIZE 16
// A linkage mask's text: one '0' or '1' a kind, rightmost for kind bit 0.
#define DETECT_LINKAGE_TEXT_SIZE 256
// Bits a linkage mask holds; characters further left are not read.
#define DETECT_LINKAGE_BITS 64

struct MotionDetectionSettings {
  int32_t enabled;
  int32_t sensitivity;  // 0 low, 1 medium, 2 high
  int32_t digitalSensitivity;
  int32_t peopleEnabled;
  int32_t vehicleEnabled;
};

// Where the motion notify reader puts each reaction switch of
// "motion_notif_list"; a null pointer is not read.
struct MotionNotifyOutputs {
  int32_t* clientEnabled;
  int32_t* appEnabled;
  int32_t* msgPushEnabled;
  int32_t* soundAlarmEnabled;
  int32_t* lightAlarmEnabled;
};

// The outputs of the motion reader of a whole detection get: the switch,
// the number of rectangles and the notify list (only its sound and light
// may be null).
struct MotionDetectionAllOutputs {
  int32_t* enabled;
  int32_t* sensitivity;
  int32_t* regionCount;
  MotionNotifyOutputs notify;
};

// Which reactions a detection's event sets off, as its notify list says.
struct DetectionAlarmEnables {
  int32_t msgPushEnabled;
  int32_t recordEnabled;
  int32_t soundAlarmEnabled;
  int32_t lightAlarmEnabled;
};

// The siren and light of the channel the event sounds on.
struct ChannelAlarmInfo {
  int32_t alarmType;
  int32_t lightType;
  int32_t soundAlarmEnabled;
  int32_t lightAlarmEnabled;
};

// The options of an area builder: whether the head zooms, the channel's
// module document (its motor and ptz values decide whether positions go out)
// and whether the people and vehicle filters are written.
struct RegionAddContext {
  int32_t zoomSupported;
  ModuleSpecInfo moduleSpec;
  int32_t peopleFilter;
  int32_t vehicleFilter;
};

// Fills options; a null spec gives a zero one.
void InitRegionAddContext(RegionAddContext* options, int32_t zoomSupported, const ModuleSpecInfo* spec,
                          int32_t peopleFilter, int32_t vehicleFilter);
