// orvex-test-label: tsan
// The WeChat binding of a device's alarm messages end to end through a
// started engine against the stand-in cloud's alarm-push binding, signed in
// as the cloud road does it: each request function posts one result with
// its texts and leaves in the WeChat state of the listed device what the
// service answered; a refusal leaves the state as it was.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_service_url_table.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_sqlite.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/peers/cloud_peer.h"

namespace wechattasktest {

const char kDevice[] = "8000000000000000000000000000000000000001";
const char kUser[] = "union-follower-1";

std::string FixtureValue(const std::string& dotted) {
  kit::CloudRequest r;
  r.body = kit::CloudPeer::FixtureText("account");
  return r.BodyValue(dotted);
}

class WeChatTasks : public loginkit::CloudRoadTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.Start(kit::CloudPeer::FixtureText("account"))) << cloud.Error();
    StartEngine();
    ASSERT_EQ(0, Login().iParam0);
    ASSERT_TRUE(CloudListLoaded());
  }
  QZMESSAGE One(uint32_t id) {
    QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(1u, MessagesOf(id).size()) << "one result for " << id;
    return m;
  }
  IPCDEVICE::WeChatBindState State() {
    IPCDEVICE::WeChatBindState copy = {};
    IPCDeviceListLock hold(ctx.get());
    IPCDEVICE* d = ctx->GetDeviceListContext()->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, kDevice);
    EXPECT_NE(d, nullptr);
    if (d != nullptr) copy = *d->GetWeChatBindState();
    return copy;
  }
};

TEST_F(WeChatTasks, EachStepKeepsWhatTheServiceAnswered) {
  IPCAPPCONTEXT* c = ctx.get();
  using Bind = IPCDEVICE::WeChatBindState;
  const struct Step {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    int32_t code;
    const char* text;
    std::function<void(const Bind&)> check;
  } steps[] = {
      {"a user the service does not know", [&](uint32_t* id) { return c->CloudReqBindWeChat(id, kDevice, "union-x"); },
       -10, nullptr, [](const Bind& s) { EXPECT_EQ(0, s.isAuth) << "a refusal keeps the state"; }},
      {"bind", [&](uint32_t* id) { return c->CloudReqBindWeChat(id, kDevice, kUser); }, 0, nullptr,
       [](const Bind& s) {
         EXPECT_EQ(1, s.isAuth);
         EXPECT_EQ(1, s.isPushOn);
         EXPECT_STREQ(kUser, s.unionId);
       }},
      {"push off", [&](uint32_t* id) { return c->CloudReqUpdatePushOnOff(id, kDevice, kUser, 0); }, 0, nullptr,
       [](const Bind& s) { EXPECT_EQ(0, s.isPushOn); }},
      {"the binding state", [&](uint32_t* id) { return c->CloudReqGetBindStatus(id, kDevice); }, 0, nullptr,
       [](const Bind& s) {
         EXPECT_EQ(1, s.isAuth);
         EXPECT_EQ(1, s.isFollower);
         EXPECT_EQ(0, s.isPushOn) << "as the service holds it";
       }},
      {"the public account", [&](uint32_t* id) { return c->CloudReqGetPublicAccountInfo(id, kDevice); }, 0, nullptr,
       [](const Bind& s) {
         EXPECT_EQ(std::string(s.publicAccountName),
                   FixtureValue("msgAlarm.publicAccount.publicAccountName").substr(0, 128));
         EXPECT_EQ(std::string(s.publicAccountHeadImgUrl),
                   FixtureValue("msgAlarm.publicAccount.publicAccountHeadImgUrl"));
       }},
      {"the user's profile", [&](uint32_t* id) { return c->CloudReqGetWeChatUserInfo(id, kDevice, kUser); }, 0, nullptr,
       [](const Bind& s) {
         EXPECT_EQ(std::string(s.nickname), FixtureValue("msgAlarm.users.union-follower-1.nickname"));
         EXPECT_EQ(std::string(s.headImgUrl), FixtureValue("msgAlarm.users.union-follower-1.headImgUrl"));
       }},
      {"unbind", [&](uint32_t* id) { return c->CloudReqUnbindWeChat(id, kDevice, kUser); }, 0, nullptr,
       [](const Bind& s) {
         EXPECT_EQ(0, s.isAuth);
         EXPECT_EQ(0, s.isPushOn);
       }},
      {"the state of nobody bound", [&](uint32_t* id) { return c->CloudReqGetBindStatus(id, kDevice); }, 0, nullptr,
       [](const Bind& s) {
         EXPECT_EQ(0, s.isAuth);
         EXPECT_STREQ(kUser, s.unionId) << "the last user stays";
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    uint32_t id = 0;
    ASSERT_EQ(0, s.post(&id));
    QZMESSAGE m = One(id);
    EXPECT_EQ(s.code, m.iParam0) << TextOf(m);
    s.check(State());
  }
  // What reached the service went to its own path with the session token.
  for (const kit::CloudRequest& r : cloud.Requests()) {
    if (r.path == "/msg-alarm/app") {
      EXPECT_FALSE(r.Query("token").empty());
    }
  }
}

}  // namespace wechattasktest

namespace serviceurltasktest {

// The service-address fetch against the account fixture's table: the
// default table and dev.db hold what the cloud gave, the held table with
// the services' hosts and ports split out, an empty one on its default port.
class ServiceUrlsTask : public loginkit::CloudRoadTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.Start(kit::CloudPeer::FixtureText("account"))) << cloud.Error();
    StartEngine();
    ASSERT_EQ(0, Login().iParam0);
  }
};

TEST_F(ServiceUrlsTask, TheFetchFillsTheDefaultTableAndDevDb) {
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqGetServiceURLs(&id));
  QZMESSAGE m = FinalOf(id);
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ(1u, MessagesOf(id).size());
  const std::string port = std::to_string(cloud.Port("main"));
  ServiceUrlTable stored = {};
  ASSERT_EQ(0, ctx->GetSqlContext()->LoadServiceURLs(&stored));
  ServiceUrlTable held = *ctx->GetServerUrlTable(nullptr);
  for (const ServiceUrlTable* t : {&held, &stored}) {
    EXPECT_STREQ(t->stun, wechattasktest::FixtureValue("serviceUrls.default.stun").c_str());
    EXPECT_STREQ(t->relays, wechattasktest::FixtureValue("serviceUrls.default.relays").c_str());
    EXPECT_EQ(std::string(t->storage), "https://127.0.0.1:" + port);
    EXPECT_EQ(std::string(t->deviceManager.url), "https://127.0.0.1:" + port + "/dm");
    EXPECT_STREQ(t->deviceManager.host, "127.0.0.1");
    EXPECT_EQ(t->deviceManager.port, cloud.Port("main"));
    EXPECT_STREQ(t->wifi.url, "");
  }
  // dev.db keeps the addresses; the hosts and ports split from them, and the
  // default port of an empty one, are the held table's.
  EXPECT_STREQ(held.msgPush.host, "push.cloud.test");
  EXPECT_EQ(held.msgPush.port, 50600);
  EXPECT_EQ(held.wifi.port, 8085);
  EXPECT_EQ(held.msgAlarm.port, 443);
}

}  // namespace serviceurltasktest
