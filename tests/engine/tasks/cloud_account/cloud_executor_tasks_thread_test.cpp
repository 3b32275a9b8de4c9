// orvex-test-label: tsan
// The account's single-request executor tasks end to end through a started
// engine signed in to the stand-in cloud's account fixture: the login
// history kept whole up to its ten entries, the token refresh handing the
// new token to every request object, the firmware check's flag, and the
// bind by QR code with its local password never seen in the clear; a
// refusal, an expired session and a time-out leave what was kept.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <cjson/cJSON.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloudexecutortest {

const char kPushUser[] = "push@cloud.test";
const char kPushPassword[] = "Push-pass-21";
const char kBindCode[] = "QRB840000000003";
const char kBindPassword[] = "Bind-local-3";

// The login history the stand-in serves: the default fixture's entries,
// then the account fixture's (its "extends").
std::vector<std::string> ServedLogKeys(const char* key) {
  std::vector<std::string> out;
  for (const char* name : {"default", "account"}) {
    cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText(name).c_str());
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(root, "loginLogs")) {
      const cJSON* v = cJSON_GetObjectItemCaseSensitive(e, key);
      out.push_back(cJSON_IsString(v) ? v->valuestring : "");
    }
    cJSON_Delete(root);
  }
  return out;
}

// The hardware id the account fixture's devices carry: the cloud's
// firmware list takes one of exactly 32 characters.
const char kHwId32[] = "C3001A2B3C4D5E6F708192A3B4C5D6E7";

class CloudExecutorTasks : public loginkit::CloudRoadTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.Start(kit::CloudPeer::FixtureText("account"))) << cloud.Error();
    StartEngine();
    ASSERT_EQ(0, Login(kPushUser, kPushPassword).iParam0);
    ASSERT_TRUE(CloudListLoaded());
  }
  void TearDown() override {
    PlatClockSetManual(0);
    loginkit::CloudRoadTest::TearDown();
  }
  QZMESSAGE One(uint32_t id) {
    QZMESSAGE m = FinalOf(id);
    EXPECT_TRUE(kit::Eventually([&] { return !MessagesOf(id).empty(); }, 1000));
    EXPECT_EQ(1u, MessagesOf(id).size()) << "one result for " << id;
    return m;
  }
  std::vector<QZWTerminalLoginLog_s> Logs() {
    std::vector<QZWTerminalLoginLog_s> out(QZW_TERMINAL_LOGIN_LOG_MAX + 2);
    int32_t n = 0;
    EXPECT_EQ(0, ctx->GetTerminalLoginLogs(out.data(), (int32_t)out.size(), &n));
    out.resize((size_t)n);
    return out;
  }
  IPCDeviceId Listed(const char* cloudId) {
    IPCDeviceListLock hold(ctx.get());
    IPCDEVICE* d = ctx->GetDeviceListContext()->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, cloudId);
    return IPCDeviceId{d != nullptr ? d->GetDeviceID() : -1, IPC_LIST_CLOUD, -1};
  }
};

TEST_F(CloudExecutorTasks, TheLoginHistoryKeepsItsFirstTenEntries) {
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqGetTerminalLoginLogs(&id));
  QZMESSAGE m = One(id);
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ("Get login history information successfully.", TextOf(m));
  std::vector<std::string> uuids = ServedLogKeys("terminalUUID");
  std::vector<std::string> models = ServedLogKeys("model");
  ASSERT_GT(uuids.size(), 10u) << "the fixture serves more than the block holds";
  std::vector<QZWTerminalLoginLog_s> logs = Logs();
  ASSERT_EQ(10u, logs.size());
  EXPECT_EQ(10, ctx->GetTerminalLoginLogCount());
  for (size_t i = 0; i < logs.size(); ++i) {
    EXPECT_EQ(uuids[i], logs[i].terminalUUID) << i;
    // A text over the 256-byte field keeps what fits.
    EXPECT_EQ(models[i].substr(0, sizeof(logs[i].model) - 1), logs[i].model) << i;
  }

  // A refusal, an expired session and a time-out keep the history.
  const struct Case {
    const char* name;
    const char* faults;
    int32_t code;
    bool clock;
  } cases[] = {
      {"a cloud error", R"({"rules": [{"comm": "getTerminalLoginLogs", "fault": "error", "code": -20001}]})", -10,
       false},
      {"no answer in time", R"({"rules": [{"comm": "getTerminalLoginLogs", "fault": "hold"}]})", -2, true},
      {"an expired session", R"({"rules": [{"comm": "getTerminalLoginLogs", "fault": "error", "code": -20651}]})",
       -10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    if (c.clock) {
      PlatClockSetManual(1);
    }
    size_t asked = RequestsOf("getTerminalLoginLogs").size();
    ASSERT_EQ(0, ctx->CloudReqGetTerminalLoginLogs(&id));
    if (c.clock) {
      ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("getTerminalLoginLogs").size() > asked; }, 20000));
      bool ended = EndsOnManualClock(id, 500);
      PlatClockSetManual(0);
      ASSERT_TRUE(ended);
    }
    m = One(id);
    EXPECT_EQ(c.code, m.iParam0) << TextOf(m);
    EXPECT_EQ(10u, Logs().size());
    EXPECT_EQ(uuids[0], Logs()[0].terminalUUID);
  }
}

