// orvex-test-label: tsan
// The set-password task of a device in no list yet and the ONVIF tasks,
// through the started app context against the stand-in device: the first
// password of an unactivated camera, a change of user info with the
// device's session (sealed with its nonce where it offers that, keyed where
// it does not), refusals, the second device key, and the ONVIF forms that
// report they did nothing. No clear password leaves the engine, none
// reaches its log.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/peers/device/device_peer_fixture.h"
#include "vms-libs/util/password_encoder.h"
#include "vms-libs/util/qzwlog.h"

namespace device_set_password_test {

// Has to equal the password camera.json gives the "cam" device: SessionOf logs in with it, and
// without a token the tests that assert on one stop there.
const char kCameraPassword[] = "Cam-pass-1";
// The tests search request bodies and the log for this exact text, so it must be a string that
// would not turn up there for another reason.
const char kNewPassword[] = "New-pass-2";

// Three devices cover the three ways a password can travel: "cam" takes the nonce-sealed form,
// "old" offers the keyed form alone, and "new" has no password yet. A test picks a device by name,
// puts that device's public key in a slot, runs the engine's task and then asks the device itself
// what it now accepts.
class DeviceSetPassword : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    // Written before AddDevice names it, so the file is there when the peer loads it.
    ASSERT_TRUE(peer.WriteFixture("camera-keyed.json", KeyedCameraFixture())) << "fixture";
    peer.AddDevice("cam", "camera.json");
    peer.AddDevice("old", "camera-keyed.json");
    peer.AddDevice("new", "camera-unactivated.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
  }
  void TearDown() override {
    // The keys are set outside the context and outlive it. A slot left filled would let a later
    // test seal where it expects to have no key.
    IPCUtils::SetDevicePublicKey(0, nullptr);
    IPCUtils::SetDevicePublicKey(1, nullptr);
    StartedEngine::TearDown();
    peer.Stop();
  }
  // The one entry in encrypt_types, 1, is what keeps the engine from the sealed change that "cam"
  // gets (type 2). The password here is repeated as a literal in the test that uses "old".
  static std::string KeyedCameraFixture() {
    return R"({"identity": {"device_type": "IPC", "device_model": "C-100", "dev_name": "Yard",
      "mac": "50-C7-BF-00-00-09", "sw_version": "1.0.0", "hw_version": "1.0",
      "dev_id": "8000A1B2C3D4E5F60000000000000009", "vms_device_id": 1009},
      "credentials": {"username": "admin", "password": "Old-pass-1", "user_group": "root",
      "activated": true, "encrypt_types": [1], "device_key": "keys/device-key.pem", "max_attempts": 10}})";
  }
  // A session of the device, as the web page holds one after its own login.
  std::string SessionOf(const std::string& device, const std::string& password) {
    // The login goes straight to the device and not through the engine, so the engine takes no
    // part in making the token. Callers assert that it is not empty, since a refused login would
    // otherwise show up later as a failed change.
    devwire::Reply r = devwire::Post(peer.Port(device), "/",
                                     devicepeer::LoginBody("admin", 1, devicepeer::Encode(peer, password)));
    devicepeer::JsonPtr j = devicepeer::Parse(r.body);
    return devicepeer::TextAt(j.get(), {"stok"});
  }
  // Asks the device and not the engine, so a result message that claims success is checked against
  // the password the device really holds.
  bool LogsInWith(const std::string& device, const std::string& password) {
    devwire::Reply r = devwire::Post(peer.Port(device), "/",
                                     devicepeer::LoginBody("admin", 1, devicepeer::Encode(peer, password)));
    devicepeer::JsonPtr j = devicepeer::Parse(r.body);
    return devicepeer::IntAt(j.get(), {"error_code"}) == 0;
  }
  // The peer also records the logins the helpers make, so counts are taken over bodies containing
  // a request's name, such as "change_user_info", and not over all requests.
  std::vector<std::string> BodiesWith(const std::string& device, const std::string& part) {
    std::vector<std::string> out;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf(device))
      if (taskkit::Has(r.body, part)) out.push_back(r.body);
    return out;
  }
  // Starts the task and waits for its one message: iParam0 holds the result code, llParam the
  // sub-code. A null token with an empty old password asks for a first password; a token with the
  // old password asks for a change. A second of 1 seals with key slot 1 instead of slot 0.
  QZMESSAGE SetPassword(const std::string& device, const char* oldPassword, const char* token, int32_t second = 0) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqSetPassword(&id, second, "127.0.0.1", peer.Port(device), "admin", oldPassword,
                                             kNewPassword, "", 0, "owner@example.test", 0, token));
    return OneResult(id);
  }

  // A member, so each test gets a new peer and a password changed in one test does not carry over
  // to the next.
  kit::DevicePeer peer;
};

