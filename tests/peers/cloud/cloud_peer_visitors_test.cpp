// The stand-in cloud's visitor and face-album service driven by libcurl:
// each service path answers its own visitor pages and comparison lists by
// sequence id, visitors carry the record's keys and types (texts at and one
// over their rooms, a missing comparison list), per-visitor results follow
// the ids sent, and the alarm configuration and comparison type answer per
// device channel; the recorder's channel 1 holds the lists of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peers/cloud/cloud_service_suite.h"

namespace cloudvisitorspeer {

using namespace cloudtest;

// The tests here post hand-built JSON bodies to the visitor and face routes through Call and Walk,
// then read the replies through Json by dotted path. The service path comes first in each route,
// so the same body can be sent to either service and the two answers compared. Walk gets a builder
// that puts the current sequence id into the next body, and its result is the list of page sizes,
// which is what the tables below hold. The tests share only the suite that SetUp starts, and each
// body names its device and channel itself.
constexpr char kCam[] = "8000000000000000000000000000000000000001";
constexpr char kRecorder[] = "8000000000000000000000000000000000000002";
constexpr char kVisitor[] = "qcss/visitor/v1";
constexpr char kFace[] = "qcss/face/v1";

class CloudPeerVisitorsTest : public CloudServiceSuite {
 protected:
  // Runs before each test body. The ids, counts and text lengths expected below belong to the data
  // that the name "visitors" selects, so the two have to change together.
  void SetUp() override { StartWith("visitors"); }
};

// The filter is spliced in raw behind the limit, so it must be empty or start with its own comma:
// ",\"filterAnd\":[...]" gives "limit":20,"filterAnd":[...]. Nothing is escaped, so a quote in seq
// or filter would break the JSON. The device is fixed to kCam.
std::string VisitorPage(int channel, const std::string& filter, const std::string& seq) {
  return std::string("{\"deviceId\":\"") + kCam + "\",\"channelId\":" + std::to_string(channel) + ",\"sequenceId\":\"" +
         seq + "\",\"limit\":20" + filter + "}";
}

TEST_F(CloudPeerVisitorsTest, VisitorPagesFollowTheSelectedPathAndTheirSequenceIds) {
  const struct Case {
    const char* path;
    int channel;
    const char* filter;
    // One entry per reply, in order: {20, 20, 5} is 45 visitors at 20 a page. The two filtered
    // rows split that same list, 15 watched and 20 + 10 not watched, so the three rows must be
    // changed together.
    std::vector<int> pages;
  } cases[] = {
      {kVisitor, 0, "", {20, 20, 5}},
      {kVisitor, 0, ",\"filterAnd\":[{\"isWatched\":true}]", {15}},
      {kVisitor, 0, ",\"filterAnd\":[{\"isWatched\":false}]", {20, 10}},
      {kFace, 0, "", {7}},
      // The cloud answers more visitors than the limit asked for.
      {kVisitor, 2, "", {25}},
  };
  for (const Case& c : cases) {
    const std::string filter = c.filter;
    const int channel = c.channel;
    EXPECT_EQ(Walk(std::string(c.path) + "/getVisitorListByPage",
                   [&](const std::string& seq) { return VisitorPage(channel, filter, seq); }, "0", "visitorList",
                   "nextSequenceId", "0"),
              c.pages)
        << c.path << " channel " << c.channel << c.filter;
  }
  // Walk compares page sizes alone, so one more call looks at the id itself. It has to be text,
  // because VisitorPage puts it between quotes in the next request.
  Json j(Call(std::string(kVisitor) + "/getVisitorListByPage", VisitorPage(0, "", "0")).body);
  EXPECT_EQ(j.Get("result.nextSequenceId"), "vis-020");
  EXPECT_EQ(j.Type("result.nextSequenceId"), "text");
  // The body is the same as in the call before. A different first visitor shows that the path
  // selects the list, and not the device or channel.
  Json face(Call(std::string(kFace) + "/getVisitorListByPage", VisitorPage(0, "", "0")).body);
  EXPECT_EQ(face.Get("result.visitorList.0.visitorId"), "face-01");
}

TEST_F(CloudPeerVisitorsTest, AVisitorHoldsTheRecordsKeysWithTextsAtAndOverTheirRooms) {
  Json j(Call(std::string(kVisitor) + "/getVisitorListByPage", VisitorPage(1, "", "0")).body);
  // The checks below index visitors 0 to 3, so a wrong count stops the test here instead of
  // failing each of them.
  ASSERT_EQ(j.Count("result.visitorList"), 4);
  ExpectKeyTypes(j, "result.visitorList.0",
                 {{"visitorId", "text"}, {"comment", "text"}, {"faceUrl", "text"}, {"secretKeyId", "text"},
                  {"isWatched", "boolean"}, {"comparisonList", "text"}});
  // Rooms: visitor id 64, comment 256, face URL 512, key id 64, lists 256.
  const struct Room {
    const char* key;
    // Length of the text in visitor 0, which leaves one character of the room for a terminator.
    // Visitor 1 holds at + 1, so a visitor id is 63 characters in the first and 64 in the second.
    int at;
  } rooms[] = {{"visitorId", 63}, {"comment", 255}, {"faceUrl", 511}, {"secretKeyId", 63}, {"comparisonList", 255}};
  for (const Room& r : rooms) {
    EXPECT_EQ(j.Length(std::string("result.visitorList.0.") + r.key), r.at) << r.key;
    EXPECT_EQ(j.Length(std::string("result.visitorList.1.") + r.key), r.at + 1) << r.key;
  }
  EXPECT_EQ(j.Get("result.visitorList.2.visitorId"), "vis-nocmp");
  // Has is asked because Get cannot tell a missing key from an empty text; the last test expects
  // "" from Get for a key that the reply leaves out.
  EXPECT_FALSE(j.Has("result.visitorList.2.comparisonList"));
  EXPECT_EQ(j.Get("result.visitorList.3.comment"), "");
}

// Unlike VisitorPage it takes the device, so the camera and the recorder can both be asked. The
// type goes out as a bare number and the sequence id as text. With the limit at 50, a list of 55
// comes back as 50 and 5.
std::string ComparisonPage(const char* device, int channel, int type, const std::string& seq) {
  return std::string("{\"deviceId\":\"") + device + "\",\"channelId\":" + std::to_string(channel) +
         ",\"comparisonType\":" + std::to_string(type) + ",\"sequenceId\":\"" + seq + "\",\"limit\":50}";
}

TEST_F(CloudPeerVisitorsTest, ComparisonListsPageByTypeOnEitherPath) {
  const struct Case {
    const char* path;
    const char* device;
    int channel;
    int type;
    // An empty list is {0} and not {}: the first request is still answered, by a page without
    // visitors, as in the recorder's row on the visitor path.
    std::vector<int> pages;
  } cases[] = {{kFace, kCam, 0, 1, {50, 5}},     {kFace, kCam, 0, 0, {3}},      {kVisitor, kCam, 0, 1, {4}},
               {kVisitor, kCam, 0, 0, {2}},      {kFace, kRecorder, 1, 1, {50, 2}}, {kFace, kRecorder, 1, 0, {2}},
               {kVisitor, kRecorder, 1, 1, {0}}};
  for (const Case& c : cases) {
    const Case* at = &c;
    EXPECT_EQ(Walk(std::string(c.path) + "/getVisitorListOfComparisonByPage",
                   [&](const std::string& seq) { return ComparisonPage(at->device, at->channel, at->type, seq); },
                   "0", "visitorList", "nextSequenceId", "0"),
              c.pages)
        << c.path << " " << c.device << " channel " << c.channel << " type " << c.type;
  }
}

// The recorder's channel 1, whose comparison type is 0: both lists carry the
// record's keys and types; the black list's last visitor names no lists.
TEST_F(CloudPeerVisitorsTest, TheRecorderChannelsListsHoldTheRecordsKeys) {
  const std::string path = std::string(kFace) + "/getVisitorListOfComparisonByPage";
  Json type(Call(std::string(kFace) + "/getComparisonType",
                 std::string("{\"deviceId\":\"") + kRecorder + "\",\"channelId\":1}")
                .body);
  EXPECT_EQ(type.Get("result.activeComparisonType"), "0");
  // Get gives a number and a text of the same digits alike, so the type is checked apart from the
  // value.
  EXPECT_EQ(type.Type("result.activeComparisonType"), "number");
  const std::vector<KeyType> keys = {{"visitorId", "text"}, {"comment", "text"},   {"faceUrl", "text"},
                                     {"secretKeyId", "text"}, {"isWatched", "boolean"}, {"comparisonList", "text"}};
  Json white(Call(path, ComparisonPage(kRecorder, 1, 0, "0")).body);
  ASSERT_EQ(white.Count("result.visitorList"), 2);
  ExpectKeyTypes(white, "result.visitorList.1", keys);
  EXPECT_EQ(white.Get("result.visitorList.1.visitorId"), "fa2-w002");
  EXPECT_EQ(white.Get("result.visitorList.1.isWatched"), "true");
  EXPECT_EQ(white.Get("result.nextSequenceId"), "0");
  // Starting in the middle of the list, the id names the last visitor already delivered. The list
  // has 52 entries (50 and 2 in the paging test), so asking after fa2-b050 leaves two, ending with
  // fa2-b052, and the next id is back at "0".
  Json black(Call(path, ComparisonPage(kRecorder, 1, 1, "fa2-b050")).body);
  ASSERT_EQ(black.Count("result.visitorList"), 2);
  ExpectKeyTypes(black, "result.visitorList.0", keys);
  EXPECT_EQ(black.Get("result.visitorList.0.comparisonList"), "1");
  EXPECT_EQ(black.Get("result.visitorList.1.visitorId"), "fa2-b052");
  EXPECT_FALSE(black.Has("result.visitorList.1.comparisonList"));
  EXPECT_EQ(black.Get("result.nextSequenceId"), "0");
}

TEST_F(CloudPeerVisitorsTest, PerVisitorResultsFollowTheIdsSent) {
  // Six ids go out, but the expected lists hold five entries, because vis-gone gets no result at
  // all. A reader therefore has to match results by visitor id and not by position.
  const std::string ids = std::string("{\"deviceId\":\"") + kCam +
                          "\",\"channelId\":0,\"comparisonType\":1,\"visitorIdList\":"
                          "[\"vis-001\",\"vis-bad\",\"vis-gone\",\"vis-big\",\"vis-full\",\"vis-keep\"]}";
  const struct Case {
    const char* comm;
    const char* list;
    // The code 8589934593 is 2^33 + 1, too wide for 32 bits; cut to 32 bits it would read as 1.
    std::vector<std::string> expected;  // "id=code" per entry
  } cases[] = {
      {"addWatchedVisitorList", "addResultList", {"vis-001=0", "vis-bad=-1", "vis-big=8589934593", "vis-full=0", "vis-keep=0"}},
      {"cancelWatchedVisitorList", "cancelResultList", {"vis-001=0", "vis-bad=-1", "vis-big=8589934593", "vis-full=0", "vis-keep=0"}},
      {"addVisitorListIntoComparison", "addResultList", {"vis-001=0", "vis-bad=-1", "vis-big=0", "vis-full=-5", "vis-keep=0"}},
  };
  for (const char* path : {kVisitor, kFace})
    for (const Case& c : cases) {
      Json j(Call(std::string(path) + "/" + c.comm, ids).body);
      std::vector<std::string> got;
      for (int i = 0; i < j.Count(std::string("result.") + c.list); ++i) {
        const std::string at = std::string("result.") + c.list + "." + std::to_string(i);
        EXPECT_EQ(j.Type(at + ".errorCode"), "number");
        // Joining id and code lets one vector comparison check the order, the ids left out and the
        // codes together.
        got.push_back(j.Get(at + ".visitorId") + "=" + j.Get(at + ".errorCode"));
      }
      EXPECT_EQ(got, c.expected) << path << " " << c.comm;
    }
  Json add(Call(std::string(kFace) + "/addVisitorListIntoComparison", ids).body);
  EXPECT_EQ(add.Get("result.maxAddedNum"), "10");
  EXPECT_EQ(add.Type("result.maxAddedNum"), "number");
  // Deletion reports the other way round from adding: a plain list of the ids that failed, without
  // codes. Only vis-keep is in it, so an id that is not named, such as vis-gone, did not fail.
  Json del(Call(std::string(kFace) + "/deleteVisitorListFromComparison", ids).body);
  ASSERT_EQ(del.Count("result.failedVisitorIdList"), 1);
  EXPECT_EQ(del.Get("result.failedVisitorIdList.0"), "vis-keep");
}

TEST_F(CloudPeerVisitorsTest, OneVisitorTheAlarmConfigurationAndTheComparisonTypeAnswerPerPath) {
  // The closing brace is left off on purpose, so that each row can append its own fields and then
  // close the object.
  const std::string cam0 = std::string("{\"deviceId\":\"") + kCam + "\",\"channelId\":0";
  const std::string cam1 = std::string("{\"deviceId\":\"") + kCam + "\",\"channelId\":1";
  const struct Case {
    std::string route;
    std::string body;
    const char* key;
    const char* type;  // "" for a key the reply leaves out
    // Compared with Get, so a left-out key expects "". A nullptr skips the comparison, as for the
    // long face URL of vis-over, whose length is checked after the loop.
    const char* value;
  } cases[] = {
      {std::string(kVisitor) + "/getVisitorInfo", cam0 + ",\"visitorId\":\"vis-001\"}", "result.isWatched", "boolean", "false"},
      {std::string(kFace) + "/getVisitorInfo", cam0 + ",\"visitorId\":\"vis-001\"}", "result.comparisonList", "text", "1"},
      {std::string(kVisitor) + "/getVisitorInfo", cam0 + ",\"visitorId\":\"vis-nocmp\"}", "result.comparisonList", "", ""},
      {std::string(kVisitor) + "/getVisitorInfo", cam0 + ",\"visitorId\":\"vis-over\"}", "result.faceUrl", "text", nullptr},
      {std::string(kFace) + "/getComparisonType", cam0 + "}", "result.activeComparisonType", "number", "1"},
      {std::string(kVisitor) + "/getAlarmConfig", cam0 + "}", "result.isEnabled", "boolean", "true"},
      {std::string(kVisitor) + "/getAlarmConfig", cam0 + "}", "result.activeComparisonType", "number", "1"},
      {std::string(kVisitor) + "/getAlarmConfig", cam1 + "}", "result.activeComparisonType", "", ""},
      {std::string(kVisitor) + "/modifyAlarmConfig", cam0 + ",\"isEnabled\":true}", "error_code", "number", "0"},
      {std::string(kFace) + "/modifyComparisonType", cam0 + ",\"activeComparisonType\":0}", "error_code", "number", "0"},
      {std::string(kVisitor) + "/deleteVisitor", cam0 + ",\"visitorId\":\"vis-001\"}", "error_code", "number", "0"},
  };
  for (const Case& c : cases) {
    Json j(Call(c.route, c.body).body);
    EXPECT_EQ(j.Get("error_code"), "0") << c.route;
    EXPECT_EQ(j.Type(c.key), c.type) << c.route << " " << c.key;
    // Comparing a std::string with a null char pointer is undefined behaviour, so the guard has to
    // stay as long as a row may hold nullptr.
    if (c.value != nullptr) {
      EXPECT_EQ(j.Get(c.key), c.value) << c.route << " " << c.key;
    }
  }
  // The visitorId in the reply has 64 characters while the request named "vis-over", so the id
  // asked for is a lookup key and is not echoed. Both lengths are one more than the longest text
  // that fits its room.
  Json over(Call(std::string(kVisitor) + "/getVisitorInfo", cam0 + ",\"visitorId\":\"vis-over\"}").body);
  EXPECT_EQ(over.Length("result.faceUrl"), 512);
  EXPECT_EQ(over.Length("result.visitorId"), 64);
}

}  // namespace cloudvisitorspeer
