// The devices of the group fixture (groups.json) behind the stand-in cloud's
// passthrough: each answers by its cloud device's number, takes the login
// password its fixture names, and gives the capability documents a group's
// mode or alarm-switch change is checked against (message push, sound and
// light alarm, lens mask per channel) and the recorders' device-level
// message push switch, off.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/kit/peers/device_peer.h"
#include "tests/peers/cloud/cloud_curl.h"
#include "tests/peers/device/device_peer_fixture.h"

namespace cloudgroupdevices {

using namespace cloudtest;

// The group fixture's devices, by the number their cloud record names.
const struct {
  const char* name;
  const char* fixture;
  const char* number;
} kDevices[] = {{"g201", "group-201.json", "11042563100201"}, {"g202", "group-202.json", "11042563100202"},
                {"g203", "group-203.json", "11042563100203"}, {"g204", "group-204.json", "11042563100204"},
                {"g205", "group-205.json", "11042563100205"}, {"g206", "group-206.json", "11042563100206"}};

// The texts of a list value, joined by ",".
std::string Joined(const std::string& json, const char* module, const char* section, const char* key) {
  cJSON* root = cJSON_Parse(json.c_str());
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(
      cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, module), section), key);
  std::string out;
  const cJSON* v = nullptr;
  cJSON_ArrayForEach(v, list) {
    if (!out.empty()) out += ",";
    if (cJSON_IsString(v)) out += v->valuestring;
  }
  cJSON_Delete(root);
  return out;
}

// The capability text of each entry of a recorder's channel list, in order,
// joined by ",": the channel's lens-mask bit (17) as its 17th character.
std::string LensBits(const std::string& json) {
  cJSON* root = cJSON_Parse(json.c_str());
  const cJSON* rows = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "chm"), "chn_info");
  std::string out;
  const cJSON* row = nullptr;
  cJSON_ArrayForEach(row, rows) {
    const cJSON* entry = row->child;
    const cJSON* text = entry != nullptr ? cJSON_GetObjectItemCaseSensitive(entry, "capability") : nullptr;
    if (!out.empty()) out += ",";
    out += cJSON_IsString(text) && strlen(text->valuestring) >= 17 ? std::string(1, text->valuestring[16]) : "?";
  }
  cJSON_Delete(root);
  return out;
}

class CloudPeerGroupDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& d : kDevices) devices_.AddDevice(d.name, d.fixture);
    ASSERT_TRUE(devices_.Start()) << devices_.Error();
    cloud_.SetPeer("device", "127.0.0.1", devices_.Port("g201"));
    ASSERT_TRUE(cloud_.Start(kit::CloudPeer::FixtureText("groups"))) << cloud_.Error();
    Answer a = Post(cloud_, cloud_.Url() + "/", LoginBody("groups@cloud.test", "Groups-pass-21"));
    token_ = Value(a.body, "result.token");
    ASSERT_FALSE(token_.empty()) << a.body;
  }
  // The inner reply of a device request carried to the device of number.
  std::string Inner(const char* number, const std::string& request) {
    std::string quoted = "\"";
    for (char c : request) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    Answer a = Post(cloud_, cloud_.Url() + "/api/v1/app/vms//devices/" + number + "?token=" + token_,
                    "{\"param\":" + quoted + "\",\"timeout\":15000}");
    EXPECT_EQ(Value(a.body, "error_code"), "0") << number << ": " << a.body;
    return Value(a.body, "result");
  }
  kit::DevicePeer devices_;
  kit::CloudPeer cloud_;
  std::string token_;
};

TEST_F(CloudPeerGroupDevicesTest, EachGroupDeviceGivesTheCapabilitiesAGroupChangeIsCheckedAgainst) {
  const struct {
    const char* number;
    const char* msgPush;    // the module document's msg_push
    const char* alarms;     // its msg_alarm_list
    const char* lensMask;   // its lens_mask
    const char* channels;   // max_channels
    const char* lensBits;   // each channel's lens-mask bit (recorders), "" for a camera
    const char* devicePush; // device-level message push switch, "" for a camera
  } rows[] = {
      {"11042563100201", "1", "sound,light", "1", "1", "", ""},
      {"11042563100202", "1", "sound,light", "0", "4", "1,0,1,0", "off"},
      {"11042563100203", "1", "sound,light", "1", "1", "", ""},
      {"11042563100204", "1", "sound,light", "0", "3", "0,1,1", "off"},
      {"11042563100205", "1", "light", "0", "1", "", ""},
      {"11042563100206", "1", "sound", "1", "1", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.number);
    const std::string document = Inner(r.number, R"({"method":"get","function":{"name":["module_spec"]}})");
    EXPECT_EQ(Value(document, "function.module_spec.msg_push"), r.msgPush);
    EXPECT_EQ(Joined(document, "function", "module_spec", "msg_alarm_list"), r.alarms);
    EXPECT_EQ(Value(document, "function.module_spec.lens_mask"), r.lensMask);
    EXPECT_EQ(Value(document, "function.module_spec.max_channels"), r.channels);
    if (*r.lensBits == '\0') {
      EXPECT_EQ(Value(Inner(r.number, R"({"method":"get","msg_push":{"name":["chn1_msg_push_info"]}})"),
                      "msg_push.chn1_msg_push_info.enabled"),
                "on");
      continue;
    }
    EXPECT_EQ(LensBits(Inner(r.number, R"({"method":"get","chm":{"table":["chn_info"]}})")), r.lensBits);
    EXPECT_EQ(Value(Inner(r.number, R"({"method":"get","msg_push":{"name":["device_msg_push_info"]}})"),
                    "msg_push.device_msg_push_info.enabled"),
              r.devicePush);
  }
}

TEST_F(CloudPeerGroupDevicesTest, TheGroupDevicesTakeTheirLoginPasswordAndNoOther) {
  const struct {
    const char* password;
    const char* code;
  } logins[] = {{"Group-pass-1", "0"}, {"Cam-pass-1", "-2500"}};
  for (const auto& d : kDevices) {
    for (const auto& l : logins) {
      const std::string reply =
          Inner(d.number, devicepeer::LoginBody("admin", 1, devicepeer::Encode(devices_, l.password)));
      EXPECT_EQ(Value(reply, "error_code"), l.code) << d.number;
    }
  }
}

}  // namespace cloudgroupdevices
