// Request URLs and protocol headers per protocol bit, token safety, URL
// length, the signed URLs and the V2 request signature.
#include <gtest/gtest.h>

#include "engine/comm/comm_request_url.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>

#include "tests/engine/comm/comm_request_test_schema.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/comm_signature.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/util_time.h"

namespace {

// Drives BuildRequestUrl, BuildV2SignedBody and GenV2AuthSignature and compares the engine's url
// and the client's header slots with expected text. The fixture's Prepare resets the method,
// parses it for a comm, sets its URL and empties the headers; the test then sets tokens and stored
// values and calls the builder. Tokens, keys and the query string live in the engine and survive
// Prepare, so a test that needs other values has to set them again. Expected signatures are
// computed separately with OpenSSL.
enum {
  kCookie = 7,
  kContentLength = 13,
  kContentType = 15,
  kXToken = 18,
  kContentMd5 = 21,
  kXAuthorization = 35,
  kCsrf = 42,
  kSourceType = 43,
};
// The slots compared in full for each URL case. The length, MD5 and authorization slots are left
// out and read directly by the V2 signature test. No row of the table expects a content type, so
// that slot must stay empty there.
const int kProtocolHeaders[] = {kCookie, kContentType, kXToken, kCsrf, kSourceType};

std::string Hex(const unsigned char* d, size_t n) {
  std::string s;
  // Two digits and the terminator. Digits are lowercase and zero-padded, so byte 10 gives "0a";
  // the signatures are compared as text, so case counts.
  char t[3];
  for (size_t i = 0; i < n; ++i) {
    snprintf(t, sizeof(t), "%02x", d[i]);
    s += t;
  }
  return s;
}

std::string Sha1(const std::string& text) {
  unsigned char d[SHA_DIGEST_LENGTH];
  SHA1((const unsigned char*)text.data(), text.size(), d);
  return Hex(d, sizeof(d));
}

std::string HmacSha1(const std::string& key, const std::string& data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha1(), key.data(), (int)key.size(), (const unsigned char*)data.data(), data.size(), d, &n);
  return Hex(d, n);
}

std::string Md5Base64(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
  unsigned char b64[64];
  // Encodes the 16 raw digest bytes, not their hex form, which gives 24 characters.
  // EVP_EncodeBlock adds the terminating NUL that the string constructor relies on.
  EVP_EncodeBlock(b64, d, (int)n);
  return std::string((const char*)b64);
}

class RequestUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client.reset(new QZ_HTTPCLIENT());
    b.method()->pClient = client.get();
  }
  // Prepares a method of comm with the given method URL on protocol.
  void Prepare(int protocol, const char* comm, const char* methodUrl, int methodType = 0) {
    b.Reset(protocol);
    // A failed ASSERT here leaves only Prepare; the calling test goes on.
    ASSERT_EQ(0, b.Method(methodType, comm, ""));
    snprintf(b.method()->url, sizeof(b.method()->url), "%s", methodUrl);
    // Needed again although SetUp did it, because Reset zeroed the method.
    b.method()->pClient = client.get();
    // The client is shared by all cases of a test, so without this a header from an earlier case
    // would show up in the next one.
    client->ClearHeaders(0);
  }
  const char* Header(int index) { return client->GetRequestHeader(index); }

  reqtest::Bench b;
  std::unique_ptr<QZ_HTTPCLIENT> client;
};

struct UrlCase {
  const char* title;
  int protocol;
  const char* token;
  const char* comm;
  const char* methodUrl;
  int methodType;
  const char* shareId;
  const char* queryString;
  const char* url;
  std::map<int, std::string> headers;  // every other protocol header stays unset
};

