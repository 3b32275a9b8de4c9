// Target tracking and the people and vehicle filters of motion: the switch
// of "target_track_info" and its two filters, and motion's filters in
// "motion_det". A value given as null is neither set nor named.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>

#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Sets and reads the tracking switch with its people and vehicle filters, and sets the same two
// filters for motion. The setters turn optional pointers into field values and hand them to
// SendTableRequest with a spec that lists the fields. GetTargetTrack sends the request whose reply
// OnGetTargetTrack reads by comm id.
const char kTrackModule[] = "target_track";
const char kTrackSection[] = "target_track_info";

// The order is a contract with the values array in SetTargetTrack, which is matched by position;
// reorder both or neither.
const DevRequestField kTrackFields[] = {
    {"enabled", DEV_FIELD_INT}, {"people_enabled", DEV_FIELD_INT}, {"vehicle_enabled", DEV_FIELD_INT}};
const DevRequestField kFilterFields[] = {{"people_enabled", DEV_FIELD_INT}, {"vehicle_enabled", DEV_FIELD_INT}};

// A pointer to 0 is a real value and sends 0, which differs from null. This lets a caller turn one
// filter off without touching the other.
DevFieldValue Given(const int32_t* value) { return value != nullptr ? DevNumber(*value) : DevNone(); }

}  // namespace

int QZWCOMMHLIPC::SetTargetTrack(const int32_t* enabled, const int32_t* people, const int32_t* vehicle,
                                 RecordQueue* replyQueue, DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  // With nothing given there would be no field to send, so the call is refused.
  if ((enabled == nullptr && people == nullptr && vehicle == nullptr) ||
      MakeChannelSectionName(section, kTrackSection, route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  const DevRequestSpec spec = {
      "SetTargetTrack",         QZWCOMM_METHOD_SET, kTrackModule, section, nullptr, QZWCOMMHLIPC_LONG_TIMEOUT_MS,
      DEV_FIELDS(kTrackFields), DEV_REQ_CHECKED};
  DevFieldValue values[] = {Given(enabled), Given(people), Given(vehicle)};
  return SendTableRequest(spec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetTargetTrack(RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The send path names the section for the route's channel.
  return SendDeviceRequest(QZWCOMM_METHOD_GET, kTrackSection, QZWCOMMHLIPC_TIMEOUT_MS, kTrackModule, replyQueue, -1,
                           route);
}

int QZWCOMMHLIPC::OnGetTargetTrack(int32_t* enabled, int32_t* people, int32_t* vehicle, int commId,
                                   DeviceRoute route) {
  (void)route;  // the device answers under the plain section name on every channel
  // The switch is required here, though SetTargetTrack accepts it as null; the two filters are
  // optional in both.
  if (enabled == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int32_t v = 0;
  // Any non-zero read result becomes -1, and this alone decides the return value.
  int r = pComm->GetGroupValueInt(&v, "enabled", kTrackSection, commId, kTrackModule) == 0 ? 0 : -1;
  if (r == 0) *enabled = v;
  // The shared local is copied out only after a successful read, so a missing filter neither picks
  // up the switch's value nor fails the call.
  if (people != nullptr && pComm->GetGroupValueInt(&v, "people_enabled", kTrackSection, commId, kTrackModule) == 0)
    *people = v;
  if (vehicle != nullptr && pComm->GetGroupValueInt(&v, "vehicle_enabled", kTrackSection, commId, kTrackModule) == 0)
    *vehicle = v;
  return r;
}

int QZWCOMMHLIPC::SetMotionPeopleVehicle(const int32_t* people, const int32_t* vehicle, RecordQueue* replyQueue,
                                         DeviceRoute route) {
  // Module and section come from motion's row, so the filters go to the section that
  // OnGetMotionDetection reads them from.
  const DetectKindRow* row = DetectKindOf(DETECT_MOTION);
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  if ((people == nullptr && vehicle == nullptr) ||
      MakeChannelSectionName(section, row->detection, route.channel, route.nvrForward) != 0)
    return QZWCOMMHLIPC_ERR;
  const DevRequestSpec spec = {"SetMotionPeopleVehicle", QZWCOMM_METHOD_SET,        row->module,    section, nullptr,
                               QZWCOMMHLIPC_TIMEOUT_MS,  DEV_FIELDS(kFilterFields), DEV_REQ_CHECKED};
  // Same order as kFilterFields: people, then vehicle.
  DevFieldValue values[] = {Given(people), Given(vehicle)};
  return SendTableRequest(spec, values, replyQueue, route);
}
