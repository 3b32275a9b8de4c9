// The PTZ family's builders: each row a builder's arguments and route and
// the body the device would receive, or a refusal with nothing queued.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/device/ipc_device_records.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using PtzBuildersBuild = std::function<int(QZWCOMMHLIPC*, RecordQueue*, DeviceRoute)>;

// Marks a float the caller leaves open; its key is then missing from the body. A plain 0 could not
// serve, since it is a valid position or speed. The speeds of GotoHomePosition and GotoPreset use
// -1 for the same purpose.
const float kNo = QZW_PTZ_NOT_GIVEN;
// A camera's own channel, and its third sensor addressed directly.
const DeviceRoute kPtzBuildersCh1 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 0);
// The rows compare this route with channel 1. On channel 1 the body names no channel; on 3 the
// channel appears either as a "channel" key inside the action or as a prefix of the section, as in
// chn3_preset.
const DeviceRoute kCh3 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 3, 0);

// Like a gallery row but with a route, because the same call gives different bodies for the camera
// itself and for one of its sensors.
struct PtzBuilderCase {
  const char* name;
  DeviceRoute route;
  PtzBuildersBuild build;
  const char* body;  // null: refused, nothing queued
};

// Makes a tour whose spots are easy to recognise: ids 3, 5, 7 and so on, stay times 10, 20, 30 and
// so on. A count of 2 gives the spots (3, 10) and (5, 20), which the body lists as one array of
// ids and one of times.
TourDetailInfo Tour(int id, const char* name, int count) {
  TourDetailInfo t;
  // Clears the unused spots and the rest of the name. This works as long as TourDetailInfo stays
  // plain data without members that have constructors.
  memset(&t, 0, sizeof(t));
  t.id = id;
  // The name has to fit the field together with its terminating zero; the rows pass four letters.
  strcpy(t.name, name);
  t.spotCount = count;
  // The second condition keeps the writes inside the array even if count is larger, although
  // spotCount then still holds the larger number.
  for (int i = 0; i < count && i < QZW_TOUR_SPOTS; ++i) t.spots[i] = QZWTourSpot_s{3 + 2 * i, 10 * (i + 1)};
  return t;
}

// The weekdays are a bit mask with Sunday as bit 0, so 0x2 is Monday, 0x20 Friday and 0x41 Sunday
// with Saturday. Start and end are minutes of the day, with 1440 as its end.
QZWPTZPLAN_s Window(int weekdays, int start, int end, int type, int action, int index) {
  return QZWPTZPLAN_s{weekdays, start, end, type, action, index};
}

// Wraps one call in the lambda a row needs. It takes variable arguments because the commas between
// the call's arguments would otherwise split it into several macro arguments. Rows that need local
// data put a second lambda inside, which captures d, q and r by reference and is called at once,
// so those references do not outlive the call.
#define B(...) [](QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute r) { return __VA_ARGS__; }

