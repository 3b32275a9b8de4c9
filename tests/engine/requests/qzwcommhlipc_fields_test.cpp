// The pieces the device request object's builders join into their field
// lists (optional pairs, numbered channel sections, float values), the
// area-compensation section of a scene, and the PTZ readers' number reads.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace ipcfields {

// One call of the joiner: the list before, the room it is told of, the two wanted flags, the first
// name, then the expected return value and list. The second name is "stitching" in all rows.
struct JoinCase {
  const char* name;
  const char* before;
  // The size passed to the joiner, at most the 64 bytes of the test's real buffer. A smaller value
  // tests the limit without an overrun.
  size_t size;
  int wantFirst;
  int wantSecond;
  const char* first;
  int result;
  const char* after;
};

// "closeup stitching" is 17 characters, so 18 bytes with the terminator just hold it. After "table
// " the pair needs 6 + 17 + 1 = 24 bytes, so 20 are too few and neither name is added. The flags 2
// and 4 show that a nonzero value counts as wanted. A refusal gives -1 and leaves the list as it
// was.
const JoinCase kJoins[] = {
    {"both with a blank between", "", 64, 1, 1, "closeup", 0, "closeup stitching"},
    {"the first alone", "", 64, 1, 0, "closeup", 0, "closeup"},
    {"the second alone", "", 64, 0, 1, "closeup", 0, "stitching"},
    {"after what the list holds", "table ", 64, 2, 4, "closeup", 0, "table closeup stitching"},
    {"neither is refused", "table ", 64, 0, 0, "closeup", -1, "table "},
    {"a wanted null text is refused", "", 64, 1, 1, nullptr, -1, ""},
    {"a pair that does not fit leaves the list", "table ", 20, 1, 1, "closeup", -1, "table "},
    {"a pair that just fits", "", 18, 1, 1, "closeup", 0, "closeup stitching"},
};

class JoinOptionalFieldsTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinOptionalFieldsTest, AppendsWhatIsWanted) {
  const JoinCase& c = GetParam();
  char text[64];
  snprintf(text, sizeof(text), "%s", c.before);
  EXPECT_EQ(c.result, QZWCOMMHLIPC::JoinOptionalFields(text, c.size, c.wantFirst, c.wantSecond, c.first, "stitching"));
  EXPECT_STREQ(c.after, text);
}

// The row names become part of the test names, and gtest does not take two parameters of one name,
// so a new row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Pairs, JoinOptionalFieldsTest, ::testing::ValuesIn(kJoins), ipckit::CaseName());

TEST(RequestFieldsTest, NumberedNamesCountChannelsFromOne) {
  char text[QZWCOMMHLIPC_SPEC_SIZE] = "[greeter ";
  // Indexes count from 0 and names from 1: 0 gives chn1 and 2 gives chn3. A negative index falls
  // back to chn1. The names go after what the list already holds, each with a blank behind it.
  const int indexes[] = {0, 2, -1};
  ASSERT_EQ(0, QZWCOMMHLIPC::AppendNumberedNames(text, sizeof(text), indexes, 3, "greeter_ctrl"));
  EXPECT_STREQ("[greeter chn1_greeter_ctrl chn3_greeter_ctrl chn1_greeter_ctrl ", text);
  // "chn1_greeter_ctrl " takes 18 characters, so the first name would fit in 24 bytes and the
  // second would not. The list must still come back empty: the names are added all together or not
  // at all.
  char small[24] = "";
  EXPECT_EQ(-1, QZWCOMMHLIPC::AppendNumberedNames(small, sizeof(small), indexes, 3, "greeter_ctrl"));
  EXPECT_STREQ("", small);
}

TEST(RequestFieldsTest, AreaCompensationSectionOfEachScene) {
  // The position is the scene kind. Kinds 3 to 6 have sections of their own; the others, and the
  // -1 tried after the loop, share the common one.
  const char* const expected[] = {"common", "common",   "common",    "autoday",
                                  "autonight", "shedday", "shednight", "common"};
  for (int kind = 0; kind < 8; ++kind) {
    EXPECT_EQ(std::string(expected[kind]) + "_area_compensation_region_info",
              QZWCOMMHLIPC::AreaCompensationSectionName(kind))
        << kind;
  }
  EXPECT_STREQ("common_area_compensation_region_info", QZWCOMMHLIPC::AreaCompensationSectionName(-1));
}

TEST(RequestFieldsTest, FrameRatesTheDeviceNamesKeepTheirCodeAndTheRestShareFifteens) {
  // The code is the rate added to 0x10000, so 25, which is 0x19, gives 0x10019. Rates outside the
  // named set, such as 3, 60, 0 and -1, all get the code of 15, 0x1000F.
  const int kCases[][2] = {{1, 0x10001}, {2, 0x10002}, {4, 0x10004}, {5, 0x10005}, {8, 0x10008},
                           {10, 0x1000A}, {20, 0x10014}, {25, 0x10019}, {30, 0x1001E}, {15, 0x1000F},
                           {3, 0x1000F}, {60, 0x1000F}, {0, 0x1000F}, {-1, 0x1000F}};
  for (const auto& c : kCases) EXPECT_EQ(c[1], QZWCOMMHLIPC::FrameRateCode(c[0])) << c[0];
}

