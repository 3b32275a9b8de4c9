// orvex-test-label: tsan
// The password-recovery and alarm-push binding request objects end to end
// against the stand-in cloud's account fixture, each with its built-in
// token: the recovery steps with the signed request time (a time too far
// from the service's refused with its own time stamp, which the reply
// gives back) and the new password, and the binding of a user to a
// device's alarm messages read back as the fixture holds it.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlipcfindpwd.h"
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace findpwdpeertest {

// The fixture's value at a dotted path below its root ("" when absent).
std::string FixtureValue(const std::string& dotted) {
  // No request is made here: the fixture's text is put in a request's body only to borrow the
  // dotted-path lookup of BodyValue. Expected values therefore come from the same "account"
  // fixture that SetUp starts the cloud with, and a change of the fixture needs no change in the
  // tests that use this.
  kit::CloudRequest r;
  r.body = kit::CloudPeer::FixtureText("account");
  return r.BodyValue(dotted);
}

class FindPwdMsgAlarmPeerTest : public CloudPeerSuite {
 protected:
  // Empty, so that gtest runs no suite-wide setup inherited from the base: SetUp starts the cloud
  // before every test instead.
  static void SetUpTestSuite() {}
  // Each test starts from the fixture: bindings change what it holds.
  void SetUp() override {
    RestartCloud("account");
    // A fatal assertion inside RestartCloud returns only from that helper, so its failure has to
    // be looked for here, before cloud_ is dereferenced below.
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("findpwd", COMM_LANG_EN_US, &findSchema_));
    ASSERT_EQ(0, CommLoadBuiltinConfig("msgalarm", COMM_LANG_EN_US, &alarmSchema_));
    find_.reset(new QZWCOMMHLIPCFINDPWD(&findSchema_, "127.0.0.1", cloud_->Port("main")));
    find_->GetComm()->SetToken(FixtureValue("findPassword.token").c_str());
    alarm_.reset(new QZWCommHLIPCMsgAlarm(&alarmSchema_, "127.0.0.1", cloud_->Port("main")));
    alarm_->GetComm()->SetToken(FixtureValue("msgAlarm.token").c_str());
  }
  // Runs the request id to its result over the shared queue and gives the peer's code. A builder
  // call can be nested as the id; a test that goes on to read the reply has to keep the id in a
  // variable.
  int Code(QZWCOMMHL* object, int id) { return reqtest::PeerCode(object->GetComm(), &q_, id); }

  // The request objects are given pointers to these two schemas. Members are destroyed in reverse
  // order, so the schemas have to stay declared above find_ and alarm_ to outlive them.
  CommConfig findSchema_;
  CommConfig alarmSchema_;
  e2e::Queue q_;
  std::unique_ptr<QZWCOMMHLIPCFINDPWD> find_;
  std::unique_ptr<QZWCommHLIPCMsgAlarm> alarm_;
};

TEST_F(FindPwdMsgAlarmPeerTest, ThePasswordIsRecoveredStepByStep) {
  RecordQueue* q = &q_.q;
  const std::string server = FixtureValue("findPassword.serverTimespan");
  const std::string phone = "13800000001";
  char stamp[QZW_FINDPWD_TIMESPAN_SIZE];
  int id = find_->SendSMS(phone.c_str(), server.c_str(), q);
  ASSERT_EQ(0, Code(find_.get(), id));
  // The reply is still readable by its id after its result message has been taken from the queue;
  // the getters of this test rely on that.
  ASSERT_EQ(0, find_->GetTimespan(stamp, sizeof(stamp), id));
  EXPECT_EQ(std::string(stamp), server);
  EXPECT_EQ(0, Code(find_.get(), find_->Verify(phone.c_str(), "482913", server.c_str(), q)));
  EXPECT_EQ(0, Code(find_.get(), find_->RequestReset(phone.c_str(), server.c_str(), q)));
  id = find_->ResetPass(phone.c_str(), "K7Q2M9X4P", server.c_str(), q);
  ASSERT_EQ(0, Code(find_.get(), id));
  char password[QZW_FINDPWD_PASSWORD_SIZE];
  ASSERT_EQ(0, find_->GetResetPassword(password, sizeof(password), id));
  // The fixture's phone record: its reset password.
  EXPECT_EQ(std::string(password), "Np4x7Qz2");
  // Every request went to the signed path with its own time.
  for (const kit::CloudRequest& r : cloud_->Requests()) {
    // Searching backwards from position 0 can match at the start only, so this is a prefix test.
    EXPECT_EQ(r.path.rfind("/app/security", 0), 0u) << r.path;
    EXPECT_FALSE(r.Query("signature").empty());
    EXPECT_EQ(r.body.find("timespan"), std::string::npos) << "the time travels in the URL only";
  }
}