TEST_F(DeviceSetPassword, AnUnactivatedCameraTakesItsFirstPasswordSealedOnly) {
  ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(0, peer.PublicKeyBase64("new").c_str()));
  kit::LogCapture capture("orvex-setpwd-log-", QZWLOG_MOD_ENGINE);
  QZMESSAGE m = SetPassword("new", "", nullptr);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Set password successfully.", TextOf(m));
  std::vector<std::string> sets = BodiesWith("new", "set_password");
  // An assert and not an expect, because sets[0] is read next.
  ASSERT_EQ(1u, sets.size());
  EXPECT_TRUE(taskkit::Has(sets[0], "ciphertext"));
  EXPECT_FALSE(taskkit::Has(sets[0], kNewPassword)) << "the clear password went out";
  EXPECT_TRUE(LogsInWith("new", kNewPassword));
  EXPECT_FALSE(taskkit::Has(capture.Text(), kNewPassword));
}

TEST_F(DeviceSetPassword, AChangeWithTheSessionIsSealedWithTheDevicesNonce) {
  ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(0, peer.PublicKeyBase64("cam").c_str()));
  const std::string token = SessionOf("cam", kCameraPassword);
  ASSERT_FALSE(token.empty());
  kit::LogCapture capture("orvex-setpwd-log-", QZWLOG_MOD_ENGINE);
  QZMESSAGE m = SetPassword("cam", kCameraPassword, token.c_str());
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Set password successfully.", TextOf(m));
  EXPECT_EQ(1u, BodiesWith("cam", "get_encrypt_info").size());
  std::vector<std::string> changes = BodiesWith("cam", "change_user_info");
  ASSERT_EQ(1u, changes.size());
  // The type may be written as a number or as a string; the test fixes the form chosen, not its
  // JSON type.
  EXPECT_TRUE(taskkit::Has(changes[0], "\"encrypt_type\":2") || taskkit::Has(changes[0], "\"encrypt_type\":\"2\""));
  // The keyed texts are looked for as well as the clear ones: a keyed password readable in the
  // body would mean the change was not sealed.
  char keyedOld[64] = {}, keyedNew[64] = {};
  EncodePasswordText(kCameraPassword, keyedOld);
  EncodePasswordText(kNewPassword, keyedNew);
  // The casts give the list one element type. The two char buffers would decay to char* and the
  // constants to const char*, and the list would not compile.
  for (const char* secret : {kCameraPassword, kNewPassword, (const char*)keyedOld, (const char*)keyedNew}) {
    EXPECT_FALSE(taskkit::Has(changes[0], secret)) << "a password form went out unsealed";
    EXPECT_FALSE(taskkit::Has(capture.Text(), secret)) << "a password form was logged";
  }
  EXPECT_TRUE(LogsInWith("cam", kNewPassword));
  // Together with the login above this shows the password was replaced: the new one works and the
  // old one has stopped working.
  EXPECT_FALSE(LogsInWith("cam", kCameraPassword));
}

TEST_F(DeviceSetPassword, ADeviceOfferingOnlyTheKeyedFormGetsNoClearPassword) {
  ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(0, peer.PublicKeyBase64("old").c_str()));
  const std::string token = SessionOf("old", "Old-pass-1");
  ASSERT_FALSE(token.empty());
  QZMESSAGE m = SetPassword("old", "Old-pass-1", token.c_str());
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::vector<std::string> changes = BodiesWith("old", "change_user_info");
  ASSERT_EQ(1u, changes.size());
  // The keyed text is not looked for here, as it is the form this device is expected to get.
  EXPECT_FALSE(taskkit::Has(changes[0], "Old-pass-1"));
  EXPECT_FALSE(taskkit::Has(changes[0], kNewPassword));
  EXPECT_TRUE(LogsInWith("old", kNewPassword));
}

TEST_F(DeviceSetPassword, EachRefusalHasItsCodeAndTextAndChangesNothing) {
  const std::string token = SessionOf("cam", kCameraPassword);
  ASSERT_FALSE(token.empty());
  struct Case {
    const char* what;
    int32_t keySlot;  // the device key set in this slot (-1: none)
    int32_t second;   // the task seals with the second key
    const char* oldPassword;
    int32_t wantCode;
    int32_t wantSub;
    // The first two cases fail in the engine before a change is sent, so they want 0. A wrong old
    // password can be judged by the device alone, so that case wants 1 request and the device's
    // own code, -2500, as sub-code.
    int wantChanges;  // change requests the device saw
  } cases[] = {
      {"no device key", -1, 0, kCameraPassword, IPC_ERR, 0, 0},
      {"the second key asked, only the first set", 0, 1, kCameraPassword, IPC_ERR, 0, 0},
      {"a wrong old password", 0, 0, "Not-the-one", IPC_ERR_SERVER, -2500, 1},
  };
  for (const Case& c : cases) {
    // Both slots are emptied for each case, so a case sees the key it names and none left by the
    // case before.
    IPCUtils::SetDevicePublicKey(0, nullptr);
    IPCUtils::SetDevicePublicKey(1, nullptr);
    if (c.keySlot >= 0) {
      ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(c.keySlot, peer.PublicKeyBase64("cam").c_str()));
    }
    // The peer's record grows over the cases, so each one compares with its own starting count.
    const size_t before = BodiesWith("cam", "change_user_info").size();
    QZMESSAGE m = SetPassword("cam", c.oldPassword, token.c_str(), c.second);
    EXPECT_EQ(c.wantCode, m.iParam0) << c.what;
    EXPECT_EQ(c.wantSub, (int32_t)m.llParam) << c.what;
    // The text is compared for the engine's own failures; the case the device refuses is checked
    // by its codes.
    if (c.wantCode == IPC_ERR) {
      EXPECT_EQ("Failed to set password.", TextOf(m)) << c.what;
    }
    EXPECT_EQ(before + c.wantChanges, BodiesWith("cam", "change_user_info").size()) << c.what;
  }
  EXPECT_TRUE(LogsInWith("cam", kCameraPassword));
  // The second key alone seals as well.
  IPCUtils::SetDevicePublicKey(0, nullptr);
  ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(1, peer.PublicKeyBase64("cam").c_str()));
  // The temporary token string lives until the whole call has returned, and SetPassword waits for
  // the result inside it, so the pointer stays valid for the task.
  QZMESSAGE m = SetPassword("cam", kCameraPassword, SessionOf("cam", kCameraPassword).c_str(), 1);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_TRUE(LogsInWith("cam", kNewPassword));
}