TEST_F(RequestUrlTest, SchemesPerProtocol) {
  // Both tokens stay set for the whole table, so a row that does not list them shows that its
  // protocol leaves them out. The local token login, for example, expects the cookie alone
  // although a CSRF token is present.
  b.engine()->SetCsrfToken("csrf1");
  b.engine()->SetBizToken("biz1");
  // Protocol values combine bits, and the path bit wins over the message service: 0x41010 contains
  // 0x10, yet the expected URL is /base/queryDevice without a token.
  const UrlCase cases[] = {
      {"classic cloud: method URL with the token", 0x40004, "tok1", "queryDevice", "v1/user", 0, "", "",
       "/v1/user?token=tok1", {}},
      {"classic cloud: feedback comms", 0x40004, "tok1", "sendFeedback", "x", 0, "", "", "/feedback/?token=tok1", {}},
      {"classic cloud: platform comms", 0x40004, "tok1", "requestPlatformInfo", "x", 0, "", "",
       "/ipcservice/?token=tok1", {}},
      {"classic cloud: request URL comm", 0x40004, "tok1", "requestUrl", "x", 0, "", "", "/ipcservice/?token=tok1",
       {}},
      {"classic cloud: validation URL without token, query appended with ?", 0x40004, "tok1", "queryDevice",
       "/eap/v1/validateForSoftware", 0, "", "a=1&b=2", "/eap/v1/validateForSoftware?a=1&b=2", {}},
      {"classic cloud: firmware list URL with its own query, appended with &", 0x40004, "tok1", "queryDevice",
       "/fw/batchGetIntlFwList?x=1", 0, "", "a=1", "/fw/batchGetIntlFwList?x=1&a=1", {}},
      {"classic cloud: account path", 0x40004, "tok1", "queryDevice", "/api/v2/account", 0, "", "",
       "/api/v2/account/queryDevice", {}},
      {"classic cloud: login gets the root", 0x40004, "tok1", "login", "v1/user", 0, "", "", "/", {}},
      {"classic cloud: no token gets the root", 0x40004, "", "queryDevice", "v1/user", 0, "", "", "/", {}},
      {"device management", 0x40040, "tok1", "queryDevice", "x", 0, "", "", "/app?token=tok1", {}},
      {"services: business token request", 0x40400, "tok1", "getBizToken", "svc", 0, "", "",
       "/svc/getBizToken?token=tok1", {}},
      {"services: shared device", 0x40400, "tok1", "listService", "svc", 0, "s 1", "",
       "/svc/listService?shareId=s%201&sharerBizToken=biz1", {}},
      {"services: business token", 0x40400, "tok1", "listService", "svc", 0, "", "", "/svc/listService?bizToken=biz1",
       {}},
      {"local server without token: path only, no headers", 0x40800, "", "devices", "/api/v1/app/vms/o1", 0, "", "",
       "/api/v1/app/vms/o1/devices", {}},
      {"local server with token: cookie, CSRF and source headers", 0x40800, "tok1", "devices", "/api/v1/app/vms/o1",
       0, "", "", "/api/v1/app/vms/o1/devices",
       {{kCookie, "tok1"}, {kCsrf, "csrf1"}, {kSourceType, "vms_pc_client"}}},
      {"local server token login carries the token as cookie", 0x40800, "tok1", "login", "/api/v1/token", 0, "", "",
       "/api/v1/token/login", {{kCookie, "tok1"}}},
      {"local server passthrough check: the method URL alone", 0x40800, "tok1", "devices",
       "/api/v1/checkPassthrough?id=3", 0, "", "", "/api/v1/checkPassthrough?id=3",
       {{kCookie, "tok1"}, {kCsrf, "csrf1"}, {kSourceType, "vms_pc_client"}}},
      {"device API: session token in the path", 0x20002, "tok1", "system", "", 2, "", "", "/stok=tok1/ds", {}},
      {"device API: factory default", 0x20002, "tok1", "system", "", 8, "", "", "/factory_default", {}},
      {"device API: factory default of the login comm before a session", 0x20002, "", "login", "", 8, "", "",
       "/factory_default", {}},
      {"log service: event path and X-Token", 0x40008, "tok1", "activity_event", "", 0, "", "", "/stat",
       {{kXToken, "tok1;tokenType=appToken"}}},
      {"log service: switch query", 0x40008, "tok1", "query_switch", "", 0, "", "", "/querySwitch",
       {{kXToken, "tok1;tokenType=appToken"}}},
      {"log service: mobile info without X-Token", 0x40008, "tok1", "query_mobileInfo", "", 0, "", "",
       "/queryMobileInfo", {}},
      {"message service", 0x40010, "tok1", "queryDevice", "msgs", 0, "", "", "/msgs?token=tok1", {}},
      {"alarm binding", 0x40100, "tok1", "queryDevice", "x", 0, "", "", "/msg-alarm/app?token=tok1", {}},
      {"path bit: method URL and comm name", 0x41010, "tok1", "queryDevice", "/base", 0, "", "", "/base/queryDevice",
       {}},
      {"a protocol without a URL scheme gets the root, not the last URL", 0x20001, "tok1", "msgGet", "x", 0, "", "",
       "/", {}},
      {"tokens are percent-encoded in URLs", 0x40004, "a b+c/", "queryDevice", "u", 0, "", "",
       "/u?token=a%20b%2bc%2f", {}},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.title);
    Prepare(c.protocol, c.comm, c.methodUrl, c.methodType);
    ASSERT_EQ(0, b.engine()->SetToken(c.token));
    snprintf(b.method()->shareId, sizeof(b.method()->shareId), "%s", c.shareId);
    // Set for every row, even when empty, because the engine would otherwise keep the query of an
    // earlier row.
    b.engine()->SetQueryString(c.queryString);
    // A marker that shows the builder really wrote the URL, which matters most for the rows that
    // expect just the root.
    strcpy(b.engine()->url, "/previous");
    ASSERT_EQ(0, BuildRequestUrl(b.method(), b.engine()));
    EXPECT_STREQ(c.url, b.engine()->url);
    for (int h : kProtocolHeaders) {
      auto it = c.headers.find(h);
      // EXPECT_STREQ tells null from an empty string, so an unset header has to read as "".
      EXPECT_STREQ(it != c.headers.end() ? it->second.c_str() : "", Header(h)) << "header " << h;
    }
  }
}

