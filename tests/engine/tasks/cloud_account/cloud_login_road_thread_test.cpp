// orvex-test-label: tsan
// The cloud login road end to end with the engine's real threads against the
// stand-in cloud: the request function posts the login task on the handler
// thread, the context signs in on the VMS object, spreads the session, fills
// and saves the service tables, rebuilds the device-management object on its
// host and loads the account's groups through the executor's group tasks;
// sign-out, password check and account switch on the same road.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/context/app_log_service_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"

namespace {

using loginkit::CloudRoadTest;
using loginkit::kMobilePassword;
using loginkit::kMobileUser;
using loginkit::kPassword;
using loginkit::kUser;

// What the cloud tree holds of a group: device nodes, and the switch word
// of a node.
struct GroupSeen {
  bool present = false;
  int nodes = 0;
  int alarmLoadedOther = 0;
};

GroupSeen SeeGroup(IPCAPPCONTEXT* ctx, const char* groupId) {
  GroupSeen seen;
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  if (lists == nullptr || lists->LockGroups() != 0) return seen;
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  IPCGroupTreeNode* g = root != nullptr ? root->FindGroup(groupId, false) : nullptr;
  if (g != nullptr) {
    seen.present = true;
    seen.nodes = g->ChildCount();
    seen.alarmLoadedOther = g->GetGroupInfo() != nullptr ? g->GetGroupInfo()->extra[1] : 0;
  }
  lists->UnlockGroups();
  return seen;
}

int SwitchWord(IPCAPPCONTEXT* ctx, const char* groupId, const char* deviceId, int channel, int word) {
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  if (lists == nullptr || lists->LockGroups() != 0) return -1;
  IPCGroupTreeNode* root = *lists->GetGroupTreeRoot(0);
  IPCGroupTreeNode* g = root != nullptr ? root->FindGroup(groupId, false) : nullptr;
  IPCGroupTreeNode* n = g != nullptr ? g->FindDeviceChild(deviceId, channel) : nullptr;
  int v = n != nullptr && n->GetDeviceInfo() != nullptr ? n->GetDeviceInfo()->groupValues[word] : -1;
  lists->UnlockGroups();
  return v;
}

TEST_F(CloudRoadTest, FullLoginSpreadsTheSessionSavesTheTablesAndLoadsTheGroups) {
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqLogin(&id, kUser, kPassword, 0, 1, 0, 0), 0);
  QZMESSAGE final = FinalOf(id);
  std::vector<QZMESSAGE> all = MessagesOf(id);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].iParam0, loginkit::kProgress);
  EXPECT_EQ(final.iParam0, 0) << TextOf(final);
  EXPECT_EQ(TextOf(final), "Device group is loaded successfully");

  // One session in every account object and the DM object.
  IPCCommObjects& o = ctx->CommObjects();
  std::string token = Token(o.defaultCloud);
  EXPECT_FALSE(token.empty());
  for (QZWCOMMHL* each : {o.cloudAps1, o.cloudUse1, o.cloudEuw1, o.dm}) EXPECT_EQ(Token(each), token);
  EXPECT_EQ(ctx->IsCloudLoggedIn(), 1);

  // The tables of the four regions, the default one also in dev.db.
  EXPECT_STREQ(ctx->GetServiceUrlTable(IPC_REGION_DEFAULT)->stun, "stun-ap.cloud.test");
  EXPECT_STREQ(ctx->GetServiceUrlTable(IPC_REGION_APS1)->stun, "stun-ap.cloud.test");
  EXPECT_STREQ(ctx->GetServiceUrlTable(IPC_REGION_USE1)->stun, "stun-us.cloud.test");
  EXPECT_STREQ(ctx->GetServiceUrlTable(IPC_REGION_EUW1)->stun, "stun-eu.cloud.test");
  EXPECT_STREQ(ctx->GetServiceUrlTable(IPC_REGION_EUW1)->relay, "https://relay-ap.cloud.test:443");
  EXPECT_STREQ(ctx->GetServiceUrlTable(IPC_REGION_DEFAULT)->storage, "");
  ServiceUrlTable stored;
  memset(&stored, 0, sizeof(stored));
  ASSERT_EQ(ctx->GetSqlContext()->LoadServiceURLs(&stored), 0);
  EXPECT_STREQ(stored.stun, "stun-ap.cloud.test");
  EXPECT_STREQ(stored.relays, "https://relay-ap.cloud.test:443");

  // The groups came from the DM host with the session, the chosen group's
  // switches with them.
  ASSERT_EQ(RequestsOf("getDeviceGroupList").size(), 1u);
  EXPECT_EQ(RequestsOf("getDeviceGroupList")[0].Query("token"), token);
  GroupSeen ungrouped = SeeGroup(ctx.get(), "-1");
  GroupSeen shop = SeeGroup(ctx.get(), "g-shop");
  EXPECT_TRUE(ungrouped.present);
  EXPECT_EQ(ungrouped.nodes, 1);
  EXPECT_EQ(shop.nodes, 5);  // "1111" is four channels, "1" one
  EXPECT_EQ(ungrouped.alarmLoadedOther, 1);  // mode 0 is the other mode
  EXPECT_EQ(SwitchWord(ctx.get(), "-1", "8000000000000000000000000000000000000001", 0, 1), 1);

  // The log service runs with the session: it asks for its switches.
  ASSERT_NE(ctx->GetLogServiceContext(), nullptr);
  EXPECT_EQ(ctx->GetLogServiceContext()->IsLoggedIn(), 1);
  EXPECT_TRUE(kit::Eventually([&] { return !RequestsOf("query_switch").empty(); }, 15000));

  // The next start reads the tree back from dev.db: a full login then asks
  // the cloud for no groups.
  StopEngine();
  StartEngine();
  QZMESSAGE again = Login();
  EXPECT_EQ(again.iParam0, 0);
  EXPECT_EQ(TextOf(again), "Log in successfully.");
  EXPECT_EQ(RequestsOf("getDeviceGroupList").size(), 1u);
  EXPECT_EQ(SeeGroup(ctx.get(), "g-shop").nodes, 5);
}

