// orvex-test-label: tsan
// The device login task driven pass by pass on the test thread, with a
// scripted device wire and the comm results put on a started context's
// internal queue: which login form goes out for each challenge, the group
// check, refusals with the device's reason, the password kept only after a
// typed login succeeded, the offline mark, the time-out on the manual
// clock, a device that leaves its list, and exactly one result each time.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include "engine/tasks/device/ipc_device_login_task.h"

#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/device/device_login_wire_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "vms-libs/util/password_encoder.h"
#include "vms-libs/util/rsa_crypt.h"

namespace {

using loginkit::ScriptWire;

const char kStored[] = "before";

std::string Encoded(const std::string& password) {
  char out[128] = {};
  EncodePasswordText(password.c_str(), out);
  return out;
}

class LoginTaskTest : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    ASSERT_EQ(0, RecordQueueInit(1, 1, 8, 64, &results_));
    schema_ = taskkit::DeviceSchema();
    ASSERT_NE(schema_, nullptr);
    device_ = new IPCDEVICE();
    device_->SetDeviceID(41);
    device_->SetListOnline(1, IPC_LIST_LOCAL);
    device_->SetPassword(kStored);
    // A request object of its own; the wire never sends through it.
    device_->SetComm(new taskkit::TestRequests(schema_.get(), 1, 0x20002), 1);
    PlatClockSetManual(1);
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(device_);
    RecordQueueDestroy(&results_);
    StartedEngine::TearDown();
  }
  IPCAPPDEVICELOGINTASK* Make(const char* user, const char* password, int32_t prepared) {
    uint32_t id = 0;
    auto* t = new IPCAPPDEVICELOGINTASK(&id, ctx.get(), device_, IPC_LIST_LOCAL, &wire_);
    t->SetOutQueue(&results_);
    t->SetCredentials(user, password, prepared);
    return t;
  }
  // Runs passes until the task has asked for n requests or ended.
  void RunUntilCalls(IPCAPPDEVICELOGINTASK* t, size_t n) {
    for (int i = 0; i < 20 && wire_.calls.size() < n; ++i)
      if (t->Run() < 0) return;
  }
  int RunToEnd(IPCAPPDEVICELOGINTASK* t) {
    for (int i = 1; i <= 50; ++i)
      if (t->Run() < 0) return i;
    return -1;
  }
  QZMESSAGE OnlyResult() {
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_EQ(1, RecordQueueCount(&results_));
    EXPECT_EQ(0, RecordQueueTake(&m, &results_));
    return m;
  }
  std::string StoredPassword() {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    std::string p = device_->GetPassword();
    list->Unlock();
    return p;
  }

  RecordQueue results_{};
  std::unique_ptr<CommConfig> schema_;
  IPCDEVICE* device_ = nullptr;
  ScriptWire wire_;
};

// One login through challenge and answer: the form sent and the outcome.
struct FormCase {
  const char* name;
  const char* password;
  int32_t prepared;
  IPCLoginChallenge challenge;
  int32_t challengeCode, challengePeer;  // how the challenge is answered
  std::vector<std::string> kinds;       // requests asked for
  std::string sentPassword;             // of the login ("" for the no-password form)
  int32_t sentType;
  std::string group;  // after the login
  int32_t want;
  int64_t payload;
  std::string stored;
};

