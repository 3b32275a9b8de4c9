// orvex-test-label: tsan
// The device-group tasks against the stand-in cloud's device-management
// API, through the context's synchronous group load: the group list, the
// device pages of the chosen group first and then of every other, the
// authority update of whole devices, the chosen group's alarm switches, and
// the tree saved to dev.db.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/tasks/ipc_base_handler_task.h"
#include "engine/tasks/cloud_devices/ipc_group_tasks.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"

namespace {

std::string DeviceId(int n) {
  char id[48];
  snprintf(id, sizeof(id), "80000000000000000000000000000000000%05d", n);
  return id;
}

// One group of the account in the fixture's groups, its device list empty.
cJSON* AddGroup(cJSON* groups, const char* id, const char* name, int activeMode) {
  cJSON* group = cJSON_CreateObject();
  cJSON_AddStringToObject(group, "account", loginkit::kUser);
  cJSON_AddStringToObject(group, "deviceGroupId", id);
  cJSON_AddStringToObject(group, "deviceGroupName", name);
  cJSON_AddNumberToObject(group, "activeMode", activeMode);
  cJSON_AddArrayToObject(group, "devices");
  cJSON_AddItemToArray(groups, group);
  return group;
}

// The default fixture with the installer's groups replaced: "-1" holds
// count whole devices (no channel bitmap), "g-two" two devices with the
// bitmaps "0101" and "1".
std::string FixtureWithGroups(int count) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  cJSON* groups = cJSON_CreateArray();
  cJSON* devices = cJSON_GetObjectItemCaseSensitive(AddGroup(groups, "-1", "", 0), "devices");
  for (int i = 0; i < count; ++i) {
    cJSON* d = cJSON_CreateObject();
    cJSON_AddStringToObject(d, "deviceId", DeviceId(i).c_str());
    cJSON_AddStringToObject(d, "channelBitmap", "");
    cJSON_AddItemToArray(devices, d);
  }
  cJSON* twoDevices = cJSON_GetObjectItemCaseSensitive(AddGroup(groups, "g-two", "Two", 1), "devices");
  struct {
    int n;
    const char *bits, *alarm, *camera, *block;
  } const rows[] = {{900, "0101", "0100", "0001", "0000"}, {901, "1", "1", "1", "1"}};
  for (const auto& r : rows) {
    cJSON* d = cJSON_CreateObject();
    cJSON_AddStringToObject(d, "deviceId", DeviceId(r.n).c_str());
    cJSON_AddStringToObject(d, "channelBitmap", r.bits);
    cJSON_AddStringToObject(d, "alarmSwitch", r.alarm);
    cJSON_AddStringToObject(d, "cameraAlarmSwitch", r.camera);
    cJSON_AddStringToObject(d, "videoBlockSwitch", r.block);
    cJSON_AddItemToArray(twoDevices, d);
  }
  cJSON_ReplaceItemInObject(root, "groups", groups);
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text;
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// Runs a function on the handler thread, where the context's cloud road
// runs, and posts its code as the task's result.
class OnHandler : public IPCBaseHandlerTask {
 public:
  OnHandler(uint32_t* outId, IPCAPPCONTEXT* context, std::function<int32_t()> work)
      : IPCBaseHandlerTask(outId, context), work_(std::move(work)) {}
  int32_t Run() override {
    iErrorCode = work_();
    return ReportResult();
  }

 private:
  std::function<int32_t()> work_;
};

class GroupRoad : public loginkit::CloudRoadTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.Start(FixtureWithGroups(300))) << cloud.Error();
    StartEngine();
    ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  }
  // The device nodes of a group as "id:channel" texts, in tree order.
  std::vector<std::string> Nodes(const char* groupId, int* switches = nullptr, const char* switchDevice = nullptr,
                                 int channel = 0) {
    std::vector<std::string> out;
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    if (lists->LockGroups() != 0) return out;
    IPCGroupTreeNode* g = (*lists->GetGroupTreeRoot(0))->FindGroup(groupId, false);
    for (int i = 0; g != nullptr && i < g->ChildCount(); ++i) {
      const IPCGroupDeviceInfo* d = g->ChildAt(i)->GetDeviceInfo();
      out.push_back(std::string(d->deviceId) + ":" + std::to_string(d->channel));
      if (switches != nullptr && strcmp(d->deviceId, switchDevice) == 0 && d->channel == channel) {
        for (int w = 0; w < 6; ++w) switches[w] = d->groupValues[w];
      }
    }
    lists->UnlockGroups();
    return out;
  }
};