TEST_F(CloudExecutorTasks, TheTokenRefreshHandsTheNewTokenToEveryRequestObject) {
  std::string before = Token(ctx->CommObjects().defaultCloud);
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqRefreshUserToken(&id, kPushUser, kPushPassword));
  QZMESSAGE m = One(id);
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  std::vector<kit::CloudRequest> logins = RequestsOf("login");
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ("KORVATID", logins.back().BodyValue("idmLoginType"));
  EXPECT_EQ("vms", logins.back().api);
  std::string after = Token(ctx->CommObjects().defaultCloud);
  EXPECT_FALSE(after.empty());
  EXPECT_EQ(after, Token(ctx->CommObjects().dm));

  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqRefreshUserToken(&id, std::string(256, 'a').c_str(), "x"));
  ASSERT_EQ(0, ctx->CloudReqRefreshUserToken(&id, kPushUser, "Wrong-pass-1"));
  m = One(id);
  EXPECT_NE(0, m.iParam0);
}

// The firmware list's feature text says whether an update brings cloud
// storage: a true "cloudStorage" in a JSON object, and nothing else.
TEST_F(CloudExecutorTasks, TheFirmwareCheckReadsTheFeatureText) {
  const struct Case {
    const char* device;
    int32_t code;
    int64_t flag;
  } cases[] = {
      {"8400000000000000000000000000000000000001", 0, 1},
      {"8400000000000000000000000000000000000002", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    IPCDeviceId dev = Listed(c.device);
    ASSERT_GT(dev.llDeviceId, 0);
    uint32_t id = 0;
    ASSERT_EQ(0, ctx->CloudReqCheckFutureSupportCloudStorage(&id, &dev));
    QZMESSAGE m = One(id);
    EXPECT_EQ(c.code, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.flag, m.llParam);
    std::vector<kit::CloudRequest> asked = RequestsOf("getFwList");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(c.device, asked.back().BodyValue("params.deviceId"));
    EXPECT_EQ("FW-C300-2", asked.back().BodyValue("params.fwId"));
    EXPECT_EQ(kHwId32, asked.back().BodyValue("params.hwId"));
  }
  IPCDeviceId gone{123456789, IPC_LIST_CLOUD, -1};
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->CloudReqCheckFutureSupportCloudStorage(&id, &gone));
}

TEST_F(CloudExecutorTasks, TheBindByQrCodeNeverShowsTheLocalPassword) {
  const struct Case {
    const char* password;
    int32_t code;
    int32_t sub;
  } cases[] = {
      {"Wrong-local-1", -10, -20505},
      {kBindPassword, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    uint32_t id = 0;
    ASSERT_EQ(0, ctx->CloudReqBindDeviceByQRCode(&id, kBindCode, "admin", c.password));
    QZMESSAGE m = One(id);
    EXPECT_EQ(c.code, m.iParam0) << TextOf(m);
    if (c.code != 0) {
      EXPECT_EQ(c.sub, (int32_t)m.llParam);
    }
    EXPECT_EQ(std::string::npos, TextOf(m).find(c.password));
  }
  std::vector<kit::CloudRequest> binds = RequestsOf("bindDeviceByQRCode");
  ASSERT_EQ(2u, binds.size());
  for (const kit::CloudRequest& r : binds) {
    EXPECT_EQ("https", r.scheme) << "a device password goes over TLS only";
    EXPECT_EQ(kBindCode, r.BodyValue("params.qrCode"));
    EXPECT_EQ(std::string::npos, r.body.find("-local-")) << "recorded masked: " << r.body;
  }
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqBindDeviceByQRCode(&id, "", "admin", "x"));
}

// The sharing platforms' keys the cloud gives are held for the session
// only: a sign-out leaves none of them behind.
TEST_F(CloudExecutorTasks, APlatformKeyDoesNotOutliveTheSession) {
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqGetPlatformInfo(&id, "8400000000000000000000000000000000000001"));
  ASSERT_EQ(0, One(id).iParam0);
  QZWPlatformInfo_s info;
  ASSERT_EQ(0, ctx->GetPlatformInfo(&info));
  ASSERT_STRNE("", info.weChatAppSecret) << "the fixture's keys were kept";
  ASSERT_EQ(0, ctx->CloudReqLogout(&id));
  ASSERT_EQ(0, One(id).iParam0);
  ASSERT_EQ(0, ctx->GetPlatformInfo(&info));
  const QZWPlatformInfo_s empty = {};
  EXPECT_EQ(0, memcmp(&empty, &info, sizeof(info))) << "every key and secret wiped";
}

}  // namespace cloudexecutortest
