// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/http_digest.h"

#include <string.h>

#include <map>
#include <memory>
#include <string>

#include "tests/kit/full_match.h"
#include "tests/kit/http_drive.h"
#include "tests/kit/peers/http_responder.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/password_encoder.h"

namespace {

using kit::HttpReply;
using kit::HttpRequestSeen;

std::string Encoded(const char* password) {
  char out[64];
  EncodePasswordText(password, out);
  return out;
}

// name -> value of an Authorization value's fields (quotes removed).
std::map<std::string, std::string> Fields(const std::string& auth) {
  std::map<std::string, std::string> m;
  size_t i = 0;
  while (i < auth.size()) {
    size_t name = i;
    while (i < auth.size() && auth[i] >= 'a' && auth[i] <= 'z') ++i;
    if (i == name || i >= auth.size() || auth[i] != '=') {
      i = i == name ? i + 1 : i;
      continue;
    }
    std::string key = auth.substr(name, i - name);
    size_t end;
    if (++i < auth.size() && auth[i] == '"') {
      end = auth.find('"', ++i);
      if (end == std::string::npos) end = auth.size();
      m[key] = auth.substr(i, end - i);
      ++end;
    } else {
      end = auth.find_first_of(", ", i);
      if (end == std::string::npos) end = auth.size();
      m[key] = auth.substr(i, end - i);
    }
    i = end;
  }
  return m;
}

TEST(HttpDigestTest, Rfc2617Vector) {
  char ha1[DIGEST_HEX_SIZE];
  char resp[DIGEST_HEX_SIZE];
  ASSERT_EQ(0, DigestCalcHA1("MD5", "Mufasa", "testrealm@host.com", "Circle Of Life",
                             "dcd98b7102dd2f0e8b11d0f600bfb0c093", "0a4f113b", ha1));
  ASSERT_EQ(0, DigestCalcResponse(ha1, "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b",
                                  "auth", "GET", "/dir/index.html", nullptr, resp));
  EXPECT_STREQ("6629fae49393a05397450978507c4ef1", resp);
  // Without qop: RFC 2069, MD5(HA1:nonce:HA2).
  ASSERT_EQ(0, DigestCalcResponse(ha1, "abc", nullptr, nullptr, "", "GET", "/x", nullptr, resp));
  EXPECT_EQ(kit::KitMd5Hex(std::string(ha1) + ":abc:" + kit::KitMd5Hex("GET:/x")), resp);
}

TEST(HttpDigestTest, ChallengeIsParsedAsAuthParams) {
  char text[] =
      "WWW-Authenticate: digest cnonce=\"wrong\", realm=\"a \\\"quoted\\\" realm\", "
      "stale=false,nonce=abc123, algorithm=MD5-sess, opaque=\"op, aque\", qop=\"auth,auth-int\"";
  DigestChallenge ch;
  ASSERT_EQ(0, ParseDigestChallenge(text, &ch));
  EXPECT_STREQ("a \"quoted\" realm", ch.realm);
  EXPECT_STREQ("abc123", ch.nonce);
  EXPECT_STREQ("MD5-sess", ch.algorithm);
  EXPECT_STREQ("op, aque", ch.opaque);
  EXPECT_STREQ("auth,auth-int", ch.qop);
  char basic[] = "WWW-Authenticate: Basic realm=\"x\"";
  EXPECT_NE(0, ParseDigestChallenge(basic, &ch));
}

TEST(HttpDigestTest, AuthorizationAnswersTheChallenge) {
  const std::string head =
      "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n"
      "WWW-Authenticate: Digest realm=\"cam\", qop=\"auth\", nonce=\"n0nce\", opaque=\"op\"\r\n\r\n";
  char out[1024];
  ASSERT_EQ(0, BuildDigestAuthorization("GET", out, sizeof(out), head.c_str(), "admin", "pw",
                                        "/stok=1/ds"));
  std::string auth = out;
  EXPECT_TRUE(kit::FullMatch(
      auth,
      "Digest username=\"admin\", realm=\"cam\", nonce=\"n0nce\", uri=\"/stok=1/ds\", "
      "response=\"[0-9a-f]{32}\", opaque=\"op\", qop=auth, nc=00000001, "
      "cnonce=\"([a-z][0-9]){8}\"")) << auth;
  auto f = Fields(auth);
  std::string ha1 = kit::KitMd5Hex("admin:cam:" + Encoded("pw"));
  std::string ha2 = kit::KitMd5Hex("GET:/stok=1/ds");
  EXPECT_EQ(kit::KitMd5Hex(ha1 + ":n0nce:00000001:" + f["cnonce"] + ":auth:" + ha2), f["response"]);
  // Two answers carry different client nonces.
  char again[1024];
  ASSERT_EQ(0, BuildDigestAuthorization("GET", again, sizeof(again), head.c_str(), "admin", "pw", "/"));
  EXPECT_NE(f["cnonce"], Fields(again)["cnonce"]);
}

TEST(HttpDigestTest, ChallengeVariants) {
  struct Case {
    const char* challenge;
    int result;
    const char* expectQop;  // "" none
  } cases[] = {
      {"Digest realm=\"r\", nonce=\"n\"", 0, ""},
      {"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"", -1, ""},
      {"Digest realm=\"r\", nonce=\"n\", qop=\"auth-int, auth\"", 0, "auth"},
      {"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", -1, ""},
      {"Digest realm=\"r\"", -1, ""},
      {"Basic realm=\"r\"", -1, ""},
  };
  for (const Case& k : cases) {
    std::string head = std::string("HTTP/1.1 401 X\r\nWWW-Authenticate: ") + k.challenge + "\r\n\r\n";
    char out[1024] = "untouched";
    EXPECT_EQ(k.result, BuildDigestAuthorization("GET", out, sizeof(out), head.c_str(), "u", "p", "/"))
        << k.challenge;
    if (k.result == 0) {
      auto f = Fields(out);
      EXPECT_EQ(k.expectQop, f["qop"]) << k.challenge;
      if (k.expectQop[0] == '\0') {
        EXPECT_EQ(0u, f.count("nc"));
        EXPECT_EQ(0u, f.count("cnonce"));
        std::string ha1 = kit::KitMd5Hex("u:r:" + Encoded("p"));
        EXPECT_EQ(kit::KitMd5Hex(ha1 + ":n:" + kit::KitMd5Hex("GET:/")), f["response"]);
      }
    }
  }
  char out[64] = "untouched";
  EXPECT_EQ(0, BuildDigestAuthorization("GET", out, sizeof(out), "HTTP/1.1 401 X\r\n\r\n", "u", "p", "/"));
  EXPECT_STREQ("untouched", out);
}

TEST(HttpDigestTest, Md5SessInAnyCase) {
  std::string head =
      "HTTP/1.1 401 X\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=auth, "
      "algorithm=MD5-SESS\r\n\r\n";
  char out[1024];
  ASSERT_EQ(0, BuildDigestAuthorization("POST", out, sizeof(out), head.c_str(), "u", "p", "/x"));
  auto f = Fields(out);
  unsigned char raw[16];
  std::string a1 = "u:r:" + Encoded("p");
  // H(MD5(a1) raw ":" nonce ":" cnonce)
  std::string hex = kit::KitMd5Hex(a1);
  for (int i = 0; i < 16; ++i) raw[i] = static_cast<unsigned char>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
  std::string ha1 = kit::KitMd5Hex(std::string(reinterpret_cast<char*>(raw), 16) + ":n:" + f["cnonce"]);
  EXPECT_EQ(kit::KitMd5Hex(ha1 + ":n:00000001:" + f["cnonce"] + ":auth:" + kit::KitMd5Hex("POST:/x")),
            f["response"]);
}

TEST(HttpDigestTest, ScrambleMatchesTheEncoderAndCnonceShape) {
  char key[16];
  ASSERT_EQ(0, PasswordEncoderGetKey(key, sizeof(key)));
  for (const char* pw : {"", "admin", "a-much-longer-password-0123"}) {
    char out[64];
    ASSERT_EQ(0, ScramblePassword(pw, key, PasswordEncoderAlphabet(), out));
    EXPECT_EQ(Encoded(pw), out);
  }
  char c[17];
  ASSERT_EQ(0, DigestMakeCnonce(c));
  EXPECT_TRUE(kit::FullMatch(c, "([a-z][0-9]){8}"));
}

class DigestExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HttpReply ok;
    ok.body = "secret page";
    http.DigestProtected("/p", "IPC", "admin", Encoded("s3cret"), "auth", "", ok);
    http.DigestProtected("/old", "IPC", "admin", Encoded("s3cret"), "", "", ok);
    port = http.StartPlain();
    c.reset(new QZ_HTTPCLIENT());
    ASSERT_EQ(0, c->Open("127.0.0.1", port, nullptr));
    c->ClearHeaders(0);
  }
  kit::HttpResponder http;
  int port = 0;
  std::unique_ptr<QZ_HTTPCLIENT> c;
};