TEST_F(RequestUrlTest, LogoutClearsTheLoginAfterItsUrl) {
  Prepare(0x40004, "logout", "v1/user");
  b.engine()->SetToken("tok1");
  b.engine()->SetLoggedIn(1);
  // The order inside the builder matters: a classic cloud request without a token gets the root,
  // so clearing the token first would lose the logout URL.
  ASSERT_EQ(0, BuildRequestUrl(b.method(), b.engine()));
  EXPECT_STREQ("/v1/user?token=tok1", b.engine()->url);
  EXPECT_STREQ("", b.engine()->token);
  EXPECT_EQ(0, b.engine()->IsLoggedIn());

  Prepare(0x40800, "logout", "/api/v1");
  // The first logout cleared the token, so the second half has to set it again.
  b.engine()->SetToken("tok1");
  b.engine()->SetCsrfToken("csrf1");
  b.engine()->SetLoggedIn(1);
  ASSERT_EQ(0, BuildRequestUrl(b.method(), b.engine()));
  EXPECT_STREQ("/api/v1/logout", b.engine()->url);
  EXPECT_STREQ("tok1", Header(kCookie));
  EXPECT_STREQ("", b.engine()->token);
  EXPECT_STREQ("", b.engine()->csrfToken);
  EXPECT_EQ(0, b.engine()->IsLoggedIn());
}

