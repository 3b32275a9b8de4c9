// The smart detection builders of the device request object: each row a
// builder's arguments and the body the device would receive, or the
// refusal with nothing queued.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"
#include "vms-libs/util/percent_codec.h"

namespace {

using ipckit::kDirect;

using DetectBuildersBuild = std::function<int(QZWCOMMHLIPC*, RecordQueue*, DeviceRoute)>;

// The test passes kDirect as the route. Rows that need a channel or a recorder leave that
// parameter unnamed and make their own route. The body is the request as the device sees it, so
// for a forwarded row it is the inner request, not the wrapper.
struct DetectBuildersBuilderCase {
  const char* name;
  DetectBuildersBuild build;
  const char* body;  // null: refused, nothing queued
};

// The two routes differ only in the last argument, which makes the request a forward through a
// recorder. On channel 3 the direct route adds a "channel" key to each area, while the forwarded
// one must not.
const DeviceRoute kChannel3 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 3, 0);
const DeviceRoute kForwarded3 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 3, 1);

// The points are fixed and have to agree with the PTS text below, which also assumes id 1.
// Changing a coordinate here means changing PTS as well. Only the three values that the builders
// adjust are left to the rows.
IPCRegionEntry Area(int id, int sensitivity, int threshold, int percentage) {
  IPCRegionEntry r;
  memset(&r, 0, sizeof(r));
  r.id = id;
  r.x1 = 1, r.y1 = 2, r.x2 = 3, r.y2 = 4, r.x3 = 5, r.y3 = 6, r.x4 = 7, r.y4 = 8;
  r.sensitivity = sensitivity;
  r.threshold = threshold;
  // The percentage travels in the field called reserved: an area made with 9 here goes out with
  // "percentage":"9".
  r.reserved = percentage;
  r.tail[0] = 1;
  r.tail[1] = 1;
  // The text is 16 characters and no NUL is copied. The expected bodies have "pan-0123456789A", 15
  // characters, so the builder has to bound its copy and drop the last one. Reading on to the next
  // NUL would run into the "t1" of the following slot.
  memcpy(r.texts[0], "pan-0123456789AB", 16);  // a full slot without its NUL
  strcpy(r.texts[1], "t1");
  strcpy(r.texts[2], "z1");
  return r;
}

// Either flag is enough for pan and tilt to be sent: one row sets ptz, another motor. With both at
// 0 no position is sent, even when the zoom argument is 1.
ModuleSpecInfo DetectBuildersSpec(int ptz, int motor) {
  ModuleSpecInfo s;
  memset(&s, 0, sizeof(s));
  s.ptz = ptz;
  s.motor = motor;
  return s;
}

// The area and the spec are parameters of this helper, and the builder gets their addresses. They
// are gone once it returns, so the request body must be complete by the end of the call.
int Regions(QZWCOMMHLIPC* d, int kind, IPCRegionEntry r, int zoom, ModuleSpecInfo spec, int people, RecordQueue* q,
            DeviceRoute route) {
  return d->SetSmartDetectRegionInfos(1, zoom, &spec, people, 0, kind, &r, q, route);
}

// This is a macro and not a constant so that the compiler can join it with the string literals
// around it. It spells out the points of Area with id 1, in the order the builder writes the keys.
#define PTS "\"id\":\"1\",\"pt1_x\":\"1\",\"pt1_y\":\"2\",\"pt2_x\":\"3\",\"pt2_y\":\"4\",\"pt3_x\":\"5\",\"pt3_y\":\"6\",\"pt4_x\":\"7\",\"pt4_y\":\"8\""

