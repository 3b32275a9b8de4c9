// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/ssl_client.h"

#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/kit/eventually.h"
#include "tests/kit/fake_resolver.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "tests/kit/peers/tcp_segments.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

void BriefNap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

const kit::TestPki& SslPki() { return kit::TestPki::Shared(); }

class SslClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg = SslContextRegistry::Instance();
    reg->ResetForTest();
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    for (const char* n : {"dev.test.example", "a.b.test.example", "other.test.example"}) {
      dns.Set(n, {"127.0.0.1"});
    }
  }
  void TearDown() override {
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    reg->ResetForTest();
    PlatClockSetManual(0);
  }
  static int ConnectNow(QZ_SSLCLIENT& c) {
    for (int i = 0; i < 5000; ++i) {
      int r = c.Connect();
      if (r != NET_AGAIN) return r;
      BriefNap();
    }
    return NET_AGAIN;
  }
  // Echo peer: answers each read with "pong:" + data, closes (orderly) after "bye".
  static void Echo(kit::KitStream& s) {
    char buf[256];
    for (;;) {
      int n = s.Read(buf, sizeof(buf));
      if (n <= 0) return;
      std::string got(buf, static_cast<size_t>(n));
      s.WriteAll("pong:" + got);
      if (got == "bye") {
        s.Close(true);
        return;
      }
    }
  }
  std::string RecvSome(QZ_SSLCLIENT& c, int* last) {
    char buf[256];
    for (int i = 0; i < 3000; ++i) {
      int r = c.Recv(buf, sizeof(buf));
      *last = r;
      if (r > 0) return std::string(buf, static_cast<size_t>(r));
      if (r != NET_AGAIN) return "";
      BriefNap();
    }
    return "";
  }

  SslContextRegistry* reg = nullptr;
  kit::FakeResolver dns;
};

TEST_F(SslClientTest, TrustedChainConnectsWithSniAndPeerCloseReadsAsClosed) {
  ASSERT_EQ(0, reg->AddDomain("*.test.example", SslPki().CaPem().c_str()));
  kit::LoopbackStreamServer srv;
  srv.SetTls(SslPki().MakeLeaf("dev.test.example", {"DNS:dev.test.example"}));
  int port = srv.Start(&SslClientTest::Echo);
  ASSERT_GT(port, 0);

  QZ_SSLCLIENT c;
  ASSERT_EQ(0, c.Init("https://dev.test.example", port, nullptr));
  ASSERT_EQ(0, ConnectNow(c));
  ASSERT_EQ((std::vector<std::string>{"dev.test.example"}), srv.SniSeen());
  // The same host again keeps the established connection.
  PlatSocket s = c.GetSocket();
  ASSERT_EQ(0, c.Init("dev.test.example", port, nullptr));
  EXPECT_EQ(s, c.GetSocket());

  ASSERT_EQ(3, c.Send("bye", 3));
  int last = 0;
  EXPECT_EQ("pong:bye", RecvSome(c, &last));
  // close_notify from the server: peer closed, like TCP.
  RecvSome(c, &last);
  EXPECT_EQ(NET_PEER_CLOSED, last);
  EXPECT_EQ(0, c.HasSocket());
}

TEST_F(SslClientTest, CertificateChecks) {
  struct Case {
    const char* what;
    const char* host;
    kit::TestCert cert;
    int expect;
  } cases[] = {
      {"name only in subjectAltName", "dev.test.example",
       SslPki().MakeLeaf("Some Device", {"DNS:dev.test.example"}), 0},
      {"wildcard as whole left label", "dev.test.example",
       SslPki().MakeLeaf("", {"DNS:*.test.example"}), 0},
      {"wildcard covers one label only", "a.b.test.example",
       SslPki().MakeLeaf("", {"DNS:*.test.example"}), -1},
      {"unknown CA", "dev.test.example",
       SslPki().MakeLeaf("dev.test.example", {"DNS:dev.test.example"}, true), -1},
      {"wrong name", "dev.test.example",
       SslPki().MakeLeaf("other.test.example", {"DNS:other.test.example"}), -1},
      {"common name ignored when SAN present", "dev.test.example",
       SslPki().MakeLeaf("dev.test.example", {"DNS:other.test.example"}), -1},
      {"expired", "dev.test.example",
       SslPki().MakeLeaf("dev.test.example", {"DNS:dev.test.example"}, false, -1), -1},
  };
  ASSERT_EQ(0, reg->AddDomain("*.test.example", SslPki().CaPem().c_str()));
  for (Case& k : cases) {
    kit::LoopbackStreamServer srv;
    srv.SetTls(k.cert);
    int port = srv.Start(&SslClientTest::Echo);
    QZ_SSLCLIENT c;
    ASSERT_EQ(0, c.Init(k.host, port, nullptr)) << k.what;
    EXPECT_EQ(k.expect, ConnectNow(c)) << k.what;
  }
}

