// The PTZ family's requests as data: the do and set commands of the
// "ptz", "motor", "preset", "tour" and "panorama_closeup" modules as rows
// of the device request walker, and the section gets as rows of their own.
// A command's "channel" field is its first field wherever the command has
// one; the members give it only on a direct route to channel 2 or more.
#pragma once
#include "engine/device/device_route.h"
#include "engine/requests/device_request_table.h"

class QZWCOMMHLIPC;
struct RecordQueue;

enum PtzRequestId {
  PTZ_REQ_GET_PRESET_PAGE = 0,
  PTZ_REQ_GOTO_PRESET,
  PTZ_REQ_CLEAR_PRESET,
  PTZ_REQ_CLEAR_PRESET_DEVICE,
  PTZ_REQ_SET_PRESET,
  PTZ_REQ_PRESET_CONFIG,
  PTZ_REQ_SET_PRESET_INDEX,
  PTZ_REQ_MODIFY_TOUR,
  PTZ_REQ_CLEAR_TOUR,
  PTZ_REQ_CLEAR_TOUR_DEVICE,
  PTZ_REQ_QUICK_TOUR,
  PTZ_REQ_QUICK_TOUR_DEVICE,
  PTZ_REQ_OPERATE_TOUR,
  PTZ_REQ_SCAN_TOUR,
  PTZ_REQ_TOUR_CONFIG,
  PTZ_REQ_TOUR_INFO,
  PTZ_REQ_ABSOLUTE_MOVE,
  PTZ_REQ_RELATIVE_MOVE,
  PTZ_REQ_CONTINUOUS_MOVE,
  PTZ_REQ_STOP,
  PTZ_REQ_SET_HOME,
  PTZ_REQ_GOTO_HOME,
  PTZ_REQ_MANUAL_CALI,
  PTZ_REQ_MANUAL_CALI_DEVICE,
  PTZ_REQ_RESET_PARK,
  PTZ_REQ_RESET_PARK_DEVICE,
  PTZ_REQ_STATUS,
  PTZ_REQ_STATUS_DEVICE,
  PTZ_REQ_PARK_CONFIG,
  PTZ_REQ_POSITION_3D,
  PTZ_REQ_PANORAMA_MOVE,
  PTZ_REQ_MOTOR_MOVE,
  PTZ_REQ_MOTOR_MOVE_STEP,
  PTZ_REQ_MOTOR_MOVE_TO,
  PTZ_REQ_MOTOR_SET_CONFIG,
  PTZ_REQ_MOTOR_STOP,
  PTZ_REQ_MOTOR_STOP_DEVICE,
  PTZ_REQ_MOTOR_CALI,
  PTZ_REQ_MOTOR_CALI_DEVICE,
  PTZ_REQ_COUNT
};

// The row of a command (its section is the base name: set rows are sent
// under the channel form of it).
const DevRequestSpec& PtzRequestEntry(PtzRequestId id);

enum PtzGetId {
  PTZ_GET_PRESETS = 0,
  PTZ_GET_TOURS,
  PTZ_GET_TOUR_INFO,
  PTZ_GET_SCAN_TOUR,
  PTZ_GET_PARK,
  PTZ_GET_CAPABILITY,
  PTZ_GET_MOTOR_CAPABILITY,
  PTZ_GET_MOTOR_STATUS,
  PTZ_GET_COUNT
};

// A get of one section: by its channel form (channelForm) or as named.
struct PtzGetEntry {
  const char* name;
  const char* module;
  const char* section;
  int channelForm;
  int timeout;
};

const PtzGetEntry& PtzGetRow(PtzGetId id);

// Whether a command names the route's channel itself: a direct route to
// channel 2 or more (a recorder's forward carries the channel).
inline bool PtzChannelInSection(const DeviceRoute& route) { return route.nvrForward == 0 && route.channel >= 2; }
inline DevFieldValue PtzChannelValue(const DeviceRoute& route) {
  return PtzChannelInSection(route) ? DevNumber(route.channel) : DevNone();
}

// Room for a float written as a request text; a text longer than the
// field's rule is refused by the schema, not cut here.
#define PTZ_FLOAT_BUFFER_SIZE 48
struct PtzFloatText {
  char text[PTZ_FLOAT_BUFFER_SIZE];
};
// "%.6f" of value, or not given for QZW_PTZ_NOT_GIVEN.
DevFieldValue PtzFloat(float value, PtzFloatText* room);
// "%f" of a speed of 0 or more; a negative speed is not given.
DevFieldValue PtzSpeed(float value, PtzFloatText* room);

// Sends row id with values (parallel to its fields); channelSection: under
// the channel form of the row's section for the route.
int PtzSendRow(QZWCOMMHLIPC* device, PtzRequestId id, const DevFieldValue* values, RecordQueue* replyQueue,
               DeviceRoute route, int* outPassthroughId = nullptr, bool channelSection = false);
// A command without values of its own: row withChannel ("<cmd> ( channel )")
// when the command names the channel, else row plain (the field "<cmd>"
// with the text "null").
int PtzSendEmptyForm(QZWCOMMHLIPC* device, PtzRequestId withChannel, PtzRequestId plain, RecordQueue* replyQueue,
                     DeviceRoute route);
// A get of row id's section.
int PtzSendGet(QZWCOMMHLIPC* device, PtzGetId id, RecordQueue* replyQueue, DeviceRoute route);
