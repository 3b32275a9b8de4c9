// The stand-in cloud's device groups over the groups fixture (groups.json
// laid over the default one), driven by libcurl: every change a group call
// makes shows in the lists read after it (channels moved one by one with the
// switches a moved channel starts with, switches kept per mode, a deleted
// group's devices in the ungrouped one, a new group in mode 1), the alarm
// pages of a large group, the name rule, and the refusals that change
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/peers/cloud/cloud_curl.h"

namespace cloudgroupspeer {

using namespace cloudtest;

// Pads the number with zeros to a 40-character id: two for "86", 38 for the rest. Device(12) is
// "86", 36 zeros, then "12". n must not be negative, or its minus sign would land inside the id.
std::string Device(int n) {
  std::string tail = std::to_string(n);
  return "86" + std::string(38 - tail.size(), '0') + tail;
}

// One row of a list in a reply's result, as "key=value" texts of the keys
// asked for, joined by " ".
std::string Row(const cJSON* row, const std::vector<const char*>& keys) {
  // Keys come out in the order asked for, not in the order of the reply, so expected texts can be
  // written out in full.
  std::string out;
  for (const char* key : keys) {
    // A missing key gives a null item, which neither type check accepts, so the text stays "key=".
    // An absent value and an empty string therefore read the same here.
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(row, key);
    if (!out.empty()) out += " ";
    out += std::string(key) + "=";
    if (cJSON_IsString(v)) out += v->valuestring;
    // valueint is enough for the modes and device counts read here; a number beyond the int range
    // would be clamped by cJSON.
    if (cJSON_IsNumber(v)) out += std::to_string(v->valueint);
  }
  return out;
}

// Returns the rows in the reply's order, which the tests rely on when they index or take back(). A
// body that does not parse, or one without the list, gives an empty vector: cJSON's lookups accept
// null and the loop then has nothing to visit.
std::vector<std::string> Rows(const std::string& body, const char* list, const std::vector<const char*>& keys) {
  std::vector<std::string> out;
  cJSON* root = cJSON_Parse(body.c_str());
  const cJSON* rows = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "result"), list);
  const cJSON* row = nullptr;
  cJSON_ArrayForEach(row, rows) out.push_back(Row(row, keys));
  // The tree can go here because Row has copied each value into its own string.
  cJSON_Delete(root);
  return out;
}

class CloudPeerGroupsTest : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, so each starts its own cloud, and a group
  // moved or deleted in one test does not show in the next. A failed assertion here keeps the test
  // body from running.
  void SetUp() override {
    ASSERT_TRUE(cloud_.Start(kit::CloudPeer::FixtureText("groups"))) << cloud_.Error();
    Answer a = Post(cloud_, cloud_.Url() + "/", LoginBody("groups@cloud.test", "Groups-pass-21"));
    ASSERT_EQ(Value(a.body, "error_code"), "0") << a.body;
    // The sign-in goes to the root path; the group calls go to /app with the token that the
    // sign-in returned.
    dm_ = cloud_.Url() + "/app?token=" + Value(a.body, "result.token");
  }
  // Keeps only the error code, as text, so "0" stands for success in the comparisons below.
  std::string Code(const std::string& comm, const std::string& params) {
    return Value(Call(comm, params).body, "error_code");
  }
  Answer Call(const std::string& comm, const std::string& params) { return Post(cloud_, dm_, Classic(comm, params)); }
  std::vector<std::string> Groups() {
    return Rows(Call("getDeviceGroupList", "{}").body, "deviceGroupList",
                {"deviceGroupId", "deviceGroupName", "activeMode", "deviceNumber"});
  }
  // The devices of a group: "deviceId=.. channelBitmap=..".
  std::vector<std::string> Devices(const std::string& group) {
    // An empty seqId starts at the first device. The limit of 256 is above the largest group's 130
    // devices, so one call brings the whole group and no paging is needed.
    return Rows(Call("getDeviceListInDeviceGroupByPage",
                     "{\"deviceGroupId\":\"" + group + "\",\"seqId\":\"\",\"limit\":256}")
                    .body,
                "deviceList", {"deviceId", "channelBitmap"});
  }
  // The switches of a group's devices in a mode.
  std::vector<std::string> Alarms(const std::string& group, int mode) {
    // The rows hold one switch text per kind, with one character for each channel, in the same
    // device order as Devices.
    return Rows(Call("getDeviceAlarmConfigByPage", "{\"deviceGroupId\":\"" + group + "\",\"modeId\":" +
                                                       std::to_string(mode) + ",\"seqId\":\"\",\"limit\":256}")
                    .body,
                "deviceList", {"deviceId", "alarmSwitch", "cameraAlarmSwitch", "videoBlockSwitch"});
  }
  // Builds the text that Devices yields for one row, so its keys and their order must stay the
  // same as in the key list there.
  static std::string Entry(int device, const char* bits) {
    return "deviceId=" + Device(device) + " channelBitmap=" + bits;
  }
  // The counterpart of Alarms' rows; a key added or reordered in one has to be changed in the
  // other.
  static std::string Switches(int device, const char* alarm, const char* camera, const char* block) {
    return "deviceId=" + Device(device) + " alarmSwitch=" + alarm + " cameraAlarmSwitch=" + camera +
           " videoBlockSwitch=" + block;
  }

  kit::CloudPeer cloud_;
  std::string dm_;
};