// Floats are written with six decimals, so 1.5 becomes "1.500000", and 1e12 grows too long for its
// field and is refused instead of being cut. A time-out of -1 is left out while 0 is sent. Several
// actions without arguments send the text "null" on channel 1 but an object with the channel on a
// sensor, as PTZStop's neighbours PTZManualCali and MotorStop show.
const PtzBuilderCase kPtzBuildersBuilders[] = {
    {"absolute move sends the given floats only", kPtzBuildersCh1, B(d->PTZAbsoluteMove(10.0f, kNo, 1.5f, kNo, kNo, kNo, q, r)),
     
     "{\"method\":\"do\",\"ptz\":{\"absolute_move\":{\"position_pan\":\"10.000000\",\"position_zoom\":\"1.500000\"}}}"},
    {"absolute move on a sensor names its channel", kCh3, B(d->PTZAbsoluteMove(10.0f, kNo, 1.5f, kNo, kNo, kNo, q, r)),
     
     "{\"method\":\"do\",\"ptz\":{\"absolute_move\":{\"channel\":\"3\",\"position_pan\":\"10.000000\",\"position_zoom\":\"1.500000\"}}}"},
    {"a move with nothing given names the section alone", kPtzBuildersCh1,
     B(d->PTZAbsoluteMove(kNo, kNo, kNo, kNo, kNo, kNo, q, r)), 
     "{\"method\":\"do\",\"ptz\":{\"absolute_move\":{}}}"},
    {"a position text longer than its field is refused", kPtzBuildersCh1,
     B(d->PTZAbsoluteMove(1e12f, kNo, kNo, kNo, kNo, kNo, q, r)), nullptr},
    {"relative move", kPtzBuildersCh1, B(d->PTZRelativeMove(-0.5f, 0.25f, kNo, 1.0f, kNo, kNo, q, r, nullptr)), 
     "{\"method\":\"do\",\"ptz\":{\"relative_move\":{\"translation_pan\":\"-0.500000\",\"translation_tilt\":\"0.250000\",\"speed_pan\":\"1.000000\"}}}"},
    {"continuous move without a time-out", kPtzBuildersCh1, B(d->PTZContinuousMove(0.5f, kNo, kNo, -1, q, r, nullptr)), 
     "{\"method\":\"do\",\"ptz\":{\"continuous_move\":{\"velocity_pan\":\"0.500000\"}}}"},
    {"continuous move with time-out 0", kPtzBuildersCh1, B(d->PTZContinuousMove(kNo, -0.5f, kNo, 0, q, r, nullptr)), 
     "{\"method\":\"do\",\"ptz\":{\"continuous_move\":{\"velocity_tilt\":\"-0.500000\",\"timeout\":\"0\"}}}"},
    {"stop", kCh3, B(d->PTZStop(1, 1, 0, q, r)), 
     "{\"method\":\"do\",\"ptz\":{\"stop\":{\"channel\":\"3\",\"pan\":\"1\",\"tilt\":\"1\",\"zoom\":\"0\"}}}"},
    {"a stop flag other than 0 or 1 is refused", kPtzBuildersCh1, B(d->PTZStop(2, 1, 1, q, r)), nullptr},
    {"home position set", kPtzBuildersCh1, B(d->SetHomePosition(1, q, r)), 
     "{\"method\":\"do\",\"ptz\":{\"set_home_position\":{\"type\":\"current\"}}}"},
    {"go home at the device's speeds but tilt", kPtzBuildersCh1, B(d->GotoHomePosition(-1.0f, 0.5f, -1.0f, q, r)), 
     "{\"method\":\"do\",\"ptz\":{\"goto_home_position\":{\"speed_tilt\":\"0.500000\"}}}"},
    {"manual calibration of the camera", kPtzBuildersCh1, B(d->PTZManualCali(q, r)), 
     "{\"method\":\"do\",\"ptz\":{\"manual_cali\":\"null\"}}"},
    {"manual calibration of a sensor", kCh3, B(d->PTZManualCali(q, r)), 
     "{\"method\":\"do\",\"ptz\":{\"manual_cali\":{\"channel\":\"3\"}}}"},
    {"park reset", kPtzBuildersCh1, B(d->ResetParkConfig(q, r)), 
     "{\"method\":\"do\",\"ptz\":{\"reset_park_config\":\"null\"}}"},
    {"status", kPtzBuildersCh1, B(d->GetPtzStatus(q, r)), 
     "{\"method\":\"do\",\"ptz\":{\"get_ptz_status\":\"null\"}}"},
    {"capability of a sensor", kCh3, B(d->PTZGetCapability(q, r)), 
     "{\"method\":\"get\",\"ptz\":{\"name\":[\"chn3_capability\"]}}"},
    {"park config get", kPtzBuildersCh1, B(d->GetParkConfig(q, r)), 
     "{\"method\":\"get\",\"ptz\":{\"name\":[\"park_config\"]}}"},
    {"park config set", kPtzBuildersCh1,
     B([&] {
       // In order: the switch, the park time, the action mode and the action's id, the same order
       // as in the body.
       ParkConfigInfo p = {1, 30, "preset", 2};
       return d->SetParkConfig(&p, q, r);
     }()),
     
     "{\"method\":\"set\",\"ptz\":{\"park_config\":{\"enabled\":\"1\",\"park_time\":\"30\",\"action_mode\":\"preset\",\"action_id\":\"2\"}}}"},
    {"a park time below 5 is refused", kPtzBuildersCh1,
     B([&] {
       // Equal to the accepted row above except for the time, 4 instead of 30, which is one below
       // the limit of 5.
       ParkConfigInfo p = {1, 4, "preset", 2};
       return d->SetParkConfig(&p, q, r);
     }()),
     nullptr},
    {"3D positioning", kCh3,
     B([&] {
       // The order is start pan, start tilt, end pan, end tilt; mixing up the corners would show
       // in the four distinct numbers.
       QZWPosition3D_s rect = {10, 20, 300, 400};
       return d->DoPosition3D(&rect, q, r);
     }()),
     
     "{\"method\":\"do\",\"ptz\":{\"position3D\":{\"channel\":\"3\",\"start_position_pan\":\"10\",\"start_position_tilt\":\"20\",\"end_position_pan\":\"300\",\"end_position_tilt\":\"400\"}}}"},
    {"panorama close-up", kPtzBuildersCh1, B(d->PanoramaCloseUpAbsoluteMove(2, 5000, 10000, q, r)), 
     "{\"method\":\"do\",\"panorama_closeup\":{\"absolute_move\":{\"channel\":\"2\",\"position_x\":\"5000\",\"position_y\":\"10000\"}}}"},
    {"a panorama position above 10000 is refused", kPtzBuildersCh1, B(d->PanoramaCloseUpAbsoluteMove(2, 5000, 10001, q, r)),
     nullptr},
    {"motor capability", kPtzBuildersCh1, B(d->MotorGetCapability(q, r)), 
     "{\"method\":\"get\",\"motor\":{\"name\":[\"capability\"]}}"},
    {"motor status", kPtzBuildersCh1, B(d->MotorGetStatus(q, r)), 
     "{\"method\":\"get\",\"motor\":{\"name\":[\"status\"]}}"},
    {"motor move", kPtzBuildersCh1, B(d->MotorMove(-20, 30, q, r, nullptr)), 
     "{\"method\":\"do\",\"motor\":{\"move\":{\"x_coord\":\"-20\",\"y_coord\":\"30\"}}}"},
    {"motor move of a sensor", kCh3, B(d->MotorMove(-20, 30, q, r, nullptr)), 
     "{\"method\":\"do\",\"motor\":{\"move\":{\"x_coord\":\"-20\",\"y_coord\":\"30\",\"channel\":\"3\"}}}"},
    {"motor step", kPtzBuildersCh1, B(d->MotorMoveStep(90, q, r, nullptr)), 
     "{\"method\":\"do\",\"motor\":{\"movestep\":{\"direction\":\"90\"}}}"},
    {"motor move to", kPtzBuildersCh1, B(d->MotorMoveTo(100, -58, q, r)), 
     "{\"method\":\"do\",\"motor\":{\"moveto\":{\"x_coord\":\"100\",\"y_coord\":\"-58\"}}}"},
    {"motor speeds", kPtzBuildersCh1, B(d->MotorSetConfig(10, 20, 3, q, r)), 
     "{\"method\":\"do\",\"motor\":{\"setconfig\":{\"x_speed\":\"10\",\"y_speed\":\"20\",\"sustain\":\"3\"}}}"},
    {"motor stop of the camera", kPtzBuildersCh1, B(d->MotorStop(q, r)), 
     "{\"method\":\"do\",\"motor\":{\"stop\":\"null\"}}"},
    {"motor stop of a sensor", kCh3, B(d->MotorStop(q, r)), 
     "{\"method\":\"do\",\"motor\":{\"stop\":{\"channel\":\"3\"}}}"},
    {"motor calibration", kPtzBuildersCh1, B(d->ManualCali(q, r)), 
     "{\"method\":\"do\",\"motor\":{\"manual_cali\":\"null\"}}"},
    {"all presets", kPtzBuildersCh1, B(d->GetAllPresets(q, r)), 
     "{\"method\":\"get\",\"preset\":{\"table\":[\"preset\"]}}"},
    {"all presets of a sensor", kCh3, B(d->GetAllPresets(q, r)), 
     "{\"method\":\"get\",\"preset\":{\"table\":[\"chn3_preset\"]}}"},
    {"a page of presets", kCh3, B(d->GetPresetsByPage(33, 32, q, r)), 
     "{\"method\":\"do\",\"preset\":{\"get_preset\":{\"channel\":\"3\",\"start_id\":\"33\",\"count\":\"32\"}}}"},
    {"go to a preset at the tilt speed only", kPtzBuildersCh1, B(d->GotoPreset(5, -1.0f, 0.5f, -1.0f, q, r)), 
     "{\"method\":\"do\",\"preset\":{\"goto_preset\":{\"id\":\"5\",\"speed_tilt\":\"0.500000\"}}}"},
    {"preset 0 is no place to go", kPtzBuildersCh1, B(d->GotoPreset(0, -1.0f, -1.0f, -1.0f, q, r)), nullptr},
    {"clear the camera's presets", kPtzBuildersCh1, B(d->ClearPreset(q, r)), 
     "{\"method\":\"do\",\"preset\":{\"clear_preset\":\"null\"}}"},
    {"clear a sensor's presets", kCh3, B(d->ClearPreset(q, r)), 
     "{\"method\":\"do\",\"preset\":{\"clear_preset\":{\"channel\":\"3\"}}}"},
    {"set a preset the device numbers", kPtzBuildersCh1, B(d->SetPreset(0, nullptr, -1, q, r)), 
     "{\"method\":\"do\",\"preset\":{\"set_preset\":{}}}"},
    {"set preset 5", kPtzBuildersCh1, B(d->SetPreset(5, "Door", 1, q, r)), 
     "{\"method\":\"do\",\"preset\":{\"set_preset\":{\"id\":\"5\",\"name\":\"Door\",\"save_ptz\":\"1\"}}}"},
    {"a preset id above 300 is refused", kPtzBuildersCh1, B(d->SetPreset(301, "Door", 1, q, r)), nullptr},
    {"a preset name of 33 characters is refused", kPtzBuildersCh1,
     B(d->SetPreset(5, std::string(33, 'n').c_str(), 1, q, r)), nullptr},
    {"preset speed setting", kPtzBuildersCh1, B(d->SetPresetConfig(1, 4.5f, q, r)), 
     "{\"method\":\"set\",\"preset\":{\"preset_config\":{\"image_freeze_enabled\":\"1\",\"speed\":\"4.500000\"}}}"},
    {"preset order", kPtzBuildersCh1, B(d->SetPresetIndex(4, 2, q, r)), 
     "{\"method\":\"do\",\"preset\":{\"set_preset_index\":{\"id\":\"4\",\"index\":\"2\"}}}"},
    {"remove presets", kCh3,
     B([&] {
       // Deliberately not in ascending order: the body must keep the caller's order, 7 before 2.
       const int ids[] = {7, 2};
       return d->RemovePreset(ids, 2, q, r);
     }()),
     
     "{\"method\":\"do\",\"preset\":{\"remove_preset\":{\"channel\":\"3\",\"id\":[\"7\",\"2\"]}}}"},
    {"more than 300 presets to remove are refused", kPtzBuildersCh1,
     B([&] {
       // An array of the full 301 entries, so the count passed is true and the refusal is about
       // the limit of 300 alone. The ids being 0 is of no use to a successful request, so this
       // array should not be reused for one.
       static int ids[301] = {};
       return d->RemovePreset(ids, 301, q, r);
     }()),
     nullptr},
    {"all tours", kPtzBuildersCh1, B(d->GetAllTours(q, r)), 
     "{\"method\":\"get\",\"tour\":{\"table\":[\"tour\"]}}"},
    {"tours 1 and 4 of a sensor", DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 0),
     B([&] {
       // Tour numbers go into the names as they are, so 1 becomes chn2_tour_1. This differs from
       // the gallery's channel indexes, which gain 1 on the way.
       const int numbers[] = {1, 4};
       return d->GetSpecificTour(numbers, 2, q, r);
     }()),
     
     "{\"method\":\"get\",\"tour\":{\"name\":[\"chn2_tour_1\",\"chn2_tour_4\"]}}"},
    {"tour switch", kPtzBuildersCh1, B(d->GetTourInfo(q, r)), 
     "{\"method\":\"get\",\"tour\":{\"name\":[\"tour_info\"]}}"},
    {"scan tour", kPtzBuildersCh1, B(d->GetScanTour(q, r)), 
     "{\"method\":\"get\",\"tour\":{\"name\":[\"scan_tour\"]}}"},
    {"add tour 3", kPtzBuildersCh1, B(d->AddTour("Hall", 3, q, r)), 
     "{\"method\":\"add\",\"tour\":{\"table\":\"tour\",\"name\":\"tour_3\",\"para\":{\"name\":\"Hall\"}}}"},
    {"modify a tour", kPtzBuildersCh1,
     B([&] {
       // Two spots, so the pairs have to be split into two parallel lists: the ids 3 and 5, the
       // stay times 10 and 20.
       TourDetailInfo t = Tour(2, "Yard", 2);
       return d->ModifyTour(&t, q, r);
     }()),
     
     "{\"method\":\"do\",\"tour\":{\"modify_tour\":{\"id\":\"2\",\"name\":\"Yard\",\"spot\":{\"id\":[\"3\",\"5\"],\"stay_time\":[\"10\",\"20\"]}}}}"},
    {"modify a tour without spots", kPtzBuildersCh1,
     B([&] {
       // A count of 0 is accepted. Both lists must then be present and empty, rather than the spot
       // object being left out.
       TourDetailInfo t = Tour(2, "Yard", 0);
       return d->ModifyTour(&t, q, r);
     }()),
     
     "{\"method\":\"do\",\"tour\":{\"modify_tour\":{\"id\":\"2\",\"name\":\"Yard\",\"spot\":{\"id\":[],\"stay_time\":[]}}}}"},
    {"a tour of 33 spots is refused", kPtzBuildersCh1,
     B([&] {
       TourDetailInfo t = Tour(2, "Yard", 0);
       // Set after the tour was built, so no spot is filled in and the count alone is out of
       // range. The builder has to check it before it walks the spots.
       t.spotCount = 33;
       return d->ModifyTour(&t, q, r);
     }()),
     nullptr},
    {"clear tours", kPtzBuildersCh1, B(d->ClearTour(q, r)), 
     "{\"method\":\"do\",\"tour\":{\"clear_tour\":\"null\"}}"},
    {"quick tour of a sensor", kCh3, B(d->DoQuickTour(q, r)), 
     "{\"method\":\"do\",\"tour\":{\"quick_tour\":{\"channel\":\"3\"}}}"},
    {"pause a tour", kCh3, B(d->OperateTour(2, 2, q, r)), 
     "{\"method\":\"do\",\"tour\":{\"operate_tour\":{\"id\":\"2\",\"channel\":\"3\",\"action\":\"pause\"}}}"},
    {"remove tours 1 and 3", kPtzBuildersCh1,
     B([&] {
       // Unsigned, unlike the numbers for GetSpecificTour, because RemoveTour takes them that way.
       const unsigned numbers[] = {1, 3};
       return d->RemoveTour(numbers, 2, q, r);
     }()),
     
     "{\"method\":\"delete\",\"tour\":{\"name\":[\"tour_1\",\"tour_3\"]}}"},
    {"scan tour set", kPtzBuildersCh1,
     B([&] {
       // The first two values are the ends of the sweep and may be negative; the last two become
       // start_time and end_time.
       ScanTourInfo s = {-90, 90, 60, 1200};
       return d->SetScanTour(&s, q, r);
     }()),
     
     "{\"method\":\"set\",\"tour\":{\"scan_tour\":{\"x_coord_start\":\"-90\",\"x_coord_end\":\"90\",\"start_time\":\"60\",\"end_time\":\"1200\"}}}"},
    {"tour switch set", kPtzBuildersCh1, B(d->SetTourInfo(1, 2, q, r)), 
     "{\"method\":\"set\",\"tour\":{\"tour_info\":{\"enabled\":\"on\",\"tour_type\":\"2\"}}}"},
    {"plans of sunday and saturday", kPtzBuildersCh1, B(d->PTZGetPlan(0x41, q, r)), 
     "{\"method\":\"get\",\"ptz_plan\":{\"table\":[\"sunday\",\"saturday\"]}}"},
    {"plan windows: monday twice, friday once, a two-day window on monday", kPtzBuildersCh1,
     B([&] {
       // Windows are gathered by day, not sent in array order. Monday gets windows 1, 2 and 4 of
       // the array, although Friday's stands between them. The fourth has the mask 0x6, Monday and
       // Tuesday, but is listed under Monday alone, its lowest day. The fifth has no day set and
       // is dropped without making the call fail.
       const QZWPTZPLAN_s w[] = {Window(0x2, 60, 120, 4, 5, 1), Window(0x2, 600, 720, 3, 1, 2),
                                 Window(0x20, 0, 1440, 0, 0, 1), Window(0x6, 800, 900, 4, 7, 3),
                                 Window(0, 1, 2, 0, 0, 1)};
       // The action types turn into words: 4 is preset, 3 is tour and 0 is auto_scan. Friday's
       // window from 0 to 1440 covers the full day and shows that both limits are accepted. The
       // window's index is not written to the body.
       return d->PTZSetPlan(w, 5, q, r);
     }()),
     
     "{\"method\":\"do\",\"ptz_plan\":{\"set_plan_config\":{},\"monday\":[{\"start_time\":\"60\",\"end_time\":\"120\",\"action_type\":\"preset\",\"action_id\":\"5\"},{\"start_time\":\"600\",\"end_time\":\"720\",\"action_type\":\"tour\",\"action_id\":\"1\"},{\"start_time\":\"800\",\"end_time\":\"900\",\"action_type\":\"preset\",\"action_id\":\"7\"}],\"friday\":[{\"start_time\":\"0\",\"end_time\":\"1440\",\"action_type\":\"auto_scan\",\"action_id\":\"0\"}]}}"},
    {"a plan time above 1440 is refused", kPtzBuildersCh1,
     B([&] {
       // One minute above the limit that Friday's window in the previous row just reaches. The
       // rest repeats that row's first window, so the time is what gets refused.
       const QZWPTZPLAN_s w[] = {Window(0x2, 60, 1441, 4, 5, 1)};
       return d->PTZSetPlan(w, 1, q, r);
     }()),
     nullptr},
};