TEST_F(DigestExchangeTest, ChallengeAnsweredAndVerified) {
  for (const char* path : {"/p", "/old"}) {
    ASSERT_EQ(0, c->Open("127.0.0.1", port, nullptr));
    c->ClearHeaders(0);  // drops the previous Authorization
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, path, nullptr, 0));
    ASSERT_EQ(NET_HTTP_AUTH_REQUIRED, kit::DriveHttp(*c)) << path;
    char h[QZ_HTTP_VALUE_SIZE];
    ASSERT_EQ(0, c->GetResponseHeader(QZ_HTTP_HDR_WWW_AUTHENTICATE, h));
    ASSERT_EQ(0, c->ResendWithDigest("admin", "s3cret"));
    ASSERT_EQ(0, kit::DriveHttp(*c)) << path;
    EXPECT_EQ("secret page", std::string(c->GetResponseData(0)));
  }
  EXPECT_EQ(2, http.DigestAccepted());
  EXPECT_EQ(0, http.DigestRejected());
}

TEST_F(DigestExchangeTest, ResendCarriesTheOriginalBody) {
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_POST, "/p?x=1", "{\"method\":\"get\"}", 0));
  ASSERT_EQ(NET_HTTP_AUTH_REQUIRED, kit::DriveHttp(*c));
  ASSERT_EQ(0, c->ResendWithDigest("admin", "s3cret"));
  ASSERT_EQ(0, kit::DriveHttp(*c));
  auto reqs = http.Requests();
  ASSERT_EQ(2u, reqs.size());
  EXPECT_EQ("{\"method\":\"get\"}", reqs[1].body);
  EXPECT_EQ("16", reqs[1].Header("Content-Length"));
  EXPECT_EQ(1, http.DigestAccepted());
}