TEST_F(LoginTaskTest, TheFormSentFollowsTheChallengeAndOnlyATypedSuccessIsKept) {
  const IPCLoginChallenge keyed = ScriptWire::Challenge(1, "", "");
  const FormCase cases[] = {
      // The device answers the bare login with a refusal carrying its
      // challenge: type 1, the keyed encoding goes out.
      {"typed", "secret1", 0, keyed, 0, -40401, {"challenge", "login"}, Encoded("secret1"), 1, "root", 0, 1,
       "secret1"},
      {"typed-ok-challenge", "secret1", 0, keyed, 0, 0, {"challenge", "login"}, Encoded("secret1"), 1, "root", 0,
       1, "secret1"},
      // A prepared text is sent byte for byte and never kept.
      {"prepared", "Zq9!prepared", 1, keyed, 0, -40401, {"challenge", "login"}, "Zq9!prepared", 1, "root", 0, 1,
       kStored},
      // No password: no challenge, the no-password form, nothing kept.
      {"empty", "", 0, keyed, 0, 0, {"login-no-password"}, "", 1, "root", 0, 0, kStored},
      // Only root may configure the device.
      {"operator", "secret1", 0, keyed, 0, -40401, {"challenge", "login"}, Encoded("secret1"), 1, "operator", -12,
       0, kStored},
      {"Root", "secret1", 0, keyed, 0, -40401, {"challenge", "login"}, Encoded("secret1"), 1, "Root", -12, 0,
       kStored},
      {"no-group", "secret1", 0, keyed, 0, -40401, {"challenge", "login"}, Encoded("secret1"), 1, "", -12, 0,
       kStored},
      // Type 2 announced without its key: refused, no weaker login sent.
      {"stripped-key", "secret1", 0, ScriptWire::Challenge(2, "", "n1"), 0, -40401, {"challenge"}, "", 0, "root",
       IPC_ERR, 0, kStored},
      // The challenge lost: the login ends with the connection's code.
      {"no-connection", "secret1", 0, keyed, -5, 0, {"challenge"}, "", 0, "root", IPC_ERR_NETWORK, 0, kStored},
  };
  for (const FormCase& c : cases) {
    wire_ = ScriptWire();
    wire_.challenge = c.challenge;
    wire_.afterLogin = ScriptWire::Group(c.group);
    {
      IPCDeviceListContext* list = ctx->GetDeviceListContext();
      ASSERT_EQ(0, list->Lock());
      device_->SetPassword(kStored);
      list->Unlock();
    }
    IPCAPPDEVICELOGINTASK* t = Make("admin", c.password, c.prepared);
    RunUntilCalls(t, 1);
    if (wire_.IdOf("challenge") > 0) {
      Answer(wire_.IdOf("challenge"), c.challengeCode, c.challengePeer);
      RunUntilCalls(t, 2);
    }
    int32_t loginId = wire_.calls.empty() ? -1 : wire_.calls.back().id;
    if (wire_.calls.size() == c.kinds.size() && c.kinds.back() != "challenge") Answer(loginId, 0, 0);
    EXPECT_GT(RunToEnd(t), 0) << c.name;
    EXPECT_EQ(c.kinds, wire_.Kinds()) << c.name;
    if (c.kinds.back() != "challenge") {
      const loginkit::Call& login = wire_.calls.back();
      EXPECT_EQ("admin", login.user) << c.name;
      EXPECT_EQ(c.sentPassword, login.password) << c.name;
      EXPECT_EQ(c.sentType, login.encryptType) << c.name;
      // The login goes straight to the device itself.
      EXPECT_EQ(DEVICE_ROUTE_DIRECT, login.route.viaCloud) << c.name;
      EXPECT_EQ(-1, login.route.channel) << c.name;
      EXPECT_EQ(-1, login.route.nvrForward) << c.name;
    }
    QZMESSAGE m = OnlyResult();
    EXPECT_EQ(c.want, m.iParam0) << c.name;
    EXPECT_EQ(c.payload, m.llParam) << c.name;
    EXPECT_EQ(c.stored, StoredPassword()) << c.name;
    delete t;
  }
}

TEST_F(LoginTaskTest, ATypeTwoDeviceGetsThePasswordSealedUnderItsKeyWithItsNonce) {
  loginkit::PemKeyPair keys = loginkit::MakeKeyPair();
  ASSERT_FALSE(keys.publicPem.empty());
  wire_.challenge = ScriptWire::Challenge(2, keys.publicPem, "d2f0c41e9b");
  IPCAPPDEVICELOGINTASK* t = Make("admin", "secret1", 0);
  RunUntilCalls(t, 1);
  Answer(wire_.IdOf("challenge"), 0, -40401);
  RunUntilCalls(t, 2);
  ASSERT_EQ(2u, wire_.calls.size());
  const loginkit::Call login = wire_.calls[1];
  EXPECT_EQ(2, login.encryptType);
  EXPECT_EQ(172u, login.password.size());
  EXPECT_EQ(std::string::npos, login.password.find("secret1"));
  char plain[RSA_PLAIN_MAX + 1] = {};
  int32_t n = RsaPrivateDecrypt(keys.privatePem.c_str(), login.password.c_str(), (int32_t)login.password.size(),
                                plain);
  ASSERT_GT(n, 0);
  EXPECT_EQ(Encoded("secret1") + ":d2f0c41e9b", std::string(plain, (size_t)n));
  Answer(login.id, 0, 0);
  EXPECT_GT(RunToEnd(t), 0);
  QZMESSAGE m = OnlyResult();
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("secret1", StoredPassword());
  delete t;
}

