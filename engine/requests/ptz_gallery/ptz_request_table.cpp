// The rows of the PTZ family's commands and section gets.
#include "engine/requests/ptz_gallery/ptz_request_table.h"

#include <stdio.h>

#include "engine/comm/qzwcomm_types.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device_request_rows.h"

namespace {

using devreq::kShort;
using devreq::kLong;
// Describes the PTZ family's commands and gets as table rows and sends them through the device
// object. A caller picks a row by id; PtzSendRow copies it, names the section for the channel
// where asked, and passes it on with an array of values. PtzSendEmptyForm chooses between two rows
// of one command, and PtzSendGet serves the gets, which carry no values. PtzFloat and PtzSpeed
// turn numbers into the text values that many fields take. Rows are found by enum value, so their
// order is part of the contract.
const DevFieldKind T = DEV_FIELD_TEXT;
const DevFieldKind I = DEV_FIELD_INT;

// Values come to PtzSendRow as a bare array without keys, so a caller's array must follow the
// field order here: channel, then start_id, then count.
const DevRequestField kPage[] = {{"channel", I}, {"start_id", I}, {"count", I}};
// The id comes before the channel here, but after it in kSetPreset; swapped values would both
// still be integers and go unnoticed.
const DevRequestField kGotoPreset[] = {
    {"id", I}, {"channel", I}, {"speed_pan", T}, {"speed_tilt", T}, {"speed_zoom", T}};
// The single value of every command form that PtzSendEmptyForm sends with a channel.
const DevRequestField kChannel[] = {{"channel", I}};
// The plain form of a command without parameters: its row has no section, and the command's own
// name is the key, sent with the text "null". kClearTour, kQuickTour, kManualCali, kResetPark and
// kPtzRequestTableStatus work the same way.
const DevRequestField kClearPreset[] = {{"clear_preset", T}};
const DevRequestField kSetPreset[] = {{"channel", I}, {"id", I}, {"name", T}, {"save_ptz", I}};
const DevRequestField kPresetConfig[] = {{"image_freeze_enabled", I}, {"speed", T}};
const DevRequestField kPresetIndex[] = {{"id", I}, {"index", I}};
const DevRequestField kModifyTour[] = {{"channel", I}, {"id", I}, {"name", T}, {"spot", T}};
const DevRequestField kClearTour[] = {{"clear_tour", T}};
const DevRequestField kQuickTour[] = {{"quick_tour", T}};
const DevRequestField kOperateTour[] = {{"id", I}, {"channel", I}, {"action", I}};
const DevRequestField kPtzRequestTableScanTour[] = {{"x_coord_start", I}, {"x_coord_end", I}, {"start_time", I}, {"end_time", I}};
const DevRequestField kTourConfig[] = {
    {"recurring_times_default", I}, {"recurring_duration_default", I}, {"stay_time_default", I}};
const DevRequestField kTourInfo[] = {{"enabled", I}, {"tour_type", I}};
// Positions and speeds are text fields, the kind of value that PtzFloat and PtzSpeed make; only
// the channel is a number.
const DevRequestField kAbsolute[] = {{"channel", I},   {"position_pan", T}, {"position_tilt", T},
                                     {"position_zoom", T}, {"speed_pan", T}, {"speed_tilt", T},
                                     {"speed_zoom", T}};
// Laid out like kAbsolute, with translations in place of positions, so the two differ in keys but
// not in the order or kind of their values.
const DevRequestField kRelative[] = {{"channel", I},      {"translation_pan", T}, {"translation_tilt", T},
                                     {"translation_zoom", T}, {"speed_pan", T},   {"speed_tilt", T},
                                     {"speed_zoom", T}};
const DevRequestField kContinuous[] = {
    {"channel", I}, {"velocity_pan", T}, {"velocity_tilt", T}, {"velocity_zoom", T}, {"timeout", I}};
const DevRequestField kStop[] = {{"channel", I}, {"pan", I}, {"tilt", I}, {"zoom", I}};
const DevRequestField kSetHome[] = {{"channel", I}, {"type", I}};
const DevRequestField kGotoHome[] = {{"channel", I}, {"speed_pan", T}, {"speed_tilt", T}, {"speed_zoom", T}};
const DevRequestField kManualCali[] = {{"manual_cali", T}};
const DevRequestField kResetPark[] = {{"reset_park_config", T}};
const DevRequestField kPtzRequestTableStatus[] = {{"get_ptz_status", T}};
const DevRequestField kPtzRequestTablePark[] = {{"enabled", I}, {"park_time", I}, {"action_mode", T}, {"action_id", I}};
// Positions are integers here, unlike the text positions of kAbsolute.
const DevRequestField kPosition3D[] = {{"channel", I},
                                       {"start_position_pan", I},
                                       {"start_position_tilt", I},
                                       {"end_position_pan", I},
                                       {"end_position_tilt", I}};
const DevRequestField kPanorama[] = {{"channel", I}, {"position_x", I}, {"position_y", I}};
// Serves both MotorMove and MotorMoveTo, which differ only in their section. The channel comes
// last in the motor fields, not first as in most PTZ moves.
const DevRequestField kMotorMove[] = {{"x_coord", I}, {"y_coord", I}, {"channel", I}};
const DevRequestField kMotorStep[] = {{"direction", I}, {"channel", I}};
const DevRequestField kMotorConfig[] = {{"x_speed", I}, {"y_speed", I}, {"sustain", I}, {"channel", I}};
const DevRequestField kMotorStop[] = {{"stop", T}};

// DO and SET differ only in the method they fix. A null section marks the plain form of a command,
// and a null field text leaves the description to the field array. Both macros are undefined after
// the table so that such short names do not reach later code.
#define DO(name, module, section, fieldText, timeout, fields) \
  { name, QZWCOMM_METHOD_DO, module, section, fieldText, timeout, DEV_FIELDS(fields), DEV_REQ_CHECKED }
#define SET(name, module, section, fieldText, timeout, fields) \
  { name, QZWCOMM_METHOD_SET, module, section, fieldText, timeout, DEV_FIELDS(fields), DEV_REQ_CHECKED }

// In PtzRequestId order.
const DevRequestSpec kPtzRequestTableRows[PTZ_REQ_COUNT] = {
    DO("GetPresetsByPage", "preset", "get_preset", nullptr, kLong, kPage),
    DO("GotoPreset", "preset", "goto_preset", nullptr, kShort, kGotoPreset),
    DO("ClearPreset", "preset", "clear_preset", nullptr, kLong, kChannel),
    DO("ClearPreset", "preset", nullptr, nullptr, kLong, kClearPreset),
    DO("SetPreset", "preset", "set_preset", nullptr, kLong, kSetPreset),
    SET("SetPresetConfig", "preset", "preset_config", "preset_config ( image_freeze_enabled speed )", kLong,
        kPresetConfig),
    DO("SetPresetIndex", "preset", "set_preset_index", nullptr, kLong, kPresetIndex),
    DO("ModifyTour", "tour", "modify_tour", nullptr, kLong, kModifyTour),
    DO("ClearTour", "tour", "clear_tour", nullptr, kLong, kChannel),
    DO("ClearTour", "tour", nullptr, nullptr, kLong, kClearTour),
    DO("DoQuickTour", "tour", "quick_tour", nullptr, kShort, kChannel),
    DO("DoQuickTour", "tour", nullptr, nullptr, kShort, kQuickTour),
    DO("OperateTour", "tour", "operate_tour", nullptr, kShort, kOperateTour),
    SET("SetScanTour", "tour", "scan_tour", "scan_tour ( x_coord_start x_coord_end start_time end_time )", kShort,
        kPtzRequestTableScanTour),
    SET("SetTourConfig", "tour", "tour_config", nullptr, kLong, kTourConfig),
    SET("SetTourInfo", "tour", "tour_info", "tour_info ( enabled tour_type )", kShort, kTourInfo),
    DO("PTZAbsoluteMove", "ptz", "absolute_move", nullptr, kLong, kAbsolute),
    DO("PTZRelativeMove", "ptz", "relative_move", nullptr, kLong, kRelative),
    DO("PTZContinuousMove", "ptz", "continuous_move", nullptr, kLong, kContinuous),
    DO("PTZStop", "ptz", "stop", nullptr, kLong, kStop),
    DO("SetHomePosition", "ptz", "set_home_position", nullptr, kLong, kSetHome),
    DO("GotoHomePosition", "ptz", "goto_home_position", nullptr, kShort, kGotoHome),
    DO("PTZManualCali", "ptz", "manual_cali", nullptr, kLong, kChannel),
    DO("PTZManualCali", "ptz", nullptr, nullptr, kLong, kManualCali),
    DO("ResetParkConfig", "ptz", "reset_park_config", nullptr, kLong, kChannel),
    DO("ResetParkConfig", "ptz", nullptr, nullptr, kLong, kResetPark),
    DO("GetPtzStatus", "ptz", "get_ptz_status", nullptr, kShort, kChannel),
    DO("GetPtzStatus", "ptz", nullptr, nullptr, kShort, kPtzRequestTableStatus),
    SET("SetParkConfig", "ptz", "park_config", "park_config ( enabled park_time action_mode action_id )", kShort,
        kPtzRequestTablePark),
    DO("DoPosition3D", "ptz", "position3D", nullptr, kShort, kPosition3D),
    DO("PanoramaCloseUpAbsoluteMove", "panorama_closeup", "absolute_move",
       "absolute_move ( channel position_x position_y )", kLong, kPanorama),
    DO("MotorMove", "motor", "move", "move ( x_coord y_coord channel )", kLong, kMotorMove),
    DO("MotorMoveStep", "motor", "movestep", "movestep ( direction channel )", kLong, kMotorStep),
    DO("MotorMoveTo", "motor", "moveto", "moveto ( x_coord y_coord channel )", kLong, kMotorMove),
    DO("MotorSetConfig", "motor", "setconfig", "setconfig ( x_speed y_speed sustain channel )", kLong,
       kMotorConfig),
    DO("MotorStop", "motor", "stop", nullptr, kLong, kChannel),
    DO("MotorStop", "motor", "null", "null ( stop )", kLong, kMotorStop),
    DO("ManualCali", "motor", "manual_cali", nullptr, kLong, kChannel),
    DO("ManualCali", "motor", nullptr, nullptr, kLong, kManualCali),
};

#undef SET
#undef DO

// Indexed by PtzGetId, so a new row goes at the place of its enum value. The number before the
// timeout is channelForm: 1 has PtzSendGet build a section name for the channel, 0 sends the
// section name as it stands.
const PtzGetEntry kGets[PTZ_GET_COUNT] = {
    {"GetAllPresets", "preset", "preset", 1, kLong},
    {"GetAllTours", "tour", "tour", 1, kShort},
    {"GetTourInfo", "tour", "tour_info", 0, kLong},
    {"GetScanTour", "tour", "scan_tour", 0, kLong},
    {"GetParkConfig", "ptz", "park_config", 1, kShort},
    {"PTZGetCapability", "ptz", "capability", 1, kLong},
    {"MotorGetCapability", "motor", "capability", 1, kLong},
    {"MotorGetStatus", "motor", "status", 0, kLong},
};

}  // namespace