// The body of the absolute move sent under id with the fields the float
// setter named.
std::string SentMove(ipckit::Objects* o, int id, const char* fields) {
  std::string spec = std::string("absolute_move ( ") + fields + ")";
  // The id is passed in rather than -1, because the values were stored under it beforehand. The
  // request built from spec finds them by that id, and must come back with the same one.
  int sent = o->device->SendDeviceRequest(QZWCOMM_METHOD_DO, spec.c_str(), QZWCOMMHLIPC_TIMEOUT_MS, "ptz",
                                          &o->replies.q, id, ipckit::kDirect);
  ipckit::Queued q;
  // The text returned on failure is no JSON body, so the caller's comparison fails and shows why.
  if (sent != id || !ipckit::TakeQueued(o->device->GetComm(), &q)) return "not sent";
  return q.body;
}

TEST(RequestFieldsTest, FloatFieldsGoAsSixDecimalsOrNotAtAll) {
  ipckit::Objects o(false, false);
  // The values are set before there is a request, so the id they are filed under has to be drawn
  // first.
  const int id = QZWCOMMUNICATION::GenCommID();
  char fields[64] = "";
  // A value marked as not given is no error: the call returns 0, and the field stays out of both
  // the list and the body.
  EXPECT_EQ(0, o.device->SetFloatField(fields, sizeof(fields), id, QZW_PTZ_NOT_GIVEN, "position_tilt",
                                       "absolute_move", "ptz"));
  EXPECT_STREQ("", fields);
  // 1.5 and -0.25 are exact in binary floating point, so their six-decimal texts carry no
  // rounding.
  EXPECT_EQ(0, o.device->SetFloatField(fields, sizeof(fields), id, 1.5f, "position_pan", "absolute_move", "ptz"));
  EXPECT_EQ(0, o.device->SetFloatField(fields, sizeof(fields), id, -0.25f, "position_zoom", "absolute_move", "ptz"));
  EXPECT_STREQ("position_pan position_zoom ", fields);
  EXPECT_EQ("{\"method\":\"do\",\"ptz\":{\"absolute_move\":{\"position_pan\":\"1.500000\","
            "\"position_zoom\":\"-0.250000\"}}}",
            SentMove(&o, id, fields));

  // A field list without room for the key: nothing set, nothing named.
  const int other = QZWCOMMUNICATION::GenCommID();
  // "position_pan " with its terminator takes 14 of the 16 bytes, which leaves no room for
  // "position_zoom ". The second call must also leave no value behind, which the body sent below
  // shows.
  char full[16] = "";
  EXPECT_EQ(0, o.device->SetFloatField(full, sizeof(full), other, 2.0f, "position_pan", "absolute_move", "ptz"));
  EXPECT_EQ(-1, o.device->SetFloatField(full, sizeof(full), other, 3.0f, "position_zoom", "absolute_move", "ptz"));
  EXPECT_STREQ("position_pan ", full);
  EXPECT_EQ("{\"method\":\"do\",\"ptz\":{\"absolute_move\":{\"position_pan\":\"2.000000\"}}}",
            SentMove(&o, other, full));
}

TEST(RequestFieldsTest, PtzNumbersAndPairsOfTheReply) {
  ipckit::Objects o(false, false);
  int id = o.device->PTZGetCapability(&o.replies.q, ipckit::kDirect);
  ASSERT_GT(id, 0);
  ASSERT_EQ(5, ipckit::Answer(o.device->GetComm(),
                              id,
                              "{\"error_code\":0,\"ptz\":{\"capability\":{\"position_pan_range\":[\"-170.5\",\"170\"],"
                              "\"park_time_range\":[\"5\",\"720\"],\"tour_stay_time_range\":[\"3\"],"
                              "\"speed_pan_max\":\"7.25\"}}}"));
  QZWCOMMHLIPC* d = o.device.get();
  float speed = 9.0f;
  EXPECT_EQ(0, d->GetPtzFloat(&speed, "speed_pan_max", "capability", id));
  EXPECT_FLOAT_EQ(7.25f, speed);
  // The reply has no tilt speed. The reader reports -1 and does not touch its target, which still
  // holds the 7.25 read before.
  EXPECT_EQ(-1, d->GetPtzFloat(&speed, "speed_tilt_max", "capability", id));
  EXPECT_FLOAT_EQ(7.25f, speed);  // a missing value leaves the field
  FloatRange pan = {1.0f, 2.0f};
  EXPECT_EQ(0, d->GetPtzFloatPair(&pan, "position_pan_range", "capability", id));
  EXPECT_FLOAT_EQ(-170.5f, pan.min);
  EXPECT_FLOAT_EQ(170.0f, pan.max);
  // Filled with values the reply does not contain, so a pair that is missing can be seen to leave
  // the target alone.
  FloatRange zoom = {1.0f, 2.0f};
  EXPECT_EQ(-1, d->GetPtzFloatPair(&zoom, "position_zoom_range", "capability", id));
  EXPECT_FLOAT_EQ(1.0f, zoom.min);
  IntRange park = {0, 0};
  EXPECT_EQ(0, d->GetPtzIntPair(&park, "park_time_range", "capability", id));
  EXPECT_EQ(5, park.min);
  EXPECT_EQ(720, park.max);
  // The reply gives this range one element, "3". The call returns -1 and yet min is written, so
  // after a failure a caller must not take the pair as untouched.
  IntRange stay = {-1, -1};
  EXPECT_EQ(-1, d->GetPtzIntPair(&stay, "tour_stay_time_range", "capability", id));
  EXPECT_EQ(3, stay.min);  // the element that came is kept
  EXPECT_EQ(-1, stay.max);
  EXPECT_EQ(-1, d->GetPtzFloat(nullptr, "speed_pan_max", "capability", id));
  EXPECT_EQ(-1, d->GetPtzIntPair(nullptr, "park_time_range", "capability", id));
  EXPECT_EQ(-1, d->GetPtzFloatPair(nullptr, "position_pan_range", "capability", id));
}

}  // namespace ipcfields