TEST_F(FindPwdMsgAlarmPeerTest, ValuesTheServiceDoesNotTakeAreNotSent) {
  RecordQueue* q = &q_.q;
  const std::string server = FixtureValue("findPassword.serverTimespan");
  // Zeroing the whole struct leaves the company empty, and the end of the test expects it to be
  // sent as an empty string rather than left out.
  QZWFindPwdRegisterInfo_s info;
  memset(&info, 0, sizeof(info));
  strcpy(info.uPhone, "13800000002");
  strcpy(info.uType, "installer");
  memset(info.uName, 'n', 51);
  EXPECT_LT(find_->Register(&info, server.c_str(), q), 0) << "a name of 51";
  // Each refused value is just off one the recovery test sends with success: five digits against
  // "482913", and eight characters against the nine of "K7Q2M9X4P".
  EXPECT_LT(find_->Verify("13800000001", "48291", server.c_str(), q), 0) << "a code of 5";
  EXPECT_LT(find_->ResetPass("13800000001", "K7Q2M9X4", server.c_str(), q), 0) << "a security code of 8";
  EXPECT_LT(find_->SendSMS("13800000001", "123456789012345", q), 0) << "a time of 15";
  EXPECT_LT(alarm_->BindWechat(std::string(128, 'd').c_str(), "union-follower-1", q), 0) << "a device id of 128";
  // Checked once after all the refusals: a negative return alone would not show that nothing had
  // gone out.
  EXPECT_TRUE(cloud_->Requests().empty());
  memset(info.uName, 0, sizeof(info.uName));
  strcpy(info.uName, "Wang Fang");
  // The same info with only its name replaced is accepted, which shows that the length of the name
  // was what had it refused above.
  EXPECT_EQ(0, Code(find_.get(), find_->Register(&info, server.c_str(), q)));
  kit::CloudRequest sent = cloud_->Requests().back();
  EXPECT_EQ(sent.BodyValue("params.uName"), "Wang Fang");
  EXPECT_EQ(sent.BodyValue("params.uCompany"), "");
}

