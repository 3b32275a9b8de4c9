// Replies of the PTZ family: preset and tour lists, one tour with its
// spots, the weekday plan windows, the PTZ and motor capability, status,
// park, scan tour and tour switch. List counts are cut to the caller's
// room before any element is read.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "engine/device/ipc_device_records.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/ptz_gallery/ptz_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Copies the values of a reply, held by the engine under a comm id, into records the caller owns.
// A reader works out the section name from the route, then reads single values, list elements or a
// table of fields through pComm. The results of required reads are joined with |, so one failure
// is reported while the other fields are still filled. Optional reads drop their result and leave
// the field as it was, so the caller should clear a record before passing it in, unless the reader
// does so itself. Readers that look for a section by name depend on the same naming as the
// builders.
const char kPtz[] = "ptz";
const char kMotor[] = "motor";
const char kPtzReadersPreset[] = "preset";
const char kPtzReadersTour[] = "tour";
const char kPtzReadersPlan[] = "ptz_plan";
// A capability text (a range end, a speed, a coefficient) as read.
const size_t kNumberText = 288;
// The position in this list is the bit number in park_support_mode_list: "auto_scan" is bit 0 and
// "tilt_scan" bit 7. Reordering or inserting entries changes the meaning of the mask for its
// users.
const char* const kParkModes[] = {"auto_scan", "frame_scan", "random_scan",   "tour",
                                  "preset",    "pattern",    "panorama_scan", "tilt_scan"};

int Section(char out[IPC_SECTION_NAME_SIZE], const char* base, int channel, int forward) {
  return MakeChannelSectionName(out, base, channel, forward);
}

// A decimal text at (key, group, element) into *out; 0, or -1 (out kept).
int ReadDouble(QZWCOMMUNICATION* e, int commId, const char* comm, const char* key, const char* group, int element,
               double* out) {
  char text[kNumberText];
  if (DevReadText(e, commId, comm, key, group, element, text, sizeof(text)) != 0) return -1;
  *out = strtod(text, nullptr);
  // strtod gives 0 for a text that does not start with a number, and that still counts as a
  // successful read.
  return 0;
}

int ReadFloat(QZWCOMMUNICATION* e, int commId, const char* comm, const char* key, const char* group, int element,
              float* out) {
  // Read into a local first, so a failed read leaves the caller's float as it was.
  double d = 0;
  if (ReadDouble(e, commId, comm, key, group, element, &d) != 0) return -1;
  *out = (float)d;
  return 0;
}

int ReadIntAt(QZWCOMMUNICATION* e, int commId, const char* comm, const char* key, const char* group, int element,
              int32_t* out) {
  int v = 0;
  // Any nonzero answer becomes -1, so results of this helper joined with | are either 0 or -1. The
  // value passes through a local, and *out is written only on success. An element of -1 asks for a
  // plain value rather than a list element.
  if (e->GetGroupValueIntAt(&v, element, key, group, commId, comm) != 0) return -1;
  *out = v;
  return 0;
}

int Capped(int count, int capacity) {
  // A negative count stands for no elements: Capped(-1, 8) is 0, Capped(12, 8) is 8 and Capped(5,
  // 8) is 5. A negative capacity comes back as it is when the count is not negative, and a loop up
  // to it does not run.
  if (count < 0) return 0;
  return count < capacity ? count : capacity;
}

// A table row for an int field. The group stays null because ReadIn fills in the section at run
// time, and the size is 0 as only text rows need one. The offset is tied to the type named here,
// while the record is later passed as void*, so the compiler cannot catch a table used with the
// wrong record.
#define INT_FIELD(type, key, field) \
  { key, nullptr, DEV_FIELD_INT, offsetof(type, field), 0 }
const DevReplyField kMotorStatus[] = {
    INT_FIELD(MotorStatusInfo, "x_coord", xCoord), INT_FIELD(MotorStatusInfo, "y_coord", yCoord),
    INT_FIELD(MotorStatusInfo, "x_speed", xSpeed), INT_FIELD(MotorStatusInfo, "y_speed", ySpeed)};
const DevReplyField kPtzReadersScanTour[] = {
    INT_FIELD(ScanTourInfo, "x_coord_start", xCoordStart), INT_FIELD(ScanTourInfo, "x_coord_end", xCoordEnd),
    INT_FIELD(ScanTourInfo, "start_time", startTime), INT_FIELD(ScanTourInfo, "end_time", endTime)};