// Bodies are compared as exact text. Key order, numbers sent as strings and keys that are left out
// are therefore all part of what a row checks, and a builder that only reorders its keys will fail
// here.
const DetectBuildersBuilderCase kDetectBuildersBuilders[] = {
    {"switch on channel 2 of a camera names the channel section",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // On a direct route channel 2 becomes part of the section name, chn2_tamper_det.
       return d->SetDetectionSwitch(DETECT_TAMPER, 1, q, DeviceRouteOf(0, 2, 0));
     },
     "{\"method\":\"set\",\"tamper_detection\":{\"chn2_tamper_det\":{\"enabled\":\"on\"}}}"},
    {"switch through a recorder keeps the plain section",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // The channel is 2 again, but the last argument makes it a forward, so the inner request
       // keeps the plain name tamper_det.
       return d->SetDetectionSwitch(DETECT_TAMPER, 0, q, DeviceRouteOf(0, 2, 1));
     },
     "{\"method\":\"set\",\"tamper_detection\":{\"tamper_det\":{\"enabled\":\"off\"}}}"},
    {"switch of a kind outside the table",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetDetectionSwitch(20, 1, q, r); }, nullptr},
    {"switch of a negative kind",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetDetectionSwitch(-1, 1, q, r); }, nullptr},
    {"motion values left out stay as the device has them",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The values are the switch, the sensitivity and the digital sensitivity. Sensitivity 2
       // goes out as "high", and the digital value 0 is left out of the body instead of being sent
       // as "0".
       const int32_t v[3] = {1, 2, 0};
       return d->SetMotionDetection(v, q, r);
     },
     "{\"method\":\"set\",\"motion_detection\":{\"motion_det\":{\"enabled\":\"on\",\"sensitivity\":\"high\"}}}"},
    {"motion digital sensitivity alone",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // For the switch and the sensitivity -1 means left out, since 0 is a real value there: a
       // switch of 0 is sent as "off".
       const int32_t v[3] = {-1, -1, 100};
       return d->SetMotionDetection(v, q, r);
     },
     "{\"method\":\"set\",\"motion_detection\":{\"motion_det\":{\"digital_sensitivity\":\"100\"}}}"},
    {"motion sensitivity above high is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // One value out of range refuses the whole request. The switch and the digital value are
       // fine here, yet nothing may be queued.
       const int32_t v[3] = {1, 3, 50};
       return d->SetMotionDetection(v, q, r);
     },
     nullptr},
    {"tamper three values",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetTamperDetection(0, 1, 7, q, r); },
     "{\"method\":\"set\",\"tamper_detection\":{\"tamper_det\":{\"enabled\":\"off\",\"sensitivity\":\"medium\","
     "\"digital_sensitivity\":\"7\"}}}"},
    {"cry digital sensitivity",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetDetectionDigitalSensitivity(80, 19, q, r); },
     "{\"method\":\"set\",\"cry_detection\":{\"detection\":{\"digital_sensitivity\":\"80\"}}}"},
    {"digital sensitivity of intrusion",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetDetectionDigitalSensitivity(80, 2, q, r); },
     nullptr},
    {"digital sensitivity above 100",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetDetectionDigitalSensitivity(101, 3, q, r); },
     nullptr},
    {"intrusion area: low values go out as the defaults, positions on a PTZ head, the channel on channel 3",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // Three values are raised on the way out: sensitivity 0 becomes 50, threshold -3 becomes 0
       // and percentage 0 becomes 1. The people mask 0x4 is the one that lets intrusion send
       // people_enabled.
       return Regions(d, DETECT_INTRUSION, Area(1, 0, -3, 0), 1, DetectBuildersSpec(1, 0), 0x4, q, kChannel3);
     },
     "{\"method\":\"do\",\"intrusion_detection\":{\"add_regions\":{\"region_info_0\":{" PTS
     ",\"sensitivity\":\"50\",\"threshold\":\"0\",\"percentage\":\"1\",\"people_enabled\":\"1\","
     "\"position_pan\":\"pan-0123456789A\",\"position_tilt\":\"t1\",\"position_zoom\":\"z1\",\"channel\":\"3\"}}}}"},
    {"people mask of entrance does not write intrusion's filter; no positions without a head; a recorder's "
     "channel is not named",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // Values that are high enough go out unchanged, so 9, 0 and 9 stay as they are. The mask
       // 0x8 belongs to entrance, so people_enabled must be missing, and the zoom argument of 1
       // has no effect without a head.
       return Regions(d, DETECT_INTRUSION, Area(1, 9, 0, 9), 1, DetectBuildersSpec(0, 0), 0x8, q, kForwarded3);
     },
     "{\"method\":\"do\",\"intrusion_detection\":{\"add_regions\":{\"region_info_0\":{" PTS
     ",\"sensitivity\":\"9\",\"threshold\":\"0\",\"percentage\":\"9\"}}}}"},
    {"entrance area with its people bit, pan and tilt without zoom",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Entrance sends neither threshold nor percentage, whatever the area holds. The zoom
       // argument is 0, so "z1" is dropped while pan and tilt are still sent.
       return Regions(d, DETECT_REGION_ENTRANCE, Area(1, 0, 0, 0), 0, DetectBuildersSpec(0, 1), 0x8, q, r);
     },
     "{\"method\":\"do\",\"regionentrance_detection\":{\"add_regions\":{\"region_info_0\":{" PTS
     ",\"sensitivity\":\"50\",\"people_enabled\":\"1\",\"position_pan\":\"pan-0123456789A\","
     "\"position_tilt\":\"t1\"}}}}"},
    {"people areas on channel 3 are refused: their schema has no channel",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       return Regions(d, DETECT_PEOPLE, Area(1, 5, 0, 5), 0, DetectBuildersSpec(0, 0), 0, q, kChannel3);
     },
     nullptr},
    {"a point outside the picture is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       IPCRegionEntry a = Area(1, 5, 0, 5);
       // The remaining points are valid, so this single coordinate has to be enough to refuse the
       // area.
       a.x4 = 10001;
       return d->SetSmartDetectRegionInfos(1, 0, nullptr, 0, 0, DETECT_FAST_MOVING, &a, q, r);
     },
     nullptr},
    {"five areas are above the capacity",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Each area has its own id and ordinary values, which leaves the count as the reason for
       // the refusal. The array really has five entries, matching the count passed.
       IPCRegionEntry a[5] = {Area(1, 5, 0, 5), Area(2, 5, 0, 5), Area(3, 5, 0, 5), Area(4, 5, 0, 5), Area(5, 5, 0, 5)};
       return d->SetSmartDetectRegionInfos(5, 0, nullptr, 0, 0, DETECT_FAST_MOVING, a, q, r);
     },
     nullptr},
    {"the dispatcher has no builder for line crossing",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Line crossing areas are built by SetLineCrossingRegions from a record type of their own,
       // so the general call must refuse this kind and queue nothing.
       return Regions(d, DETECT_LINE_CROSSING, Area(1, 5, 0, 5), 0, DetectBuildersSpec(0, 0), 0, q, r);
     },
     nullptr},
    {"nor for scene change, which has no regions",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       return Regions(d, DETECT_SCENE_CHANGE, Area(1, 5, 0, 5), 0, DetectBuildersSpec(0, 0), 0, q, r);
     },
     nullptr},
    {"a line with its filters",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       IPCLineRegion l;
       memset(&l, 0, sizeof(l));
       // Nothing in the record gives a sensitivity above zero, and it goes out as 50, the same
       // default as for areas. Direction 2 is sent as the word "both". No threshold key appears in
       // the body.
       l.id = 2, l.startX = 1, l.startY = 2, l.endX = 3, l.endY = 4, l.direction = 2, l.tail = 1, l.threshold = 0;
       ModuleSpecInfo s = DetectBuildersSpec(0, 0);
       return d->SetLineCrossingRegions(1, 0, &s, 1, 1, &l, q, r);
     },
     "{\"method\":\"do\",\"linecrossing_detection\":{\"add_regions\":{\"region_info_0\":{\"id\":\"2\",\"pt1_x\":\"1\","
     "\"pt1_y\":\"2\",\"pt2_x\":\"3\",\"pt2_y\":\"4\",\"sensitivity\":\"50\",\"direction\":\"both\","
     "\"people_enabled\":\"1\",\"vehicle_enabled\":\"0\"}}}}"},
    {"motion rectangles on channel 3 name the channel",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // The four members go out in order as x, y, width and height. The channel is written inside
       // each rectangle, as with the areas, and not into the section name.
       IPCMotionRegion m = {1, 2, 3, 4};
       return d->AddMotionDetRegions(1, &m, q, kChannel3);
     },
     "{\"method\":\"do\",\"motion_detection\":{\"add_md_regions\":{\"region_info_0\":{\"x_coor\":\"1\","
     "\"y_coor\":\"2\",\"width\":\"3\",\"height\":\"4\",\"channel\":\"3\"}}}}"},
    {"65 motion rectangles are above the capacity",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // The array is as long as the count passed, so the refusal can only come from the capacity
       // check and no entry is read past its end.
       IPCMotionRegion m[65] = {};
       return d->AddMotionDetRegions(65, m, q, r);
     },
     nullptr},
    {"tamper without rectangles",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->AddTamperDetRegions(0, nullptr, q, r); }, nullptr},
    {"region get on channel 2 of a camera",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // A get names the channel in the table name, chn2_region_info, whereas adding regions uses
       // the plain add_regions section with a "channel" key in each one.
       return d->GetDetectionRegions(DETECT_LOITERING, q, DeviceRouteOf(0, 2, 0));
     },
     "{\"method\":\"get\",\"loitering_detection\":{\"table\":[\"chn2_region_info\"]}}"},
    {"region get of face, which has none",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetDetectionRegions(DETECT_FACE, q, r); },
     nullptr},
    {"combined get of intrusion with nothing linked",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // With every linkage mask at zero and no push flag, the get still asks for the switch, the
       // schedule and the regions. Only the notify list is dropped.
       LinkageCapabilityInfo l = {0, 0, 0};
       SmartMsgPushCapabilityInfo p = {};
       return d->GetDetectionInfos(DETECT_INTRUSION, 0, &l, &p, q, r);
     },
     "{\"method\":\"get\",\"intrusion_detection\":{\"name\":[\"detection\",\"arming_schedule\"],"
     "\"table\":[\"region_info\"]}}"},
    {"combined get of cry linked by bit 30 with the alarm sound",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // Bit 30 of the second mask is what links cry here and adds notify_list; the second
       // argument of 1 goes with sound_alarm_info. The mask is 64 bits wide, so the cast has to
       // come before the shift for a row that uses a higher bit. Cry asks for no region table.
       LinkageCapabilityInfo l = {0, (int64_t)1 << 30, 0};
       SmartMsgPushCapabilityInfo p = {};
       return d->GetDetectionInfos(DETECT_CRY, 1, &l, &p, q, r);
     },
     "{\"method\":\"get\",\"cry_detection\":{\"name\":[\"detection\",\"arming_schedule\",\"notify_list\","
     "\"sound_alarm_info\"]}}"},
    {"combined get of motion linked by its push flag",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       LinkageCapabilityInfo l = {0, 0, 0};
       SmartMsgPushCapabilityInfo p = {};
       // All masks are zero, so this flag alone has to link motion. Linking it adds
       // motion_notif_list and also a second module, device_info, to the same request.
       p.kinds[0] = 1;
       return d->GetDetectionInfos(DETECT_MOTION, 0, &l, &p, q, r);
     },
     "{\"method\":\"get\",\"motion_detection\":{\"name\":[\"motion_det\",\"motion_notif_list\"],"
     "\"table\":[\"region_info\"]},\"device_info\":{\"name\":[\"info\"]}}"},
    {"alarm get of motion on channel 1: its notify list, no channel alarm",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // Channel 1 on a direct route keeps the plain section name, without a chn1_ prefix. No
       // msg_alarm module is asked for on this route, unlike in the next row.
       LinkageCapabilityInfo l = {1, 0, 0};
       return d->GetDetectionAlarmInfos(DETECT_MOTION, &l, q, DeviceRouteOf(0, 1, 0));
     },
     "{\"method\":\"get\",\"motion_detection\":{\"name\":[\"motion_notif_list\"]}}"},
    {"alarm get of the device itself asks for channel 1's alarm; a push flag alone does not link",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // This builder takes no push record, so the zero masks leave face unlinked. Its module then
       // goes out as an empty object, and the request is still sent for the sake of the channel
       // alarm.
       LinkageCapabilityInfo l = {0, 0, 0};
       return d->GetDetectionAlarmInfos(DETECT_FACE, &l, q, r);
     },
     "{\"method\":\"get\",\"face_detection\":{},\"msg_alarm\":{\"name\":[\"chn1_msg_alarm_info\"]}}"},
    {"alarm get without the linkage record",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetDetectionAlarmInfos(DETECT_FACE, nullptr, q, r); },
     nullptr},
    {"a kind's weekly schedule on channel 2 of a camera",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       WeeklySchedule w;
       memset(&w, 0, sizeof(w));
       // Only Monday has a window. The other days have a count of 0 and go out as "0000-0000", so
       // all seven days are always written. Each list is percent-encoded: %5b%220800-1230%22%5d is
       // ["0800-1230"].
       w.days[1].count = 1;
       w.days[1].windows[0] = {8, 0, 12, 30};
       return d->SetAlarmingSchedule(DETECT_INTRUSION, &w, q, DeviceRouteOf(0, 2, 0));
     },
     "{\"method\":\"set\",\"intrusion_detection\":{\"chn2_arming_schedule\":{\"sunday\":\"%5b%220000-0000%22%5d\","
     "\"monday\":\"%5b%220800-1230%22%5d\",\"tuesday\":\"%5b%220000-0000%22%5d\",\"wednesday\":\"%5b%220000-0000%22%5d\","
     "\"thursday\":\"%5b%220000-0000%22%5d\",\"friday\":\"%5b%220000-0000%22%5d\",\"saturday\":\"%5b%220000-0000%22%5d\"}}}"},
    {"a window past the day is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       WeeklySchedule w;
       memset(&w, 0, sizeof(w));
       w.days[0].count = 1;
       // The window ends at 25:00. One such window refuses the whole week, so no part of the
       // schedule reaches the device.
       w.days[0].windows[0] = {8, 0, 25, 0};
       return d->SetAlarmingSchedule(DETECT_INTRUSION, &w, q, r);
     },
     nullptr},
    {"motion keeps no weekly schedule",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetAlarmingSchedule(DETECT_MOTION, q, r); },
     nullptr},
    {"the weekly schedule get of defocus, which the combined get leaves out",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetAlarmingSchedule(DETECT_DEFOCUS, q, r); },
     "{\"method\":\"get\",\"defocus_detection\":{\"name\":[\"arming_schedule\"]}}"},
    {"combined get of a kind outside the table",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       // With -1 every mask bit is set, so the request cannot fail for want of a linkage. The
       // refusal has to come from kind 20 itself.
       LinkageCapabilityInfo l = {-1, -1, -1};
       SmartMsgPushCapabilityInfo p = {};
       return d->GetDetectionInfos(20, 1, &l, &p, q, r);
     },
     nullptr},
    {"combined get without the capability records",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       return d->GetDetectionInfos(DETECT_INTRUSION, 0, nullptr, nullptr, q, r);
     },
     nullptr},
    // Target tracking, motion's filters and the sensor linkages.
    {"tracking switch with its people filter on channel 2",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute) {
       // Each value is passed by pointer so that "off" and "not given" stay distinct: people
       // points to 0 and is sent as "off", while the null vehicle pointer leaves its key out.
       const int32_t on = 1, people = 0;
       return d->SetTargetTrack(&on, &people, nullptr, q, DeviceRouteOf(0, 2, 0));
     },
     "{\"method\":\"set\",\"target_track\":{\"chn2_target_track_info\":{\"enabled\":\"on\",\"people_enabled\":\"off\"}}}"},
    {"tracking vehicle filter alone",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       const int32_t vehicle = 1;
       return d->SetTargetTrack(nullptr, nullptr, &vehicle, q, r);
     },
     "{\"method\":\"set\",\"target_track\":{\"target_track_info\":{\"vehicle_enabled\":\"on\"}}}"},
    {"tracking set with no value",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetTargetTrack(nullptr, nullptr, nullptr, q, r); },
     nullptr},
    {"tracking get", [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetTargetTrack(q, r); },
     "{\"method\":\"get\",\"target_track\":{\"name\":[\"target_track_info\"]}}"},
    {"motion people filter without the vehicle one",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) {
       const int32_t people = 1;
       return d->SetMotionPeopleVehicle(&people, nullptr, q, r);
     },
     "{\"method\":\"set\",\"motion_detection\":{\"motion_det\":{\"people_enabled\":\"on\"}}}"},
    {"motion filters with neither value",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetMotionPeopleVehicle(nullptr, nullptr, q, r); },
     nullptr},
    {"linkage get of both tables",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetMultiSensorLinkage(3, q, r); },
     "{\"method\":\"get\",\"multi_sensor_linkage\":{\"table\":[\"panorama_closeup_linkage\",\"panorama_stitching_linkage\"]}}"},
    {"linkage get of no table sends nothing and names no comm id",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->GetMultiSensorLinkage(0, q, r); }, nullptr},
    {"linkage switch of a stitching entry",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetMultiSensorLinkage(1, 2, 3, q, r); },
     "{\"method\":\"set\",\"multi_sensor_linkage\":{\"panorama_stitching_linkage_3\":{\"enabled\":\"on\"}}}"},
    {"linkage switch of a third kind",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetMultiSensorLinkage(1, 3, 1, q, r); }, nullptr},
    {"linkage switch of an entry past the fourth",
     [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return d->SetMultiSensorLinkage(0, 1, 5, q, r); }, nullptr},
};