TEST_F(FindPwdMsgAlarmPeerTest, AUserIsBoundToADevicesAlarmsAndLetGo) {
  RecordQueue* q = &q_.q;
  const char device[] = "8400000000000000000000000000000000000001";
  const char user[] = "union-follower-1";
  int id = alarm_->GetPublicAccountInfo(q);
  ASSERT_EQ(0, Code(alarm_.get(), id));
  // Each buffer has one byte more than the longest text expected in it: 128 characters and a
  // terminator in 129, 512 in 513. The comparisons cut the fixture's text to the same lengths.
  char name[129] = {};
  char qr[513] = {};
  char head[513] = {};
  ASSERT_EQ(0, alarm_->OnGetPublicAccountInfo(name, sizeof(name), qr, sizeof(qr), head, sizeof(head), id));
  EXPECT_EQ(std::string(name), FixtureValue("msgAlarm.publicAccount.publicAccountName").substr(0, 128));
  EXPECT_EQ(std::string(qr), FixtureValue("msgAlarm.publicAccount.publicAccountQrcodeUrl").substr(0, 512));
  EXPECT_EQ(std::string(head), FixtureValue("msgAlarm.publicAccount.publicAccountHeadImgUrl"));

  EXPECT_EQ(-20600, Code(alarm_.get(), alarm_->BindWechat(device, "union-nobody-9", q)));
  id = alarm_->BindWechat(device, user, q);
  ASSERT_EQ(0, Code(alarm_.get(), id));
  int follower = -1;
  ASSERT_EQ(0, alarm_->OnBindWechat(&follower, id));
  EXPECT_EQ(1, follower);
  // Asks for the binding afresh on each call. The text starts as "kept", so a reply that names no
  // user is told from one that does; the three flags go straight to the caller's variables and
  // keep their old values when the reader does not write them.
  auto status = [&](std::string* unionId, int* isAuth, int* isFollower, int* isPushOn) {
    int sid = alarm_->GetBindStatus(device, q);
    EXPECT_EQ(0, Code(alarm_.get(), sid));
    char text[129] = "kept";
    EXPECT_EQ(0, alarm_->OnGetBindStatus(text, sizeof(text), isAuth, isFollower, isPushOn, sid));
    *unionId = text;
  };
  std::string bound;
  int isAuth = -1, isFollower = -1, isPushOn = -1;
  status(&bound, &isAuth, &isFollower, &isPushOn);
  EXPECT_EQ(1, isAuth);
  EXPECT_EQ(user, bound);
  EXPECT_EQ(1, isFollower);
  EXPECT_EQ(1, isPushOn);
  ASSERT_EQ(0, Code(alarm_.get(), alarm_->UpdatePushOnOff(device, user, 0, q)));
  // The caller's 0 goes out as the word false, not as a number.
  EXPECT_EQ(cloud_->Requests().back().BodyValue("params.isPushOn"), "false");
  status(&bound, &isAuth, &isFollower, &isPushOn);
  EXPECT_EQ(0, isPushOn);
  id = alarm_->GetWechatUserInfo(device, "union-stranger-2", q);
  // This user is known to the fixture but not bound to the device: the profile can be read, while
  // the unbinding below is refused with -20680.
  ASSERT_EQ(0, Code(alarm_.get(), id));
  char nickname[129] = {};
  ASSERT_EQ(0, alarm_->OnGetWechatUserInfo(nickname, sizeof(nickname), head, sizeof(head), id));
  EXPECT_EQ(std::string(nickname), FixtureValue("msgAlarm.users.union-stranger-2.nickname").substr(0, 128));
  EXPECT_EQ(-20680, Code(alarm_.get(), alarm_->UnbindWechat(device, "union-stranger-2", q)));
  ASSERT_EQ(0, Code(alarm_.get(), alarm_->UnbindWechat(device, user, q)));
  // 7 is neither of the values a flag takes in this test, so finding it again proves that the
  // reader left the variable alone.
  isFollower = isPushOn = 7;
  status(&bound, &isAuth, &isFollower, &isPushOn);
  EXPECT_EQ(0, isAuth);
  EXPECT_EQ("kept", bound) << "nobody bound: the caller's values stay";
  EXPECT_EQ(7, isFollower);
  for (const kit::CloudRequest& r : cloud_->Requests()) {
    if (r.path.rfind("/msg-alarm/app", 0) == 0) {
      EXPECT_EQ(r.Query("token"), FixtureValue("msgAlarm.token"));
    }
  }
}

// The recovery service's refusals in its protocol's own result key
// ("errCode"): the code reaches the caller, and a refused request time gives
// the service's own time stamp, the one to send again with.
class FindPwdRefusalTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override {
    StartCanned("findpwd", "127.0.0.1");
    find_.reset(new QZWCOMMHLIPCFINDPWD(&schema_, "127.0.0.1", port_));
    find_->GetComm()->SetToken("5b1f0c3a9d7e4f2a8c6b0e1d3f5a7c9e2b4d6f80");
  }
  std::unique_ptr<QZWCOMMHLIPCFINDPWD> find_;
};

TEST_F(FindPwdRefusalTest, ARefusalGivesItsCodeAndTheServicesTime) {
  const struct Case {
    const char* reply;
    int code;
    const char* stamp;  // "" when the reply has none
  } cases[] = {
      {R"({"errCode":-5,"msg":"time","result":{"timespan":"1767000000000"}})", -5, "1767000000000"},
      {R"({"errCode":-20611,"msg":"code"})", -20611, ""},
      {R"({"errCode":0,"result":{"timespan":"1767000000001"}})", 0, "1767000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    reply_ = c.reply;
    // The request's time differs from every stamp in the replies, so a time merely echoed from the
    // request could not pass for the service's.
    const int id = find_->Verify("13800000001", "482913", "1767000600000", &q_.q);
    ASSERT_GT(id, 0);
    int code = 12345;
    reqtest::RunToResult(find_->GetComm(), &q_, id, &code);
    EXPECT_EQ(c.code, code);
    // Without a stamp in the reply the getter returns -1 and also empties the buffer: the second
    // case expects "", not the "none" set here.
    char stamp[QZW_FINDPWD_TIMESPAN_SIZE] = "none";
    EXPECT_EQ(c.stamp[0] != '\0' ? 0 : -1, find_->GetTimespan(stamp, sizeof(stamp), id));
    EXPECT_EQ(std::string(c.stamp), stamp);
    // The prefix stops right after "signature=", so the order of the query is pinned but the
    // signature's value is not compared.
    EXPECT_EQ(Last().target.rfind("/app/security?timespan=1767000600000&signature=", 0), 0u) << Last().target;
  }
}

}  // namespace findpwdpeertest
