// orvex-test-label: tsan
// The business token against the stand-in cloud: the context's synchronous
// fetch, and the cloud-service executor base that renews an expired token
// exactly once and sends the same step again.
#include <gtest/gtest.h>

#include <string>

#include "engine/tasks/app_update/ipc_app_config_task.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"

namespace {

using loginkit::CloudRoadTest;

class CloudServiceRoad : public CloudRoadTest {
 protected:
  void SetUp() override {
    CloudRoadTest::SetUp();
    ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  }
  // One app-configuration task on appout: its one result.
  QZMESSAGE RunConfigTask() {
    uint32_t id = 0;
    EXPECT_EQ(ctx->PostTask(new IPCAppGetAppConfigTask(&id, ctx.get()), 1), 0);
    QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(MessagesOf(id).size(), 1u);
    return m;
  }
};

TEST_F(CloudServiceRoad, TheContextFetchesTheTokenAndAFailedFetchLeavesNone) {
  int32_t sub = 1;
  ASSERT_EQ(ctx->GetBizToken(&sub), 0);
  EXPECT_EQ(sub, 0);
  ASSERT_EQ(RequestsOf("getBizToken").size(), 1u);
  EXPECT_EQ(RequestsOf("getBizToken")[0].BodyValue("bizServiceId"), "ipc.appService");
  // With the token the request goes through at once.
  EXPECT_EQ(RunConfigTask().iParam0, 0);
  EXPECT_EQ(RequestsOf("getConfig").size(), 1u);

  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getBizToken", "fault": "error", "code": -81999}]})"));
  EXPECT_EQ(ctx->GetBizToken(&sub), -10);
  EXPECT_EQ(sub, -81999);
  // The old token went with the failed fetch: the next request meets the
  // expiry, and the renewal fails again.
  QZMESSAGE m = RunConfigTask();
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -81999);
  EXPECT_EQ(RequestsOf("getConfig").size(), 2u);
}

TEST_F(CloudServiceRoad, AnExpiryIsAnsweredByOneRenewalAndOneResend) {
  struct Case {
    const char* faults;
    int32_t code;
    int64_t subCode;
    size_t configs;  // getConfig requests of the task
  } const cases[] = {
      // No token yet: the first send meets the expiry, the resend passes.
      {R"({"rules": []})", 0, 0, 2},
      // The cloud keeps refusing: one renewal only, then its code.
      {R"({"rules": [{"comm": "getConfig", "fault": "biz_expired", "code": -82400}]})", -10, -82400, 2},
      {R"({"rules": [{"comm": "getConfig", "fault": "biz_expired", "code": -82419}]})", -10, -82419, 2},
  };
  for (const Case& c : cases) {
    ctx->GetCloudServiceComm()->SetBizToken("");
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    size_t tokens = RequestsOf("getBizToken").size();
    size_t configs = RequestsOf("getConfig").size();
    QZMESSAGE m = RunConfigTask();
    EXPECT_EQ(m.iParam0, c.code) << c.faults;
    EXPECT_EQ(m.llParam, c.subCode) << c.faults;
    EXPECT_EQ(RequestsOf("getBizToken").size() - tokens, 1u) << c.faults;
    EXPECT_EQ(RequestsOf("getConfig").size() - configs, c.configs) << c.faults;
  }
}

}  // namespace