// The request a recorder's forward carries, or body itself.
std::string Inner(const std::string& body) {
  // A body that does not parse, or has no string called content, is returned as it came. The null
  // pointers need no check of their own, because cJSON_IsString is false for null and cJSON_Delete
  // accepts it.
  cJSON* root = cJSON_Parse(body.c_str());
  cJSON* content = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "content") : nullptr;
  std::string out = body;
  if (cJSON_IsString(content)) {
    // The decoder writes into its argument, so it works on a copy; valuestring belongs to root and
    // is freed with it below.
    std::string text = content->valuestring;
    UrlDecodeInPlace(&text[0]);
    // Decoding shortens the text in place, "%7b" becoming "{", but the string object keeps its old
    // length. Assigning through c_str() cuts it at the new NUL; without that the leftover
    // characters would spoil the comparison.
    out = text.c_str();
  }
  cJSON_Delete(root);
  return out;
}

class DetectBuilder : public ::testing::TestWithParam<DetectBuildersBuilderCase> {};

TEST_P(DetectBuilder, BodyOrRefusal) {
  const DetectBuildersBuilderCase& c = GetParam();
  ipckit::Objects o(false, false);
  int id = c.build(o.device.get(), &o.replies.q, kDirect);
  ipckit::Queued q;
  // The queue is checked before the branch because a refusal has two halves: a negative id and an
  // empty queue. A builder that queued a request and then reported failure would be caught here.
  bool queued = ipckit::TakeQueued(o.device->GetComm(), &q);
  if (c.body == nullptr) {
    EXPECT_LT(id, 0);
    EXPECT_FALSE(queued) << q.body;
    return;
  }
  // These are assertions so that the row ends here when nothing was queued; the checks below would
  // otherwise look at a q that was never filled.
  ASSERT_GT(id, 0);
  ASSERT_TRUE(queued);
  // A forward has an id of its own.
  if (Inner(q.body) == q.body) {
    EXPECT_EQ(id, q.commId);
  }
  EXPECT_EQ(c.body, Inner(q.body));
}