#undef B

// Has no members of its own; a row's objects are created in the test body and go away with it.
class PtzBuilders : public ::testing::TestWithParam<PtzBuilderCase> {};

// Handles accepted and refused rows with the same three checks, by comparing each result with
// whether the row has a body. There is no early return for refusals as in the gallery test.
TEST_P(PtzBuilders, BodyTheDeviceReceives) {
  const PtzBuilderCase& c = GetParam();
  ipckit::Objects o(false, false);
  // Building has to come before the queue is read. The id is kept to prove further down that the
  // request found is the one this call made.
  int id = c.build(o.device.get(), &o.replies.q, c.route);
  ipckit::Queued q;
  // Takes the request out of the queue and reports whether there was one. When it reports false, q
  // holds no request.
  bool queued = ipckit::TakeQueued(o.device->GetComm(), &q);
  // A refused request has no id and queues nothing; a built one queues its
  // body under its id.
  const bool built = c.body != nullptr;
  // An id of 0 counts as not built here. The id is printed on failure, since true against false
  // would say little.
  EXPECT_EQ(built, id > 0) << id;
  EXPECT_EQ(built, queued) << q.body;
  // The body is used if a request was queued under the returned id, and an empty text otherwise. A
  // built row with a wrong id therefore fails with its expected body against "". In a refused row
  // both sides are empty and the check passes.
  EXPECT_EQ(built ? c.body : "", queued && q.commId == id ? q.body : std::string());
}

