// The stand-in cloud's share calls of the cloud service ("qvss/share/v1"):
// a group share adds one intimate share per sharer account and device and
// changes, instead of doubling, the share that already exists for the same
// owner, sharer, device and channel; a sharer the cloud does not know is
// answered on its own row; the enable switch answers each id of its two
// lists, refusing the ids that are not the caller's share of that device.
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/peers/cloud/cloud_curl.h"

namespace cloudgroupsharespeer {

using namespace cloudtest;

const char kCam[] = "8300000000000000000000000000000000000001";
const char kNvr[] = "8300000000000000000000000000000000000002";

// The rows of list in a reply's result, each as "key=value;..." of keys,
// rows joined by ",".
std::string Rows(const std::string& body, const char* list, std::initializer_list<const char*> keys) {
  cJSON* root = cJSON_Parse(body.c_str());
  const cJSON* rows = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "result"), list);
  std::string out;
  const cJSON* row = nullptr;
  cJSON_ArrayForEach(row, rows) {
    if (!out.empty()) out += ",";
    for (const char* key : keys) {
      const cJSON* v = cJSON_GetObjectItemCaseSensitive(row, key);
      out += std::string(key) + "=";
      if (cJSON_IsString(v)) out += std::string("'") + v->valuestring + "'";
      if (cJSON_IsNumber(v)) out += std::to_string(static_cast<long long>(v->valuedouble));
      out += ";";
    }
  }
  cJSON_Delete(root);
  return out;
}

// One deviceList item with its share data nested, as the group's field
// list names them.
std::string Item(const char* device, const char* sub, const char* name, const char* period) {
  return std::string("{\"deviceId\":\"") + device + "\",\"subDevice\":\"" + sub +
         "\",\"category\":\"ipc\",\"shareData\":{\"version\":\"1.0\",\"name\":\"" + name +
         "\",\"groupId\":\"9001\",\"type\":0,\"period\":\"" + period + "\",\"permission\":\"live|playback\"}}";
}

class CloudPeerGroupSharesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud_.Start(kit::CloudPeer::FixtureText("sharing"))) << cloud_.Error();
    Answer a = Post(cloud_, cloud_.Url() + "/", LoginBody("owner@cloud.test", "Owner-pass-11"));
    ASSERT_EQ(Value(a.body, "error_code"), "0") << a.body;
    token_ = Value(a.body, "result.token");
    Answer b = Post(cloud_, cloud_.Url() + "/biz/basicService/v1/getBizToken?token=" + token_,
                    "{\"bizServiceId\":\"ipc.appService\"}");
    biz_ = Value(b.body, "result.bizToken");
    ASSERT_FALSE(biz_.empty()) << b.body;
  }
  Answer Service(const char* comm, const std::string& params) {
    return Post(cloud_, cloud_.Url() + "/qvss/share/v1/" + comm + "?bizToken=" + biz_, params);
  }
  Answer Classic(const char* comm, const std::string& params) {
    return Post(cloud_, cloud_.Url() + "/?token=" + token_, cloudtest::Classic(comm, params));
  }
  kit::CloudPeer cloud_;
  std::string token_;
  std::string biz_;
};