TEST_F(LoginTaskTest, ARefusalCarriesTheDevicesReasonAndMarksOfflineOnlyWhenAsked) {
  struct Case {
    int32_t dataCode;
    int32_t report;
    int32_t wantSub;
    int32_t onlineAfter;
  } cases[] = {
      {-40401, 1, -40401, 1},  // wrong password: the device's reason
      {-40410, 1, -2500, 0},   // the device's other refusal counts as a refused session
      {0, 1, -2500, 0},        // no reason given: the refusal itself
      {-40410, 0, -2500, 1},   // the caller keeps the online state
  };
  for (const Case& c : cases) {
    wire_ = ScriptWire();
    wire_.dataCode = c.dataCode;
    device_->SetListOnline(1, IPC_LIST_LOCAL);
    IPCAPPDEVICELOGINTASK* t = Make("admin", "wrong", 0);
    if (c.report == 0) t->ClearReportFlag();
    RunUntilCalls(t, 1);
    Answer(wire_.IdOf("challenge"), 0, -40401);
    RunUntilCalls(t, 2);
    Answer(wire_.IdOf("login"), 0, -2500);
    EXPECT_GT(RunToEnd(t), 0);
    // A login never leads to another login.
    EXPECT_EQ((std::vector<std::string>{"challenge", "login"}), wire_.Kinds()) << c.dataCode;
    QZMESSAGE m = OnlyResult();
    EXPECT_EQ(IPC_ERR_SERVER, m.iParam0) << c.dataCode;
    EXPECT_EQ(c.wantSub, (int32_t)m.llParam) << c.dataCode;
    EXPECT_EQ(kStored, StoredPassword());
    EXPECT_EQ(c.onlineAfter, device_->GetListOnline(IPC_LIST_LOCAL)) << c.dataCode << " " << c.report;
    delete t;
  }
}

TEST_F(LoginTaskTest, NoAnswerEndsInTheTimeOutOnTheEnginesClock) {
  IPCAPPDEVICELOGINTASK* t = Make("admin", "secret1", 0);
  RunUntilCalls(t, 1);
  Answer(wire_.IdOf("challenge"), 0, -40401);
  RunUntilCalls(t, 2);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0, t->Run());  // waiting, not blocking
  EXPECT_EQ(0, RecordQueueCount(&results_));
  PlatClockAdvanceMs(16000);
  EXPECT_GT(RunToEnd(t), 0);
  QZMESSAGE m = OnlyResult();
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ(kStored, StoredPassword());
  delete t;
}

TEST_F(LoginTaskTest, ADeviceThatLeftItsListStillLogsInToTheEnd) {
  IPCAPPDEVICELOGINTASK* t = Make("admin", "secret1", 0);
  RunUntilCalls(t, 1);
  device_->SetListOnline(-1, IPC_LIST_LOCAL);
  Answer(wire_.IdOf("challenge"), 0, -40401);
  RunUntilCalls(t, 2);
  Answer(wire_.IdOf("login"), 0, 0);
  EXPECT_GT(RunToEnd(t), 0);
  QZMESSAGE m = OnlyResult();
  EXPECT_EQ(0, m.iParam0);
  delete t;
}

TEST_F(LoginTaskTest, TextsAreCutToSixtyFourCharacters) {
  const std::string user(80, 'u');
  IPCAPPDEVICELOGINTASK* t = Make(user.c_str(), "", 0);
  RunUntilCalls(t, 1);
  ASSERT_EQ(1u, wire_.calls.size());
  EXPECT_EQ(std::string(64, 'u'), wire_.calls[0].user);
  delete t;
}

}  // namespace