// An id out of range gives the first row, so the reference is valid for any argument, but a bad id
// then quietly stands for GetPresetsByPage.
const DevRequestSpec& PtzRequestEntry(PtzRequestId id) {
  return kPtzRequestTableRows[id >= 0 && id < PTZ_REQ_COUNT ? id : 0];
}

const PtzGetEntry& PtzGetRow(PtzGetId id) { return kGets[id >= 0 && id < PTZ_GET_COUNT ? id : 0]; }

// Only the exact constant QZW_PTZ_NOT_GIVEN means that the field has no value; every other number
// is sent, negative ones included. 0.5 becomes "0.500000". The text is written into the caller's
// room, and each call overwrites what that room held.
DevFieldValue PtzFloat(float value, PtzFloatText* room) {
  if (value == QZW_PTZ_NOT_GIVEN) return DevNone();
  snprintf(room->text, sizeof(room->text), "%.6f", (double)value);
  return DevText(room->text);
}

// Any negative speed counts as not given, while 0 is a real value and is sent as "0.000000". The
// comparison is written in the negative so that NaN, for which every ordering test is false, is
// also left out.
DevFieldValue PtzSpeed(float value, PtzFloatText* room) {
  if (!(value >= 0.0f)) return DevNone();
  snprintf(room->text, sizeof(room->text), "%f", (double)value);
  return DevText(room->text);
}

