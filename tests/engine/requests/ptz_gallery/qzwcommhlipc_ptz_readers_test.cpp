// The PTZ family's reply readers through the comm core on the built-in
// device schema: each row a request, the device's reply, and what the
// reader made of it, written out as one line.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/device/ipc_device_records.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

// Runs the PTZ readers of the device request object against canned replies and compares what they
// filled in as one line of text. A table row pairs a lambda that sends a request, the reply to
// feed back, a lambda that reads the record by its id, and the expected line. The helper functions
// call one reader on a prepared record and print the return code with the fields, so a value left
// untouched shows up as clearly as a wrong one. The route below, direct to channel 1, is shared by
// the rows. A last test passes null outputs straight to the readers, with no request made before.
const DeviceRoute kPtzReadersCh1 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 0);

// Capacity is what the reader is told and may be 4 at most, the size of the array. The count
// starts at -1, so a reader that never sets it prints n=-1 and no rows. The zeroed entries make a
// missing name print as empty text: id 2 without a name gives " 2::0:1/2/3".
std::string Presets(QZWCOMMHLIPC* d, int id, int capacity) {
  QZWPresetEntry_s e[4];
  memset(e, 0, sizeof(e));
  int n = -1;
  int r = d->OnGetAllPresets(id, e, capacity, &n, kPtzReadersCh1);
  std::string out = ipckit::Fmt("r=%d n=%d", r, n);
  // The loop goes by the count and not by r, because a failed read can still leave rows behind:
  // the preset without a name gives r=-1 together with n=1, and its other values are expected to
  // be there.
  for (int i = 0; i < n; ++i)
    out += ipckit::Fmt(" %d:%s:%d:%g/%g/%g", e[i].id, e[i].name, e[i].readOnly, e[i].positionPan, e[i].positionTilt,
                       e[i].positionZoom);
  return out;
}

// Gives the reader room for a full page. The reply has no id field for a tour, so the number
// printed first comes from the row's key: "tour_5" gives 5.
std::string Tours(QZWCOMMHLIPC* d, int id) {
  QZWTourEntry_s e[QZW_PTZ_PAGE_SIZE];
  memset(e, 0, sizeof(e));
  int n = -1;
  int r = d->OnGetAllTours(id, e, QZW_PTZ_PAGE_SIZE, &n, kPtzReadersCh1);
  std::string out = ipckit::Fmt("r=%d n=%d", r, n);
  for (int i = 0; i < n; ++i) out += ipckit::Fmt(" %d:%s:%d", e[i].id, e[i].name, e[i].status);
  return out;
}

// Asks for tours 2 and 5 whatever the capacity, so a capacity of 1 tests that the reader stops at
// the caller's room. Capacity may not exceed 2, the size of the array.
std::string SpecificTours(QZWCOMMHLIPC* d, int id, int capacity) {
  const int numbers[] = {2, 5};
  TourDetailInfo t[2];
  // Filled with a pattern instead of zeros, so the reader has to write the spot count itself. A
  // count left alone would be 0x5a5a5a5a if it is a 32-bit int, and not the 0 that a tour without
  // spots must show.
  memset(t, 0x5a, sizeof(t));
  int r = d->OnGetSpecificTour(id, t, capacity, numbers, 2, kPtzReadersCh1);
  std::string out = ipckit::Fmt("r=%d", r);
  // The reader gives back no count of tours, so the loop trusts it to have filled as many records
  // as there was room for.
  for (int k = 0; k < capacity; ++k) {
    out += ipckit::Fmt(" %d:%s:%d", t[k].id, t[k].name, t[k].spotCount);
    for (int i = 0; i < t[k].spotCount; ++i) out += ipckit::Fmt(",%d/%d", t[k].spots[i].spotId, t[k].spots[i].stayTime);
  }
  return out;
}

// Two fields are set before the read to values that the replies do not contain. They come out as
// kept=77/7.5 only if the reader leaves the field of an absent optional key alone; clearing the
// record first would give 0/0.
std::string Capability(QZWCOMMHLIPC* d, int id) {
  PTZCapabilityInfo c;
  memset(&c, 0, sizeof(c));
  c.panorama_x_coord_start = 77;
  c.distortion_correction_k1 = 7.5;
  // This reader takes the record first and the channel as two plain numbers, 1 and 0, the same
  // ones the shared route is built from. Negative codes are printed as -1, so a row pins failure
  // but not which failure.
  int r = d->OnGetPtzCapability(&c, id, 1, 0);
  return ipckit::Fmt(
      "r=%d pan=%g..%g tilt=%g..%g speed=%g/%g home=%d rel=%d tours=%d park=%d..%d modes=0x%x kept=%d/%g",
      r < 0 ? -1 : r, c.position_pan_range.min, c.position_pan_range.max, c.position_tilt_range.min,
      c.position_tilt_range.max, c.speed_pan_max, c.speed_tilt_max, c.home_position_mode, c.relative_move_supported,
      c.tour_number_max, c.park_time_range.min, c.park_time_range.max, c.park_support_mode_list,
      c.panorama_x_coord_start, c.distortion_correction_k1);
}

