// orvex-test-label: tsan
// The sign-in road's request classes end to end through the comm core
// against the stand-in cloud (a separate program on loopback): the sign-in
// and its refusals, the account calls of the session and the sign-out, the
// business token and the app configuration, the device groups and the log
// switches.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/app_update/ipcappcommhllog.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/cloud_peer.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// SignIn uses this pair in all four tests. The user name is also compared with what the cloud
// recorded as username at the login and as params.cloudUserName at the sign-out.
const char kPeerUser[] = "installer@cloud.test";
const char kPeerPassword[] = "Installer-pass-1";

// Each test signs in on a VMS object, copies the session token out of it with Token, and hands
// that token to the other request objects, which never sign in themselves. The request objects are
// locals of the tests, so they are gone before the schemas and the queue they point to.
class CloudSignInPeerTest : public CloudPeerSuite {
 protected:
  // A fatal failure inside RequireCloud returns only from RequireCloud, so it has to be asked for
  // here before cloud_ is used. Faults are cleared because the refusal test ends with its
  // locked-account rule still set, which would refuse any later sign-in on the same cloud.
  void SetUp() override {
    RequireCloud();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(cloud_->ClearFaults());
    // The order of this list is the index that Schema takes: 0 is cloud, 1 service, 2 dm and 3
    // log. A module put anywhere but at the end shifts the numbers used in the tests.
    for (const char* m : {"cloud", "service", "dm", "log"}) {
      schemas_.emplace_back(new CommConfig());
      ASSERT_EQ(0, CommLoadBuiltinConfig(m, COMM_LANG_EN_US, schemas_.back().get())) << m;
    }
  }
  CommConfig* Schema(int i) { return schemas_[i].get(); }
  // Two outcomes are kept apart. The return value says whether the exchange itself completed, and
  // peerCode receives the cloud's own answer code, so a wrong password gives 0 here and -20601 in
  // peerCode. A caller that passes no peerCode checks the exchange only.
  int Result(QZWCOMMHL* object, int id, int* peerCode = nullptr) {
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(object->GetComm(), &q_, id, peerCode);
  }
  // The last request the stand-in cloud recorded.
  kit::CloudRequest Last() {
    // With nothing recorded, an empty request comes back, so a comparison on it fails plainly
    // instead of back() being called on an empty vector.
    std::vector<kit::CloudRequest> seen = cloud_->Requests();
    return seen.empty() ? kit::CloudRequest() : seen.back();
  }
  // Signs in on a new VMS cloud object; the object.
  std::unique_ptr<QZWCOMMHLCLOUD> SignIn() {
    // A failed sign-in is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value. The caller therefore gets the object even then, and its later checks run
    // without a session.
    std::unique_ptr<QZWCOMMHLCLOUD> vms(new QZWCOMMHLCLOUD(Schema(0), "127.0.0.1", cloud_->Port()));
    EXPECT_EQ(0, Result(vms.get(), vms->Login(kPeerUser, kPeerPassword, 0, &q_.q)));
    return vms;
  }
  std::string Token(QZWCOMMHL* object) {
    // The buffer starts empty, so a GetToken that writes nothing yields "" here, which is what the
    // refused and signed-out cases compare with.
    char token[QZWCOMM_TOKEN_SIZE] = "";
    object->GetComm()->GetToken(token);
    return token;
  }
  // The business token the service asks for with the session's token, its
  // lifetime and the service address the cloud names.
  struct BizToken {
    std::string token, url;
    int expireIn = 0;
  };
  // The function returns void so that ASSERT can leave it early. That ends only this function,
  // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE. The session token is set first
  // because the request is made on the strength of it, and the answer is read by the same id once
  // Result has run the request to its end.
  void FetchBizToken(QZWCommHLCloudService* service, const std::string& session, BizToken* out) {
    ASSERT_EQ(0, service->SetToken(session.c_str()));
    int id = service->GetBizToken("ipc.appService", &q_.q);
    ASSERT_EQ(0, Result(service, id));
    char biz[QZW_BIZ_TOKEN_SIZE] = "";
    char url[QZW_BIZ_URL_SIZE] = "";
    ASSERT_EQ(0, service->OnGetBizToken(biz, &out->expireIn, url, id));
    out->token = biz;
    out->url = url;
  }

  // Held through unique_ptr so that the pointers Schema gives out stay valid when the vector
  // grows.
  std::vector<std::unique_ptr<CommConfig>> schemas_;
  // Shared by the request objects of a test. Result runs each request to its end before the next
  // one is sent, so answers do not mix.
  e2e::Queue q_;
};