const DevReplyField kTourMode[] = {INT_FIELD(TourModeInfo, "enabled", enabled),
                                   INT_FIELD(TourModeInfo, "tour_type", tourType)};
// The action mode is text, so its row carries the size of the field as the limit for the copy.
const DevReplyField kPtzReadersPark[] = {
    INT_FIELD(ParkConfigInfo, "enabled", enabled),
    INT_FIELD(ParkConfigInfo, "park_time", parkTime),
    {"action_mode", nullptr, DEV_FIELD_TEXT, offsetof(ParkConfigInfo, actionMode), sizeof(ParkConfigInfo::actionMode)},
    INT_FIELD(ParkConfigInfo, "action_id", actionId)};
// A failure in these rows decides the result of OnMotorGetCapability; the rows of kMotorOptional
// do not. Moving a row between the two tables changes which devices are reported as failing.
const DevReplyField kMotorRequired[] = {
    INT_FIELD(MotorCapabilityInfo, "x_coord_min", x_coord_min), INT_FIELD(MotorCapabilityInfo, "x_coord_max", x_coord_max),
    INT_FIELD(MotorCapabilityInfo, "y_coord_min", y_coord_min), INT_FIELD(MotorCapabilityInfo, "y_coord_max", y_coord_max),
    INT_FIELD(MotorCapabilityInfo, "x_max_speed", x_max_speed), INT_FIELD(MotorCapabilityInfo, "y_max_speed", y_max_speed),
    INT_FIELD(MotorCapabilityInfo, "simultaneous", simultaneous)};
const DevReplyField kMotorOptional[] = {
    INT_FIELD(MotorCapabilityInfo, "preset", preset),
    INT_FIELD(MotorCapabilityInfo, "calibrate", calibrate),
    INT_FIELD(MotorCapabilityInfo, "scan_tour", scan_tour),
    INT_FIELD(MotorCapabilityInfo, "multipoint_tour", multipoint_tour),
    INT_FIELD(MotorCapabilityInfo, "panorama", panorama),
    INT_FIELD(MotorCapabilityInfo, "picture_number", picture_number),
    INT_FIELD(MotorCapabilityInfo, "panorama_x_coord_start", panorama_x_coord_start),
    INT_FIELD(MotorCapabilityInfo, "panorama_x_coord_end", panorama_x_coord_end)};
// These 16 rows fill the array in ReadIn exactly. One more would make ReadIn return -1 before
// reading anything, and as OnGetPtzCapability ignores that result, none of these fields would be
// filled.
const DevReplyField kPtzOptional[] = {
    INT_FIELD(PTZCapabilityInfo, "absolute_move_supported", absolute_move_supported),
    INT_FIELD(PTZCapabilityInfo, "relative_move_supported", relative_move_supported),
    INT_FIELD(PTZCapabilityInfo, "continuous_move_supported", continuous_move_supported),
    INT_FIELD(PTZCapabilityInfo, "preset_supported", preset_supported),
    INT_FIELD(PTZCapabilityInfo, "preset_number_max", preset_number_max),
    INT_FIELD(PTZCapabilityInfo, "tour_supported", tour_supported),
    INT_FIELD(PTZCapabilityInfo, "tour_number_max", tour_number_max),
    INT_FIELD(PTZCapabilityInfo, "tour_spots_number_max", tour_spots_number_max),
    INT_FIELD(PTZCapabilityInfo, "park_supported", park_supported),
    INT_FIELD(PTZCapabilityInfo, "calibrate_supported", calibrate_supported),
    INT_FIELD(PTZCapabilityInfo, "scan_tour_supported", scan_tour_supported),
    INT_FIELD(PTZCapabilityInfo, "multipoint_tour_supported", multipoint_tour_supported),
    INT_FIELD(PTZCapabilityInfo, "panorama_supported", panorama_supported),
    INT_FIELD(PTZCapabilityInfo, "picture_number", picture_number),
    INT_FIELD(PTZCapabilityInfo, "panorama_x_coord_start", panorama_x_coord_start),
    INT_FIELD(PTZCapabilityInfo, "panorama_x_coord_end", panorama_x_coord_end)};
