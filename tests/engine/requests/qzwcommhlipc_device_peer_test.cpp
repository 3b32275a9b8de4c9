// orvex-test-label: tsan
// The device request object end to end through the comm core against the
// stand-in device: the login and its session path, a refused login's
// reason, the challenge, the factory-password status, a recorder channel's
// request forwarded by the recorder, a passthrough of the cloud comm, and a
// device reached over HTTPS.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/device_peer_suite.h"
#include "tests/engine/requests/ipc_request_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/password_encoder.h"

namespace {

using ipckit::kDirect;


// The peer is started once and shared by the tests of this suite, while a test makes its own
// request objects. A login in one test therefore leaves no session in the object of the next.
class DeviceOverPeer : public DevicePeerSuite {
 protected:
  static void SetUpTestSuite() {
    StartPeer([](kit::DevicePeer* peer) {
      peer->AddDevice("cam", "camera.json");
      peer->AddDevice("fresh", "camera-unactivated.json");
      peer->AddDevice("nvr", "recorder.json");
      return true;
    });
  }

  // The device object for a stand-in device, with a cloud comm pointed at
  // the same port (whose passthrough path the stand-in serves).
  std::unique_ptr<ipckit::Objects> For(const char* device, bool cloud = false) {
    int port = peer_->Port(device);
    return std::unique_ptr<ipckit::Objects>(new ipckit::Objects(cloud, cloud, port, port));
  }
  // Ticks engine until the reply of id is posted: its value (the device's
  // code), or 1 when none came.
  static int Result(QZWCOMMUNICATION* engine, ipckit::Objects* o, int id) {
    // An id that is not positive means nothing was queued, so there is no reply to wait for. The
    // failure is noted and 1 goes back, which the callers' checks against a device code do not
    // match.
    EXPECT_GT(id, 0);
    if (id <= 0) return 1;
    int code = 1;
    // EXPECT and not ASSERT, since gtest's ASSERT macros can stand only in functions that return
    // void. When no reply comes, code still holds the 1 set above, so a missing reply cannot pass
    // for success.
    EXPECT_EQ(0, reqtest::RunToResult(engine, &o->replies, id, &code));
    return code;
  }
  // Encodes the plain password first, as the device object is given the encoded form, then ticks
  // the device's own comm until the reply is in. After a return of 0 the caller can read the
  // session token at once.
  static int Login(ipckit::Objects* o, const char* user, const char* password) {
    char keyed[64];
    EncodePasswordText(password, keyed);
    return Result(o->device->GetComm(), o, o->device->Login(user, keyed, 1, &o->replies.q, kDirect));
  }
  static std::string Text(QZWCOMMUNICATION* e, int id, const char* key, const char* group) {
    std::string text;
    // The return value is dropped on purpose: a value that is not found leaves text empty, and the
    // caller's comparison with the expected name then fails.
    e->GetGroupValueStringAt(&text, -1, key, group, id, nullptr);
    return text;
  }

};

TEST_F(DeviceOverPeer, LoginTakesTheSessionAndLaterRequestsCarryIt) {
  auto o = For("cam");
  QZWCOMMUNICATION* e = o->device->GetComm();
  ASSERT_EQ(0, Login(o.get(), "admin", "Cam-pass-1"));
  char token[QZWCOMM_TOKEN_SIZE];
  e->GetToken(token);
  // An empty token would make the path expected below "/stok=/ds", which says nothing about a
  // session, so the test stops here.
  ASSERT_NE('\0', token[0]);
  int id = o->device->SendDeviceRequest(QZWCOMM_METHOD_GET, "sys", 5000, "system", &o->replies.q, -1, kDirect);
  ASSERT_EQ(0, Result(e, o.get(), id));
  EXPECT_EQ("Front door", Text(e, id, "dev_name", "sys"));
  // The newest record is compared and the records are not counted, since the peer serves the whole
  // suite. A token of "c0ffee" would have to show up there as "/stok=c0ffee/ds".
  std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf("cam");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(std::string("/stok=") + token + "/ds", seen.back().path);
}

// The refusal shows at two levels: the posted result is the general unauthorized value, while the
// device's own code, -40401, is read from the reply's data by request id. No session may be left
// behind.
TEST_F(DeviceOverPeer, ARefusedLoginTellsTheDevicesReason) {
  auto o = For("cam");
  char keyed[64];
  EncodePasswordText("not-it", keyed);
  int id = o->device->Login("admin", keyed, 1, &o->replies.q, kDirect);
  EXPECT_EQ(QZWCOMM_UNAUTHORIZED_VALUE, Result(o->device->GetComm(), o.get(), id));
  EXPECT_EQ(-40401, o->device->GetDataCode(id));
  EXPECT_EQ(0, o->device->IsLoggedIn());
}

TEST_F(DeviceOverPeer, TheChallengeGivesTheStrongestTypeTheKeyAndANonce) {
  auto o = For("cam");
  int id = o->device->LoginRequestNonce(&o->replies.q, kDirect);
  // A refusal is the expected answer here: the device sends its challenge inside the -40401 reply.
  // So the request's result is an error while the parser below still returns 0.
  EXPECT_EQ(-40401, Result(o->device->GetComm(), o.get(), id));
  char key[QZW_LOGIN_KEY_SIZE] = "", nonce[QZW_LOGIN_NONCE_SIZE] = "";
  int type = 0, secLeft = -1;
  // The group is not wanted and null is passed for it. The other outputs start empty or at values
  // that differ from the expected ones, so what is checked afterwards was written by the parser.
  EXPECT_EQ(0, o->device->OnLoginRequestNonce(id, nullptr, &type, key, nonce, &secLeft));
  EXPECT_EQ(2, type);
  EXPECT_EQ(peer_->PublicKeyBase64("cam"), key);
  // The nonce's text is not known beforehand, so the test asks just that one came.
  EXPECT_NE('\0', nonce[0]);
}

// The request itself succeeds for both devices; the difference lies in the status within the
// reply, -40405 for the unactivated one and 0 for the other. The query is made without a login and
// goes to its own path.
TEST_F(DeviceOverPeer, TheFactoryPasswordStatusOfEachDevice) {
  struct Case {
    const char* device;
    int status;
  } cases[] = {{"fresh", -40405}, {"cam", 0}};
  for (const Case& c : cases) {
    auto o = For(c.device);
    int id = o->device->GetIPCPasswordStatus(&o->replies.q, kDirect);
    EXPECT_EQ(0, Result(o->device->GetComm(), o.get(), id)) << c.device;
    // Starts at 7, which neither row expects, so a parser that wrote nothing would be noticed.
    int status = 7;
    EXPECT_EQ(0, o->device->OnGetIPCPasswordStatus(id, &status));
    EXPECT_EQ(c.status, status) << c.device;
    EXPECT_EQ("/factory_default", peer_->RequestsOf(c.device).back().path);
  }
}

TEST_F(DeviceOverPeer, ARecorderChannelIsReachedByTheRecordersForward) {
  auto o = For("nvr");
  QZWCOMMUNICATION* e = o->device->GetComm();
  // The login is made with the recorder, not with the camera behind it; the channel's request then
  // travels in this session.
  ASSERT_EQ(0, Login(o.get(), "admin", "Nvr-pass-1"));
  // The 2 in the route is the channel, matching the peer's record "nvr/ch2". The id returned is
  // that of the inner request, so the reply and its values are found under it and not under the
  // forward that carries it.
  int id = o->device->SendDeviceRequest(QZWCOMM_METHOD_GET, "sys", 5000, "system", &o->replies.q, -1,
                                        DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 1));
  ASSERT_EQ(0, Result(e, o.get(), id));
  EXPECT_EQ("Channel 2 camera", Text(e, id, "dev_name", "sys"));
  std::vector<kit::DeviceRequestSeen> inner = peer_->RequestsOf("nvr/ch2");
  ASSERT_FALSE(inner.empty());
  EXPECT_EQ("forward", inner.back().via);
}

