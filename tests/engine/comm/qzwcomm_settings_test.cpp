/*
 * Exercises the engine's setters and getters without any network traffic. Each test makes its own
 * engine, sets a value and reads it back through a getter or straight from the engine's fields.
 * The texts fall into two groups: tokens and secrets that do not fit are refused, while the VMS id
 * and the query string are cut to size.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "tests/engine/comm/comm_test_schema.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/record_queue.h"

namespace {

// On the heap because the engine object is too large for a test's stack.
std::unique_ptr<QZWCOMMUNICATION> NewEngine() { return std::unique_ptr<QZWCOMMUNICATION>(new QZWCOMMUNICATION()); }

TEST(QzwCommSettingsTest, InitNeedsASchemaAndAHost) {
  auto e = NewEngine();
  EXPECT_EQ(0, e->IsInitialized());
  EXPECT_EQ(1, e->IsIdle());
  auto config = commtest::MakeSchema();
  ASSERT_NE(nullptr, config);
  // Both refused calls must leave the engine uninitialized, so the later good call starts from a
  // clean state.
  EXPECT_EQ(-1, e->Init(nullptr, "127.0.0.1", 80, nullptr));
  EXPECT_EQ(-1, e->Init(config.get(), nullptr, 80, nullptr));
  EXPECT_EQ(0, e->IsInitialized());
  ASSERT_EQ(0, e->Init(config.get(), "127.0.0.1", 8443, "dev.test.example"));
  EXPECT_EQ(1, e->IsInitialized());
  char host[QZWCOMM_TEXT_SIZE];
  ASSERT_EQ(0, e->GetHost(host));
  EXPECT_STREQ("127.0.0.1", host);
  EXPECT_EQ(8443, e->GetPort());
  EXPECT_STREQ("dev.test.example", e->serverName);
}

TEST(QzwCommSettingsTest, TokensWithControlCharactersOrTooLongAreRefused) {
  auto e = NewEngine();
  ASSERT_EQ(0, e->SetToken("abc123"));
  // The longest token is 63 characters; 64 is refused. Line breaks are refused because a token
  // containing one could start a header line of its own.
  struct Case {
    std::string text;
    int want;
  } cases[] = {
      {"good-token", 0},
      {"bad\r\nSet-Cookie: x", -1},
      {"bad\nx", -1},
      {std::string(63, 't'), 0},
      {std::string(64, 't'), -1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.want, e->SetToken(k.text.c_str())) << k.text;
    EXPECT_EQ(k.want, e->SetCsrfToken(k.text.c_str())) << k.text;
    EXPECT_EQ(k.want, e->SetBizToken(k.text.c_str())) << k.text;
  }
  EXPECT_STREQ(std::string(63, 't').c_str(), e->token);  // the refused ones changed nothing
  EXPECT_EQ(-1, e->SetToken(nullptr));
  EXPECT_EQ(-1, e->SetUserName(nullptr));
  EXPECT_EQ(-1, e->SetPassword(nullptr));
  // ClearLogin has to drop both the flag and the token, so both are set beforehand.
  e->SetLoggedIn(1);
  e->ClearLogin();
  EXPECT_EQ(0, e->IsLoggedIn());
  EXPECT_STREQ("", e->token);
}

TEST(QzwCommSettingsTest, TextsAndNumbers) {
  auto e = NewEngine();
  EXPECT_EQ(-1, e->SetLoginNumber(-1));
  ASSERT_EQ(0, e->SetLoginNumber(0x01020304));
  // The number is stored as four raw bytes at the start of the token, not as digits. Copying them
  // back with memcpy gives the same value in either byte order.
  int32_t n = 0;
  memcpy(&n, e->token, 4);
  EXPECT_EQ(0x01020304, n);
  // Unlike a token, an id of 100 characters is accepted and shortened to 63. The query string
  // below is cut from 3000 to 2047 in the same way.
  e->SetVmsId(std::string(100, 'v').c_str());
  EXPECT_EQ(63u, strlen(e->GetVmsId()));
  EXPECT_EQ(-1, e->SetQueryString(nullptr));
  e->SetQueryString(std::string(3000, 'q').c_str());
  EXPECT_EQ(2047u, strlen(e->queryString));
  e->SetLogLevel(2);  // the engine keeps logging up to the debug level
  EXPECT_EQ(4, e->logLevel);
  e->SetRegionUnchanged(1);
  EXPECT_EQ(1, e->GetRegionUnchanged());
  e->SetLoginFailCode(3);
  EXPECT_EQ(3, e->loginFailCode);
  EXPECT_EQ(0, e->SetHost("127.0.0.2"));
  EXPECT_STREQ("127.0.0.2", e->host);
  EXPECT_EQ(-1, e->SetHost(nullptr));
}

// What the secrets change on the wire is tested with the signed forms.
TEST(QzwCommSettingsTest, DeploymentSecretsRefuseTextsThatDoNotFit) {
  auto e = NewEngine();
  EXPECT_EQ(0, e->SetOrderSalt("0123456789abcdef0123456789abcdef01234567"));
  EXPECT_EQ(0, e->SetSigningKey("00112233445566778899aabbccddeeff"));
  EXPECT_EQ(0, e->SetAccessKey("ffeeddccbbaa99887766554433221100"));
  // A key of 200 characters is refused outright, since a shortened key would sign with the wrong
  // value without any error.
  EXPECT_EQ(-1, e->SetSigningKey(std::string(200, 'k').c_str()));
  EXPECT_EQ(-1, e->SetAccessKey(nullptr));
  EXPECT_EQ(0, e->SetFeedbackHost("127.0.0.3"));
  EXPECT_STREQ("127.0.0.3", e->feedbackHost);
}

}  // namespace