TEST_F(DigestExchangeTest, WrongPasswordGivesSecondFailure) {
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/p", nullptr, 0));
  ASSERT_EQ(NET_HTTP_AUTH_REQUIRED, kit::DriveHttp(*c));
  ASSERT_EQ(0, c->ResendWithDigest("admin", "wrong"));
  EXPECT_EQ(NET_HTTP_AUTH_FAILED, kit::DriveHttp(*c));
  EXPECT_EQ(1, http.DigestRejected());
  // A new request starts over: the first 401 is -64 again.
  ASSERT_EQ(0, c->Open("127.0.0.1", port, nullptr));
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/p", nullptr, 0));
  EXPECT_EQ(NET_HTTP_AUTH_REQUIRED, kit::DriveHttp(*c));
}

}  // namespace

namespace {

TEST(DigestLineBreakTest, ChallengeWithABareLineBreakIsRefused) {
  const char* challenges[] = {
      "realm=\"cam\nX-Injected: 1\", nonce=\"n1\", qop=\"auth\"",
      "realm=\"cam\", nonce=\"n1\rX\", qop=\"auth\"",
      "realm=\"cam\", nonce=n1\n, qop=\"auth\"",
      "realm=\"cam\", nonce=\"n1\", opaque=\"o\r\"",
  };
  for (const char* params : challenges) {
    SCOPED_TRACE(params);
    kit::HttpResponder http;
    std::string raw = std::string("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest ") + params +
                      "\r\nContent-Length: 0\r\n\r\n";
    http.OnAny([raw](const HttpRequestSeen&) {
      HttpReply r;
      r.raw = raw;
      return r;
    });
    int port = http.StartPlain();
    QZ_HTTPCLIENT c;
    ASSERT_EQ(0, c.Open("127.0.0.1", port, nullptr));
    ASSERT_EQ(0, c.SendRequest(QZ_HTTP_GET, "/p", nullptr, 0));
    ASSERT_EQ(NET_HTTP_AUTH_REQUIRED, kit::DriveHttp(c));
    EXPECT_EQ(NET_ERROR, c.ResendWithDigest("admin", "s3cret"));
    char out[512] = "untouched";
    EXPECT_EQ(NET_ERROR, BuildDigestAuthorization("GET", out, sizeof(out), c.GetResponseData(1), "admin",
                                                  "s3cret", "/p"));
    EXPECT_EQ(1u, http.RequestCount());  // nothing went out with the answer
  }
}

TEST(DigestReconnectTest, ResendReopensWhenTheServerClosedAfter401) {
  kit::HttpResponder http;
  http.On("/p", [](const HttpRequestSeen& q) {
    HttpReply r;
    if (q.HasHeader("Authorization")) {
      r.body = "in";
      return r;
    }
    r.status = 401;
    r.headers.push_back({"WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\", qop=\"auth\""});
    r.close = true;
    return r;
  });
  int port = http.StartPlain();
  QZ_HTTPCLIENT* c = new QZ_HTTPCLIENT();
  ASSERT_EQ(0, c->Open("127.0.0.1", port, nullptr));
  c->ClearHeaders(0);
  c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_PUT, "/p", "body", 0));
  ASSERT_EQ(NET_HTTP_AUTH_REQUIRED, kit::DriveHttp(*c));
  ASSERT_EQ(0, c->ResendWithDigest("u", "p"));
  EXPECT_EQ(0, kit::DriveHttp(*c));
  EXPECT_EQ("in", std::string(c->GetResponseData(0)));
  EXPECT_EQ(2, http.Connections());
  EXPECT_EQ("body", http.Requests()[1].body);
  delete c;
}

}  // namespace
