// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/ssl_session_cache.h"

#include <openssl/ssl.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/kit/fake_resolver.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/ssl_client.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace ssl_session_cache_test {

void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

class SslSessionCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reg = SslContextRegistry::Instance();
    reg->ResetForTest();
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    for (const char* n : {"dev.test.example", "other.test.example"}) dns.Set(n, {"127.0.0.1"});
    ASSERT_EQ(0, reg->AddDomain("*.test.example", kit::TestPki::Shared().CaPem().c_str()));
    srv.SetTls(kit::TestPki::Shared().MakeLeaf("", {"DNS:dev.test.example", "DNS:other.test.example"}));
    port = srv.Start([](kit::KitStream& s) {
      char buf[64];
      for (int n; (n = s.Read(buf, sizeof(buf))) > 0;) s.WriteAll("pong:" + std::string(buf, (size_t)n));
    });
    ASSERT_GT(port, 0);
  }
  void TearDown() override {
    srv.Stop();
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    reg->ResetForTest();
  }
  // Connects, then one exchange: the server's session tickets come in
  // after the handshake, read with the first reply. The connection's
  // SessionReused, or -1 when something failed.
  int Exchange(QZ_SSLCLIENT& c, const char* host) {
    if (c.Init(host, port, nullptr) != 0) return -1;
    int r = NET_AGAIN;
    for (int i = 0; i < 5000 && r == NET_AGAIN; ++i, Nap()) r = c.Connect();
    if (r != 0 || c.Send("ping", 4) != 4) return -1;
    char buf[64];
    r = NET_AGAIN;
    for (int i = 0; i < 5000 && r == NET_AGAIN; ++i, Nap()) r = c.Recv(buf, sizeof(buf));
    if (r != 9 || std::string(buf, 9) != "pong:ping") return -1;
    return c.SessionReused();
  }

  SslContextRegistry* reg = nullptr;
  kit::FakeResolver dns;
  kit::LoopbackStreamServer srv;
  int port = -1;
};

TEST_F(SslSessionCacheTest, SecondConnectionToTheSameHostResumes) {
  QZ_SSLCLIENT first;
  ASSERT_EQ(0, Exchange(first, "dev.test.example"));
  EXPECT_GT(reg->Sessions()->Count(), 0);
  // A rebuilt client, the first still open: no full handshake.
  QZ_SSLCLIENT second;
  EXPECT_EQ(1, Exchange(second, "https://dev.test.example"));
  // Each connection brings fresh tickets, so a third resumes too.
  first.Close();
  QZ_SSLCLIENT third;
  EXPECT_EQ(1, Exchange(third, "dev.test.example"));
  EXPECT_EQ(3, srv.Handshakes());
  EXPECT_LE(reg->Sessions()->Count(), SSL_SESSION_CACHE_PER_KEY);
}

TEST_F(SslSessionCacheTest, AnotherHostOrAFreshRegistryMakesAFullHandshake) {
  QZ_SSLCLIENT first;
  ASSERT_EQ(0, Exchange(first, "dev.test.example"));
  // The same server and port under another name: verified anew.
  QZ_SSLCLIENT other;
  EXPECT_EQ(0, Exchange(other, "other.test.example"));
  // Trust registered again: nothing kept from the old contexts.
  reg->ResetForTest();
  EXPECT_EQ(0, reg->Sessions()->Count());
  ASSERT_EQ(0, reg->AddDomain("*.test.example", kit::TestPki::Shared().CaPem().c_str()));
  QZ_SSLCLIENT again;
  EXPECT_EQ(0, Exchange(again, "dev.test.example"));
}

TEST_F(SslSessionCacheTest, KeysAreBoundedAndTooLongOnesRefused) {
  char key[SSL_SESSION_KEY_SIZE];
  EXPECT_EQ(0, SslSessionCache::MakeKey(key, sizeof(key), this, "dev.test.example", 443, nullptr, 3));
  EXPECT_NE(nullptr, strstr(key, "|dev.test.example:443||3"));
  std::string longHost(SSL_SESSION_KEY_SIZE, 'a');
  EXPECT_EQ(-1, SslSessionCache::MakeKey(key, sizeof(key), this, longHost.c_str(), 443, nullptr, 3));
  EXPECT_STREQ("", key);
  EXPECT_EQ(-1, SslSessionCache::MakeKey(key, sizeof(key), this, nullptr, 443, nullptr, 3));
}

TEST_F(SslSessionCacheTest, CapacityAndPerKeyBoundsHold) {
  SslSessionCache cache;
  // Three sessions for one key keep the newest two.
  for (int i = 0; i < 3; ++i) cache.Store("one", SSL_SESSION_new());
  EXPECT_EQ(SSL_SESSION_CACHE_PER_KEY, cache.CountFor("one"));
  // Many keys: never more than the capacity, the oldest going first.
  for (int i = 0; i < SSL_SESSION_CACHE_CAPACITY + 5; ++i) {
    cache.Store(("key" + std::to_string(i)).c_str(), SSL_SESSION_new());
  }
  EXPECT_EQ(SSL_SESSION_CACHE_CAPACITY, cache.Count());
  EXPECT_EQ(0, cache.CountFor("one"));
  EXPECT_EQ(0, cache.CountFor("key0"));
  EXPECT_EQ(1, cache.CountFor(("key" + std::to_string(SSL_SESSION_CACHE_CAPACITY + 4)).c_str()));
  // A TLS 1.2 session is offered and stays; the SSL object holds its own reference.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(ctx);
  EXPECT_EQ(1, cache.Offer(ssl, "key6"));
  EXPECT_STREQ("key6", SslSessionCache::KeyOf(ssl));
  EXPECT_EQ(1, cache.CountFor("key6"));
  SSL_free(ssl);
  ssl = SSL_new(ctx);
  EXPECT_EQ(0, cache.Offer(ssl, "none"));
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  cache.Clear();  // every session freed (the leak check sees the rest)
  EXPECT_EQ(0, cache.Count());
}

}  // namespace ssl_session_cache_test