TEST_F(RequestUrlTest, TokensWithControlCharactersAreRefused) {
  struct {
    int protocol;
    const char* comm;
    char* field;
  } cases[] = {
      {0x40004, "queryDevice", b.engine()->token},
      {0x40008, "activity_event", b.engine()->token},
      {0x40800, "devices", b.engine()->csrfToken},
      {0x40400, "listService", b.engine()->bizToken},
      {0x40800, "login", b.engine()->token},  // the token login's cookie
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comm);
    Prepare(c.protocol, c.comm, c.protocol == 0x40800 ? "/api/token" : "/p");
    // Start from good values, then spoil one field. Clearing the other two drops the bad text a
    // previous row left there, so the refusal can come only from the field under test.
    strcpy(b.engine()->token, "tok1");
    b.engine()->csrfToken[0] = '\0';
    b.engine()->bizToken[0] = '\0';
    // As a reply might have left it, past the setters' own check.
    strcpy(c.field, "abc\r\nX-Evil: 1");
    strcpy(b.engine()->url, "/previous");
    EXPECT_EQ(-1, BuildRequestUrl(b.method(), b.engine()));
    EXPECT_STREQ("/previous", b.engine()->url);
    // Refusal is all or nothing. In the devices row the cookie token is fine and only the CSRF
    // token is bad, yet the cookie must not be set either.
    for (int h : kProtocolHeaders) EXPECT_STREQ("", Header(h)) << "header " << h;
  }
}

TEST_F(RequestUrlTest, AUrlLongerThanItsFieldFailsInsteadOfBeingCut) {
  // "/" + a full 255-character method URL + "?token=" + the token.
  std::string methodUrl(255, 'p');
  // The tokens have 24 and 25 characters. 1 + 255 + 7 + 24 gives 287, the longest URL accepted
  // here; one more character is refused and the old URL stays.
  const char* tokens[] = {"012345678901234567890123", "0123456789012345678901234"};
  for (int i = 0; i < 2; ++i) {
    Prepare(0x40004, "queryDevice", methodUrl.c_str());
    b.engine()->SetToken(tokens[i]);
    strcpy(b.engine()->url, "/previous");
    int rc = BuildRequestUrl(b.method(), b.engine());
    if (i == 0) {
      EXPECT_EQ(0, rc);
      EXPECT_EQ(287u, strlen(b.engine()->url));
    } else {
      EXPECT_EQ(-1, rc);
      EXPECT_STREQ("/previous", b.engine()->url);
    }
  }
}

TEST_F(RequestUrlTest, OrderUrlIsSignedWithTheSaltSetting) {
  Prepare(0x40200, "queryDevice", "cloud");
  b.engine()->SetToken("tok1");
  EXPECT_EQ(-1, BuildRequestUrl(b.method(), b.engine())) << "no salt set";

  const char* salt = "00112233445566778899aabbccddeeff00112233";
  ASSERT_EQ(0, b.engine()->SetOrderSalt(salt));
  // The timespan is in whole seconds written as milliseconds, so both bounds are rounded the same
  // way and the comparisons can include equality.
  long long before = (long long)GetTimeSeconds() * 1000;
  ASSERT_EQ(0, BuildRequestUrl(b.method(), b.engine()));
  long long after = (long long)GetTimeSeconds() * 1000;
  long long t = 0;
  char signature[64] = "";
  ASSERT_EQ(2, sscanf(b.engine()->url, "/cloud/order?timespan=%lld&signature=%40s", &t, signature));
  EXPECT_GE(t, before);
  EXPECT_LE(t, after);
  EXPECT_EQ(0, t % 1000);
  // The signed text is the decimal timespan directly followed by the salt, with no separator.
  EXPECT_EQ(Sha1(std::to_string(t) + salt), signature);
}

TEST_F(RequestUrlTest, PasswordRecoveryUrlSignsTheTokenAndTheTimespanSeconds) {
  Prepare(0x40080, "securityCode", "");
  b.engine()->SetToken("tok1");
  b.Str("securityCode", "timespan", "1700000000999");
  b.Str("securityCode", "phone", "123");
  ASSERT_EQ(0, BuildRequestUrl(b.method(), b.engine()));
  // The URL carries the full 13-digit timespan, but the signature covers the token followed by the
  // seconds only: 1700000000999 becomes 1700000000, giving "tok11700000000".
  std::string expected = "/app/security?timespan=1700000000999&signature=" + Sha1("tok11700000000");
  EXPECT_EQ(expected, b.engine()->url);
  EXPECT_STREQ("application/x-www-form-urlencoded", Header(kContentType));
  EXPECT_EQ(1, b.Stored()) << "the timespan is taken out so the body does not repeat it";

  // Missing, empty, one digit too many (14 instead of 13), and not a number. Prepare moves to a
  // new id each round, so the null case really finds no timespan.
  const char* bad[] = {nullptr, "", "17000000009990", "17x"};
  for (const char* v : bad) {
    SCOPED_TRACE(v != nullptr ? v : "(none)");
    Prepare(0x40080, "securityCode", "");
    b.engine()->SetToken("tok1");
    if (v != nullptr) b.Str("securityCode", "timespan", v);
    EXPECT_EQ(-1, BuildRequestUrl(b.method(), b.engine()));
  }
}