TEST_F(SslClientTest, CatchAllAcceptsSelfSignedOnlyForIpHosts) {
  ASSERT_EQ(0, reg->AddDomain("*", ""));
  kit::LoopbackStreamServer srv;
  srv.SetTls(SslPki().MakeSelfSigned("IPC Camera", {}));
  int port = srv.Start(&SslClientTest::Echo);
  {
    QZ_SSLCLIENT c;
    ASSERT_EQ(0, c.Init("127.0.0.1", port, nullptr));
    EXPECT_EQ(0, ConnectNow(c));
  }
  {
    // A DNS name no pattern covers is checked against the system's roots.
    QZ_SSLCLIENT c;
    ASSERT_EQ(0, c.Init("dev.test.example", port, nullptr));
    EXPECT_EQ(NET_ERROR, ConnectNow(c));
  }
}

TEST_F(SslClientTest, ServerNameSelectsEntryAndCertificateMustBeUnderIt) {
  ASSERT_EQ(0, reg->AddDomain("*.cloud.example", SslPki().CaPem().c_str()));
  kit::LoopbackStreamServer good;
  good.SetTls(SslPki().MakeLeaf("", {"DNS:api.cloud.example"}));
  int goodPort = good.Start(&SslClientTest::Echo);
  kit::LoopbackStreamServer bad;
  bad.SetTls(SslPki().MakeLeaf("", {"DNS:api.elsewhere.example"}));
  int badPort = bad.Start(&SslClientTest::Echo);
  QZ_SSLCLIENT c1;
  ASSERT_EQ(0, c1.Init("127.0.0.1", goodPort, "*.cloud.example"));
  EXPECT_EQ(0, ConnectNow(c1));
  QZ_SSLCLIENT c2;
  ASSERT_EQ(0, c2.Init("127.0.0.1", badPort, "*.CLOUD.example"));
  EXPECT_EQ(NET_ERROR, ConnectNow(c2));
  // Without the server name the IP host has no entry at all.
  QZ_SSLCLIENT c3;
  EXPECT_EQ(NET_ERROR, c3.Init("127.0.0.1", goodPort, nullptr));
}

TEST_F(SslClientTest, RefusedHandshakeIsRetriedOnFreshConnections) {
  ASSERT_EQ(0, reg->AddDomain("*.test.example", SslPki().CaPem().c_str()));
  kit::LoopbackStreamServer srv;
  srv.SetTls(SslPki().MakeLeaf("dev.test.example", {"DNS:dev.test.example"}, true));
  int port = srv.Start(&SslClientTest::Echo);
  QZ_SSLCLIENT c;
  c.SetConnectRetries(3);
  ASSERT_EQ(0, c.Init("dev.test.example", port, nullptr));
  EXPECT_EQ(NET_ERROR, ConnectNow(c));
  EXPECT_TRUE(kit::Eventually([&] { return srv.Accepted() == 4 && srv.FailedHandshakes() == 4; }));
  EXPECT_EQ(4, srv.Accepted());
}