// Reads elements 0 to 2 of Monday's list, one more than the reply holds, so the last one shows the
// failure past the end. That prints as "-1:-1:-1--1:-1:-1": code, index, start, a dash, end,
// action type and action id, with the record untouched.
std::string PtzReadersPlan(QZWCOMMHLIPC* d, int id) {
  std::string out;
  for (int element = 0; element < 3; ++element) {
    // Built anew for each element, so nothing carries over from the one before. In the second
    // window action_id is missing, and the -1 set here is what the row expects back, with a return
    // code of 0. The 0x2 is the same value the row's request is sent with.
    QZWPTZPLAN_s p = {0x2, -1, -1, -1, -1, -1};
    int r = d->OnGetPtzPlan(&p, element, "monday", id);
    out += ipckit::Fmt("%s%d:%d:%d-%d:%d:%d", element > 0 ? " " : "", r < 0 ? -1 : r, p.index, p.startTime, p.endTime,
                       p.actionType, p.actionId);
  }
  return out;
}

// Wraps an expression as the sending half of a row; the text inside can use d and q, which are the
// lambda's parameters. It is variadic because the preprocessor splits an argument at commas inside
// braces, as in {2, 5}, and __VA_ARGS__ puts the pieces together again.
#define S(...) [](QZWCOMMHLIPC* d, RecordQueue* q) { return __VA_ARGS__; }
// The reading half of a row, with d and id in reach. Where a row needs several statements it
// passes an inner lambda that is called on the spot, so that the whole still is one expression to
// return.
#define R(...) [](QZWCOMMHLIPC* d, int id) { return __VA_ARGS__; }

// Holds three presets, with ids 1, 4 and 9, and serves the first three rows. The gaps in the ids
// show that the id comes from the reply and not from the position; the signs and fractions check
// that quoted numbers are parsed in full.
const char kTwoPresets[] =
    "{\"error_code\":0,\"preset\":{\"preset\":[{\"preset_1\":{\"id\":\"1\",\"name\":\"Door\",\"read_only\":\"0\","
    "\"position_pan\":\"10.5\",\"position_tilt\":\"-3\",\"position_zoom\":\"1\"}},{\"preset_4\":{\"id\":\"4\","
    "\"name\":\"Gate\",\"read_only\":\"1\",\"position_pan\":\"-170\",\"position_tilt\":\"90\",\"position_zoom\":"
    "\"0.25\"}},{\"preset_9\":{\"id\":\"9\",\"name\":\"Yard\",\"read_only\":\"0\",\"position_pan\":\"0\","
    "\"position_tilt\":\"0\",\"position_zoom\":\"0\"}}]}}";