TEST_F(CloudRoadTest, RefusedSignInsCarryTheCloudsCodeAndLeaveNoSession) {
  struct Case {
    const char* user;
    const char* password;
    int64_t subCode;
  } const cases[] = {
      {kUser, "not-the-password", -20601},
      {"locked@cloud.test", "Locked-pass-4", -2500},
  };
  for (const Case& c : cases) {
    QZMESSAGE m = Login(c.user, c.password);
    EXPECT_EQ(m.iParam0, -10) << c.user;
    EXPECT_EQ(m.llParam, c.subCode) << c.user;
    EXPECT_NE(TextOf(m), "Log in successfully.") << c.user;
    EXPECT_EQ(ctx->IsCloudLoggedIn(), 0) << c.user;
    EXPECT_EQ(Token(ctx->CommObjects().dm), "") << c.user;
  }
  EXPECT_TRUE(RequestsOf("getDeviceGroupList").empty());
}

TEST_F(CloudRoadTest, LogoutEndsEverySessionAndWipesThePassword) {
  ASSERT_EQ(Login(kUser, kPassword, 0).iParam0, 0);
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqLogout(&id), 0);
  QZMESSAGE m = FinalOf(id);
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(TextOf(m), "Log out successfully.");
  IPCCommObjects& o = ctx->CommObjects();
  for (QZWCOMMHL* each : {o.defaultCloud, o.vmsCloud, o.cloudAps1, o.cloudUse1, o.cloudEuw1, o.dm, o.cloudService}) {
    EXPECT_EQ(Token(each), "");
    EXPECT_EQ(loginkit::Text([&](char* b, size_t n) { each->GetPassword(b, n); }), "");
  }
  EXPECT_EQ(ctx->IsCloudLoggedIn(), 0);
  ASSERT_EQ(RequestsOf("logout").size(), 1u);
  // The log service went with the session.
  EXPECT_EQ(ctx->GetLogServiceContext(), nullptr);
  EXPECT_EQ(ctx->TakeLogServiceTask(), -1);
}