#undef INT_FIELD

// Works on true arrays only; on a pointer it would divide the size of the pointer.
#define COUNT(a) (int)(sizeof(a) / sizeof(a[0]))

// Reads fields of section (the group of every row of the table) into record.
int ReadIn(QZWCOMMUNICATION* e, int commId, const char* comm, const char* section, const DevReplyField* fields,
           int count, void* record) {
  // The tables are const and shared between channels, so the section is written into a copy on the
  // stack. The array's size is the limit for the length of a table.
  DevReplyField in[16];
  if (count > COUNT(in)) return -1;
  for (int i = 0; i < count; ++i) {
    in[i] = fields[i];
    in[i].group = section;
  }
  return DevReadReply(e, commId, comm, in, count, record);
}

// The fields of the channel's section base (on the request's route) into record.
int ReadRecord(QZWCOMMUNICATION* e, int commId, const char* comm, const char* base, DeviceRoute route,
               const DevReplyField* fields, int count, void* record) {
  char section[IPC_SECTION_NAME_SIZE];
  // The null checks are made here, so readers that only forward to this function can pass pComm
  // and the caller's record unchecked.
  if (record == nullptr || e == nullptr || Section(section, base, route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  return ReadIn(e, commId, comm, section, fields, count, record);
}

// The list section of comm on the route into section and its length (of
// key) cut to capacity; -1 when there is no such section.
int ListIn(QZWCOMMUNICATION* e, int commId, const char* comm, const char* key, DeviceRoute route, int capacity,
           char section[IPC_SECTION_NAME_SIZE]) {
  // A negative capacity is refused here, so a negative result always means an error and 0 an empty
  // list.
  if (e == nullptr || capacity < 0 || Section(section, comm, route.channel, route.nvrForward) != 0) return -1;
  // Only this key is counted; callers then read the other keys of a row with the same index. A
  // failed count, being negative, becomes an empty list.
  return Capped(e->GetGroupValueCount(key, section, commId, comm), capacity);
}

// The panorama lens values, where the device gives them.
void ReadLens(QZWCOMMUNICATION* e, int commId, const char* comm, const char* section, double* overlap, double* k1,
              double* k2) {
  // The results are dropped, so a value the device leaves out keeps what the caller had in it. The
  // element -1 marks a plain value.
  ReadDouble(e, commId, comm, "overlap_width_percent", section, -1, overlap);
  ReadDouble(e, commId, comm, "distortion_correction_k1", section, -1, k1);
  ReadDouble(e, commId, comm, "distortion_correction_k2", section, -1, k2);
}

}  // namespace

int QZWCOMMHLIPC::OnGetAllPresets(int commId, QZWPresetEntry_s* entries, int capacity, int* count,
                                  DeviceRoute route) {
  // Cleared before anything can fail, so an early return never leaves an old count with the
  // caller.
  if (count != nullptr) *count = 0;
  char section[IPC_SECTION_NAME_SIZE];
  int n = entries != nullptr ? ListIn(pComm, commId, kPtzReadersPreset, "id", route, capacity, section) : -1;
  if (n < 0) return QZWCOMMHLIPC_ERR;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    QZWPresetEntry_s& p = entries[i];
    // A failed field does not stop the loop: the rest of the row and the later rows are still
    // read, and the failure shows in the result.
    result |= ReadIntAt(pComm, commId, kPtzReadersPreset, "id", section, i, &p.id);
    result |= DevReadText(pComm, commId, kPtzReadersPreset, "name", section, i, p.name, sizeof(p.name));
    result |= ReadIntAt(pComm, commId, kPtzReadersPreset, "read_only", section, i, &p.readOnly);
    result |= ReadFloat(pComm, commId, kPtzReadersPreset, "position_pan", section, i, &p.positionPan);
    result |= ReadFloat(pComm, commId, kPtzReadersPreset, "position_tilt", section, i, &p.positionTilt);
    result |= ReadFloat(pComm, commId, kPtzReadersPreset, "position_zoom", section, i, &p.positionZoom);
    // Only a recorder's reply names the channel.
    ReadIntAt(pComm, commId, kPtzReadersPreset, "channel", section, i, &p.channel);
  }
  // Set even when a field failed, so the caller can tell how many rows were visited; the result
  // says whether they are complete.
  if (count != nullptr) *count = n;
  return result;
}

