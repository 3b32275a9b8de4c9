// The engine's own HTTPS client against the stand-in cloud program: the TLS
// and HTTP/1.1 framing the cloud tests of the layers above rely on meet the
// peer's (keep-alive over one handshake, the session cookie header, a held
// answer ending in the client's time-out).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/kit/fake_resolver.h"
#include "tests/kit/http_drive.h"
#include "tests/kit/peers/cloud_peer.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

// The response header table's index of Set-Cookie.
const int kSetCookie = 36;

// A new fixture is built for each test, so the peer and its request log start fresh. The
// certificate registry and the host lookup are process-wide singletons, which is why SetUp and
// TearDown both reset them.
class CloudPeerHttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud_.Start()) << cloud_.Error();
    SslContextRegistry::Instance()->ResetForTest();
    // The peer's own CA is registered for "*.cloud.test", the pattern that aps1.cloud.test falls
    // under.
    ASSERT_EQ(0, SslContextRegistry::Instance()->AddDomain("*.cloud.test", cloud_.CaPem().c_str()));
    ASSERT_EQ(0, SslContextRegistry::Instance()->AddDomain("*", ""));
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns_);
    dns_.Set("aps1.cloud.test", {"127.0.0.1"});
  }
  void TearDown() override {
    // The singleton was handed the address of dns_, a member of this fixture. It must let go of it
    // here, or later lookups would use a destroyed object.
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    SslContextRegistry::Instance()->ResetForTest();
  }
  std::unique_ptr<QZ_HTTPCLIENT> Client() {
    std::unique_ptr<QZ_HTTPCLIENT> c(new QZ_HTTPSCLIENT());
    // The URL names a host, so the connection depends on the dns_ entry that maps it to 127.0.0.1.
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(0, c->Open("https://aps1.cloud.test", cloud_.Port("aps1"), nullptr));
    c->ClearHeaders(0);
    c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
    return c;
  }
  int Post(QZ_HTTPCLIENT& c, const std::string& url, const std::string& body) {
    c.ClearHeaders(0);
    c.SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
    // A failed send gives -1 without waiting for an answer; otherwise the result of driving the
    // exchange is returned, 0 or a code such as NET_TIMEOUT.
    if (c.SendRequest(QZ_HTTP_POST, url.c_str(), body.c_str(), (int)body.size()) != 0) return -1;
    return kit::DriveHttp(c);
  }
  kit::CloudPeer cloud_;
  kit::FakeResolver dns_;
};

TEST_F(CloudPeerHttpsTest, ASignInAndItsFollowingCallsShareOneConnection) {
  auto c = Client();
  ASSERT_EQ(0, Post(*c, "/api/v1/app/vms/login",
                    "{\"username\":\"installer@cloud.test\",\"password\":\"Installer-pass-1\","
                    "\"idmLoginType\":\"KORVATID\"}"));
  int status = 0, sub = 0;
  c->GetStatusCode(&status, &sub);
  EXPECT_EQ(200, status);
  char cookie[QZ_HTTP_VALUE_SIZE] = {};
  ASSERT_EQ(0, c->GetResponseHeader(kSetCookie, cookie));
  std::string session(cookie);
  // Cuts the attributes off, so "VMS_SID=abc; Path=/" becomes "VMS_SID=abc". Without a semicolon,
  // find returns npos and the whole value stays.
  session = session.substr(0, session.find(';'));
  ASSERT_EQ(0u, session.rfind("VMS_SID=", 0));
  // A CloudRequest with just its body filled in serves as a reader for the JSON reply.
  kit::CloudRequest login;
  login.body = kit::HttpBody(*c);
  EXPECT_EQ("0", login.BodyValue("errorCode"));

  // The token is the whole name=value pair, not the value alone.
  ASSERT_EQ(0, Post(*c, "/ipcservice/?token=" + session, "{\"method\":\"requestUrl\",\"params\":{\"type\":\"stun\"}}"));
  kit::CloudRequest stun;
  stun.body = kit::HttpBody(*c);
  EXPECT_EQ("stun-ap.cloud.test", stun.BodyValue("result.url"));
  ASSERT_EQ(0, Post(*c, "/app?token=" + session, "{\"method\":\"getDeviceGroupList\",\"params\":{}}"));
  kit::CloudRequest groups;
  groups.body = kit::HttpBody(*c);
  EXPECT_EQ("0", groups.BodyValue("error_code"));

  std::vector<kit::CloudRequest> seen = cloud_.Requests();
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ("aps1", seen[0].listener);
  EXPECT_EQ("aps1.cloud.test", seen[0].Header("Host"));
  EXPECT_EQ("requestUrl", seen[1].comm);
  EXPECT_EQ("getDeviceGroupList", seen[2].comm);
}

TEST_F(CloudPeerHttpsTest, AHeldAnswerEndsInTheClientsTimeOut) {
  // The rule has to be in place before the request it is meant to hold.
  ASSERT_TRUE(cloud_.SetFaults("{\"rules\":[{\"path\":\"/querySwitch\",\"fault\":\"hold\"}]}"));
  auto c = Client();
  c->SetRecvTimeout(300);
  EXPECT_EQ(NET_TIMEOUT, Post(*c, "/querySwitch", "{}"));
  // The client gives up by itself, so wait until the peer has logged the request before indexing
  // the log.
  ASSERT_TRUE(cloud_.WaitForRequests(1));
  EXPECT_EQ("hold", cloud_.Requests()[0].fault);
  EXPECT_EQ(0, cloud_.Requests()[0].status);
}

}  // namespace