// The test CA is trusted for loopback before any context registers its
// catch-all entry.
class DeviceSetPasswordTls : public DeviceSetPassword {
 protected:
  // Runs once before the first SetUp, and it is SetUp that starts a context; adding the domain
  // there would come too late.
  static void SetUpTestSuite() {
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  }
  // The registry is shared by the whole process, so the test CA would otherwise stay trusted in
  // later suites.
  static void TearDownTestSuite() { SslContextRegistry::Instance()->ResetForTest(); }
};

TEST_F(DeviceSetPasswordTls, ADeviceWithHttpsIsReachedOverIt) {
  // A peer of its own, because the fixture's peer was already started without a certificate.
  kit::DevicePeer tls;
  tls.AddDevice("new", "camera-unactivated.json", /*https=*/true);
  // The engine connects to an IP address, so the certificate has to carry it as an IP entry.
  kit::TestCert leaf = kit::TestPki::Shared().MakeLeaf("127.0.0.1", {"IP:127.0.0.1"});
  ASSERT_TRUE(tls.Start(&leaf)) << tls.Error();
  ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(0, tls.PublicKeyBase64("new").c_str()));
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetPassword(&id, 0, "127.0.0.1", tls.HttpsPort("new"), "admin", "", kNewPassword, "",
                                           0, "owner@example.test", /*httpsSupport=*/1, nullptr));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::vector<kit::DeviceRequestSeen> seen = tls.RequestsOf("new");
  // Exactly one request, and that one over TLS: the password was not first tried over plain HTTP.
  ASSERT_EQ(1u, seen.size());
  EXPECT_TRUE(seen[0].tls);
  tls.Stop();
}

TEST_F(DeviceSetPassword, ARequestWhoseCredentialDoesNotFitIsRefused) {
  // One character over the 64 a password may have.
  const std::string longText(65, 'x');
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetPassword(&id, 0, "127.0.0.1", peer.Port("cam"), "admin", kCameraPassword,
                                                     longText.c_str(), "", 0, "", 0, nullptr));
  // Here the argument after the new password is the one that does not fit, at seven characters;
  // the other tests leave it empty.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetPassword(&id, 0, "127.0.0.1", peer.Port("cam"), "admin", kCameraPassword,
                                                     kNewPassword, "1234567", 0, "", 0, nullptr));
  EXPECT_EQ(IPC_ERR_ARGUMENT,
            ctx->DevReqSetPassword(&id, 0, "", peer.Port("cam"), "admin", kCameraPassword, kNewPassword, "", 0, "", 0,
                                   nullptr));
  // The refusal comes from the call itself: no task id is given out, so there is no result to wait
  // for.
  EXPECT_EQ(0u, id);
  EXPECT_TRUE(peer.RequestsOf("cam").empty());
}

TEST_F(DeviceSetPassword, TheOnvifFormsReportThatTheyDidNothing) {
  struct Case {
    const char* what;
    bool verify;
    const char* wantText;
  } cases[] = {
      {"set password", false, "Failed to set password."},
      {"verify", true, "Failed to connect device."},
  };
  for (const Case& c : cases) {
    uint32_t id = 0;
    // Starting the task succeeds; that nothing was done is reported later, in the task's result
    // message.
    ASSERT_EQ(IPC_OK, c.verify ? ctx->DevReqVerifyDeviceByOnvif(&id, "127.0.0.1", "admin", kCameraPassword)
                               : ctx->DevReqSetPasswordByOnvif(&id, 0, "127.0.0.1", "admin", kCameraPassword,
                                                               kNewPassword));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_ERR, m.iParam0) << c.what;
    EXPECT_EQ(c.wantText, TextOf(m)) << c.what;
  }
  // Looks at the requests of all three devices, not of one.
  EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace device_set_password_test