TEST_F(GroupRoad, TheChosenGroupFirstEveryOtherOnceWithPagesAuthorityAndSwitches) {
  int32_t sub = 0;
  char text[512] = {};
  uint32_t id = 0;
  ASSERT_EQ(ctx->LoadDeviceGroups(&sub, text, 0, &id, "g-two", 1), 0) << text;
  EXPECT_STREQ(text, "Device group is loaded successfully");
  EXPECT_NE(id, 0u);

  // Pages in order: the chosen group, then "-1" in three pages of 128.
  std::vector<std::string> pages;
  for (const kit::CloudRequest& r : RequestsOf("getDeviceListInDeviceGroupByPage")) {
    pages.push_back(r.BodyValue("params.deviceGroupId") + "/" + r.BodyValue("params.limit"));
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"g-two/128", "-1/128", "-1/128", "-1/128"}));
  EXPECT_EQ(Nodes("-1").size(), 300u);
  // "0101" is channels 0 and 2; "1" channel 0.
  int sw[6] = {-1, -1, -1, -1, -1, -1};
  std::vector<std::string> two = Nodes("g-two", sw, DeviceId(900).c_str(), 2);
  EXPECT_EQ(two, (std::vector<std::string>{DeviceId(900) + ":0", DeviceId(900) + ":2", DeviceId(901) + ":0"}));
  // Mode 1 fills the even words: channel 2 has the alarm switch on only.
  EXPECT_EQ(sw[0], 1);
  EXPECT_EQ(sw[2], 0);
  EXPECT_EQ(sw[4], 0);
  EXPECT_EQ(sw[1], 0);

  // Only whole devices (channel -1) take part in the authority update, 32
  // per request.
  size_t ids = 0;
  std::vector<kit::CloudRequest> updates = RequestsOf("updateAuthorityData");
  EXPECT_EQ(updates.size(), 10u);
  for (const kit::CloudRequest& r : updates) {
    for (size_t at = r.body.find("\"8000"); at != std::string::npos; at = r.body.find("\"8000", at + 1)) ++ids;
  }
  EXPECT_EQ(ids, 300u);
  ASSERT_EQ(RequestsOf("getDeviceAlarmConfigByPage").size(), 1u);
  EXPECT_EQ(RequestsOf("getDeviceAlarmConfigByPage")[0].BodyValue("params.deviceGroupId"), "g-two");

  // The tree went to dev.db: the next start has it without the cloud.
  StopEngine();
  StartEngine();
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->LoadFromDatabase(), 0);
  EXPECT_EQ(Nodes("g-two").size(), 3u);
  EXPECT_EQ(Nodes("-1").size(), 300u);
}

TEST_F(GroupRoad, AFailedListEndsTheLoadWithTheCloudsCodeAndNoWaitWithoutAPost) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getDeviceGroupList", "fault": "error", "code": -80001}]})"));
  int32_t sub = 0;
  char text[512] = {};
  EXPECT_EQ(ctx->LoadDeviceGroups(&sub, text, 0, nullptr, nullptr, 1), -10);
  EXPECT_EQ(sub, -80001);
  EXPECT_STRNE(text, "Device group is loaded successfully");
  EXPECT_TRUE(RequestsOf("getDeviceListInDeviceGroupByPage").empty());

  // Without waiting the load returns at once and leaves the text alone.
  char untouched[512] = "as it was";
  EXPECT_EQ(ctx->LoadDeviceGroups(&sub, untouched, 0, nullptr, nullptr, 0), 0);
  EXPECT_STREQ(untouched, "as it was");
}