INSTANTIATE_TEST_SUITE_P(Rows, DetectBuilder, ::testing::ValuesIn(kDetectBuildersBuilders), ipckit::CaseName());

// What a field left low goes out as, kind by kind.
TEST(DetectRegionFloors, ALowValueGoesOutAsTheKindsDefault) {
  // The limit below which a value is replaced differs by kind. Loitering keeps a threshold of 0
  // but turns -1 into 1, while parking already turns 0 into 5. The sent text has to list every
  // field the kind writes after the points, because the whole body is compared: gathering sends
  // only a percentage, fast moving only a sensitivity.
  struct Case {
    int kind, sensitivity, threshold, percentage;
    const char* sent;
  } cases[] = {
      {DETECT_LOITERING, 5, -1, 0, "\"sensitivity\":\"5\",\"threshold\":\"1\""},
      {DETECT_LOITERING, 5, 0, 0, "\"sensitivity\":\"5\",\"threshold\":\"0\""},
      {DETECT_PARKING, 5, 0, 0, "\"sensitivity\":\"5\",\"threshold\":\"5\""},
      {DETECT_UNATTENDED_BAGGAGE, 0, 0, 0, "\"sensitivity\":\"50\",\"threshold\":\"5\""},
      {DETECT_GATHERING, 0, 0, 0, "\"percentage\":\"50\""},
      {DETECT_PEOPLE, 0, -3, 0, "\"sensitivity\":\"50\",\"threshold\":\"0\",\"percentage\":\"1\""},
      {DETECT_FAST_MOVING, 0, -3, 0, "\"sensitivity\":\"50\""},
  };
  for (const Case& c : cases) {
    // New objects for each case keep the queue down to this one request. A failed assertion below
    // ends the whole test, so the cases after it do not run.
    ipckit::Objects o(false, false);
    ASSERT_GT(Regions(o.device.get(), c.kind, Area(1, c.sensitivity, c.threshold, c.percentage), 0, DetectBuildersSpec(0, 0), 0,
                      &o.replies.q, kDirect),
              0);
    ipckit::Queued q;
    ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q));
    EXPECT_EQ(std::string("{\"method\":\"do\",\"") + DetectKindOf(c.kind)->module +
                  "\":{\"add_regions\":{\"region_info_0\":{" PTS "," + c.sent + "}}}}",
              q.body)
        << DetectKindOf(c.kind)->name;
  }
}