TEST_F(CloudPeerGroupSharesTest, OneSharePerSharerAndDeviceAndAnUnknownSharerIsRefusedOnItsRow) {
  Answer a = Service("shareDeviceListByGroup",
                     "{\"shareGroupId\":\"9001\",\"sharerUserNameList\":[\"friend3@cloud.test\",\"nobody@cloud.test\"],"
                     "\"deviceList\":[" + Item(kCam, "0", "Porch", "08:00-09:00") + "," +
                         Item(kNvr, "2", "Yard 2", "") + "]}");
  ASSERT_EQ(Value(a.body, "error_code"), "0") << a.body;
  const std::string rows = Rows(a.body, "shareList", {"sharerUserName", "deviceId", "subDevice", "error_code"});
  EXPECT_EQ(rows, std::string("sharerUserName='friend3@cloud.test';deviceId='") + kCam +
                      "';subDevice='0';error_code=0;,sharerUserName='nobody@cloud.test';deviceId='" + kCam +
                      "';subDevice='0';error_code=-20600;,sharerUserName='friend3@cloud.test';deviceId='" + kNvr +
                      "';subDevice='2';error_code=0;,sharerUserName='nobody@cloud.test';deviceId='" + kNvr +
                      "';subDevice='2';error_code=-20600;")
      << a.body;
  // The added rows name a share of their own; the refused ones none.
  std::vector<std::string> ids;
  std::stringstream all(Rows(a.body, "shareList", {"shareId"}));
  for (std::string id; std::getline(all, id, ',');) ids.push_back(id);
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0].rfind("shareId='is-", 0), 0u) << ids[0];
  EXPECT_EQ(ids[2].rfind("shareId='is-", 0), 0u) << ids[2];
  EXPECT_NE(ids[0], ids[2]);
  EXPECT_EQ(ids[1] + ids[3], "shareId=;shareId=;");
  Answer byDevice = Classic("getIntimateShareListBySharerForOwner",
                            "{\"seqId\":\"-1\",\"limit\":50,\"sharerUserName\":\"friend3@cloud.test\",\"category\":\"ipc\"}");
  EXPECT_EQ(Rows(byDevice.body, "shareInfoList", {"subDevice", "seqNum"}), "subDevice='0';seqNum=1;,subDevice='2';seqNum=1;")
      << byDevice.body;
}

TEST_F(CloudPeerGroupSharesTest, AGroupShareOfAnExistingShareChangesThatShareAndAnswersItsId) {
  // is-1001 is owner's share of the camera's channel 0 with friend1.
  Answer a = Service("shareDeviceListByGroup",
                     "{\"shareGroupId\":\"9002\",\"sharerUserNameList\":[\"friend1@cloud.test\"],\"deviceList\":[" +
                         Item(kCam, "0", "Porch again", "10:00-11:00|20:00-21:00") + "]}");
  EXPECT_EQ(Rows(a.body, "shareList", {"shareId", "error_code"}), "shareId='is-1001';error_code=0;") << a.body;
  Answer read = Classic("getIntimateShareInfo", "{\"shareId\":\"is-1001\"}");
  EXPECT_EQ(Value(read.body, "result.seqNum"), "4") << read.body;
  EXPECT_EQ(Value(read.body, "result.shareData.period"), "10:00-11:00|20:00-21:00");
  EXPECT_EQ(Value(read.body, "result.shareData.name"), "Porch again");
  Answer byDevice = Classic("getIntimateShareListByDeviceForOwner",
                            std::string("{\"seqId\":\"-1\",\"limit\":50,\"deviceId\":\"") + kCam + "\",\"subDevice\":\"0\"}");
  EXPECT_EQ(Rows(byDevice.body, "shareInfoList", {"shareId"}), "shareId='is-1001';,shareId='is-1003';") << byDevice.body;
}

TEST_F(CloudPeerGroupSharesTest, TheEnableSwitchAnswersEveryIdAndRefusesOnesNotTheCallersShareOfTheDevice) {
  // is-1003 and is-1001: the camera's channel 0, the caller's (both on);
  // is-1002 (off): another device's; is-2001 (on): a share the caller
  // received, not one it gave. The refused ones keep their switch.
  Answer a = Service("changeIntimateShareEnableStatus",
                     std::string("{\"deviceId\":\"") + kCam +
                         "\",\"subDevice\":\"0\",\"disableShareIdList\":[\"is-1003\",\"is-2001\"],"
                         "\"enableShareIdList\":[\"is-1002\",\"is-1001\"]}");
  EXPECT_EQ(Rows(a.body, "disableShareIdList", {"shareId", "error_code"}),
            "shareId='is-1003';error_code=0;,shareId='is-2001';error_code=-20680;")
      << a.body;
  EXPECT_EQ(Rows(a.body, "enableShareIdList", {"shareId", "error_code"}),
            "shareId='is-1002';error_code=-20680;,shareId='is-1001';error_code=0;");
  const struct {
    const char* id;
    const char* enable;
  } after[] = {{"is-1003", "0"}, {"is-2001", "1"}, {"is-1002", "0"}, {"is-1001", "1"}};
  for (const auto& c : after) {
    EXPECT_EQ(Value(Classic("getIntimateShareInfo", std::string("{\"shareId\":\"") + c.id + "\"}").body, "result.enable"),
              c.enable)
        << c.id;
  }
}

}  // namespace cloudgroupsharespeer
