// orvex-test-label: tsan
// The cloud-service class's basic requests end to end over HTTPS against a
// loopback responder: the business token (sent with the account token, and
// carried by every later request), the app configuration and the
// decryption key, with their replies in full and with keys missing.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"

namespace {

using reqtest::Json;

// Takes the basic requests through a full exchange: a test sets reply_, calls a builder, lets
// Result run the request and then reads the reply with the matching reader. The fixture signs in
// with the account token only, so a test that needs the business token sets it itself. Sent bodies
// are parsed with cJSON and checked key by key, through a small owner that frees the tree at the
// end of the test.
struct ServiceBody {
  // cJSON_Parse gives null for text it cannot parse, so the tests assert on root before they look
  // anything up in it.
  explicit ServiceBody(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
  ~ServiceBody() { cJSON_Delete(root); }
  cJSON* root;
};

class CloudServiceBasicTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override {
    StartCanned("service", "service.test");
    // A failed ASSERT inside StartCanned leaves only that function, so SetUp has to check for it
    // and stop on its own.
    if (HasFatalFailure()) return;
    service_.reset(new QZWCommHLCloudService(&schema_, "127.0.0.1", port_));
    ASSERT_EQ(0, service_->GetComm()->SetToken("acct-1"));
  }
  // Runs the request to its end and returns the outcome, so that the caller can ASSERT on it and
  // not go on to read a reply that never came.
  int Result(int id) {
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(service_->GetComm(), &q_, id, &peerCode_);
  }