// A request the cloud refuses with either of its codes for a login it no
// longer accepts: the forced-logout broadcast says the session ended, and
// the engine reads as signed out from then on.
TEST_F(CloudRoadTest, ASessionExpiryEndsTheSessionAsItsBroadcastSays) {
  bool first = true;
  for (int32_t code : {-20651, -20652}) {
    // A context of its own for each: the broadcast goes once a minute.
    if (!first) {
      StopEngine();
      StartEngine();
    }
    first = false;
    ASSERT_EQ(Login().iParam0, 0) << code;
    ASSERT_TRUE(CloudListLoaded()) << code;
    ASSERT_EQ(ctx->IsCloudLoggedIn(), 1) << code;
    ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "updateAuthorityData", "fault": "error", "code": )" +
                                std::to_string(code) + "}]}"));
    uint32_t id = 0;
    const char* ids[] = {"8000000000000000000000000000000000000001"};
    ASSERT_EQ(ctx->CloudReqUpdateAuthorityData(&id, ids, 1), 0);
    QZMESSAGE m;
    ASSERT_EQ(IPCUtils::WaitForResult(id, 30000, &m, ctx->GetAppOutQueue(1)), 0) << code;
    EXPECT_EQ(m.iParam0, -10) << code;
    EXPECT_EQ((int32_t)m.llParam, code);
    EXPECT_TRUE(kit::Eventually([&] { return ctx->IsCloudLoggedIn() == 0; }, 20000)) << code;
    EXPECT_EQ(Token(ctx->CommObjects().defaultCloud), "") << code;
    ASSERT_TRUE(cloud.ClearFaults());
  }
}

TEST_F(CloudRoadTest, ALogoutTheCloudNeverAnswersEndsTheSessionAfterItsWait) {
  ASSERT_EQ(Login(kUser, kPassword, 0).iParam0, 0);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "logout", "fault": "hold"}]})"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqLogout(&id), 0);
  ASSERT_TRUE(cloud.WaitForRequests(RequestsOf("login").size() + 1));
  bool ended = kit::Eventually(
      [&] {
        PlatClockAdvanceMs(500);
        return !MessagesOf(id).empty();
      },
      20000);
  PlatClockSetManual(0);
  ASSERT_TRUE(ended);
  EXPECT_EQ(MessagesOf(id)[0].iParam0, 0);
  EXPECT_EQ(ctx->IsCloudLoggedIn(), 0);
}

TEST_F(CloudRoadTest, PasswordCheckAndSwitchLeaveTheSessionUnlessTheyLogIn) {
  ASSERT_EQ(Login(kUser, kPassword, 0).iParam0, 0);
  std::string token = Token(ctx->CommObjects().defaultCloud);

  struct Case {
    const char* user;
    const char* password;
    int32_t code;
  } const checks[] = {{kUser, "not-the-password", -10}, {kMobileUser, kMobilePassword, 0}};
  for (const Case& c : checks) {
    uint32_t id = 0;
    ASSERT_EQ(ctx->CloudReqVerifyPwd(&id, c.user, c.password), 0);
    EXPECT_EQ(FinalOf(id).iParam0, c.code) << c.user;
    EXPECT_EQ(Token(ctx->CommObjects().defaultCloud), token) << c.user;
  }

  // The same account again is refused before any request.
  size_t before = cloud.Requests().size();
  uint32_t same = 0;
  ASSERT_EQ(ctx->CloudReqSwitchLoginAccount(&same, kUser, kPassword), 0);
  QZMESSAGE refused = FinalOf(same);
  EXPECT_EQ(refused.iParam0, -21);
  EXPECT_EQ(TextOf(refused), "You have already logged into this account, no need to log in again.");
  EXPECT_EQ(cloud.Requests().size(), before);

  // A wrong password keeps the current account signed in.
  uint32_t wrong = 0;
  ASSERT_EQ(ctx->CloudReqSwitchLoginAccount(&wrong, kMobileUser, "not-the-password"), 0);
  EXPECT_EQ(FinalOf(wrong).iParam0, -10);
  EXPECT_EQ(Token(ctx->CommObjects().defaultCloud), token);

  uint32_t other = 0;
  ASSERT_EQ(ctx->CloudReqSwitchLoginAccount(&other, kMobileUser, kMobilePassword), 0);
  QZMESSAGE switched = FinalOf(other);
  EXPECT_EQ(switched.iParam0, 0) << TextOf(switched);
  char user[512] = {};
  ctx->GetCloudUserName(user, sizeof(user));
  EXPECT_STREQ(user, kMobileUser);
  EXPECT_NE(Token(ctx->CommObjects().defaultCloud), token);
  EXPECT_EQ(RequestsOf("logout").size(), 1u);
}