TEST_F(CloudSignInPeerTest, SignInHoldsASessionAndRefusalsHoldNone) {
  std::unique_ptr<QZWCOMMHLCLOUD> vms = SignIn();
  EXPECT_EQ(1, vms->GetComm()->IsLoggedIn());
  EXPECT_EQ(32u, Token(vms.get()).size());
  char csrf[QZWCOMM_TOKEN_SIZE] = "";
  vms->GetComm()->GetCsrfToken(csrf);
  EXPECT_EQ(32u, strlen(csrf));
  // Taken before the refusal cases below, whose own logins would otherwise be the last request.
  kit::CloudRequest login = Last();
  EXPECT_EQ("vms", login.api);
  EXPECT_EQ("login", login.comm);
  EXPECT_EQ(kPeerUser, login.BodyValue("username"));
  EXPECT_EQ("KORVATID", login.BodyValue("idmLoginType"));
  EXPECT_TRUE(login.Query("token").empty());  // a sign-in carries no token

  // Each case isolates one cause: the first sets no fault rule and sends a wrong password, the
  // second sends the right password so that only the fault can refuse it.
  struct Case {
    const char* name;
    const char* faults;
    const char* password;
    int peerCode;
  } cases[] = {
      {"wrong password", R"({"rules": []})", "Wrong-pass-9", -20601},
      {"locked account", R"({"rules": [{"comm": "login", "fault": "locked"}]})", kPeerPassword, -2500},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cloud_->SetFaults(c.faults));
    // A new object for each case, so an empty token afterwards shows that the refusal gave none
    // and not that an older one was cleared.
    QZWCOMMHLCLOUD other(Schema(0), "127.0.0.1", cloud_->Port());
    int code = 0;
    // The expected result is 0 although the sign-in is refused: the exchange completed and the
    // refusal arrives in code.
    EXPECT_EQ(0, Result(&other, other.Login(kPeerUser, c.password, 0, &q_.q), &code)) << c.name;
    EXPECT_EQ(c.peerCode, code) << c.name;
    EXPECT_EQ("", Token(&other)) << c.name;
    EXPECT_EQ(0, other.GetComm()->IsLoggedIn()) << c.name;
  }
}

TEST_F(CloudSignInPeerTest, AccountCallsOfTheSessionAndTheSignOut) {
  std::unique_ptr<QZWCOMMHLCLOUD> vms = SignIn();
  // Copied before the sign-out, which empties the object's own token, so that the ended session
  // can be tried again at the end.
  std::string session = Token(vms.get());
  int id = vms->GetCloudAccountStatus(kPeerUser, &q_.q);
  ASSERT_EQ(0, Result(vms.get(), id));
  // Starts at a value the test does not expect, so the 1 below must have been written by the
  // reader.
  int status = -1;
  EXPECT_EQ(0, vms->OnGetCloudAccountStatus(id, &status));
  EXPECT_EQ(1, status);
  EXPECT_EQ("account", Last().api);
  // Compared inside EXPECT_TRUE so that a failure prints the expression and not the two tokens.
  // The business token is checked the same way.
  EXPECT_TRUE(Last().Query("token") == session);

  id = vms->GetTerminalLoginLogs(&q_.q);
  ASSERT_EQ(0, Result(vms.get(), id));
  // The reader is given no capacity, so the array has to have the full QZW_TERMINAL_LOGIN_LOG_MAX
  // rows.
  QZWTerminalLoginLog_s logs[QZW_TERMINAL_LOGIN_LOG_MAX];
  memset(logs, 0, sizeof(logs));
  int count = 0;
  ASSERT_EQ(0, vms->OnGetTerminalLoginLogs(logs, &count, id));
  ASSERT_EQ(1, count);
  EXPECT_STREQ("T-0001", logs[0].terminalUUID);

  int code = 0;
  ASSERT_EQ(0, Result(vms.get(), vms->Logout(&q_.q), &code));
  EXPECT_EQ(0, code);
  EXPECT_EQ("logout", Last().comm);
  EXPECT_EQ(kPeerUser, Last().BodyValue("params.cloudUserName"));
  EXPECT_EQ("", Token(vms.get()));
  // The cloud ended the session: the old token opens nothing now.
  QZWCOMMHLCLOUD stale(Schema(0), "127.0.0.1", cloud_->Port());
  ASSERT_EQ(0, stale.GetComm()->SetToken(session.c_str()));
  ASSERT_EQ(0, Result(&stale, stale.GetTerminalLoginLogs(&q_.q), &code));
  EXPECT_EQ(-20651, code);
}

TEST_F(CloudSignInPeerTest, BizTokenAndAppConfiguration) {
  std::unique_ptr<QZWCOMMHLCLOUD> vms = SignIn();
  QZWCommHLCloudService service(Schema(1), "127.0.0.1", cloud_->Port());
  BizToken biz;
  ASSERT_NO_FATAL_FAILURE(FetchBizToken(&service, Token(vms.get()), &biz));
  EXPECT_FALSE(biz.token.empty());
  EXPECT_EQ(7200, biz.expireIn);
  EXPECT_EQ(cloud_->Url(), biz.url);
  EXPECT_EQ("/biz/basicService/v1/getBizToken", Last().path);
  EXPECT_EQ("ipc.appService", Last().BodyValue("bizServiceId"));

  // The configuration request carries the business token as its bizToken query value, so the token
  // must be set on the service before GetConfig.
  ASSERT_EQ(0, service.SetBizToken(biz.token.c_str()));
  const char* names[] = {"mallConfig"};
  int code = 0;
  int id = service.GetConfig("linux", 1, names, 1, &q_.q);
  ASSERT_EQ(0, Result(&service, id, &code));
  EXPECT_EQ(0, code);
  int show = -1;
  EXPECT_EQ(0, service.OnGetConfig(&show, id));
  EXPECT_EQ(1, show);
  EXPECT_TRUE(Last().Query("bizToken") == biz.token);

  // An unknown business token is refused by the service.
  ASSERT_EQ(0, service.SetBizToken("not-a-token"));
  ASSERT_EQ(0, Result(&service, service.GetConfig("linux", 1, names, 1, &q_.q), &code));
  EXPECT_EQ(-81700, code);
}