TEST_F(RequestUrlTest, V2SignatureOverTheBodyDigest) {
  Prepare(0x40004, "getUser", "/api/v3");
  // Prepare parsed an empty text, so the method is parsed again to name userId. The URL from
  // Prepare stays in use, as the signed path below shows.
  ASSERT_EQ(0, b.Method(0, "getUser", "userId"));
  b.method()->signingVersion = 2;
  b.Str("getUser", "userId", "u1");
  EXPECT_EQ(-1, BuildV2SignedBody(b.buffer(), b.method(), b.engine())) << "no keys set";
  // The value must survive the failed call, because the successful call further down builds its
  // body from it.
  EXPECT_EQ(1, b.Stored()) << "nothing taken before the keys are checked";

  const char* key = "0123456789abcdef0123456789abcdef";
  const char* access = "fedcba9876543210fedcba9876543210";
  ASSERT_EQ(0, b.engine()->SetSigningKey(key));
  ASSERT_EQ(0, b.engine()->SetAccessKey(access));
  ASSERT_EQ(0, BuildV2SignedBody(b.buffer(), b.method(), b.engine()));
  std::string body = b.buffer();
  EXPECT_EQ(R"({"method":"getUser","params":{"userId":"u1"}})", body);
  std::string md5 = Md5Base64(body);
  EXPECT_EQ(md5, Header(kContentMd5));
  EXPECT_EQ(std::to_string(body.size()), Header(kContentLength));

  char nonce[64] = "", accessOut[64] = "", signature[64] = "";
  // The literal text after each 32-digit field makes a longer nonce or access key fail to match.
  ASSERT_EQ(3, sscanf(Header(kXAuthorization), "Timestamp=9999999999, Nonce=%32[0-9a-f], AccessKey=%32[0-9a-f], "
                      "Signature=%40[0-9a-f]", nonce, accessOut, signature))
      << Header(kXAuthorization);
  // The scan would also accept a shorter nonce, hence the separate length check.
  EXPECT_EQ(32u, strlen(nonce));
  EXPECT_STREQ(access, accessOut);
  // Four lines are signed: the body digest in Base64, the fixed timestamp, the nonce, and the
  // method URL joined to the comm name by a slash.
  std::string data = md5 + "\n9999999999\n" + nonce + "\n/api/v3/getUser";
  EXPECT_EQ(HmacSha1(key, data), signature);
}

TEST_F(RequestUrlTest, GenV2AuthSignatureRefusesDataThatWouldBeCut) {
  b.engine()->SetSigningKey("k");
  char out[COMM_SIGNATURE_SIZE];
  ASSERT_EQ(0, GenV2AuthSignature(out, "m", "t", "n", "/u", "c", b.engine()));
  EXPECT_EQ(HmacSha1("k", "m\nt\nn\n/u/c"), out);
  // The URL alone already has COMM_V2_DATA_MAX characters, so the other parts push the data past
  // the limit. The output must then be emptied, not left holding the signature from the call
  // before.
  std::string longUrl(COMM_V2_DATA_MAX, 'u');
  EXPECT_EQ(-1, GenV2AuthSignature(out, "m", "t", "n", longUrl.c_str(), "c", b.engine()));
  EXPECT_STREQ("", out);
}

}  // namespace
