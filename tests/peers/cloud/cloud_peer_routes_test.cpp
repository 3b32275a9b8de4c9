// The stand-in cloud's fixture routes driven by libcurl: service replies
// chosen by the service path and by several request values, pages of a
// list by start or by cursor, the recorded events of a device channel paged
// through a time window, counted by day, listed by day and deleted, and the
// signed order shop with the account token in its body.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/peers/cloud/cloud_curl.h"

namespace cloudroutespeer {

using namespace cloudtest;

// Drives the cloud peer over HTTP and checks how its replies vary with the path, the body values,
// paging positions and a signature. The service tests start the cloud on a merged fixture text,
// sign in, turn the session token into a business token kept in biz_, and post through Service.
// The order tests inherit that start but sign in again, because an order call carries the account
// token in its params and a hash in its query. Rows and RowValue parse a reply afresh on each
// call, so no test holds a JSON tree from them. The last test reads a fixture file directly, with
// no cloud running.
constexpr char kCam[] = "8000000000000000000000000000000000000001";
constexpr char kNvr[] = "8000000000000000000000000000000000000002";
constexpr char kYard[] = "8000000000000000000000000000000000000003";
// The first and the next UTC day of the events fixture, in ms.
constexpr long long kDay = 1797724800000LL;
// One day of 86400000 ms after kDay: kDay is 2026-12-20 00:00 UTC and this is 2026-12-21 00:00
// UTC. The date texts in the count test name the same two days, so the constants and those texts
// must move together.
constexpr long long kNextDay = 1797811200000LL;

// The default fixture with the members of the named fixture files (their
// keys are their own, so nothing of the default is replaced).
std::string FixtureWith(const std::vector<std::string>& names) {
  // Works on parsed trees and prints the result back to text, because Start takes the fixture as
  // text. The root owns all that is moved into it, so one delete at the end frees the whole.
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  for (const std::string& name : names) {
    cJSON* more = cJSON_Parse(kit::CloudPeer::FixtureText(name).c_str());
    while (cJSON_IsObject(more) && more->child != nullptr) {
      // Takes the first child each time, so the loop ends when the source object is empty.
      // Detaching hands the item over without copying it; deleting the source afterwards frees
      // just the emptied shell.
      cJSON* item = cJSON_DetachItemViaPointer(more, more->child);
      // Adding does not replace a member of the same name, it would leave two. Removing first
      // makes a later file win.
      cJSON_DeleteItemFromObjectCaseSensitive(root, item->string);
      // cJSON duplicates the key before it frees the item's old name, which is why the item's own
      // string can serve as the argument.
      cJSON_AddItemToObject(root, item->string, item);
    }
    cJSON_Delete(more);
  }
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// The list at a dotted path of a reply (an array), and one of its members.
const cJSON* ListAt(const cJSON* root, const std::string& dotted) {
  // Walks one name per turn: "result.eventList" first looks up "result", then "eventList". A
  // missing member makes the pointer null and ends the walk. The list returned still belongs to
  // the root's tree and is gone once the root is deleted.
  const cJSON* at = root;
  size_t from = 0;
  while (at != nullptr) {
    size_t dot = dotted.find('.', from);
    // On the last name dot is npos, and npos minus from is a huge length that substr cuts at the
    // end of the text, so the last part needs no case of its own.
    at = cJSON_GetObjectItemCaseSensitive(at, dotted.substr(from, dot - from).c_str());
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return cJSON_IsArray(at) ? at : nullptr;
}

// Gives -1 for a reply that does not parse or has no array at that path, and 0 for an array that
// is there but empty. Tests expecting 0 therefore also prove that the list is present.
int Rows(const std::string& body, const std::string& list) {
  cJSON* root = cJSON_Parse(body.c_str());
  const cJSON* rows = ListAt(root, list);
  int n = rows != nullptr ? cJSON_GetArraySize(rows) : -1;
  cJSON_Delete(root);
  return n;
}

// Prints the row back to text so that Value, which reads JSON text, can look up the key inside it.
// An index past the end, or a missing list, gives an empty string instead of a crash, so check
// Rows first where that difference matters.
std::string RowValue(const std::string& body, const std::string& list, int index, const std::string& key) {
  cJSON* root = cJSON_Parse(body.c_str());
  const cJSON* row = cJSON_GetArrayItem(ListAt(root, list), index);
  char* text = row != nullptr ? cJSON_PrintUnformatted(row) : nullptr;
  std::string out = text != nullptr ? Value(text, key) : "";
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// Writes lower-case hex with leading zeros kept, so a SHA-1 digest of 20 bytes gives 40
// characters. The byte 0x0a becomes "0a"; without the padding the signature would come out short.
std::string Sha1Hex(const std::string& text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), md, &n, EVP_sha1(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < n; ++i) {
    snprintf(two, sizeof(two), "%02x", md[i]);
    hex += two;
  }
  return hex;
}

class CloudPeerRoutesTest : public CloudPeerFixture {
 protected:
  // Starts the cloud itself with the merged fixture and does not call the base SetUp. The order
  // matters: signing in needs the running cloud, and the business token needs the session token
  // that signing in returns.
  void SetUp() override {
    const std::string fixture = FixtureWith({"services", "storage_events", "orders"});
    ASSERT_FALSE(fixture.empty()) << "a fixture file is missing or broken";
    ASSERT_TRUE(cloud_.Start(fixture)) << cloud_.Error();
    biz_ = BizToken(SignIn());
  }
  // Takes the path without a leading slash, and joins the service path and the call name as one
  // text, as in "qcss/index/v1/deleteEvents".
  Answer Service(const std::string& pathAndComm, const std::string& body) {
    return Post(cloud_, cloud_.Url() + "/" + pathAndComm + "?bizToken=" + biz_, body);
  }
  // Sends the two timestamps as JSON texts but the channel and the limit as numbers. Callers pass
  // -1 as a bound to leave it open.
  std::string Window(const std::string& device, int channel, long long from, long long to, int limit) {
    return "{\"deviceId\":\"" + device + "\",\"channelId\":" + std::to_string(channel) + ",\"startTimestamp\":\"" +
           std::to_string(from) + "\",\"endTimestamp\":\"" + std::to_string(to) + "\",\"limit\":" +
           std::to_string(limit) + "}";
  }
  std::string biz_;
};

// The first two cases send the same body to two service paths and get different fields back. Three
// cases share the path "qcss/service/v2/getServiceInfo" and differ by device alone, so the reply
// must depend on both. An unknown service id still has to answer with error_code 0.
TEST_F(CloudPeerRoutesTest, AServiceReplyFollowsItsPathAndTheRequestsValues) {
  const struct Case {
    const char* route;
    std::string body;
    const char* key;
    const char* expected;
  } cases[] = {
      {"qcss/service/v2/getServiceInfo", std::string("{\"deviceId\":\"") + kCam + "\",\"channelId\":0}",
       "result.fileDuration", "7"},
      {"qvss/service/v1/getServiceInfo", std::string("{\"deviceId\":\"") + kCam + "\",\"channelId\":0}",
       "result.shareUserNum", "100"},
      {"qvws/service/v1/getServiceInfo", "{}", "result.windowNum", "64"},
      {"qcss/service/v2/getServiceInfo", std::string("{\"deviceId\":\"") + kNvr + "\",\"channelId\":0}",
       "result.state", "expired"},
      {"qcss/service/v2/getServiceInfo", std::string("{\"deviceId\":\"") + kYard + "\",\"channelId\":0}",
       "result.serviceId", ""},
      {"qcss/service/v1/checkProbation", std::string("{\"deviceId\":\"") + kYard + "\"}", "result.probation",
       "false"},
      {"qcss/service/v1/getServiceListByPage",
       std::string("{\"deviceId\":\"") + kCam + "\",\"channelId\":0,\"start\":20,\"limit\":20}", "result.total", "23"},
      {"qcss/service/v1/getPredictServiceEndTime",
       std::string("{\"deviceId\":\"") + kCam + "\",\"channelId\":0,\"serviceId\":\"nope\"}",
       "result.serviceEndTimestamp", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.body);
    Answer a = Service(c.route, c.body);
    EXPECT_EQ(Value(a.body, "error_code"), "0") << a.body;
    EXPECT_EQ(Value(a.body, c.key), c.expected) << a.body;
  }
  // The second page of the storage kind's list holds the last three.
  Answer second = Service("qcss/service/v1/getServiceListByPage",
                          std::string("{\"deviceId\":\"") + kCam + "\",\"channelId\":0,\"start\":20,\"limit\":20}");
  // The total in the table is 23, so a start of 20 leaves 23 - 20 = 3 rows although the limit is
  // 20.
  EXPECT_EQ(Rows(second.body, "result.serviceList"), 3);
}

// 45 devices in pages of 20 give 20, 20 and 5 rows, and a start of 45 gives an empty list while
// the total stays 45. The last byte of a MAC is the device's position counted from zero, in hex:
// the 20th device ends in 13 (19), the 40th in 27 (39) and the 45th in 2C (44).
TEST_F(CloudPeerRoutesTest, AListIsPagedByStartWithItsTotal) {
  const struct Case {
    int start;
    int rows;
    const char* last;
    const char* mac;
  } cases[] = {{0, 20, "8200000000000000000000000000000000000020", "0A:0B:0C:0D:00:13"},
               {20, 20, "8200000000000000000000000000000000000040", "0A:0B:0C:0D:00:27"},
               {40, 5, "8200000000000000000000000000000000000045", "0A:0B:0C:0D:00:2C"},
               {45, 0, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Answer a = Service("qcss/service/v1/getUnbindDeviceListByPage",
                       "{\"start\":" + std::to_string(c.start) + ",\"limit\":20}");
    EXPECT_EQ(Value(a.body, "result.total"), "45");
    ASSERT_EQ(Rows(a.body, "result.deviceList"), c.rows);
    if (c.rows == 0) continue;
    EXPECT_EQ(RowValue(a.body, "result.deviceList", c.rows - 1, "deviceId"), c.last);
    EXPECT_EQ(RowValue(a.body, "result.deviceList", c.rows - 1, "deviceMac"), c.mac);
  }
}

TEST_F(CloudPeerRoutesTest, TheEventsOfAnHourArePagedUpToItsEnd) {
  // 25 events an hour: pages of 10, 10 and 5, the last with no next one.
  long long from = kDay + 3 * 3600000LL;
  // The last millisecond of the hour that starts at 03:00. Events lie 144000 ms apart, and 25 *
  // 144000 is exactly one hour, so an end one millisecond later would take in the event at 04:00
  // if the bound is inclusive.
  const long long to = from + 3599999LL;
  const int expected[] = {10, 10, 5};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    Answer a = Service("qcss/index/v1/getEventListByPage", Window(kCam, 0, from, to, 10));
    ASSERT_EQ(Rows(a.body, "result.eventList"), expected[page]) << a.body;
    // The lower bound is inclusive: the first row carries exactly the timestamp that was asked
    // for.
    EXPECT_EQ(RowValue(a.body, "result.eventList", 0, "timestamp"), std::to_string(from));
    const std::string next = Value(a.body, "result.nextTimestamp");
    if (page < 2) {
      // The next timestamp names the first event of the following page, ten steps on: 10 * 144000
      // = 1440000 ms, or 24 minutes. It is fed back as the new start, so no event is repeated or
      // skipped between pages.
      EXPECT_EQ(next, std::to_string(from + 10 * 144000LL));
      from = std::stoll(next);
    } else {
      // Zero marks the end of the list, so a caller has to stop there and not use it as a start.
      EXPECT_EQ(next, "0");
    }
  }
  // The latest-event probe of a device with none, and one with one.
  EXPECT_EQ(Rows(Service("qcss/index/v1/getEventListByPage", Window(kYard, 0, -1, -1, 1)).body, "result.eventList"),
            0);
  EXPECT_EQ(Rows(Service("qcss/index/v1/getEventListByPage",
                         Window("8200000000000000000000000000000000000007", 0, -1, -1, 1)).body,
                 "result.eventList"),
            1);
}

// The count of 600 follows from the 25 events an hour of the paging test: 25 * 24. The NVR cases
// show that channels of one device are counted apart, and a channel or device without events
// answers "0", not an error.
TEST_F(CloudPeerRoutesTest, EventsAreCountedAndListedByDay) {
  const struct Case {
    const char* device;
    int channel;
    const char* date;
    const char* count;
  } cases[] = {{kCam, 0, "2026-12-20", "600"}, {kCam, 0, "2026-12-21", "3"}, {kNvr, 1, "2026-12-20", "250"},
               {kNvr, 2, "2026-12-20", "1"},   {kNvr, 3, "2026-12-20", "0"}, {kYard, 0, "2026-12-20", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.date);
    Answer a = Service("qcss/index/v1/getEventCountOfDate", std::string("{\"deviceId\":\"") + c.device +
                                                               "\",\"channelId\":" + std::to_string(c.channel) +
                                                               ",\"date\":\"" + c.date + "\"}");
    EXPECT_EQ(Value(a.body, "result.count"), c.count) << a.body;
  }
  Answer days = Service("qcss/index/v1/getEventCalendar", std::string("{\"deviceId\":\"") + kCam +
                                                              "\",\"channelId\":0,\"startDate\":\"2026-12-01\","
                                                              "\"endDate\":\"2026-12-31\"}");
  // The range covers 31 days, yet the list has two entries, as many as the days with a count above
  // zero for this camera in the table.
  ASSERT_EQ(Rows(days.body, "result.dateList"), 2);
}

// The day holds three events. Of the three timestamps sent, one can be deleted, one belongs to an
// event that is kept, and one, a millisecond past midnight, matches no event.
TEST_F(CloudPeerRoutesTest, DeletedEventsGoAndTheKeptOnesAreReportedFailed) {
  const std::string gone = std::to_string(kNextDay + 3600000LL);
  const std::string kept = std::to_string(kNextDay + 10800000LL);
  const std::string never = std::to_string(kNextDay + 1LL);
  Answer a = Service("qcss/index/v1/deleteEvents", std::string("{\"deviceId\":\"") + kCam +
                                                       "\",\"channelId\":0,\"timestampList\":[\"" + gone + "\",\"" +
                                                       kept + "\",\"" + never + "\"]}");
  EXPECT_EQ(Value(a.body, "error_code"), "0") << a.body;
  // The kept and the unmatched timestamp are both reported here, while the call as a whole still
  // answers 0. A caller has to read this list to learn what was not deleted.
  ASSERT_EQ(Rows(a.body, "result.failedTimestampList"), 2);
  Answer left = Service("qcss/index/v1/getEventListByPage", Window(kCam, 0, kNextDay, -1, 10));
  // 3 events less the 1 deleted leaves 2, with the kept one last. The end of -1 sets no upper
  // limit to the window.
  ASSERT_EQ(Rows(left.body, "result.eventList"), 2);
  EXPECT_EQ(RowValue(left.body, "result.eventList", 1, "timestamp"), kept);
  EXPECT_EQ(RowValue(left.body, "result.eventList", 1, "keep"), "") << "the marker stays the peer's own";
  // A list whose first entries are not timestamps is no list of timestamps.
  Answer holes = Service("qcss/index/v1/deleteEvents", std::string("{\"deviceId\":\"") + kCam +
                                                           "\",\"channelId\":0,\"timestampList\":[null,\"" + kept +
                                                           "\"]}");
  EXPECT_EQ(Value(holes.body, "error_code"), "-40101");
}

class CloudPeerOrderTest : public CloudPeerRoutesTest {
 protected:
  static constexpr char kSalt[] = "3f1c9a7e5b2d4c6e8a0f1b3d5c7e9a1b2c4d6e8f";
  // An empty signature means that the right one is computed, as the SHA-1 of the timespan followed
  // by the salt. It therefore cannot send an unsigned call, and a test for that has to post on its
  // own. An empty shop gives the plain "/order" path.
  Answer Order(const std::string& shop, const std::string& comm, const std::string& params,
               const std::string& signature = std::string()) {
    // Fixed, so that a test can look for the same text in the recorded query.
    const std::string timespan = "1797724800123";
    const std::string sig = signature.empty() ? Sha1Hex(timespan + kSalt) : signature;
    const std::string path = shop.empty() ? "/order" : "/" + shop + "/order";
    return Post(cloud_, cloud_.Url() + path + "?timespan=" + timespan + "&signature=" + sig, Classic(comm, params));
  }
};

// The wrong signature has the right length of 40 characters, so its refusal comes from the digits
// and not from the size. It arrives with a live token, which shows that a token does not make up
// for a bad signature.
TEST_F(CloudPeerOrderTest, AnOrderCallIsSignedAndCarriesALiveToken) {
  const std::string token = SignIn();
  const std::string own = "{\"token\":\"" + token + "\",\"orderId\":\"CS20261220000001\"}";
  const struct Case {
    const char* name;
    std::string shop, comm, params, signature;
    const char* code;
  } cases[] = {
      {"signed, live token", "cloudstorage", "getById", own, "", "0"},
      {"a wrong signature", "cloudstorage", "getById", own, std::string(40, '0'), "-40102"},
      {"no token", "cloudstorage", "getById", "{\"orderId\":\"CS20261220000001\"}", "", "-20651"},
      {"a product needs no token", "cloudstorage", "getProductById", "{\"productId\":\"102\"}", "", "0"},
      {"a comm no route names", "cloudstorage", "refund", own, "", "-40106"},
      {"no shop path", "", "getById", own, "", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = Order(c.shop, c.comm, c.params, c.signature);
    EXPECT_EQ(Value(a.body, "errCode"), c.code) << a.body;
  }
  // Read before the unsigned call below, so the last record is the last case of the table. A case
  // added after it would change what these three checks see.
  std::vector<kit::CloudRequest> seen = cloud_.Requests();
  EXPECT_EQ(seen.back().api, "order");
  EXPECT_EQ(seen.back().comm, "getById");
  EXPECT_EQ(seen.back().Query("timespan"), "1797724800123");
  // Unsigned: refused as a bad request.
  Answer bare = Post(cloud_, cloud_.Url() + "/cloudstorage/order", Classic("getById", own));
  // A missing signature and a wrong one are told apart: -40101 here, -40102 in the table.
  EXPECT_EQ(Value(bare.body, "errCode"), "-40101");
}

// The same call name, "add", gives three different orders by shop path. In the list the cursor is
// exclusive: after order ...100020 the page starts with ...100021, and 20 + 6 makes 26 orders for
// state 0.
TEST_F(CloudPeerOrderTest, AShopsOwnRouteAndTheOrderListByCursorAndState) {
  const std::string token = SignIn();
  const std::string t = "\"token\":\"" + token + "\"";
  EXPECT_EQ(Value(Order("vippreview", "add", "{" + t + "}").body, "result.order.orderType"), "1");
  EXPECT_EQ(Value(Order("cloudstorage", "add", "{" + t + "}").body, "result.order.totalPrice"), "12.50");
  EXPECT_EQ(Rows(Order("paidshare", "add", "{" + t + "}").body, "result.order.items"), 17);
  const struct Case {
    int state;
    const char* cursor;
    int rows;
    const char* first;
  } cases[] = {{0, "", 20, "CS20261220100001"},
               {0, "CS20261220100020", 6, "CS20261220100021"},
               {2, "", 3, "CS20261220200001"},
               {1, "CS20261220100023", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " after " + c.cursor);
    Answer a = Order("cloudstorage", "get",
                     "{" + t + ",\"orderState\":" + std::to_string(c.state) + ",\"startOrderId\":\"" + c.cursor +
                         "\",\"pageSize\":20}");
    ASSERT_EQ(Rows(a.body, "result.orders"), c.rows) << a.body;
    if (c.rows > 0) {
      EXPECT_EQ(RowValue(a.body, "result.orders", 0, "orderId"), c.first);
    }
  }
  EXPECT_EQ(Rows(Order("cloudstorage", "deliveryManagement", "{" + t + ",\"action\":\"get\"}").body,
                 "result.deliveryList"),
            3);
  EXPECT_EQ(Value(Order("cloudstorage", "pay", "{" + t + ",\"order\":{\"orderId\":\"CS20261220000001\",\"payType\":1}}")
                      .body,
                  "result.payMsg.charset"),
            "utf-8");
}

// The delivery areas file is an array of provinces, each with its cities,
// each with its counties (texts).
TEST(CloudReceiptAreasFixture, HoldsProvincesCitiesAndCountiesInTheirShape) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("receipt_areas").c_str());
  ASSERT_TRUE(cJSON_IsArray(root));
  int counties = 0;
  const cJSON* province = nullptr;
  cJSON_ArrayForEach(province, root) {
    ASSERT_TRUE(cJSON_IsString(cJSON_GetObjectItemCaseSensitive(province, "name")));
    const cJSON* city = nullptr;
    // The loop macro runs zero times over a null list, so a province without cities passes here
    // unnoticed. The exact totals at the end are what catches a lost list.
    cJSON_ArrayForEach(city, cJSON_GetObjectItemCaseSensitive(province, "city")) {
      ASSERT_TRUE(cJSON_IsString(cJSON_GetObjectItemCaseSensitive(city, "name")));
      const cJSON* county = nullptr;
      cJSON_ArrayForEach(county, cJSON_GetObjectItemCaseSensitive(city, "county")) {
        ASSERT_TRUE(cJSON_IsString(county));
        ++counties;
      }
    }
  }
  EXPECT_EQ(cJSON_GetArraySize(root), 4);
  EXPECT_EQ(counties, 7);
  cJSON_Delete(root);
}

}  // namespace cloudroutespeer