TEST_F(CloudRoadTest, ABackgroundLoginSignsInButLeavesTablesTreeAndGroups) {
  uint32_t mode = 0;
  ASSERT_EQ(ctx->AppReqChangeMode(&mode, 1, 1), 0);
  ASSERT_EQ(ctx->GetAppMode(), 1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqLogin(&id, kUser, kPassword, 0, 1, 0, 0), 0);
  QZMESSAGE final = FinalOf(id);
  ASSERT_EQ(MessagesOf(id).size(), 2u);  // the progress message, then the final one
  EXPECT_EQ(final.iParam0, 0);
  EXPECT_EQ(TextOf(final), "Log in successfully.");
  EXPECT_EQ(ctx->IsCloudLoggedIn(), 1);
  EXPECT_STREQ(ctx->GetServiceUrlTable(IPC_REGION_EUW1)->stun, "");
  EXPECT_TRUE(RequestsOf("getDeviceGroupList").empty());
  EXPECT_FALSE(SeeGroup(ctx.get(), "-1").present);
  EXPECT_EQ(ctx->GetLogServiceContext(), nullptr);
}

}  // namespace

namespace {

// The device-management requests the stand-in recorded from index from on.
std::vector<kit::CloudRequest> DmRequestsSince(const std::vector<kit::CloudRequest>& all, size_t from) {
  std::vector<kit::CloudRequest> out;
  for (size_t i = from; i < all.size(); ++i) {
    if (all[i].api == "dm") out.push_back(all[i]);
  }
  return out;
}

}  // namespace

// Each sign-in rebuilds the device-management object on its host; on the
// same host the new object goes on over the connections the old one kept,
// so a second sign-in opens no new TLS connection for them, and the object
// still carries the session.
TEST_F(CloudRoadTest, ASecondSignInKeepsTheDeviceManagementConnections) {
  ASSERT_EQ(Login().iParam0, 0);
  ASSERT_TRUE(CloudListLoaded());
  std::vector<kit::CloudRequest> first = cloud.Requests();
  std::vector<kit::CloudRequest> firstDm = DmRequestsSince(first, 0);
  ASSERT_FALSE(firstDm.empty());
  EXPECT_NE(firstDm[0].handshake, "");  // the first of a new connection

  ASSERT_EQ(Login().iParam0, 0);
  ASSERT_TRUE(CloudListLoaded());
  std::vector<kit::CloudRequest> secondDm = DmRequestsSince(cloud.Requests(), first.size());
  ASSERT_FALSE(secondDm.empty());
  for (const kit::CloudRequest& r : secondDm) EXPECT_EQ(r.handshake, "") << r.comm << " came on a new connection";
  EXPECT_EQ(Token(ctx->CommObjects().dm), Token(ctx->CommObjects().defaultCloud));
}
