// The stand-in cloud's visit, face and ring histories driven by libcurl:
// history pages follow their next timestamp on the path the selector picks,
// entries carry the record's keys and types (numbers for times, decimal
// text for sizes, texts at and over their rooms), calendars and counts
// answer per path, history visitors come in the cloud's own page sizes, and
// deletions name the timestamps that failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peers/cloud/cloud_service_suite.h"

namespace cloudhistoriespeer {

using namespace cloudtest;

constexpr char kCam[] = "8000000000000000000000000000000000000001";
constexpr char kYard[] = "8000000000000000000000000000000000000003";
// The path prefixes select which history answers. The tests send the same device to more than one
// of them and expect different results.
constexpr char kVisit[] = "qcss/visitHistory/v1";
constexpr char kFace[] = "qcss/faceHistory/v1";
constexpr char kRing[] = "biz/ring/v1";
constexpr long long kDay = 1797724800000LL;  // 2026-12-20 00:00 UTC

class CloudPeerHistoriesTest : public CloudServiceSuite {
 protected:
  void SetUp() override { StartWith("histories"); }
};

// Returns a JSON object that is still open, so the caller adds its own keys and must close it.
// Device(kCam, 0) + "}" is the shortest full request.
std::string Device(const char* device, int channel) {
  return std::string("{\"deviceId\":\"") + device + "\",\"channelId\":" + std::to_string(channel);
}

// Compares the sizes of the pages, then the types and the window of single replies. The visit and
// face paths get the same device and channel but hold 45 and 5 entries.
TEST_F(CloudPeerHistoriesTest, HistoryPagesFollowTheirNextTimestampOnTheSelectedPath) {
  const struct Case {
    std::string route;
    std::string device;  // the request up to its paging keys
    const char* list;
    // The expected entries on each page at a limit of 20: 45 entries give 20, 20 and 5, and 41
    // give 20, 20 and 1.
    std::vector<int> pages;
  } cases[] = {
      {std::string(kVisit) + "/getHistoryByPage", Device(kCam, 0), "historyList", {20, 20, 5}},
      {std::string(kFace) + "/getHistoryByPage", Device(kCam, 0), "historyList", {5}},
      {std::string(kVisit) + "/getSingleVisitorHistoryByPage", Device(kCam, 2) + ",\"visitorId\":\"vis-001\"",
       "historyList", {20, 5}},
      {std::string(kRing) + "/getHistoryListByPage", Device(kYard, 0), "eventList", {20, 20, 1}},
  };
  for (const Case& c : cases) {
    const std::string device = c.device;
    // The walk starts from mark "0" and takes "0" as the end mark too, so an early "0" would show
    // as missing pages.
    EXPECT_EQ(Walk(c.route,
                   [&](const std::string& from) {
                     // An endTimestamp of 0 leaves the window open at its end. The mark goes in
                     // without quotes because timestamps are numbers in these requests.
                     return device + ",\"startTimestamp\":" + from + ",\"endTimestamp\":0,\"limit\":20}";
                   },
                   "0", c.list, "nextTimestamp", "0"),
              c.pages)
        << c.route;
  }
  Json j(Call(std::string(kVisit) + "/getHistoryByPage",
              Device(kCam, 0) + ",\"startTimestamp\":0,\"endTimestamp\":0,\"limit\":20}")
             .body);
  EXPECT_EQ(j.Type("result.nextTimestamp"), "number");
  // The entries are a minute apart from midnight, so the first page covers minutes 0 to 19 and the
  // mark names minute 20, the first entry of the next page: 1797726000000.
  EXPECT_EQ(j.Get("result.nextTimestamp"), std::to_string(kDay + 20 * 60000));
  ExpectKeyTypes(j, "result.historyList.0",
                 {{"timestamp", "number"}, {"videoTimestamp", "number"}, {"snapshotUrl", "text"}, {"baseUrl", "text"},
                  {"duration", "number"}, {"maxDuration", "number"}, {"secretKeyId", "text"}, {"fileSize", "text"}});
  // A window that ends early keeps the entries up to its end.
  Json window(Call(std::string(kVisit) + "/getHistoryByPage",
                   Device(kCam, 0) + ",\"startTimestamp\":" + std::to_string(kDay) +
                       ",\"endTimestamp\":" + std::to_string(kDay + 4 * 60000) + ",\"limit\":20}")
                  .body);
  // Both ends of the window count: minutes 0, 1, 2, 3 and 4 make five entries.
  EXPECT_EQ(window.Count("result.historyList"), 5);
  // There are later entries on this channel, but none inside the window, so the mark says there is
  // no next page.
  EXPECT_EQ(window.Get("result.nextTimestamp"), "0");
  Json ring(Call(std::string(kRing) + "/getHistoryListByPage",
                 Device(kYard, 0) + ",\"startTimestamp\":0,\"endTimestamp\":0,\"limit\":20}")
                .body);
  ExpectKeyTypes(ring, "result.eventList.1",
                 {{"timestamp", "number"}, {"cloudStorageStatus", "number"}, {"snapshotUrl", "text"}});
  EXPECT_EQ(ring.Get("result.eventList.1.cloudStorageStatus"), "1");
}

// The edge entries have a channel of their own, which keeps them out of the page sizes and counts
// checked on channel 0.
TEST_F(CloudPeerHistoriesTest, EdgeEntriesHoldZeroDurationsOddSizesAndTextsAtAndOverTheirRooms) {
  Json j(Call(std::string(kVisit) + "/getHistoryByPage",
              Device(kCam, 1) + ",\"startTimestamp\":0,\"endTimestamp\":0,\"limit\":20}")
             .body);
  // The checks below read entries 0 to 4 by index, so the test stops here if the count differs.
  ASSERT_EQ(j.Count("result.historyList"), 5);
  EXPECT_EQ(j.Get("result.historyList.0.duration"), "0");
  // A clip of zero length still carries its nonzero maximum; the two values are independent.
  EXPECT_EQ(j.Get("result.historyList.0.maxDuration"), "15");
  EXPECT_EQ(j.Get("result.historyList.1.fileSize"), "");
  // This size is 3 GiB, above the largest signed 32-bit value of 2147483647, so a reader has to
  // parse the text into something wider.
  EXPECT_EQ(j.Get("result.historyList.2.fileSize"), "3221225472");
  // Rooms: base URL 256, snapshot URL 512, key 64.
  const struct Room {
    // The longest text that fits, which is the room less one for the terminating zero: 255 for a
    // room of 256.
    const char* key;
    int at;
  } rooms[] = {{"baseUrl", 255}, {"snapshotUrl", 511}, {"secretKeyId", 63}};
  for (const Room& r : rooms) {
    // Entry 3 fills each room exactly and entry 4 is one character longer, so the pair shows both
    // sides of the limit.
    EXPECT_EQ(j.Length(std::string("result.historyList.3.") + r.key), r.at) << r.key;
    EXPECT_EQ(j.Length(std::string("result.historyList.4.") + r.key), r.at + 1) << r.key;
  }
  Json ring(Call(std::string(kRing) + "/getHistoryListByPage",
                 Device(kYard, 1) + ",\"startTimestamp\":0,\"endTimestamp\":0,\"limit\":20}")
                .body);
  ASSERT_EQ(ring.Count("result.eventList"), 3);
  // The same kind of pair for the ring history, two snapshot URLs that differ by one character in
  // length.
  EXPECT_EQ(ring.Length("result.eventList.0.snapshotUrl"), 579);
  EXPECT_EQ(ring.Length("result.eventList.1.snapshotUrl"), 580);
  // The status key can be absent altogether, which is different from a status of 0.
  EXPECT_FALSE(ring.Has("result.eventList.2.cloudStorageStatus"));
}

// A table of single calls, each checked at one key of its reply. The visitor's rows show the
// difference between the total and the day: 27 in all, 25 on 20 December.
TEST_F(CloudPeerHistoriesTest, CalendarsCountsAndAlarmsAnswerPerPath) {
  const std::string cam0 = Device(kCam, 0);
  const std::string yard0 = Device(kYard, 0);
  const struct Case {
    std::string route;
    std::string body;
    const char* key;
    const char* type;
    const char* value;
  } cases[] = {
      {std::string(kVisit) + "/getHistoryCalendar", cam0 + ",\"startDate\":\"20261201\",\"endDate\":\"20261231\"}",
       "result.dateList.2", "text", "20261220"},
      {std::string(kFace) + "/getHistoryCalendar", cam0 + ",\"startDate\":\"20261201\",\"endDate\":\"20261231\"}",
       "result.dateList.0", "text", "20261220"},
      {std::string(kVisit) + "/getHistoryCalendar", Device(kCam, 1) + ",\"startDate\":\"20261201\",\"endDate\":\"20261231\"}",
       "result.dateList", "list", ""},
      {std::string(kVisit) + "/getSingleVisitorHistoryCalendar",
       cam0 + ",\"visitorId\":\"vis-001\",\"startDate\":\"20261201\",\"endDate\":\"20261231\"}", "result.dateList.1",
       "text", "20261220"},
      {std::string(kVisit) + "/getHistoryCountOfDate", cam0 + ",\"date\":\"20261220\"}", "result.count", "number", "45"},
      {std::string(kRing) + "/getHistoryCountOfDate", yard0 + ",\"date\":\"20261220\"}", "result.count", "number", "41"},
      {std::string(kVisit) + "/getSingleVisitorHistoryCount", cam0 + ",\"visitorId\":\"vis-001\"}", "result.count",
       "number", "27"},
      {std::string(kVisit) + "/getSingleVisitorHistoryCountOfDate", cam0 + ",\"visitorId\":\"vis-001\",\"date\":\"20261220\"}",
       "result.count", "number", "25"},
      {std::string(kVisit) + "/getVisitorCountOfDate", cam0 + ",\"date\":\"20261220\"}", "result.count", "number", "30"},
      {std::string(kFace) + "/getVisitorCountOfDate", cam0 + ",\"date\":\"20261220\"}", "result.count", "number", "5"},
      {std::string(kRing) + "/getAlarmConfig", yard0 + "}", "result.isEnabled", "boolean", "true"},
      {std::string(kRing) + "/getAlarmConfig", Device(kCam, 0) + "}", "result.isEnabled", "boolean", "false"},
      {std::string(kRing) + "/modifyAlarmConfig", yard0 + ",\"isEnabled\":false}", "error_code", "number", "0"},
      {std::string(kRing) + "/cleanAllHistoryList", yard0 + "}", "error_code", "number", "0"},
  };
  // The rows run in order against one cloud. The two calls that change the ring settings and
  // history come last, after the ring count and alarm state have been read.
  for (const Case& c : cases) {
    Json j(Call(c.route, c.body).body);
    EXPECT_EQ(j.Type(c.key), c.type) << c.route << " " << c.key;
    // An empty value means that only the type is compared, as for the date list of the channel
    // used for edge entries.
    if (*c.value != '\0') {
      EXPECT_EQ(j.Get(c.key), c.value) << c.route << " " << c.key;
    }
  }
}

// Covers the two ways a visitor list can be paged, and then the reply to a deletion that succeeds
// only in part.
TEST_F(CloudPeerHistoriesTest, HistoryVisitorsComeInTheCloudsPageSizesAndDeletionsNameTheirFailures) {
  const std::string cam0 = Device(kCam, 0);
  // Both paths are expected to cut their pages alike, so one pair of sizes serves for them.
  for (const char* path : {kVisit, kFace}) {
    std::vector<int> pages = Walk(std::string(path) + "/getVisitorListFromHistoryByPage",
                                  [&](const std::string& seq) {
                                    return cam0 + ",\"sequenceId\":\"" + seq + "\",\"limit\":50}";
                                  },
                                  "0", "visitorList", "nextSequenceId", "0");
    // The next two checks index the first two pages, so there must be at least two.
    ASSERT_GE(pages.size(), 2u) << path;
    // The request asks for 50 and gets 8, then 6. A page shorter than the limit is therefore not
    // the last one; only the next sequence id tells.
    EXPECT_EQ(pages[0], 8) << path;
    EXPECT_EQ(pages[1], 6) << path;
  }
  // The list for one date does follow the limit: 55 visitors come as 50 and 5.
  EXPECT_EQ(Walk(std::string(kVisit) + "/getVisitorListFromHistoryOfDateByPage",
                 [&](const std::string& seq) {
                   return cam0 + ",\"date\":\"20261220\",\"sequenceId\":\"" + seq + "\",\"limit\":50}";
                 },
                 "0", "visitorList", "nextSequenceId", "0"),
            (std::vector<int>{50, 5}));
  // Two minutes after midnight, 1797724920000, the timestamp whose deletion is expected to fail on
  // the visit path.
  const long long failedVisit = kDay + 2 * 60000;
  // The ring base is one hour after kDay, 3600000 ms later, and the failing entry is 30 seconds
  // after that.
  const long long failedRing = 1797728400000LL + 30000;
  const struct Case {
    const char* path;
    long long kept, failed;
  } cases[] = {{kVisit, kDay, failedVisit}, {kRing, 1797728400000LL, failedRing}};
  for (const Case& c : cases) {
    // One request carries a timestamp that goes through and one that fails, so the reply has to
    // tell them apart.
    Json j(Call(std::string(c.path) + "/deleteHistoryList",
                cam0 + ",\"timestampList\":[" + std::to_string(c.kept) + "," + std::to_string(c.failed) + "]}")
               .body);
    // The count of one shows that the first timestamp is not reported; without it, reading index 0
    // alone would not prove that.
    ASSERT_EQ(j.Count("result.failedTimestampList"), 1) << c.path;
    // Failed timestamps come back as numbers, the same type as the entries' own timestamps, and
    // can be compared with them directly.
    EXPECT_EQ(j.Type("result.failedTimestampList.0"), "number");
    EXPECT_EQ(j.Get("result.failedTimestampList.0"), std::to_string(c.failed));
  }
}

}  // namespace cloudhistoriespeer