// The first group, id -1, is the ungrouped one: it has no name and mode 0, while the named groups
// compared here are in mode 1. The locked group at index 4 is left to the refusal test.
TEST_F(CloudPeerGroupsTest, TheAccountsGroupsHoldTheirDevicesAndEachModesSwitches) {
  const std::vector<std::string> groups = Groups();
  ASSERT_EQ(groups.size(), 5u);
  EXPECT_EQ(groups[0], "deviceGroupId=-1 deviceGroupName= activeMode=0 deviceNumber=1");
  EXPECT_EQ(groups[1], "deviceGroupId=g-home deviceGroupName=Home activeMode=1 deviceNumber=2");
  EXPECT_EQ(groups[2], "deviceGroupId=g-office deviceGroupName=Back office and the long hallway activeMode=1 "
                       "deviceNumber=2");
  EXPECT_EQ(groups[3], "deviceGroupId=g-many deviceGroupName=Many activeMode=1 deviceNumber=130");
  // With the last character as channel 0, "1010" means the alarm is on for channels 1 and 3, and
  // "0011" means the camera alarm is on for channels 0 and 1.
  EXPECT_EQ(Alarms("g-home", 1), (std::vector<std::string>{Switches(1, "1", "0", "0"),
                                                           Switches(2, "1010", "0011", "0000")}));
  EXPECT_EQ(Alarms("g-home", 2), (std::vector<std::string>{Switches(1, "1", "1", "1"),
                                                           Switches(2, "1111", "1111", "0100")}));
}

