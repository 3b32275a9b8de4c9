// The project's own HTTP and HTTPS clients against the stand-in device, with
// the engine's own password encoder and RSA helper: the stand-in's framing
// and its reading of the keyed and nonce logins agree with the engine's.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <cjson/cJSON.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "tests/kit/fake_resolver.h"
#include "tests/kit/http_drive.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/runtime/tls_peer_key.h"
#include "vms-libs/util/password_encoder.h"
#include "vms-libs/util/rsa_crypt.h"

// A named namespace: the folder's files share one translation unit in a
// batched build.
namespace http_client_device_peer {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

constexpr int kContentTypeHeader = 15;  // the client's header table: Content-Type

// Text that is not JSON gives a null pointer, which Code and Text below accept because cJSON's
// lookups return null for a null object.
JsonPtr Parse(const std::string& text) { return JsonPtr(cJSON_Parse(text.c_str()), cJSON_Delete); }

// A missing or non-numeric code reads as 1, so a broken reply cannot pass for the 0 that the tests
// expect on success.
int Code(const cJSON* reply) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(reply, "error_code");
  return cJSON_IsNumber(v) ? v->valueint : 1;
}

std::string Text(const cJSON* o, const char* name) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, name);
  return cJSON_IsString(v) ? v->valuestring : "";
}

std::string Keyed(const char* password) {
  char out[256];
  EXPECT_EQ(0, EncodePasswordText(password, out));
  return out;
}

// The password is pasted in without JSON escaping, so it must hold no quote or backslash; Base64
// text has neither. The type is sent as a string, so 1 becomes "1".
std::string LoginBody(int type, const std::string& password) {
  return "{\"method\":\"do\",\"login\":{\"username\":\"admin\",\"encrypt_type\":\"" + std::to_string(type) +
         "\",\"password\":\"" + password + "\"}}";
}

class HttpClientDevicePeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SslContextRegistry::Instance()->ResetForTest();
    ASSERT_EQ(0, SslContextRegistry::Instance()->AddDomain("*.test.example", kit::TestPki::Shared().CaPem().c_str()));
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns_);
    dns_.Set("cam.test.example", {"127.0.0.1"});
    peer_.AddDevice("cam", "camera.json", true);
    leaf_ = kit::TestPki::Shared().MakeLeaf("", {"DNS:cam.test.example"});
    ASSERT_TRUE(peer_.Start(&leaf_)) << peer_.Error();
  }
  void TearDown() override {
    // dns_ is destroyed with the fixture, so the process-wide instance must not keep a pointer to
    // it.
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    SslContextRegistry::Instance()->ResetForTest();
  }

  // One keep-alive client of either kind, opened on the camera.
  std::unique_ptr<QZ_HTTPCLIENT> Client(bool https) {
    std::unique_ptr<QZ_HTTPCLIENT> c(https ? new QZ_HTTPSCLIENT() : new QZ_HTTPCLIENT());
    // Only the HTTPS client goes through the host name and so the fake resolver; the plain one
    // connects to the address directly.
    EXPECT_EQ(0, https ? c->Open("https://cam.test.example", peer_.HttpsPort("cam"), nullptr)
                       : c->Open("127.0.0.1", peer_.Port("cam"), nullptr));
    c->ClearHeaders(0);
    c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
    c->SetHeader(kContentTypeHeader, "application/json; charset=UTF-8");
    return c;
  }
  static JsonPtr Post(QZ_HTTPCLIENT& c, const std::string& path, const std::string& body) {
    // These are EXPECT checks because gtest's fatal assertions cannot be used in a function that
    // returns a value. After a failure the caller still gets a reply to inspect, possibly null.
    EXPECT_EQ(0, c.SendRequest(QZ_HTTP_POST, path.c_str(), body.c_str(), static_cast<int>(body.size())));
    EXPECT_EQ(0, kit::DriveHttp(c));
    return Parse(kit::HttpBody(c));
  }

  kit::FakeResolver dns_;
  kit::DevicePeer peer_;
  kit::TestCert leaf_;
};

// A key check that records what it was shown and answers as told.
class RecordingKeyCheck : public TlsPeerKeyCheck {
 public:
  explicit RecordingKeyCheck(int answer) : answer_(answer) {}
  int CheckPeerKey(const unsigned char* hash, const char* host, int port) override {
    ++calls;
    // The hash is binary and may contain zero bytes, so it is copied by length and not as a C
    // string.
    seen.assign(reinterpret_cast<const char*>(hash), TLS_PEER_KEY_HASH_BYTES);
    target = std::string(host) + ":" + std::to_string(port);
    return answer_;
  }
  int calls = 0;
  std::string seen;
  std::string target;

 private:
  int answer_;
};