// A row is its name, the request, the reply, the reader and the expected line. Required and
// optional keys are told apart by the code: a preset without a name or a capability without
// speed_tilt_max gives r=-1 with the rest filled in, while a missing tour_number_max leaves r=0 or
// not depending on nothing else shown here. In the full capability row three park modes are listed
// and modes=0x28 has two bits set, so the names do not get a bit each.
const ipckit::ReplyCase kPtzReadersReaders[] = {
    {"presets of a list", S(d->GetAllPresets(q, kPtzReadersCh1)), kTwoPresets, R(Presets(d, id, 4)),
     "r=0 n=3 1:Door:0:10.5/-3/1 4:Gate:1:-170/90/0.25 9:Yard:0:0/0/0"},
    {"presets cut to the caller's room", S(d->GetAllPresets(q, kPtzReadersCh1)), kTwoPresets, R(Presets(d, id, 2)),
     "r=0 n=2 1:Door:0:10.5/-3/1 4:Gate:1:-170/90/0.25"},
    {"a page of presets", S(d->GetPresetsByPage(0, 32, q, kPtzReadersCh1)), kTwoPresets, R(Presets(d, id, 4)),
     "r=0 n=3 1:Door:0:10.5/-3/1 4:Gate:1:-170/90/0.25 9:Yard:0:0/0/0"},
    {"an empty preset list", S(d->GetAllPresets(q, kPtzReadersCh1)), "{\"error_code\":0,\"preset\":{\"preset\":[]}}",
     R(Presets(d, id, 4)), "r=0 n=0"},
    {"a preset without its name", S(d->GetAllPresets(q, kPtzReadersCh1)),
     "{\"error_code\":0,\"preset\":{\"preset\":[{\"preset_2\":{\"id\":\"2\",\"read_only\":\"0\",\"position_pan\":"
     "\"1\",\"position_tilt\":\"2\",\"position_zoom\":\"3\"}}]}}",
     R(Presets(d, id, 4)), "r=-1 n=1 2::0:1/2/3"},
    {"tours by their row numbers", S(d->GetAllTours(q, kPtzReadersCh1)),
     "{\"error_code\":0,\"tour\":{\"tour\":[{\"tour_2\":{\"name\":\"Hall\",\"status\":\"1\"}},{\"tour_5\":{\"name\":"
     "\"Yard\",\"status\":\"0\"}}]}}",
     R(Tours(d, id)), "r=0 n=2 2:Hall:1 5:Yard:0"},
    {"tours asked for by number, one without spots", S([&] {
       // The same numbers as in SpecificTours, since the reader looks tours up by the numbers it
       // is handed. Spot ids and stay times are two parallel lists in the reply: ["3","5"] with
       // ["10","20"] becomes 3/10 and 5/20. Tour 5 has neither list and counts 0 spots without
       // failing.
       const int n[] = {2, 5};
       return d->GetSpecificTour(n, 2, q, kPtzReadersCh1);
     }()),
     "{\"error_code\":0,\"tour\":{\"tour_2\":{\"name\":\"Hall\",\"spot_id\":[\"3\",\"5\"],\"spot_stay_time\":[\"10\","
     "\"20\"]},\"tour_5\":{\"name\":\"Empty\"}}}",
     R(SpecificTours(d, id, 2)), "r=0 2:Hall:2,3/10,5/20 5:Empty:0"},
    {"tours asked for beyond the caller's room", S([&] {
       // Two tours are requested and answered, but the reader gets room for one. It is expected to
       // fill tour 2, drop tour 5 and still return 0.
       const int n[] = {2, 5};
       return d->GetSpecificTour(n, 2, q, kPtzReadersCh1);
     }()),
     "{\"error_code\":0,\"tour\":{\"tour_2\":{\"name\":\"Hall\"},\"tour_5\":{\"name\":\"Empty\"}}}",
     R(SpecificTours(d, id, 1)), "r=0 2:Hall:0"},
    {"a tour of 33 spots keeps 32", S([&] {
       // The reply lists 33 spots, and only the last has the id 9. A reader that keeps the first
       // 32 ends on an id of 1; one that kept the tail would end on 9. The stay times are absent
       // here, which is no failure either.
       const int n[] = {2};
       return d->GetSpecificTour(n, 1, q, kPtzReadersCh1);
     }()),
     "{\"error_code\":0,\"tour\":{\"tour_2\":{\"name\":\"Long\",\"spot_id\":[\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\","
     "\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"1\","
     "\"1\",\"1\",\"1\",\"1\",\"1\",\"1\",\"9\"]}}}",
     R([&] {
       const int n[] = {2};
       TourDetailInfo t;
       int r = d->OnGetSpecificTour(id, &t, 1, n, 1, kPtzReadersCh1);
       // Looks at the last slot of the array, the place where a cut at the wrong end would show.
       return ipckit::Fmt("r=%d %s:%d last=%d", r, t.name, t.spotCount, t.spots[QZW_TOUR_SPOTS - 1].spotId);
     }()),
     "r=0 Long:32 last=1"},
    {"capability with park modes and optional keys missing", S(d->PTZGetCapability(q, kPtzReadersCh1)),
     "{\"error_code\":0,\"ptz\":{\"capability\":{\"position_pan_range\":[\"-170\",\"170\"],\"position_tilt_range\":"
     "[\"-30\",\"90\"],\"speed_pan_max\":\"7\",\"speed_tilt_max\":\"7.5\",\"home_position_mode\":\"configurable\","
     "\"relative_move_supported\":\"1\",\"tour_number_max\":\"8\",\"park_time_range\":[\"5\",\"720\"],"
     "\"park_support_mode_list\":[\"tour\",\"pattern\",\"spin\"]}}}",
     R(Capability(d, id)),
     "r=0 pan=-170..170 tilt=-30..90 speed=7/7.5 home=2 rel=1 tours=8 park=5..720 modes=0x28 kept=77/7.5"},
    {"capability without the tilt speed", S(d->PTZGetCapability(q, kPtzReadersCh1)),
     "{\"error_code\":0,\"ptz\":{\"capability\":{\"position_pan_range\":[\"-170\",\"170\"],\"position_tilt_range\":"
     "[\"-30\",\"90\"],\"speed_pan_max\":\"7\",\"home_position_mode\":\"none\"}}}",
     R(Capability(d, id)),
     "r=-1 pan=-170..170 tilt=-30..90 speed=7/0 home=0 rel=0 tours=0 park=0..0 modes=0x0 kept=77/7.5"},
    {"plan windows by their row numbers", S(d->PTZGetPlan(0x2, q, kPtzReadersCh1)),
     "{\"error_code\":0,\"ptz_plan\":{\"monday\":[{\"monday_1\":{\"start_time\":\"60\",\"end_time\":\"120\","
     "\"action_type\":\"preset\",\"action_id\":\"5\"}},{\"monday_3\":{\"start_time\":\"600\",\"end_time\":\"720\","
     "\"action_type\":\"tour\"}}]}}",
     R(PtzReadersPlan(d, id)), "0:1:60-120:4:5 0:3:600-720:3:-1 -1:-1:-1--1:-1:-1"},
    {"status without zoom leaves the zoom text", S(d->GetPtzStatus(q, kPtzReadersCh1)),
     "{\"error_code\":0,\"ptz\":{\"status\":{\"position_pan\":\"12.000000\",\"position_tilt\":\"-4.5\","
     "\"position_zoom\":\"2\"}}}",
     R([&] {
       // The zoom text starts as "z" and is expected back as "z" although the reply has a
       // position_zoom of 2, so the row pins that this key does not reach the zoom buffer. Pan and
       // tilt are passed on as text: "12.000000" keeps its zeros.
       char pan[QZW_PTZ_FLOAT_TEXT_SIZE] = "", tilt[QZW_PTZ_FLOAT_TEXT_SIZE] = "", zoom[QZW_PTZ_FLOAT_TEXT_SIZE] = "z";
       int r = d->OnGetPtzStatus(id, 0, pan, tilt, zoom);
       return ipckit::Fmt("r=%d %s %s %s", r, pan, tilt, zoom);
     }()),
     "r=0 12.000000 -4.5 z"},
    {"park settings", S(d->GetParkConfig(q, kPtzReadersCh1)),
     "{\"error_code\":0,\"ptz\":{\"park_config\":{\"enabled\":\"1\",\"park_time\":\"30\",\"action_mode\":\"tour\","
     "\"action_id\":\"2\"}}}",
     R([&] {
       // The action mode stays a word here, "tour", whereas the plan reader turns the same word
       // into the number 3.
       ParkConfigInfo p = {};
       int r = d->OnGetParkConfig(id, &p, kPtzReadersCh1);
       return ipckit::Fmt("r=%d %d %d %s %d", r, p.enabled, p.parkTime, p.actionMode, p.actionId);
     }()),
     "r=0 1 30 tour 2"},
    {"motor status", S(d->MotorGetStatus(q, kPtzReadersCh1)),
     "{\"error_code\":0,\"motor\":{\"status\":{\"x_coord\":\"-150\",\"y_coord\":\"58\",\"x_speed\":\"-10\","
     "\"y_speed\":\"10\"}}}",
     R([&] {
       // The signs matter in this row: x_coord -150 and x_speed -10 have to survive the step from
       // quoted text to int.
       MotorStatusInfo m = {};
       int r = d->OnMotorGetStatus(id, &m, kPtzReadersCh1);
       return ipckit::Fmt("r=%d %d %d %d %d", r, m.xCoord, m.yCoord, m.xSpeed, m.ySpeed);
     }()),
     "r=0 -150 58 -10 10"},
    {"motor capability, the optional keys missing", S(d->MotorGetCapability(q, kPtzReadersCh1)),
     "{\"error_code\":0,\"motor\":{\"capability\":{\"x_coord_min\":\"-150\",\"x_coord_max\":\"150\",\"y_coord_min\":"
     "\"-58\",\"y_coord_max\":\"58\",\"x_max_speed\":\"127\",\"y_max_speed\":\"64\",\"simultaneous\":\"enabled\"}}}",
     R([&] {
       MotorCapabilityInfo m = {};
       // The reply has no key for this field, so the 9 must still be there after a successful
       // read. The word "enabled" for simultaneous comes out as 1.
       m.picture_number = 9;
       int r = d->OnMotorGetCapability(id, &m, 1, 0);
       return ipckit::Fmt("r=%d %d..%d %d..%d %d/%d %d kept=%d", r, m.x_coord_min, m.x_coord_max, m.y_coord_min,
                          m.y_coord_max, m.x_max_speed, m.y_max_speed, m.simultaneous, m.picture_number);
     }()),
     "r=0 -150..150 -58..58 127/64 1 kept=9"},
    {"scan tour and tour switch", S(d->LoadTourInfos(1, 0, q, kPtzReadersCh1)),
     "{\"error_code\":0,\"tour\":{\"tour_info\":{\"enabled\":\"on\",\"tour_type\":\"2\"},\"scan_tour\":{"
     "\"x_coord_start\":\"-90\",\"x_coord_end\":\"90\",\"start_time\":\"60\",\"end_time\":\"1200\"}}}",
     R([&] {
       ScanTourInfo s = {};
       TourModeInfo m = {};
       // One reply feeds two readers under the same id, so reading the first part must not use up
       // the record. The codes are joined with | and not ||, which runs both readers; their order
       // is unspecified, and r is 0 only when both return 0.
       int r = d->OnGetScanTour(&s, id, kPtzReadersCh1) | d->OnGetTourInfo(&m, id, kPtzReadersCh1);
       return ipckit::Fmt("r=%d %d..%d %d-%d %d/%d", r, s.xCoordStart, s.xCoordEnd, s.startTime, s.endTime, m.enabled,
                          m.tourType);
     }()),
     "r=0 -90..90 60-1200 1/2"},
    {"the preset the device set", S(d->SetPreset(0, "Gate", 1, q, kPtzReadersCh1)),
     "{\"error_code\":0,\"preset\":{\"id\":\"7\",\"name\":\"Gate\"}}",
     R([&] {
       // The id starts at -1 so that the 7 can only come from the reply. The request itself was
       // sent with 0 as its first argument.
       int presetId = -1;
       char name[QZW_PTZ_NAME_SIZE] = "";
       int r = d->OnSetPreset(id, &presetId, name, sizeof(name));
       return ipckit::Fmt("r=%d %d %s", r, presetId, name);
     }()),
     "r=0 7 Gate"},
    {"the name of an added tour", S(d->AddTour("Hall", 3, q, kPtzReadersCh1)), "{\"error_code\":0,\"name\":\"tour_3\"}",
     R([&] {
       // This reader takes no size, unlike the one for a set preset, so the buffer has to be as
       // large as the reader assumes; the shared name size is used for it.
       char name[QZW_PTZ_NAME_SIZE] = "";
       int r = d->OnAddTour(id, name);
       return ipckit::Fmt("r=%d %s", r, name);
     }()),
     "r=0 tour_3"},
};