// Every kind's switch and switch get go to the kind's own module and section.
TEST(DetectKinds, EachKindsSwitchGoesToItsModuleAndSection) {
  // The loop takes in every kind up to DETECT_KIND_COUNT, so a new kind is covered without a
  // change here. The expected names come from the kind's own table row; the literal bodies in the
  // table above are what fix the spelling for the kinds used there.
  for (int kind = 0; kind < DETECT_KIND_COUNT; ++kind) {
    const DetectKindRow* k = DetectKindOf(kind);
    ASSERT_NE(nullptr, k);
    ipckit::Objects o(false, false);
    ASSERT_GT(o.device->SetDetectionSwitch(kind, 1, &o.replies.q, kDirect), 0) << k->name;
    ipckit::Queued q;
    // The set request has to be taken off the queue before the get is sent, so that the next take
    // finds the get and not the set.
    ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q));
    EXPECT_EQ(std::string("{\"method\":\"set\",\"") + k->module + "\":{\"" + k->detection + "\":{\"enabled\":\"on\"}}}",
              q.body);
    ASSERT_GT(o.device->GetDetectionSwitch(kind, &o.replies.q, kDirect), 0) << k->name;
    ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q));
    EXPECT_EQ(std::string("{\"method\":\"get\",\"") + k->module + "\":{\"name\":[\"" + k->detection + "\"]}}", q.body);
  }
  // The count itself is the first value outside the table, and looking it up must give null and
  // not a row past the end.
  EXPECT_EQ(nullptr, DetectKindOf(DETECT_KIND_COUNT));
}

}  // namespace

#undef PTS
