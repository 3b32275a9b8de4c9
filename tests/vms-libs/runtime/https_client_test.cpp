// orvex-test-label: tsan
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/kit/fake_resolver.h"
#include "tests/kit/http_drive.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/ssl_client.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

using kit::HttpReply;
using kit::HttpRequestSeen;
using Framing = kit::HttpReply::Framing;

// The certificate authority is shared by the whole test program, so the leaf a server presents and
// the CA the client registers in SetUp come from the same source.
const kit::TestPki& Pki() { return kit::TestPki::Shared(); }

class HttpsClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is a process-wide singleton, so entries left by another test would otherwise
    // still be in force here. TearDown resets it again for the tests that follow.
    SslContextRegistry::Instance()->ResetForTest();
    ASSERT_EQ(0, SslContextRegistry::Instance()->AddDomain("*.test.example", Pki().CaPem().c_str()));
    ASSERT_EQ(0, SslContextRegistry::Instance()->AddDomain("*", ""));
    // The resolver singleton is handed a pointer to the fixture's own dns member. TearDown must
    // clear it before the fixture is destroyed, or later lookups would use a dangling pointer.
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    dns.Set("web.test.example", {"127.0.0.1"});
  }
  void TearDown() override {
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    SslContextRegistry::Instance()->ResetForTest();
  }
  // Returns a client that is already open on the given port, with only the Connection header set,
  // if asked for. The checks are EXPECT because ASSERT needs a function returning void.
  std::unique_ptr<QZ_HTTPCLIENT> Client(int port, bool keepAlive) {
    std::unique_ptr<QZ_HTTPCLIENT> c(new QZ_HTTPSCLIENT());
    EXPECT_NE(nullptr, dynamic_cast<QZ_SSLCLIENT*>(c->GetTransport()));
    EXPECT_EQ(0, c->Open("https://web.test.example", port, nullptr));
    c->ClearHeaders(0);
    if (keepAlive) c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
    return c;
  }
  kit::FakeResolver dns;
};

TEST_F(HttpsClientTest, KeepAliveRequestsShareOneHandshake) {
  kit::HttpResponder http;
  HttpReply chunked;
  chunked.body = std::string(5000, 'z');
  chunked.framing = Framing::kChunked;
  // 5000 bytes in chunks of 999 make five full chunks and a last one of 5. The trailer follows the
  // body, and all of it must be consumed before the next reply on the same connection can be
  // parsed.
  chunked.chunkSize = 999;
  chunked.trailers = "X-T: 1\r\n";
  http.On("/c", [chunked](const HttpRequestSeen&) { return chunked; });
  http.Static("/s", "sized");
  int port = http.StartTls(Pki().MakeLeaf("", {"DNS:web.test.example"}));
  auto c = Client(port, true);
  for (int i = 0; i < 3; ++i) {
    // Opening again for the same host and port must keep the live connection. Three rounds of two
    // requests therefore end with a single handshake below.
    ASSERT_EQ(0, c->Open("https://web.test.example", port, nullptr));
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/c", nullptr, 0));
    ASSERT_EQ(0, kit::DriveHttp(*c));
    EXPECT_EQ(std::string(5000, 'z'), kit::HttpBody(*c));
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/s", nullptr, 0));
    ASSERT_EQ(0, kit::DriveHttp(*c));
    EXPECT_EQ("sized", kit::HttpBody(*c));
  }
  EXPECT_EQ(1, http.Server().Handshakes());
  EXPECT_EQ((std::vector<std::string>{"web.test.example"}), http.Server().SniSeen());
  EXPECT_EQ("web.test.example", http.Requests()[0].Header("Host"));
}

TEST_F(HttpsClientTest, CloseDelimitedBodyEndsWithTheOrderlyClose) {
  kit::HttpResponder http;
  http.On("/orderly", [](const HttpRequestSeen&) {
    HttpReply r;
    r.body = "all of it";
    r.framing = Framing::kCloseDelimited;
    return r;
  });
  http.On("/cut", [](const HttpRequestSeen&) {
    HttpReply r;
    r.body = "maybe not all";
    r.framing = Framing::kCloseDelimited;
    r.abortive = true;  // no close_notify: the end cannot be told from a cut
    return r;
  });
  int port = http.StartTls(Pki().MakeLeaf("", {"DNS:web.test.example"}));
  {
    auto c = Client(port, false);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/orderly", nullptr, 0));
    EXPECT_EQ(0, kit::DriveHttp(*c));
    EXPECT_EQ("all of it", kit::HttpBody(*c));
  }
  {
    // The same reply gives a different result once the client has asked for keep-alive: the close
    // is reported as NET_PEER_CLOSED, although the body is complete.
    auto c = Client(port, true);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/orderly", nullptr, 0));
    EXPECT_EQ(NET_PEER_CLOSED, kit::DriveHttp(*c));
    EXPECT_EQ("all of it", kit::HttpBody(*c));
  }
  {
    auto c = Client(port, false);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/cut", nullptr, 0));
    EXPECT_EQ(NET_ERROR, kit::DriveHttp(*c));
  }
}

TEST_F(HttpsClientTest, UntrustedServerFailsTheRequest) {
  kit::HttpResponder http;
  http.Static("/", "never");
  int port = http.StartTls(Pki().MakeLeaf("", {"DNS:web.test.example"}, true));
  auto c = Client(port, false);
  // Queuing the request succeeds, as the handshake only fails while the client is being driven.
  // The zero request count shows that nothing was sent to the rejected server.
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
  EXPECT_EQ(NET_ERROR, kit::DriveHttp(*c));
  EXPECT_EQ(0u, http.RequestCount());
}

TEST_F(HttpsClientTest, RedirectToPlainHttpIsRefused) {
  kit::HttpResponder http;
  http.Redirect("/", "http://web.test.example/");
  int port = http.StartTls(Pki().MakeLeaf("", {"DNS:web.test.example"}));
  auto c = Client(port, false);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
  EXPECT_EQ(NET_ERROR, kit::DriveHttp(*c));
  // The one request counted is the one that fetched the redirect.
  EXPECT_EQ(1u, http.RequestCount());
}

}  // namespace