#undef R
#undef S

class PtzReaders : public ::testing::TestWithParam<ipckit::ReplyCase> {};

TEST_P(PtzReaders, ReplyToRecord) {
  ipckit::RunReplyCase(GetParam());
}

// Makes one test of each row of the table, named through CaseName, so a new row needs no further
// code.
INSTANTIATE_TEST_SUITE_P(Replies, PtzReaders, ::testing::ValuesIn(kPtzReadersReaders), ipckit::CaseName());

// Calls the readers with an id for which no request was sent and with the output missing. In the
// status call only the last of the three texts is null, so a single missing output is enough for a
// refusal.
TEST(PtzReadersNull, ANullRecordIsRefused) {
  ipckit::Objects o(false, false);
  QZWCOMMHLIPC* d = o.device.get();
  char text[QZW_PTZ_FLOAT_TEXT_SIZE];
  EXPECT_EQ(-1, d->OnGetAllPresets(1, nullptr, 4, nullptr, kPtzReadersCh1));
  EXPECT_EQ(-1, d->OnGetAllTours(1, nullptr, 4, nullptr, kPtzReadersCh1));
  EXPECT_EQ(-1, d->OnGetPtzPlan(nullptr, 0, "monday", 1));
  EXPECT_EQ(-1, d->OnGetPtzStatus(1, 0, text, text, nullptr));
  EXPECT_EQ(-1, d->OnGetParkConfig(1, nullptr, kPtzReadersCh1));
  // Not a refusal: with zero tours asked for and no room, there is nothing to write, and the null
  // pointers are accepted with 0.
  EXPECT_EQ(0, d->OnGetSpecificTour(1, nullptr, 0, nullptr, 0, kPtzReadersCh1));
}

}  // namespace