TEST_F(DeviceOverPeer, ACloudSessionCarriesTheRequestByPassthrough) {
  auto o = For("cam", true);
  o->device->SetVmsDeviceId(1001);
  int id = o->device->SendDeviceRequest(QZWCOMM_METHOD_GET, "sys", 5000, "system", &o->replies.q, -1,
                                        DeviceRouteOf(DEVICE_ROUTE_FOLLOW_CLOUD, -1, 0));
  // The cloud comm is the one ticked, as it does the sending. The reply is nevertheless read from
  // the device's comm on the next line, under the same id.
  ASSERT_EQ(0, Result(o->cloud.get(), o.get(), id));
  EXPECT_EQ("Front door", Text(o->device->GetComm(), id, "dev_name", "sys"));
  std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf("cam");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("passthrough", seen.back().via);
  EXPECT_TRUE(o->device->GetComm()->IsIdle());  // nothing went to the device directly
}

TEST_F(DeviceOverPeer, NoPasswordKeyOrSessionReachesTheDebugLog) {
  kit::LogCapture log("orvex-ipc-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(log.Opened());
  QZWLogSetModule(1, QZWLOG_MOD_COMM);
  // Starts with the fixed texts; the encoded recorder password and the session token are added
  // below once they are known.
  std::vector<std::string> secrets = {"Zz-secret-9", "Yy-secret-8", "pg_sxijkzwb"};
  {
    // The objects live in this inner block, so they are destroyed before the log is read and lines
    // written during their teardown are searched too.
    auto nvr = For("nvr");
    nvr->device->GetComm()->SetLogLevel(QZWLOG_DEBUG);
    char keyed[64];
    EncodePasswordText("Nvr-pass-1", keyed);
    secrets.push_back(keyed);
    ASSERT_EQ(0, Login(nvr.get(), "admin", "Nvr-pass-1"));
    char token[QZWCOMM_TOKEN_SIZE];
    nvr->device->GetComm()->GetToken(token);
    secrets.push_back(token);
    // A user check of a recorder's camera, carried in the forward.
    int id = nvr->device->CheckUserInfo("admin", "Zz-secret-9", 1, nullptr, 0, &nvr->replies.q,
                                        DeviceRouteOf(DEVICE_ROUTE_DIRECT, 2, 1));
    // The device's code does not matter here and is dropped. The request has to run to its reply
    // so that both directions had their chance to be logged.
    Result(nvr->device->GetComm(), nvr.get(), id);
    auto fresh = For("fresh");
    fresh->device->GetComm()->SetLogLevel(QZWLOG_DEBUG);
    Result(fresh->device->GetComm(), fresh.get(), fresh->device->LoginNoPassword("admin", 1, &fresh->replies.q, kDirect));
    // And one passed through by the cloud comm.
    auto cam = For("cam", true);
    // For a passthrough the cloud comm sends the body, so it is the cloud comm's level that is
    // raised and not the device comm's.
    cam->cloud->SetLogLevel(QZWLOG_DEBUG);
    cam->device->SetVmsDeviceId(1001);
    id = cam->device->CheckUserInfo("admin", "Yy-secret-8", 1, nullptr, 0, &cam->replies.q,
                                    DeviceRouteOf(DEVICE_ROUTE_VIA_CLOUD, -1, 0));
    Result(cam->cloud.get(), cam.get(), id);
  }
  const std::string text = log.Text();
  // An empty log would hold no secret either, so the searches below prove something only once
  // request bodies are known to be in the text.
  EXPECT_NE(std::string::npos, text.find("[Request]"));  // the bodies were logged, masked
  for (const std::string& s : secrets) {
    // An empty string is found at position 0 of any text, so a token that never came would look
    // like a leak. This stops with the real cause instead.
    ASSERT_FALSE(s.empty());
    // The message gives the length of the secret and not its text, which keeps a failing run from
    // printing it.
    EXPECT_EQ(std::string::npos, text.find(s)) << "a secret of " << s.size() << " characters is in the log";
  }
}

// A device whose record says it supports HTTPS: the object made with the
// HTTPS bits logs in and sends its later requests over TLS, on the same
// session path.
class DeviceOverPeerTls : public reqtest::LoopbackTlsTest {};

TEST_F(DeviceOverPeerTls, AnHttpsDeviceIsReachedOverTlsOnItsSessionPath) {
  // The certificate carries the loopback address as an alternative name, so a check against the
  // address can succeed. It is declared before the peer that gets its pointer and is therefore
  // destroyed after it.
  kit::TestCert leaf = kit::TestPki::Shared().MakeLeaf("cam.test", {"IP:127.0.0.1"});
  kit::DevicePeer peer;
  peer.AddDevice("cam", "camera.json", /*https=*/true);
  ASSERT_TRUE(peer.Start(&leaf)) << peer.Error();
  ASSERT_GT(peer.HttpsPort("cam"), 0);
  ipckit::Objects o(false, false, peer.HttpsPort("cam"), 80, QZWCOMMHLIPC_PROTOCOL_HTTPS);
  QZWCOMMUNICATION* e = o.device->GetComm();
  EXPECT_EQ(QZWCOMMHLIPC_PROTOCOL_HTTPS, e->iProtocol);
  char keyed[64];
  EncodePasswordText("Cam-pass-1", keyed);
  int code = 1;
  int id = o.device->Login("admin", keyed, 1, &o.replies.q, kDirect);
  ASSERT_GT(id, 0);
  ASSERT_EQ(0, reqtest::RunToResult(e, &o.replies, id, &code));
  ASSERT_EQ(0, code);
  char token[QZWCOMM_TOKEN_SIZE];
  e->GetToken(token);
  ASSERT_NE('\0', token[0]);
  id = o.device->SendDeviceRequest(QZWCOMM_METHOD_GET, "sys", 5000, "system", &o.replies.q, -1, kDirect);
  ASSERT_GT(id, 0);
  // The login left 0 here. Setting it back to 1 keeps that old 0 from being read as the second
  // request's success.
  code = 1;
  ASSERT_EQ(0, reqtest::RunToResult(e, &o.replies, id, &code));
  EXPECT_EQ(0, code);
  std::vector<kit::DeviceRequestSeen> seen = peer.RequestsOf("cam");
  // This peer belongs to the test alone, so the count can be exact: the login and the one read. A
  // repeated request or a plain-HTTP attempt the peer recorded would show up here.
  ASSERT_EQ(2u, seen.size());
  for (const kit::DeviceRequestSeen& r : seen) EXPECT_TRUE(r.tls) << r.path;
  EXPECT_EQ("/", seen.front().path);  // the login, before a session
  EXPECT_EQ(std::string("/stok=") + token + "/ds", seen.back().path);
}

}  // namespace
