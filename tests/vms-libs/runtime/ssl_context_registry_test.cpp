/*
 * Checks how hosts are matched to registered patterns and what SSL object a match gives. AddDomain
 * stores a pattern with its CA certificates, FindEntry picks the entry for a host or server name,
 * and NewSsl sets up server name and verification from it. The registry is one shared instance, so
 * the fixture resets it before and after each test; the pattern test calls a static function and
 * needs no fixture.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/ssl_context_registry.h"

#include <openssl/ssl.h>

#include "tests/kit/peers/loopback_tls_server.h"

namespace {

class SslRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { reg = SslContextRegistry::Instance(); reg->ResetForTest(); }
  void TearDown() override { reg->ResetForTest(); }
  SslContextRegistry* reg = nullptr;
};

// Unlike a certificate wildcard, the star here may span several labels, as in a.b.example.com. The
// dot after it must match too, which rules out both example.com and badexample.com. A pattern
// without a star must equal the whole host.
TEST(SslPatternTest, HostMatchingIsOnLabelBoundaries) {
  struct Case {
    const char* pattern;
    const char* host;
    int covers;
  } cases[] = {
      {"*.example.com", "a.example.com", 1},
      {"*.example.com", "a.b.example.com", 1},
      {"*.example.com", "A.EXAMPLE.COM", 1},
      {"*.example.com", "example.com", 0},
      {"*.example.com", "badexample.com", 0},
      {"*.example.com", "a.example.com.evil.net", 0},
      {"*.example.com", "xa.example.comx", 0},
      {"*", "anything.at.all", 1},
      {"*", "192.168.1.10", 1},
      {"192.168.1.10", "192.168.1.10", 1},
      {"192.168.1.10", "192.168.1.100", 0},
      {"192.168.1.10", "1192.168.1.10", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.covers, SslContextRegistry::PatternCoversHost(c.pattern, c.host))
        << c.pattern << " vs " << c.host;
  }
}

TEST_F(SslRegistryTest, AddDomainRefusesCoveredPatterns) {
  EXPECT_EQ(-1, reg->AddDomain(nullptr, ""));
  EXPECT_EQ(-1, reg->AddDomain("*.a.example", nullptr));
  // The order of calls matters from here on: each refusal below depends on a pattern accepted
  // earlier.
  EXPECT_EQ(0, reg->AddDomain("*.a.example", ""));
  EXPECT_EQ(-1, reg->AddDomain("*.a.example", ""));       // the same again
  EXPECT_EQ(-1, reg->AddDomain("*.sub.a.example", ""));   // a sub-domain
  EXPECT_EQ(-1, reg->AddDomain("host.a.example", ""));    // a host inside
  EXPECT_EQ(0, reg->AddDomain("*.b.example", ""));        // unrelated
  EXPECT_EQ(0, reg->AddDomain("*.xa.example", ""));       // only a substring of the first
  EXPECT_EQ(0, reg->AddDomain("10.0.0.5", ""));
  // The catch-all covers every host, so it has to be added last; later patterns are refused.
  EXPECT_EQ(0, reg->AddDomain("*", ""));
  EXPECT_EQ(-1, reg->AddDomain("*.c.example", ""));       // nothing after "*"
  EXPECT_EQ(-1, reg->AddDomain("10.0.0.6", ""));
}

TEST_F(SslRegistryTest, FindEntryTakesFirstCoveringPatternOrServerName) {
  const kit::TestPki& pki = kit::TestPki::Shared();
  ASSERT_EQ(0, reg->AddDomain("*.cloud.example", pki.CaPem().c_str()));
  // The second PEM text adds to the first, hence the caCount of 2 below against 1 for the cloud
  // entry.
  ASSERT_EQ(0, reg->AddDomain("*.relay.example", pki.CaPem().c_str(), pki.UnknownCaPem().c_str()));
  SslRegistryEntry* cloud = reg->FindEntry("api.cloud.example", nullptr);
  ASSERT_NE(nullptr, cloud);
  EXPECT_STREQ("*.cloud.example", cloud->pattern);
  EXPECT_EQ(1, cloud->caCount);
  EXPECT_EQ(0, cloud->acceptAll);
  // The scheme is dropped before matching, so a URL finds the same entry as its bare host.
  SslRegistryEntry* relay = reg->FindEntry("https://r1.relay.example", nullptr);
  ASSERT_NE(nullptr, relay);
  EXPECT_EQ(2, relay->caCount);
  // No entry covers a foreign host while "*" is absent: no SSL object.
  EXPECT_EQ(nullptr, reg->FindEntry("camera.local", nullptr));
  EXPECT_EQ(nullptr, reg->NewSsl("camera.local", nullptr));
  // A server name equal to a pattern (any case) picks that entry.
  EXPECT_EQ(relay, reg->FindEntry("10.1.2.3", "*.RELAY.example"));
  ASSERT_EQ(0, reg->AddDomain("*", ""));
  SslRegistryEntry* all = reg->FindEntry("camera.local", nullptr);
  ASSERT_NE(nullptr, all);
  EXPECT_EQ(1, all->acceptAll);
  // The earlier pattern still wins over the catch-all. Equal pointers also show that adding
  // entries leaves existing ones in place.
  EXPECT_EQ(cloud, reg->FindEntry("api.cloud.example", nullptr));
}

TEST_F(SslRegistryTest, NewSslSetsServerNameAndVerification) {
  const kit::TestPki& pki = kit::TestPki::Shared();
  ASSERT_EQ(0, reg->AddDomain("*.cloud.example", pki.CaPem().c_str()));
  // Gives the two hosts further down an entry; without one NewSsl returns null.
  ASSERT_EQ(0, reg->AddDomain("*", ""));
  SSL* verified = reg->NewSsl("https://api.cloud.example", nullptr);
  ASSERT_NE(nullptr, verified);
  EXPECT_STREQ("api.cloud.example", SSL_get_servername(verified, TLSEXT_NAMETYPE_host_name));
  EXPECT_EQ(SSL_VERIFY_PEER, SSL_get_verify_mode(verified));
  // The caller owns the object NewSsl returns and must free it.
  SSL_free(verified);
  // An IP host under the catch-all accepts what it is given; a DNS name
  // under it is verified (system roots) all the same.
  SSL* device = reg->NewSsl("127.0.0.20", nullptr);
  ASSERT_NE(nullptr, device);
  // The callback is compared because it is what tells accepting any certificate from real
  // verification.
  EXPECT_EQ(&SslContextRegistry::AcceptAllCallback, SSL_get_verify_callback(device));
  SSL_free(device);
  SSL* dns = reg->NewSsl("unlisted.example.org", nullptr);
  ASSERT_NE(nullptr, dns);
  EXPECT_EQ(&SslContextRegistry::VerifyCallback, SSL_get_verify_callback(dns));
  SSL_free(dns);
}

}  // namespace