TEST_F(CloudSignInPeerTest, DeviceGroupsAndLogSwitches) {
  std::unique_ptr<QZWCOMMHLCLOUD> vms = SignIn();
  QZWCOMMHLIPCDM dm(Schema(2), "127.0.0.1", cloud_->Port());
  ASSERT_EQ(0, dm.SetToken(Token(vms.get()).c_str()));
  int id = dm.GetDeviceGroupList(&q_.q);
  ASSERT_EQ(0, Result(&dm, id));
  ASSERT_EQ(2, dm.GetDeviceGroupCount(id));
  // One record is reused for both rows, so each id is copied into names before the next read
  // overwrites it.
  QZWDeviceGroup_s group;
  memset(&group, 0, sizeof(group));
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    dm.OnGetDeviceGroupList(&group, i, id);
    names.push_back(group.deviceGroupId);
  }
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"-1", "g-shop"}), names);

  id = dm.GetDeviceAlarmConfigByPage("g-shop", 1, "", 128, &q_.q);
  ASSERT_EQ(0, Result(&dm, id));
  QZWDEVICEGROUPDEVICEINFO_s devices[4];
  memset(devices, 0, sizeof(devices));
  int count = 0;
  char seq[QZW_DEVICE_GROUP_TEXT_SIZE] = "x";
  dm.OnGetDeviceAlarmConfigByPage(devices, 4, &count, seq, id);
  ASSERT_EQ(2, count);
  EXPECT_STREQ("1000", devices[0].cameraAlarmSwitch);
  EXPECT_STREQ("1", devices[1].videoBlockSwitch);

  IPCAPPCOMMHLLOG log(Schema(3), "127.0.0.1", cloud_->Port());
  ASSERT_EQ(0, log.SetToken(Token(vms.get()).c_str()));
  id = log.QuerySwitch(&q_.q);
  ASSERT_EQ(0, Result(&log, id));
  // Everything starts at 1, so the zeros expected for punch and cloudStorage can only come from
  // the answer.
  QuerySwitchFlags flags = {1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(0, log.OnQuerySwitch(id, &flags));
  EXPECT_EQ(0, flags.punch);
  EXPECT_EQ(0, flags.cloudStorage);
  EXPECT_EQ(1, flags.relay);
  EXPECT_EQ("log", Last().api);
}

TEST_F(CloudSignInPeerTest, NoSecretOfTheSessionReachesTheLog) {
  // Opened before the sign-in, so that the login with its password falls within the captured text.
  kit::LogCapture capture("orvex-signin-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(capture.Opened());
  for (int32_t m : {QZWLOG_MOD_GENERAL, QZWLOG_MOD_COMM}) QZWLogSetModule(1, m);
  std::unique_ptr<QZWCOMMHLCLOUD> vms = SignIn();
  std::string session = Token(vms.get());
  char csrf[QZWCOMM_TOKEN_SIZE] = "";
  vms->GetComm()->GetCsrfToken(csrf);
  QZWCommHLCloudService service(Schema(1), "127.0.0.1", cloud_->Port());
  BizToken biz;
  ASSERT_NO_FATAL_FAILURE(FetchBizToken(&service, session, &biz));
  // The password is changed and then changed back, which sends both passwords as old and as new,
  // and leaves the account with the one SignIn uses.
  ASSERT_EQ(0, Result(vms.get(), vms->ModifyCloudPassword(kPeerUser, kPeerPassword, "Other-pass-7", &q_.q)));
  ASSERT_EQ(0, Result(vms.get(), vms->ModifyCloudPassword(kPeerUser, "Other-pass-7", kPeerPassword, &q_.q)));
  ASSERT_EQ(0, Result(vms.get(), vms->Logout(&q_.q)));
  std::string log = capture.Text();
  ASSERT_FALSE(log.empty());
  // Shows that the capture holds request lines at all. Without it, a log that recorded no requests
  // would pass the search for secrets.
  EXPECT_NE(std::string::npos, log.find("logout")) << "the requests were logged";
  for (const std::string& secret : {std::string(kPeerPassword), std::string("Other-pass-7"), session,
                                    std::string(csrf), biz.token}) {
    // An empty string is found at position 0 of any text, so a secret that was never obtained is
    // stopped here instead of being reported as logged.
    ASSERT_FALSE(secret.empty());
    // The message gives only the length, so the test's own output does not repeat the secret.
    EXPECT_EQ(std::string::npos, log.find(secret)) << "a secret of " << secret.size() << " characters is logged";
  }
}

}  // namespace