// The SHA-256 of the certificate's SubjectPublicKeyInfo, as OpenSSL encodes it.
std::string SpkiHashOf(const std::string& certPem) {
  BIO* bio = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  unsigned char* der = nullptr;
  // With der null, OpenSSL allocates the output buffer itself, which is why OPENSSL_free releases
  // it below. The public key pointer belongs to cert and is not freed separately.
  int length = cert != nullptr ? i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der) : -1;
  unsigned char hash[TLS_PEER_KEY_HASH_BYTES] = {};
  unsigned int n = 0;
  if (length > 0) EVP_Digest(der, static_cast<size_t>(length), hash, &n, EVP_sha256(), nullptr);
  OPENSSL_free(der);
  X509_free(cert);
  // If the certificate could not be read, n is still 0 and the result is empty, which never equals
  // a recorded hash of full length.
  return std::string(reinterpret_cast<const char*>(hash), n);
}

TEST_F(HttpClientDevicePeerTest, TheKeyCheckSeesTheServersKeyAndARefusalSendsNothing) {
  const std::string body = LoginBody(1, Keyed("Cam-pass-1"));
  const struct {
    const char* name;
    int answer;
    int result;
    size_t requests;
  } cases[] = {{"accepted", 0, 0, 1}, {"refused", -1, NET_TLS_PEER_KEY_REFUSED, 0}};
  size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the client, so it is destroyed after the client that holds a pointer to it.
    RecordingKeyCheck check(c.answer);
    auto client = Client(true);
    client->SetPeerKeyCheck(&check);
    ASSERT_EQ(0, client->SendRequest(QZ_HTTP_POST, "/stok=/ds", body.c_str(), static_cast<int>(body.size())));
    EXPECT_EQ(c.result, kit::DriveHttp(*client));
    EXPECT_EQ(1, check.calls);
    EXPECT_TRUE(check.seen == SpkiHashOf(leaf_.certPem));
    EXPECT_EQ("cam.test.example:" + std::to_string(peer_.HttpsPort("cam")), check.target);
    if (c.answer != 0) {
      EXPECT_EQ(0, client->GetTransport()->HasSocket());
    }
    // The peer's list grows across cases, so each case counts the difference: 1 - 0 = 1 when
    // accepted, then 1 - 1 = 0 when refused.
    const size_t now = peer_.RequestsOf("cam").size();
    EXPECT_EQ(c.requests, now - before);
    before = now;
  }
  // A plain client has no handshake: the check is never asked.
  RecordingKeyCheck unused(-1);
  auto plain = Client(false);
  // This check would refuse if asked, so the successful login below also shows that it had no say.
  plain->SetPeerKeyCheck(&unused);
  JsonPtr reply = Post(*plain, "/stok=/ds", body);
  EXPECT_EQ(0, Code(reply.get()));
  EXPECT_EQ(0, unused.calls);
}

TEST_F(HttpClientDevicePeerTest, KeyedAndNonceLoginsOnOneConnectionOfEachKind) {
  for (bool https : {false, true}) {
    SCOPED_TRACE(https ? "https" : "http");
    auto c = Client(https);
    // The keyed form the engine makes is the one the stand-in checks.
    JsonPtr keyed = Post(*c, "/stok=/ds", LoginBody(1, Keyed("Cam-pass-1")));
    EXPECT_EQ(0, Code(keyed.get()));
    // The nonce login with the key the challenge carries, bare Base64.
    JsonPtr challenge = Post(*c, "/stok=/ds", "{\"method\":\"do\",\"login\":{}}");
    const cJSON* data = cJSON_GetObjectItemCaseSensitive(challenge.get(), "data");
    const std::string plain = Keyed("Cam-pass-1") + ":" + Text(data, "nonce");
    char cipher[RSA_CIPHER_BASE64_MAX + 1];
    // The result is the Base64 length: a 128-byte cipher block takes 43 groups of 4 characters,
    // 172 in all. The assertion stops the test before an unfilled buffer could be posted.
    ASSERT_EQ(172, RsaPublicEncrypt(Text(data, "key").c_str(), plain.c_str(), static_cast<int>(plain.size()), cipher));
    JsonPtr nonce = Post(*c, "/stok=/ds", LoginBody(2, cipher));
    ASSERT_EQ(0, Code(nonce.get()));
    // Logins go to the path with an empty stok; later requests carry the one the login returned.
    const std::string ds = "/stok=" + Text(nonce.get(), "stok") + "/ds";
    for (int i = 0; i < 2; ++i) {
      JsonPtr got = Post(*c, ds, "{\"method\":\"get\",\"system\":{\"name\":[\"clock_status\"]}}");
      EXPECT_EQ(0, Code(got.get()));
    }
    EXPECT_EQ(1, c->GetTransport()->HasSocket());  // kept alive throughout
  }
  std::vector<kit::DeviceRequestSeen> seen = peer_.RequestsOf("cam");
  // Each kind sends five requests: the keyed login, the challenge, the nonce login and two reads.
  // The plain client runs first, so indexes 0 to 4 are HTTP and 5 to 9 are HTTPS.
  ASSERT_EQ(10u, seen.size());
  EXPECT_FALSE(seen[0].tls);
  EXPECT_TRUE(seen[5].tls);
}

}  // namespace http_client_device_peer