TEST_F(GroupRoad, ASessionExpiryIsAnsweredByOneNewSignIn) {
  struct Case {
    const char* faults;
    int32_t code;
    int32_t subCode;
    size_t lists;  // group-list requests
  } const cases[] = {
      {R"({"rules": [{"comm": "getDeviceGroupList", "fault": "session_expired", "times": 1}]})", 0, 0, 2},
      {R"({"rules": [{"comm": "getDeviceGroupList", "fault": "session_expired"}]})", -10, -20651, 2},
      // The cloud's other code for a login it no longer accepts.
      {R"({"rules": [{"comm": "getDeviceGroupList", "fault": "error", "code": -20652, "times": 1}]})", 0, 0, 2},
      {R"({"rules": [{"comm": "getDeviceGroupList", "fault": "error", "code": -20652}]})", -10, -20652, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    size_t logins = RequestsOf("login").size();
    size_t lists = RequestsOf("getDeviceGroupList").size();
    int32_t sub = 0;
    int32_t code = 1;
    char text[512] = {};
    uint32_t id = 0;
    ASSERT_EQ(ctx->PostTask(new OnHandler(&id, ctx.get(),
                                          [&] { return code = ctx->LoadDeviceGroups(&sub, text, 0, nullptr, nullptr, 1); }),
                            0),
              0);
    FinalOf(id);
    EXPECT_EQ(code, c.code) << c.faults;
    EXPECT_EQ(sub, c.subCode) << c.faults;
    EXPECT_EQ(RequestsOf("login").size() - logins, 1u) << c.faults;
    EXPECT_EQ(RequestsOf("getDeviceGroupList").size() - lists, c.lists) << c.faults;
  }
  // The expiry's broadcast, behind the load on the handler thread, leaves
  // the new session alone: every object carries it.
  uint32_t marker = 0;
  ASSERT_EQ(ctx->PostTask(new OnHandler(&marker, ctx.get(), [] { return 0; }), 0), 0);
  FinalOf(marker);
  EXPECT_EQ(ctx->IsCloudLoggedIn(), 1);
  EXPECT_FALSE(Token(ctx->CommObjects().defaultCloud).empty());
  EXPECT_EQ(Token(ctx->CommObjects().dm), Token(ctx->CommObjects().defaultCloud));
}

// Each group request function on its own, posted as the page's handlers
// post it: its result on the internal out queue and the device-management
// calls it sent, by the fixture's groups ("-1" of 300 devices is three
// pages of 128, "g-two" one page).
TEST_F(GroupRoad, EachGroupRequestFunctionSendsItsCallsAndEndsWithItsResult) {
  struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    size_t groupLists;  // getDeviceGroupList requests
    size_t devicePages;  // getDeviceListInDeviceGroupByPage requests
    size_t alarmPages;  // getDeviceAlarmConfigByPage requests
    const char* lastGroup;  // deviceGroupId of the last page request
  } const cases[] = {
      {"CloudReqGetDeviceListInGroup -1", [&](uint32_t* id) { return ctx->CloudReqGetDeviceListInGroup(id, "-1"); },
       0, 3, 0, "-1"},
      {"CloudReqGetDeviceListInGroup g-two",
       [&](uint32_t* id) { return ctx->CloudReqGetDeviceListInGroup(id, "g-two"); }, 0, 1, 0, "g-two"},
      {"CloudReqGetDeviceAlarmConfigByPage",
       [&](uint32_t* id) { return ctx->CloudReqGetDeviceAlarmConfigByPage(id, "g-two", 1, 1); }, 0, 0, 1, "g-two"},
      {"CloudReqUpdateGroupInfo", [&](uint32_t* id) { return ctx->CloudReqUpdateGroupInfo(id, "g-two", 0); }, 1, 4, 1,
       "g-two"},
  };
  for (const Case& c : cases) {
    size_t lists = RequestsOf("getDeviceGroupList").size();
    size_t pages = RequestsOf("getDeviceListInDeviceGroupByPage").size();
    size_t alarms = RequestsOf("getDeviceAlarmConfigByPage").size();
    uint32_t id = 0;
    ASSERT_EQ(c.post(&id), 0) << c.name;
    QZMESSAGE m;
    ASSERT_EQ(IPCUtils::WaitForResult(id, 30000, &m, ctx->GetAppOutQueue(1)), 0) << c.name;
    EXPECT_EQ(m.iParam0, 0) << c.name;
    EXPECT_EQ(RequestsOf("getDeviceGroupList").size() - lists, c.groupLists) << c.name;
    std::vector<kit::CloudRequest> sent = RequestsOf("getDeviceListInDeviceGroupByPage");
    EXPECT_EQ(sent.size() - pages, c.devicePages) << c.name;
    std::vector<kit::CloudRequest> alarmSent = RequestsOf("getDeviceAlarmConfigByPage");
    EXPECT_EQ(alarmSent.size() - alarms, c.alarmPages) << c.name;
    const std::vector<kit::CloudRequest>& last = c.alarmPages > 0 ? alarmSent : sent;
    ASSERT_FALSE(last.empty()) << c.name;
    EXPECT_EQ(last.back().BodyValue("params.deviceGroupId"), c.lastGroup) << c.name;
  }
}

TEST_F(GroupRoad, AnAuthorityUpdateReportsItsFirstFailedBatchAsItCame) {
  // Batches 2 and 3 of 3 fail with codes of their own: the update's code is
  // the first failure's, not a mix of the two.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [
      {"comm": "updateAuthorityData", "nth": 2, "fault": "error", "code": -80002},
      {"comm": "updateAuthorityData", "nth": 3, "fault": "error", "code": -80003}]})"));
  std::vector<std::string> ids;
  for (int i = 0; i < 70; ++i) ids.push_back(DeviceId(i));
  std::vector<const char*> texts;
  for (const std::string& id : ids) texts.push_back(id.c_str());
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqUpdateAuthorityData(&id, texts.data(), (int32_t)texts.size()), 0);
  QZMESSAGE m;
  ASSERT_EQ(IPCUtils::WaitForResult(id, 30000, &m, ctx->GetAppOutQueue(1)), 0);
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -80002);
  EXPECT_EQ(RequestsOf("updateAuthorityData").size(), 3u);  // 32, 32 and 6
  // Refused before anything is made: none, or more than the lists hold.
  EXPECT_EQ(ctx->CloudReqUpdateAuthorityData(&id, texts.data(), 0), -1);
  EXPECT_EQ(ctx->CloudReqUpdateAuthorityData(&id, texts.data(), IPC_LIST_DEVICE_LIMIT + 1), -1);
}

}  // namespace