int PtzSendRow(QZWCOMMHLIPC* device, PtzRequestId id, const DevFieldValue* values, RecordQueue* replyQueue,
               DeviceRoute route, int* outPassthroughId, bool channelSection) {
  // A copy, because the section may be replaced below and the table row is constant and shared by
  // all calls.
  DevRequestSpec entry = PtzRequestEntry(id);
  // entry.section may point into this buffer, so it must stay in scope until SendTableRequest has
  // returned.
  char section[IPC_SECTION_NAME_SIZE];
  // The plain rows have no section to rename and go out unchanged even when channelSection is set.
  if (channelSection && entry.section != nullptr) {
    if (MakeChannelSectionName(section, entry.section, route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
    entry.section = section;
  }
  return device->SendTableRequest(entry, values, replyQueue, route, outPassthroughId);
}

// For commands without parameters of their own. For ClearTour, a route that takes the channel form
// sends section "clear_tour" with the channel in it; any other sends the key "clear_tour" at the
// module level. The two ids must name the two forms of the same command, since nothing here checks
// that they match.
int PtzSendEmptyForm(QZWCOMMHLIPC* device, PtzRequestId withChannel, PtzRequestId plain, RecordQueue* replyQueue,
                     DeviceRoute route) {
  if (PtzChannelInSection(route)) {
    DevFieldValue v[] = {DevNumber(route.channel)};
    return PtzSendRow(device, withChannel, v, replyQueue, route);
  }
  // The value is the four-letter word "null" as text, not an absent value, which would be
  // DevNone().
  DevFieldValue v[] = {DevText("null")};
  return PtzSendRow(device, plain, v, replyQueue, route);
}

// Needs no value array: the row's module, section and timeout are the whole request. If the
// channel's section name cannot be made, the error is returned before anything is sent.
int PtzSendGet(QZWCOMMHLIPC* device, PtzGetId id, RecordQueue* replyQueue, DeviceRoute route) {
  const PtzGetEntry& row = PtzGetRow(id);
  char section[IPC_SECTION_NAME_SIZE];
  // Starts as the plain section name and is switched to the local buffer only for rows with a
  // channel form, so "tour_info" goes out as written whatever the channel.
  const char* entry = row.section;
  if (row.channelForm != 0) {
    if (MakeChannelSectionName(section, row.section, route.channel, route.nvrForward) != 0) return QZWCOMMHLIPC_ERR;
    entry = section;
  }
  return device->SendDeviceRequest(QZWCOMM_METHOD_GET, entry, row.timeout, row.module, replyQueue, -1, route);
}
