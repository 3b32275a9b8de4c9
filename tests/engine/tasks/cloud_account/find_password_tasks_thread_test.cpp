// orvex-test-label: tsan
// The password-recovery request functions end to end through a started
// engine against the stand-in cloud's recovery service, with the
// deployment's token and the wall clock on the service's own time: each
// step posts exactly one result with its texts, the reset's carries its
// comm id by which the new password is read once, and what the service
// received is each step's request with the signed time.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "tests/engine/context/context_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/cloud_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace findpwdtasktest {

const char kPhone[] = "13800000001";

std::string FixtureValue(const std::string& dotted) {
  kit::CloudRequest r;
  r.body = kit::CloudPeer::FixtureText("account");
  return r.BodyValue(dotted);
}

class FindPasswordTasks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  }
  static void TearDownTestSuite() { SslContextRegistry::Instance()->ResetForTest(); }
  void SetUp() override {
    ASSERT_TRUE(cloud.Start(kit::CloudPeer::FixtureText("account"))) << cloud.Error();
    // The service accepts a request time near its own clock only.
    const long long server = std::stoll(FixtureValue("findPassword.serverTimespan"));
    PlatClockSetWallOffsetMs(0);
    PlatClockSetWallOffsetMs(server - PlatClockWallMs());
    ctx.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(ctx->SetDataPath(tmp.Path().c_str()), 0);
    log.Attach(ctx.get());
    ASSERT_EQ(ctx->SetDefaultCloudUrl(cloud.Url("main").c_str()), 0);
    ASSERT_EQ(ctx->SetDefaultServiceToken(FixtureValue("findPassword.token").c_str()), 0);
    ctxkit::ShareBuiltinDeviceSchema(ctx.get());
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqStart(&id, 1, 0), 0);
  }
  void TearDown() override {
    uint32_t id = 0;
    if (ctx) {
      EXPECT_EQ(ctx->AppReqStop(&id, 1), 0);
    }
    ctx.reset();
    PlatClockSetWallOffsetMs(0);
    cloud.Stop();
  }
  QZMESSAGE OneResult(uint32_t id) {
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_TRUE(log.WaitFor(id, &m, 20000)) << "no result for " << id;
    EXPECT_EQ(1, log.Count(id)) << "one result for " << id;
    return m;
  }

  kit::CloudPeer cloud;
  kit::TempDir tmp{"orvex-findpwd-"};
  std::unique_ptr<IPCAPPCONTEXT> ctx;
  ctxkit::MessageLog log;
};

TEST_F(FindPasswordTasks, EachStepPostsOneResultWithItsText) {
  IPCAPPCONTEXT* c = ctx.get();
  const struct Step {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    const char* comm;
    const char* text;
  } steps[] = {
      {"send the code", [&](uint32_t* id) { return c->CloudReqFindPasswordSendVerifyCode(id, kPhone); }, "sendSMS",
       "Send verification code successfully."},
      {"check the code", [&](uint32_t* id) { return c->CloudReqFindPasswordCheckVerifyCode(id, kPhone, "482913"); },
       "verify", "Verify verification code successfully."},
      {"register the details",
       [&](uint32_t* id) {
         return c->CloudReqFindPasswordRegister(id, "138000000019", "Li Wei", "Harbour Road 1", "installer", "");
       },
       "register", "Register/update account successfully."},
      {"ask for the reset", [&](uint32_t* id) { return c->CloudReqFindPasswordRequestReset(id, kPhone); },
       "requestReset", "Retrieve password successfully."},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const size_t before = cloud.Requests().size();
    uint32_t id = 0;
    ASSERT_EQ(0, s.post(&id));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(0, m.iParam0);
    EXPECT_EQ(ctxkit::StashedText(c, m), s.text);
    ASSERT_TRUE(kit::Eventually([&] { return cloud.Requests().size() == before + 1; }, 5000));
    const kit::CloudRequest r = cloud.Requests().back();
    EXPECT_EQ(r.comm, s.comm);
    EXPECT_EQ(r.path, "/app/security");
    EXPECT_EQ(r.BodyValue("params.uPhone"), std::string(kPhone).substr(0, 11)) << "the phone cut to 11";
  }
}