  int peerCode_ = 0;
  std::unique_ptr<QZWCommHLCloudService> service_;
};

TEST_F(CloudServiceBasicTest, BizTokenIsAskedWithTheAccountTokenAndCarriedAfterwards) {
  reply_ = R"({"error_code":0,"result":{"bizToken":"biz-9","expireIn":3600,"url":"https://svc.test"}})";
  int id = service_->GetBizToken("ipc.appService", &q_.q);
  ASSERT_EQ(0, Result(id));
  // This request is authorised by the account token in its query. The later ones carry bizToken in
  // that place.
  EXPECT_EQ("/biz/basicService/v1/getBizToken?token=acct-1", Last().target);
  ServiceBody body(Last().body);
  ASSERT_NE(nullptr, body.root) << Last().body;
  // The value travels with the request it was set for.
  EXPECT_STREQ("ipc.appService", cJSON_GetStringValue(cJSON_GetObjectItem(body.root, "bizServiceId")))
      << Last().body;
  char token[QZW_BIZ_TOKEN_SIZE] = "";
  char url[QZW_BIZ_URL_SIZE] = "";
  int expireIn = 0;
  ASSERT_EQ(0, service_->OnGetBizToken(token, &expireIn, url, id));
  EXPECT_STREQ("biz-9", token);
  EXPECT_EQ(3600, expireIn);
  EXPECT_STREQ("https://svc.test", url);

  // The token just read is set on the service before the next request, whose target then ends in
  // bizToken=biz-9.
  ASSERT_EQ(0, service_->SetBizToken(token));
  reply_ = R"({"error_code":0,"result":{"type":1,"decryptKey":"k-1","extraParams":{"iv":"iv-1"}}})";
  int keyId = service_->GetDecryptKey("sk-7", &q_.q);
  ASSERT_EQ(0, Result(keyId));
  EXPECT_EQ("/qcss/skm/v1/getDecryptKey?bizToken=biz-9", Last().target);
  QZWDecryptKey_s key;
  memset(&key, 0, sizeof(key));
  ASSERT_EQ(0, service_->OnGetDecryptKey(&key, keyId));
  EXPECT_EQ(1, key.type);
  EXPECT_STREQ("k-1", key.decryptKey);
  // The iv is nested in extraParams in the reply but is a plain field of the record.
  EXPECT_STREQ("iv-1", key.iv);
}

// These replies all report error_code 0, so the request itself succeeds and only the reader can
// tell that keys are missing.
TEST_F(CloudServiceBasicTest, RepliesWithKeysMissing) {
  struct Case {
    const char* reply;
    int want;
    const char* token;
    int expireIn;
  } cases[] = {
      {R"({"error_code":0,"result":{"bizToken":"b","expireIn":5}})", -1, "b", 5},
      {R"({"error_code":0,"result":{}})", -1, "kept", 7},
      {R"({"error_code":0})", -1, "kept", 7},
  };
  // Keys that are present are written even when the reader returns -1: the first row lacks only
  // its url, and the token becomes "b" and the time 5. Outputs without a key keep what the caller
  // had.
  for (const Case& c : cases) {
    reply_ = c.reply;
    int id = service_->GetBizToken("ipc.appService", &q_.q);
    ASSERT_EQ(0, Result(id)) << c.reply;
    char token[QZW_BIZ_TOKEN_SIZE] = "kept";
    char url[QZW_BIZ_URL_SIZE] = "kept";
    int expireIn = 7;
    EXPECT_EQ(c.want, service_->OnGetBizToken(token, &expireIn, url, id)) << c.reply;
    EXPECT_STREQ(c.token, token) << c.reply;
    EXPECT_EQ(c.expireIn, expireIn) << c.reply;
    EXPECT_STREQ("kept", url) << c.reply;
  }
  // With no outputs to fill the reader returns -1.
  EXPECT_EQ(-1, service_->OnGetBizToken(nullptr, nullptr, nullptr, 1));
}

TEST_F(CloudServiceBasicTest, AppConfigurationSendsItsNamesAsOneArray) {
  const char* names[] = {"mallConfig", "adConfig"};
  service_->SetBizToken("biz-1");
  struct Case {
    const char* reply;
    int want;
    int show;
  } cases[] = {
      {R"({"error_code":0,"result":{"configValues":{"showMallConfig":true}}})", 0, 1},
      {R"({"error_code":0,"result":{"configValues":{"showMallConfig":false}}})", 0, 0},
      {R"({"error_code":0,"result":{"configValues":{}}})", -1, 5},
  };
  for (const Case& c : cases) {
    reply_ = c.reply;
    int id = service_->GetConfig("win", 120, names, 2, &q_.q);
    ASSERT_EQ(0, Result(id)) << c.reply;
    // 5 is neither true nor false as the reader writes them, so the last row proves the value was
    // left alone.
    int show = 5;
    EXPECT_EQ(c.want, service_->OnGetConfig(&show, id)) << c.reply;
    EXPECT_EQ(c.show, show) << c.reply;
  }
  // One look at the last request is enough, because the three rounds send the same arguments.
  EXPECT_EQ("/biz/appConfig/v1/getConfig?bizToken=biz-1", Last().target);
  ServiceBody body(Last().body);
  ASSERT_NE(nullptr, body.root) << Last().body;
  EXPECT_STREQ("win", cJSON_GetStringValue(cJSON_GetObjectItem(body.root, "ospf")));
  EXPECT_EQ(120, cJSON_GetObjectItem(body.root, "versionCode")->valueint) << Last().body;
  const cJSON* list = cJSON_GetObjectItem(body.root, "configNames");
  ASSERT_TRUE(cJSON_IsArray(list)) << Last().body;
  ASSERT_EQ(2, cJSON_GetArraySize(list));
  EXPECT_STREQ("adConfig", cJSON_GetStringValue(cJSON_GetArrayItem(list, 1)));

  // More names than one request carries, or a missing one: nothing is sent.
  size_t before = https_.RequestCount();
  const char* many[QZW_CONFIG_NAMES_MAX + 1];
  // Taken by reference, so the loop fills the array itself. With valid names throughout, only
  // their number can be the reason for the refusal.
  for (const char*& n : many) n = "x";
  EXPECT_LT(service_->GetConfig("win", 1, many, QZW_CONFIG_NAMES_MAX + 1, &q_.q), 0);
  // The gap is in second place, so checking the first name alone would not find it.
  const char* holes[] = {"a", nullptr};
  EXPECT_LT(service_->GetConfig("win", 1, holes, 2, &q_.q), 0);
  EXPECT_LT(service_->GetBizToken("", &q_.q), 0);
  EXPECT_LT(service_->GetDecryptKey(nullptr, &q_.q), 0);
  EXPECT_EQ(before, https_.RequestCount());
}

}  // namespace