// The steps build on one another: the recorder is split between two groups, then joined again,
// then its group is deleted. Changing an early step changes the expectations after it.
TEST_F(CloudPeerGroupsTest, MovedChannelsLeaveTheOthersAndTakeTheMovedSwitches) {
  // Channels 0 and 2 of the office recorder ("101", the last character is
  // channel 0) go to the home group; channel 1 stays.
  EXPECT_EQ(Code("moveDeviceBetweenDeviceGroup",
                 "{\"srcDeviceGroupId\":\"g-office\",\"destDeviceGroupId\":\"g-home\",\"deviceList\":[{\"deviceId\":\"" +
                     Device(4) + "\",\"channelBitmap\":\"101\"}]}"),
            "0");
  // The recorder stays listed in the office with what is left: "111" without "101" is "010".
  EXPECT_EQ(Devices("g-office"), (std::vector<std::string>{Entry(4, "010"), Entry(3, "1")}));
  // One device can be in two groups at once, each entry holding its own channels. The newcomer
  // goes to the end of the list.
  EXPECT_EQ(Devices("g-home"), (std::vector<std::string>{Entry(1, "1"), Entry(2, "1111"), Entry(4, "101")}));
  // In mode 1 a moved channel starts with everything off, so back() is the newcomer's row of
  // zeros.
  EXPECT_EQ(Alarms("g-home", 1).back(), Switches(4, "000", "000", "000"));
  // In mode 2 the alarm and the camera alarm start on, but only for the channels this group holds:
  // channel 1 is still in the office, hence "101" and not "111".
  EXPECT_EQ(Alarms("g-home", 2).back(), Switches(4, "101", "101", "000"));

  // From several groups: the ungrouped camera whole, the recorder's last
  // channel from the office.
  EXPECT_EQ(Code("moveDevicesFromMultiGroups",
                 "{\"destDeviceGroupId\":\"g-home\",\"deviceList\":[{\"deviceId\":\"" + Device(5) +
                     "\",\"channelBitmap\":\"1\",\"deviceGroupId\":\"-1\"},{\"deviceId\":\"" + Device(4) +
                     "\",\"channelBitmap\":\"010\",\"deviceGroupId\":\"g-office\"}]}"),
            "0");
  // The camera was the only ungrouped device, so the list is empty afterwards.
  EXPECT_EQ(Devices("-1"), std::vector<std::string>{});
  // Once its last channel has gone, the recorder's entry disappears from the office instead of
  // staying with "000".
  EXPECT_EQ(Devices("g-office"), (std::vector<std::string>{Entry(3, "1")}));
  // The recorder's second part merges into its existing entry, "101" with "010" giving "111", and
  // keeps its third place; the camera is appended.
  EXPECT_EQ(Devices("g-home"),
            (std::vector<std::string>{Entry(1, "1"), Entry(2, "1111"), Entry(4, "111"), Entry(5, "1")}));
  // The late channel gets the mode 2 start as well, so "101" has grown to "111".
  EXPECT_EQ(Alarms("g-home", 2)[2], Switches(4, "111", "111", "000"));

  // A deleted group's devices join the ungrouped one with those switches.
  EXPECT_EQ(Code("deleteDeviceGroup", "{\"deviceGroupId\":\"g-home\"}"), "0");
  // The devices arrive in the order the deleted group had them, with their channel bitmaps
  // unchanged.
  EXPECT_EQ(Devices("-1"),
            (std::vector<std::string>{Entry(1, "1"), Entry(2, "1111"), Entry(4, "111"), Entry(5, "1")}));
  // This device had "1010" and "0011" in mode 1 while it was in the home group; the deletion
  // resets them to the start values instead of carrying them over.
  EXPECT_EQ(Alarms("-1", 1)[1], Switches(2, "0000", "0000", "0000"));
  // The same reset in mode 2 also clears its video block switch, which was "0100" in the home
  // group.
  EXPECT_EQ(Alarms("-1", 2)[1], Switches(2, "1111", "1111", "0000"));
  // Five groups less the deleted one.
  EXPECT_EQ(Groups().size(), 4u);
}

// Uses a device whose two modes hold different switches, so a change that reached the wrong mode
// would show.
TEST_F(CloudPeerGroupsTest, AlarmSwitchesChangePerModeAndPerChannel) {
  // Mode 1 of the office recorder's channel 1 only, the camera alarm only.
  EXPECT_EQ(Code("updateDeviceAlarmConfig",
                 "{\"deviceGroupId\":\"g-office\",\"modeId\":1,\"deviceList\":[{\"deviceId\":\"" + Device(4) +
                     "\",\"channelBitmap\":\"010\",\"cameraAlarmSwitch\":\"111\"}]}"),
            "0");
  // Only the channels in the bitmap are written: "111" under "010" turns on channel 1 and leaves 0
  // and 2 off. The two switches that the request does not name keep their values.
  EXPECT_EQ(Alarms("g-office", 1)[0], Switches(4, "000", "010", "000"));
  EXPECT_EQ(Alarms("g-office", 2)[0], Switches(4, "110", "011", "001"));
  EXPECT_EQ(Code("updateModeForDeviceGroup", "{\"deviceGroupId\":\"g-office\",\"activeMode\":2}"), "0");
  EXPECT_EQ(Code("setDeviceGroupName", "{\"deviceGroupId\":\"g-office\",\"deviceGroupName\":\"Study\"}"), "0");
  // Renaming and changing the mode leave the group at the same place in the list and its device
  // count as it was.
  EXPECT_EQ(Groups()[2], "deviceGroupId=g-office deviceGroupName=Study activeMode=2 deviceNumber=2");
}

// The 130 devices at a limit of 128 make one full page and one of two rows.
TEST_F(CloudPeerGroupsTest, ALargeGroupsAlarmConfigComesInPagesOfTheLimit) {
  struct Page {
    std::string seqId;
    size_t rows;
    std::string last;
  };
  // These ids start with "87", not the "86" that Device gives, so the id is put together here: 2 +
  // 35 + 3 characters make 40.
  const std::string last = "87" + std::string(35, '0') + "128";
  // A page is asked for with the id of the last row before it. The first page returns that id as
  // its lastSeqId, and an empty lastSeqId marks the end.
  const Page pages[] = {{"", 128, last}, {last, 2, ""}};
  for (const Page& p : pages) {
    Answer a = Call("getDeviceAlarmConfigByPage",
                    "{\"deviceGroupId\":\"g-many\",\"modeId\":2,\"seqId\":\"" + p.seqId + "\",\"limit\":128}");
    std::vector<std::string> rows = Rows(a.body, "deviceList", {"alarmSwitch", "cameraAlarmSwitch", "videoBlockSwitch"});
    EXPECT_EQ(rows.size(), p.rows) << p.seqId;
    EXPECT_EQ(rows.back(), "alarmSwitch=1 cameraAlarmSwitch=1 videoBlockSwitch=0");
    EXPECT_EQ(Value(a.body, "result.lastSeqId"), p.last);
  }
}