int QZWCOMMHLIPC::OnSetPreset(int commId, int* presetId, char* name, size_t nameSize) {
  if (presetId == nullptr || name == nullptr || nameSize == 0 || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int id = 0;
  int result = pComm->GetValueInt(&id, "id", commId, kPtzReadersPreset);
  // The id is written only when it was read, while the name is tried either way, so one of the two
  // may be filled when the result is nonzero.
  if (result == 0) *presetId = id;
  result |= DevReadText(pComm, commId, kPtzReadersPreset, "name", nullptr, -1, name, nameSize);
  return result;
}

int QZWCOMMHLIPC::OnGetAllTours(int commId, QZWTourEntry_s* entries, int capacity, int* count, DeviceRoute route) {
  if (count != nullptr) *count = 0;
  char section[IPC_SECTION_NAME_SIZE];
  int n = entries != nullptr ? ListIn(pComm, commId, kPtzReadersTour, "name", route, capacity, section) : -1;
  if (n < 0) return QZWCOMMHLIPC_ERR;
  int result = 0;
  for (int i = 0; i < n; ++i) {
    QZWTourEntry_s& t = entries[i];
    int number = 0;
    // The tour's number is not a key of the row but comes from GetInstanceSuffix for element i. If
    // that fails, t.id keeps its old value and the result does not show it.
    if (pComm->GetInstanceSuffix(&number, i, "name", section, commId, kPtzReadersTour) == 0) t.id = number;
    result |= DevReadText(pComm, commId, kPtzReadersTour, "name", section, i, t.name, sizeof(t.name));
    result |= ReadIntAt(pComm, commId, kPtzReadersTour, "status", section, i, &t.status);
  }
  if (count != nullptr) *count = n;
  return result;
}

// No size is passed, so name must have room for QZW_PTZ_NAME_SIZE bytes.
int QZWCOMMHLIPC::OnAddTour(int commId, char* name) {
  if (name == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The key is a list in the requests that name tours; the answer is one
  // text, kept as its first element.
  if (DevReadText(pComm, commId, kPtzReadersTour, "name", nullptr, -1, name, QZW_PTZ_NAME_SIZE) == 0) return 0;
  return DevReadText(pComm, commId, kPtzReadersTour, "name", nullptr, 0, name, QZW_PTZ_NAME_SIZE);
}

int QZWCOMMHLIPC::OnGetScanTour(ScanTourInfo* out, int commId, DeviceRoute route) {
  return ReadRecord(pComm, commId, kPtzReadersTour, "scan_tour", route, kPtzReadersScanTour, COUNT(kPtzReadersScanTour), out);
}

int QZWCOMMHLIPC::OnGetTourInfo(TourModeInfo* out, int commId, DeviceRoute route) {
  return ReadRecord(pComm, commId, kPtzReadersTour, "tour_info", route, kTourMode, COUNT(kTourMode), out);
}

int QZWCOMMHLIPC::OnGetSpecificTour(int commId, TourDetailInfo* out, int capacity, const int* tourNumbers, int count,
                                    DeviceRoute route) {
  // An empty request is a success, decided before the pointers are checked, and out is not
  // touched.
  if (count < 1) return 0;
  char base[IPC_SECTION_NAME_SIZE];
  if (out == nullptr || tourNumbers == nullptr || pComm == nullptr ||
      Section(base, kPtzReadersTour, route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  // Numbers beyond the capacity are dropped without an error. With 5 numbers and room for 3, the
  // first 3 are read and the result speaks for those alone.
  int n = Capped(count, capacity);
  int result = 0;
  for (int k = 0; k < n; ++k) {
    TourDetailInfo& t = out[k];
    char section[IPC_SECTION_NAME_SIZE + 16];
    // A tour is found by its number, not by its place in the reply, so out[k] belongs to
    // tourNumbers[k] in whatever order the device answers.
    snprintf(section, sizeof(section), "%s_%d", base, tourNumbers[k]);
    // Clears the record so that spots past spotCount, and spot values that cannot be read, are 0
    // and not left from an earlier use.
    memset(&t, 0, sizeof(t));
    // The number asked for is the tour's; the reply's row name says no more.
    t.id = tourNumbers[k];
    result |= DevReadText(pComm, commId, kPtzReadersTour, "name", section, -1, t.name, sizeof(t.name));
    // Cut to QZW_TOUR_SPOTS, as the spots array sits inside the record and its length does not
    // depend on the caller.
    t.spotCount = Capped(pComm->GetGroupValueCount("spot_id", section, commId, kPtzReadersTour), QZW_TOUR_SPOTS);
    for (int i = 0; i < t.spotCount; ++i) {
      // The reply calls these "spot_id" and "spot_stay_time", while ModifyTour sends them as "id"
      // and "stay_time". Their results are not joined in, so an unreadable spot stays 0 and the
      // call can still return 0.
      ReadIntAt(pComm, commId, kPtzReadersTour, "spot_id", section, i, &t.spots[i].spotId);
      ReadIntAt(pComm, commId, kPtzReadersTour, "spot_stay_time", section, i, &t.spots[i].stayTime);
    }
  }
  return result;
}

// Reads one window of one day, so the caller goes through the days and elements. The weekdays
// field of out is not set here; the caller knows the day from the section it passed.
int QZWCOMMHLIPC::OnGetPtzPlan(QZWPTZPLAN_s* out, int element, const char* weekdaySection, int commId) {
  if (out == nullptr || weekdaySection == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int index = 0;
  // The window's index comes from the suffix of the row, not from element, because the two can
  // differ. It is the number PTZSetPlan uses as the element when it writes a window.
  int result = pComm->GetInstanceSuffix(&index, element, "start_time", weekdaySection, commId, kPtzReadersPlan);
  if (result == 0) out->index = index;
  result |= ReadIntAt(pComm, commId, kPtzReadersPlan, "start_time", weekdaySection, element, &out->startTime);
  result |= ReadIntAt(pComm, commId, kPtzReadersPlan, "end_time", weekdaySection, element, &out->endTime);
  result |= ReadIntAt(pComm, commId, kPtzReadersPlan, "action_type", weekdaySection, element, &out->actionType);
  // The action id is optional: a window without one still gives 0, and out->actionId stays as it
  // was.
  ReadIntAt(pComm, commId, kPtzReadersPlan, "action_id", weekdaySection, element, &out->actionId);
  return result;
}

int QZWCOMMHLIPC::GetPtzFloat(float* out, const char* key, const char* group, int commId) {
  if (out == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return ReadFloat(pComm, commId, kPtz, key, group, -1, out);
}

int QZWCOMMHLIPC::GetPtzIntPair(IntRange* out, const char* key, const char* group, int commId) {
  if (out == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // A range is a two-element list, with the minimum at 0 and the maximum at 1. The single | makes
  // both reads run; with || a failed minimum would skip the maximum. When one end fails, the other
  // is still written and the result is -1.
  return ReadIntAt(pComm, commId, kPtz, key, group, 0, &out->min) |
         ReadIntAt(pComm, commId, kPtz, key, group, 1, &out->max);
}

int QZWCOMMHLIPC::GetPtzFloatPair(FloatRange* out, const char* key, const char* group, int commId) {
  if (out == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // As in GetPtzIntPair, but the ends arrive as decimal texts and go through ReadFloat.
  return ReadFloat(pComm, commId, kPtz, key, group, 0, &out->min) |
         ReadFloat(pComm, commId, kPtz, key, group, 1, &out->max);
}

int QZWCOMMHLIPC::OnGetPtzCapability(PTZCapabilityInfo* out, int commId, int channel, int forward) {
  char section[IPC_SECTION_NAME_SIZE];
  if (out == nullptr || pComm == nullptr || Section(section, "capability", channel, forward) != 0)
    return QZWCOMMHLIPC_ERR;
  QZWCOMMUNICATION* e = pComm;
  int result = 0;
  // Only the pan and tilt ranges, their top speeds and the home position mode count towards the
  // result. Zoom, park time and stay time are read but not joined in, so a device without them is
  // still accepted.
  result |= GetPtzFloatPair(&out->position_pan_range, "position_pan_range", section, commId);
  result |= GetPtzFloatPair(&out->position_tilt_range, "position_tilt_range", section, commId);
  GetPtzFloatPair(&out->position_zoom_range, "position_zoom_range", section, commId);
  GetPtzIntPair(&out->park_time_range, "park_time_range", section, commId);
  GetPtzIntPair(&out->tour_stay_time_range, "tour_stay_time_range", section, commId);
  result |= GetPtzFloat(&out->speed_pan_max, "speed_pan_max", section, commId);
  result |= GetPtzFloat(&out->speed_tilt_max, "speed_tilt_max", section, commId);
  GetPtzFloat(&out->speed_zoom_max, "speed_zoom_max", section, commId);
  result |= ReadIntAt(e, commId, kPtz, "home_position_mode", section, -1, &out->home_position_mode);
  // The result is ignored on purpose, since these fields are optional.
  ReadIn(e, commId, kPtz, section, kPtzOptional, COUNT(kPtzOptional), out);
  ReadLens(e, commId, kPtz, section, &out->overlap_width_percent, &out->distortion_correction_k1,
           &out->distortion_correction_k2);
  // No cap is needed, as the modes are folded into a bit mask and not stored in an array. A
  // negative count simply skips the loop.
  int modes = e->GetGroupValueCount("park_support_mode_list", section, commId, kPtz);
  for (int i = 0; i < modes; ++i) {
    char mode[QZW_PTZ_TEXT_SIZE];
    if (DevReadText(e, commId, kPtz, "park_support_mode_list", section, i, mode, sizeof(mode)) != 0) continue;
    for (int b = 0; b < COUNT(kParkModes); ++b) {
      // A list of "tour" and "preset" sets bits 3 and 4, which is 8 + 16 = 24. A word not in
      // kParkModes sets no bit. The bits are added to what the field already holds, so it must be
      // 0 on entry.
      if (strcmp(mode, kParkModes[b]) == 0) out->park_support_mode_list |= 1 << b;
    }
  }
  return result;
}

int QZWCOMMHLIPC::OnGetPtzStatus(int commId, int withZoom, char* pan, char* tilt, char* zoom) {
  // zoom must not be null even when withZoom is 0, although it is not written then. Each buffer
  // needs room for QZW_PTZ_FLOAT_TEXT_SIZE bytes.
  if (pan == nullptr || tilt == nullptr || zoom == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The positions are handed on as the device's own text, with no conversion to float. The section
  // is plain "status" with no channel in it, unlike in OnMotorGetStatus.
  int result = DevReadText(pComm, commId, kPtz, "position_pan", "status", -1, pan, QZW_PTZ_FLOAT_TEXT_SIZE);
  result |= DevReadText(pComm, commId, kPtz, "position_tilt", "status", -1, tilt, QZW_PTZ_FLOAT_TEXT_SIZE);
  if (withZoom != 0)
    result |= DevReadText(pComm, commId, kPtz, "position_zoom", "status", -1, zoom, QZW_PTZ_FLOAT_TEXT_SIZE);
  return result;
}

int QZWCOMMHLIPC::OnGetParkConfig(int commId, ParkConfigInfo* out, DeviceRoute route) {
  return ReadRecord(pComm, commId, kPtz, "park_config", route, kPtzReadersPark, COUNT(kPtzReadersPark), out);
}

int QZWCOMMHLIPC::OnMotorGetCapability(int commId, MotorCapabilityInfo* out, int channel, int forward) {
  char section[IPC_SECTION_NAME_SIZE];
  if (out == nullptr || pComm == nullptr || Section(section, "capability", channel, forward) != 0)
    return QZWCOMMHLIPC_ERR;
  // This result alone is returned. The optional fields and lens values below are still tried when
  // a required field is missing, so a failing call may leave the record partly filled.
  int result = ReadIn(pComm, commId, kMotor, section, kMotorRequired, COUNT(kMotorRequired), out);
  ReadIn(pComm, commId, kMotor, section, kMotorOptional, COUNT(kMotorOptional), out);
  ReadLens(pComm, commId, kMotor, section, &out->overlap_width_percent, &out->distortion_correction_k1,
           &out->distortion_correction_k2);
  return result;
}

int QZWCOMMHLIPC::OnMotorGetStatus(int commId, MotorStatusInfo* out, DeviceRoute route) {
  return ReadRecord(pComm, commId, kMotor, "status", route, kMotorStatus, COUNT(kMotorStatus), out);
}

#undef COUNT