TEST_F(FindPasswordTasks, TheResetsResultLetsTheCallerReadTheNewPasswordOnce) {
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqFindPasswordResetPassword(&id, kPhone, "K7Q2M9X4P"));
  QZMESSAGE m = OneResult(id);
  ASSERT_EQ(0, m.iParam0) << ctxkit::StashedText(ctx.get(), m);
  // A value result carries the value where the others carry their text's
  // number: the comm id of the reset's reply.
  EXPECT_GT(m.iParam1, 0);
  char password[16] = {};
  ASSERT_EQ(0, ctx->PeekFindPwdResetPassword(password, sizeof(password), m.iParam1));
  EXPECT_STREQ(password, "Np4x7Qz2");
  // The value is taken once: a second read finds nothing.
  char again[16] = {};
  EXPECT_NE(0, ctx->PeekFindPwdResetPassword(again, sizeof(again), m.iParam1));
  EXPECT_STREQ(again, "");
  EXPECT_NE(0, ctx->CloudReqFindPasswordSendVerifyCode(&id, ""));
  EXPECT_NE(0, ctx->CloudReqFindPasswordSendVerifyCode(&id, nullptr));
}

TEST_F(FindPasswordTasks, ATimeTheServiceRefusesIsSentOnceMoreWithTheServicesOwn) {
  const std::string server = FixtureValue("findPassword.serverTimespan");
  // Ten minutes ahead of the service: outside its skew.
  PlatClockSetWallOffsetMs(0);
  PlatClockSetWallOffsetMs(std::stoll(server) + 600000 - PlatClockWallMs());
  const size_t before = cloud.Requests().size();
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqFindPasswordSendVerifyCode(&id, kPhone));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(0, m.iParam0) << ctxkit::StashedText(ctx.get(), m);
  std::vector<kit::CloudRequest> seen = cloud.Requests();
  ASSERT_EQ(before + 2, seen.size()) << "the request and its one resend";
  EXPECT_NE(seen[before].Query("timespan"), server);
  EXPECT_EQ(seen[before + 1].Query("timespan"), server);
  // A wrong code is refused once, with no resend.
  PlatClockSetWallOffsetMs(0);
  PlatClockSetWallOffsetMs(std::stoll(server) - PlatClockWallMs());
  ASSERT_EQ(0, ctx->CloudReqFindPasswordCheckVerifyCode(&id, kPhone, "000000"));
  m = OneResult(id);
  EXPECT_EQ(-10, m.iParam0);
  EXPECT_EQ(before + 3, cloud.Requests().size());
}

// Only the service's refusal of the time (its code -5, which carries its
// own time) is sent again: another refusal, an HTTP failure and a dropped
// connection each end the step with the one request.
TEST_F(FindPasswordTasks, OnlyARefusedTimeIsSentAgain) {
  const struct Case {
    const char* name;
    const char* rule;
  } cases[] = {
      {"another refusal", R"({"rules": [{"path": "/app/security", "fault": "error", "code": -4}]})"},
      {"a refusal of code -5 without the service's time",
       R"({"rules": [{"path": "/app/security", "fault": "error", "code": -5}]})"},
      {"an HTTP failure", R"({"rules": [{"path": "/app/security", "fault": "status", "status": 500}]})"},
      {"a dropped connection", R"({"rules": [{"path": "/app/security", "fault": "close"}]})"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(cloud.SetFaults(k.rule));
    const size_t before = cloud.Requests().size();
    uint32_t id = 0;
    ASSERT_EQ(0, ctx->CloudReqFindPasswordSendVerifyCode(&id, kPhone));
    QZMESSAGE m = OneResult(id);
    EXPECT_NE(0, m.iParam0);
    EXPECT_EQ(before + 1, cloud.Requests().size()) << "no resend";
  }
  ASSERT_TRUE(cloud.ClearFaults());
}

TEST_F(FindPasswordTasks, TheSanityCheckHoldsAValueToTheServicesRule) {
  const std::string longName(51, 'n');
  const struct Case {
    const char* field;
    const char* comm;
    const char* value;
    bool taken;
  } cases[] = {
      {"uPhone", "sendSMS", kPhone, true},
      {"uPhone", "sendSMS", "", false},              // below its 1 character
      {"uPhone", "sendSMS", "138000000012", false},  // above its 11
      {"vCode", "verify", "482913", true},
      {"vCode", "verify", "48291", false},  // exactly 6
      {"uCompany", "register", "", true},   // may be empty
      {"uName", "register", longName.c_str(), false},  // above its 50
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comm) + "." + c.field + " = " + c.value);
    char text[64] = {};
    int32_t r = ctx->FindPwdSanityCheck(c.field, c.comm, nullptr, c.value, text, sizeof(text));
    if (c.taken) {
      EXPECT_EQ(0, r);
    } else {
      EXPECT_NE(0, r);
    }
  }
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->FindPwdSanityCheck("uPhone", "sendSMS", nullptr, nullptr, nullptr, 0));
}

}  // namespace findpwdtasktest