// The cases sit on both sides of the length limit: 32 characters pass, 33 and none are refused
// with -40101. The name "Refused" gets a different code, -40402.
TEST_F(CloudPeerGroupsTest, ANewGroupStartsInModeOneAndNamesKeepTheirRule) {
  struct Case {
    std::string name;
    const char* code;
  };
  const Case cases[] = {{"Garden", "0"},
                        {std::string(32, 'n'), "0"},
                        {std::string(33, 'n'), "-40101"},
                        {"", "-40101"},
                        {"Refused", "-40402"}};
  for (const Case& c : cases) {
    Answer a = Call("addDeviceGroup", "{\"deviceGroupName\":\"" + c.name + "\"}");
    EXPECT_EQ(Value(a.body, "error_code"), c.code) << c.name;
  }
  const std::vector<std::string> groups = Groups();
  // Five groups from the fixture plus the two accepted names; the three refused ones add nothing.
  ASSERT_EQ(groups.size(), 7u);
  // The cloud gives the new group its id, so only the text after the id is compared. New groups
  // follow the existing five, which puts the first one at index 5.
  EXPECT_NE(groups[5].find("deviceGroupName=Garden activeMode=1 deviceNumber=0"), std::string::npos) << groups[5];
  // A rename is held to the same limit as a new name.
  EXPECT_EQ(Code("setDeviceGroupName", "{\"deviceGroupId\":\"g-office\",\"deviceGroupName\":\"" +
                                           std::string(33, 'n') + "\"}"),
            "-40101");
}

TEST_F(CloudPeerGroupsTest, ARefusedChangeLeavesTheGroupAsItWas) {
  // The only device of the locked group.
  const std::string dev = Device(6);
  const std::string calls[][2] = {
      {"deleteDeviceGroup", "{\"deviceGroupId\":\"g-locked\"}"},
      {"setDeviceGroupName", "{\"deviceGroupId\":\"g-locked\",\"deviceGroupName\":\"Open\"}"},
      {"updateModeForDeviceGroup", "{\"deviceGroupId\":\"g-locked\",\"activeMode\":2}"},
      {"updateDeviceAlarmConfig", "{\"deviceGroupId\":\"g-locked\",\"modeId\":1,\"deviceList\":[{\"deviceId\":\"" + dev +
                                      "\",\"channelBitmap\":\"1\",\"alarmSwitch\":\"0\"}]}"},
      {"moveDeviceBetweenDeviceGroup", "{\"srcDeviceGroupId\":\"g-locked\",\"destDeviceGroupId\":\"-1\","
                                       "\"deviceList\":[{\"deviceId\":\"" + dev + "\",\"channelBitmap\":\"1\"}]}"},
      {"moveDevicesFromMultiGroups", "{\"destDeviceGroupId\":\"g-locked\",\"deviceList\":[{\"deviceId\":\"" +
                                         Device(5) + "\",\"channelBitmap\":\"1\",\"deviceGroupId\":\"-1\"}]}"},
  };
  // The locked group is the target, the source or the destination of these calls, so both
  // directions of a move are covered.
  for (const auto& c : calls) EXPECT_EQ(Code(c[0], c[1]), "-40402") << c[0];
  // Name, mode and device count are compared together, which covers the deletion, the rename, the
  // mode change and both moves.
  EXPECT_EQ(Groups()[4], "deviceGroupId=g-locked deviceGroupName=Locked activeMode=1 deviceNumber=1");
  // The refused call would have turned the first of these switches to "0".
  EXPECT_EQ(Alarms("g-locked", 1), std::vector<std::string>{Switches(6, "1", "1", "1")});
  // The ungrouped list neither gained the locked device nor lost its own, so no move was half
  // done.
  EXPECT_EQ(Devices("-1"), std::vector<std::string>{Entry(5, "1")});
}

}  // namespace cloudgroupspeer