// Each entry of the table becomes a test of its own, so one failing row does not hide the results
// of the others.
INSTANTIATE_TEST_SUITE_P(Rows, PtzBuilders, ::testing::ValuesIn(kPtzBuildersBuilders), ipckit::CaseName());

}  // namespace

namespace {

// Through a recorder the channel travels in the forward: the inner request
// reads the plain section and names no channel.
TEST(PtzBuildersForwarded, ARecordersChannelIsTheForwardsNotTheSections) {
  ipckit::Objects o(false, false);
  // Same channel 3 as kCh3, but the last argument is 1 instead of 0, which makes it a route
  // through a recorder.
  const DeviceRoute viaRecorder = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 3, 1);
  // Both requests are queued before either is taken out. The loop below lists its texts in this
  // same order, so the two calls must not be swapped without swapping the texts. ASSERT ends the
  // test if a call fails, because the loop would then look at the wrong request.
  ASSERT_GT(o.device->GetAllPresets(&o.replies.q, viaRecorder), 0);
  ASSERT_GT(o.device->ClearPreset(&o.replies.q, viaRecorder), 0);
  // The inner request as the forward carries it, percent-encoded.
  for (const char* inner : {"%22preset%22%3a%7b%22table%22%3a%5b%22preset%22%5d", "%22clear_preset%22%3a%22null%22"}) {
    // Declared inside the loop, so nothing from the first request can remain when the second is
    // checked.
    ipckit::Queued q;
    // Each pass removes one request: the first pass sees the preset table, the second the clearing
    // of presets.
    ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q));
    EXPECT_EQ("forward", q.comm);
    // A search and not a comparison of the whole body, since the forward puts its own text around
    // the inner request. The search is case-sensitive, so the encoder has to write lower-case hex
    // digits, as in %3a. Decoded, the first text reads "preset":{"table":["preset"], without a
    // prefix.
    EXPECT_NE(std::string::npos, q.body.find(inner)) << q.body;
    // Sent directly to channel 3, the same call would ask for chn3_preset, as a row of the table
    // shows. Finding that prefix here would mean the channel had been applied to the section as
    // well as to the forward.
    EXPECT_EQ(std::string::npos, q.body.find("chn3")) << q.body;
  }
}

}  // namespace
