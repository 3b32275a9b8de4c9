// The stand-in cloud's company share service driven by libcurl: the current
// service with the record's keys and types, the service list filtered by
// state and paged by start with its total, the valid devices in pages of
// 100, one result per device of an add or delete batch, and the membership
// of one device channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peers/cloud/cloud_service_suite.h"

namespace cloudcompanysharespeer {

using namespace cloudtest;

constexpr char kCam[] = "8000000000000000000000000000000000000001";
constexpr char kService[] = "qvss/service/v1";
constexpr char kFailing[] = "860000000000000000000000000000000000f00";

class CloudPeerCompanySharesTest : public CloudServiceSuite {
 protected:
  void SetUp() override { StartWith("company_shares", kService); }
};

TEST_F(CloudPeerCompanySharesTest, TheCurrentServiceAndTheServiceListHoldTheRecordsKeys) {
  Json cur(Call(Route("getCompanyServiceInfo"), "{}").body);
  ExpectKeyTypes(cur, "result",
                 {{"state", "number"}, {"serviceId", "text"}, {"productId", "number"}, {"serviceDuration", "number"},
                  {"serviceDurationUnit", "text"}, {"deviceNum", "number"}, {"shareUserNum", "number"},
                  {"watchUserNum", "number"}, {"startTimestamp", "text"}, {"endTimestamp", "text"},
                  {"serviceEndTimestamp", "text"}, {"remainTime", "number"}, {"availPackageNum", "number"}});
  EXPECT_EQ(cur.Get("result.remainTime"), "31536000000");  // above 32 bits
  const struct Case {
    const char* filter;
    int total;
    std::vector<int> pages;  // at starts 0 and 20
  } cases[] = {
      {",\"filterAnd\":[{\"state\":1},{\"state\":4}]", 25, {20, 5}},
      {",\"filterAnd\":[{\"state\":4}]", 2, {2, 0}},
      {"", 57, {20, 20}},
      // The paused services come in one page of 30, more than the limit asked for.
      {",\"filterAnd\":[{\"state\":2}]", 30, {30, 10}},
  };
  for (const Case& c : cases) {
    std::vector<int> pages;
    for (int start : {0, 20}) {
      Json j(Call(Route("getCompanyServiceListByPage"),
                  "{\"start\":" + std::to_string(start) + ",\"limit\":20" + c.filter + "}")
                 .body);
      EXPECT_EQ(j.Get("result.total"), std::to_string(c.total)) << c.filter;
      pages.push_back(j.Count("result.serviceList"));
    }
    EXPECT_EQ(pages, c.pages) << c.filter;
  }
  Json rest(Call(Route("getCompanyServiceListByPage"), "{\"start\":20,\"limit\":20}").body);
  // The unprobation entry holds its state and id only; a unit one over its room.
  EXPECT_EQ(rest.Get("result.serviceList.5.state"), "0");
  EXPECT_EQ(rest.Get("result.serviceList.5.serviceId"), "cs-unprobation");
  EXPECT_FALSE(rest.Has("result.serviceList.5.productId"));
  EXPECT_EQ(rest.Length("result.serviceList.4.serviceDurationUnit"), 4);
  EXPECT_EQ(rest.Length("result.serviceList.3.serviceDurationUnit"), 3);
}

TEST_F(CloudPeerCompanySharesTest, ValidDevicesPageByAHundredAndBatchesGetOneResultPerDevice) {
  std::vector<int> pages;
  for (int start : {0, 100, 200}) {
    Json j(Call(Route("getDeviceListByPage"), "{\"start\":" + std::to_string(start) + ",\"limit\":100}").body);
    EXPECT_EQ(j.Get("result.total"), "250");
    pages.push_back(j.Count("result.deviceList"));
  }
  EXPECT_EQ(pages, (std::vector<int>{100, 100, 50}));
  Json last(Call(Route("getDeviceListByPage"), "{\"start\":248,\"limit\":100}").body);
  EXPECT_EQ(last.Length("result.deviceList.0.deviceId"), 64);
  EXPECT_EQ(last.Length("result.deviceList.1.deviceId"), 65);
  EXPECT_EQ(last.Type("result.deviceList.1.channelId"), "number");

  const std::string f = kFailing;
  const std::string batch = "{\"deviceList\":[{\"deviceId\":\"" + f + "1\",\"channelId\":0},{\"deviceId\":\"" + f +
                            "2\",\"channelId\":0},{\"deviceId\":\"" + f + "3\",\"channelId\":0},{\"deviceId\":\"" +
                            kCam + "\",\"channelId\":1},{\"deviceId\":\"" + f + "4\",\"channelId\":0}]}";
  for (const char* which : {"addDevice=addResults", "deleteDevice=deleteResults"}) {
    const std::string comm(which, std::string(which).find('='));
    const std::string list = std::string(which).substr(comm.size() + 1);
    Json j(Call(Route(comm), batch).body);
    const struct Row {
      std::string id;
      const char* channel;
      const char* code;
    } rows[] = {{f + "1", "0", "-1"}, {f + "2", "0", "-2"}, {kCam, "1", "0"}, {f + "4", "0", "1"}};
    ASSERT_EQ(j.Count("result." + list), 4) << comm;  // the omitted device has no result
    for (int i = 0; i < 4; ++i) {
      const std::string at = "result." + list + "." + std::to_string(i);
      EXPECT_EQ(j.Get(at + ".deviceId"), rows[i].id) << comm;
      EXPECT_EQ(j.Get(at + ".channelId"), rows[i].channel) << comm;
      EXPECT_EQ(j.Get(at + ".errorCode"), rows[i].code) << comm;
    }
  }
  const struct Member {
    int channel;
    const char* in;
  } members[] = {{0, "true"}, {1, "false"}};
  for (const Member& m : members) {
    Json j(Call(Route("isDeviceInCompanyService"),
                std::string("{\"deviceId\":\"") + kCam + "\",\"channelId\":" + std::to_string(m.channel) + "}")
               .body);
    EXPECT_EQ(j.Type("result.isInCompanyService"), "boolean");
    EXPECT_EQ(j.Get("result.isInCompanyService"), m.in) << m.channel;
  }
}

}  // namespace cloudcompanysharespeer