TEST_F(SslClientTest, HandshakeTimesOutOnTheClock) {
  ASSERT_EQ(0, reg->AddDomain("*", ""));
  // A TCP peer that never answers the ClientHello.
  kit::LoopbackStreamServer mute;
  int port = mute.Start([](kit::KitStream& s) {
    char b[512];
    while (s.Read(b, sizeof(b)) > 0) {
    }
  });
  PlatClockSetManual(1);
  QZ_SSLCLIENT c;
  ASSERT_EQ(0, c.Init("127.0.0.1", port, nullptr));
  // The TCP connection comes up, then the handshake waits for the peer.
  ASSERT_TRUE(kit::Eventually([&] {
    EXPECT_EQ(NET_AGAIN, c.Connect());
    return c.GetTlsState() == TLS_STATE_HANDSHAKE;
  }));
  EXPECT_EQ(NET_AGAIN, c.Connect());
  PlatClockAdvanceMs(15001);
  EXPECT_EQ(NET_TIMEOUT, c.Connect());
}

// A TLS 1.3 server sends its session tickets after the handshake: bytes
// with no application data in them. Left to the delayed ACK, they hold the
// server's next small write back (Nagle) for about 40 ms, a stall on the
// first reply of every new connection; the receive that reads them sends
// the ACK itself.
TEST_F(SslClientTest, BytesWithoutApplicationDataAreAcknowledgedAtOnce) {
  ASSERT_EQ(0, reg->AddDomain("*.test.example", SslPki().CaPem().c_str()));
  kit::LoopbackStreamServer srv;
  srv.SetTls(SslPki().MakeLeaf("dev.test.example", {"DNS:dev.test.example"}));
  int port = srv.Start([](kit::KitStream& s) {
    char b[64];
    while (s.Read(b, sizeof(b)) > 0) {
    }
  });
  ASSERT_GT(port, 0);
  // Nothing may be left to acknowledge by the receive: the tickets arrived
  // before the request went out (which then carried the ACK), or the
  // kernel's delayed ACK came first on a loaded machine. Another connection
  // is tried then; without the mend no attempt ever sends a segment.
  bool acked = false;
  for (int attempt = 0; attempt < 20 && !acked; ++attempt) {
    // Each attempt a full handshake, as a new connection's first: a resumed
    // session's tickets come in another rhythm.
    reg->Sessions()->Clear();
    QZ_SSLCLIENT c;
    ASSERT_EQ(0, c.Init("dev.test.example", port, nullptr));
    ASSERT_EQ(0, ConnectNow(c));
    // A request right after the handshake, as a client sends one: the
    // tickets cross it and find the connection in request-reply rhythm.
    ASSERT_EQ(4, c.Send("ping", 4));
    pollfd ready = {c.GetSocket(), POLLIN, 0};
    ASSERT_EQ(1, poll(&ready, 1, 10000));
    int64_t before = kit::TcpSegmentsSent(c.GetSocket());
    ASSERT_GE(before, 0);
    char buf[64];
    ASSERT_EQ(NET_AGAIN, c.Recv(buf, sizeof(buf)));
    acked = kit::TcpSegmentsSent(c.GetSocket()) > before;
  }
  EXPECT_TRUE(acked);
}

}  // namespace

namespace {

TEST_F(SslClientTest, DisabledNameCheckStillVerifiesTheChain) {
  ASSERT_EQ(0, reg->AddDomain("*.test.example", SslPki().CaPem().c_str()));
  reg->DisableCommonNameCheck();
  kit::LoopbackStreamServer wrongName;
  wrongName.SetTls(SslPki().MakeLeaf("", {"DNS:other.test.example"}));
  int p1 = wrongName.Start(&SslClientTest::Echo);
  kit::LoopbackStreamServer unknownCa;
  unknownCa.SetTls(SslPki().MakeLeaf("", {"DNS:dev.test.example"}, true));
  int p2 = unknownCa.Start(&SslClientTest::Echo);
  QZ_SSLCLIENT a;
  ASSERT_EQ(0, a.Init("dev.test.example", p1, nullptr));
  EXPECT_EQ(0, ConnectNow(a));
  QZ_SSLCLIENT b;
  ASSERT_EQ(0, b.Init("dev.test.example", p2, nullptr));
  EXPECT_EQ(NET_ERROR, ConnectNow(b));
}

}  // namespace
