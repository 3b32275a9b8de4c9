#include "engine/comm/comm_value_access.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "tests/engine/comm/comm_reply_test_schema.h"
#include "engine/comm/comm_reply_store.h"

namespace {

const std::vector<std::string> kSchema = {
    "start comm 4 8 4 8",
    "login 3",
    "getConfig 2",
    "end comm",
    "start comm login",
    "username 1 c 1 64",
    "password 1 cp1 8 32",
    "token 2 c 0 64",
    "errorCode 2 i - -",
    "end comm login",
    "start comm getConfig",
    "level Level 3 i 0 100",
    "mode 3 e 2 auto manual",
    "mac 3 m",
    "time 3 l - -",
    "label 3 c 0 8",
    "start group rows 3 1 0 0",
    "from 3 i 0 100",
    "name 3 c 0 32",
    "list 3 i 0 100 1",
    "end group rows",
    "end comm getConfig",
};

class ValueAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = replytest::Schema(kSchema);
    ASSERT_NE(nullptr, config_);
    engine_ = replytest::Engine(config_.get(), 0x40004);
    ASSERT_NE(nullptr, engine_);
  }
  // Stores a reply value as the reply store would.
  void PutReplyInt(int commId, const char* comm, const char* group, const char* key, int instance, int value,
                   int suffix = -1) {
    Tag tag;
    ASSERT_EQ(0, group ? CommGenRowTag(&tag, comm, group, key, instance, suffix, engine_.get())
                       : CommGenTag(&tag, comm, key, instance, engine_.get()));
    ASSERT_EQ(0, engine_->replyPage.PutInt(commId, value, &tag));
  }
  bool RequestHas(int commId, const char* comm, const char* key) {
    Tag tag;
    if (CommGenTag(&tag, comm, key, -1, engine_.get()) != 0) return false;
    engine_->requestPage.Lock();
    bool found = engine_->requestPage.FindValue(commId, &tag) != nullptr;
    engine_->requestPage.Unlock();
    return found;
  }
  std::unique_ptr<CommConfig> config_;
  std::unique_ptr<QZWCOMMUNICATION> engine_;
};

TEST_F(ValueAccessTest, SettersRefuseOtherTypesAndStoreNothing) {
  QZWCOMMUNICATION* e = engine_.get();
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"text into integer", CommSetValueChar(11, "5", "level", "getConfig", e)},
      {"integer into text", CommSetValueInt(11, 5, "label", "getConfig", e)},
      {"integer into MAC", CommSetValueInt(11, 5, "mac", "getConfig", e)},
      {"long into integer", CommSetValueLong(11, 5, "level", "getConfig", e)},
      {"long into text", CommSetValueLong(11, 5, "label", "getConfig", e)},
      {"text into group integer", CommSetGroupValueChar(11, "1", "from", "rows", "getConfig", e)},
  };
  for (const Case& c : cases) EXPECT_EQ(-5, c.result) << c.what;
  EXPECT_EQ(0, CommCountRequestGroupValues("from", "rows", 11, "getConfig", e));
  EXPECT_FALSE(RequestHas(11, "getConfig", "level"));
  EXPECT_FALSE(RequestHas(11, "getConfig", "label"));
}

TEST_F(ValueAccessTest, UnknownNamesFail) {
  QZWCOMMUNICATION* e = engine_.get();
  EXPECT_EQ(-1, CommSetValueInt(12, 1, "nope", "getConfig", e));
  EXPECT_EQ(-1, CommSetValueInt(12, 1, "level", "nope", e));
  EXPECT_EQ(-1, CommSetGroupValueInt(12, 1, "nope", "rows", "getConfig", e));
  EXPECT_EQ(-1, CommSetGroupValueInt(12, 1, "from", "nope", "getConfig", e));
  int v = 7;
  EXPECT_EQ(-1, CommGetValueInt(&v, "level", 12, nullptr, e));  // no values, no comm
  EXPECT_EQ(7, v);
}

TEST_F(ValueAccessTest, AFailedCheckDropsTheWholeRequest) {
  QZWCOMMUNICATION* e = engine_.get();
  ASSERT_EQ(0, CommSetValueInt(13, 50, "level", "getConfig", e));
  ASSERT_EQ(0, CommSetGroupValueIntAt(13, 3, 0, "from", "rows", "getConfig", e));
  EXPECT_EQ(-2, CommSetValueInt(13, 101, "level", "getConfig", e));
  EXPECT_FALSE(RequestHas(13, "getConfig", "level"));
  EXPECT_EQ(0, CommCountRequestGroupValues("from", "rows", 13, "getConfig", e));
}

TEST_F(ValueAccessTest, PasswordStrengthIsReturnedAndTheTextStored) {
  EXPECT_EQ(3, CommSetValueChar(14, "Str0ng!Passw0rd#", "password", "login", engine_.get()));
  EXPECT_TRUE(RequestHas(14, "login", "password"));
}

TEST_F(ValueAccessTest, AnIntegerForA64BitEntryIsSignExtended) {
  ASSERT_EQ(0, CommSetValueInt(15, -5, "time", "getConfig", engine_.get()));
  Tag tag;
  ASSERT_EQ(0, CommGenTag(&tag, "getConfig", "time", -1, engine_.get()));
  int64_t v = 0;
  ASSERT_EQ(0, engine_->requestPage.TakeLong(15, &v, &tag));
  EXPECT_EQ(-5, v);
}

TEST_F(ValueAccessTest, AGetterTakesTheValueOnceAndFindsTheCommOfTheId) {
  PutReplyInt(16, "login", nullptr, "errorCode", -1, -40);
  int v = 0;
  EXPECT_EQ(0, CommGetValueInt(&v, "errorCode", 16, nullptr, engine_.get()));  // comm "login" from the id
  EXPECT_EQ(-40, v);
  v = 1;
  EXPECT_EQ(-1, CommGetValueInt(&v, "errorCode", 16, "login", engine_.get()));
  EXPECT_EQ(1, v);
}

TEST_F(ValueAccessTest, CountsOfRowsAndKeys) {
  for (int row = 0; row < 5; ++row) {
    PutReplyInt(17, "getConfig", "rows", "from", row, row * 10, 20 + row);
    PutReplyInt(17, "getConfig", "rows", "list", row, 1);
  }
  PutReplyInt(17, "getConfig", nullptr, "level", -1, 3);
  QZWCOMMUNICATION* e = engine_.get();
  EXPECT_EQ(5, CommGetGroupValueCount("from", "rows", 17, "getConfig", e));
  EXPECT_EQ(5, CommGetGroupValueCount("from", "rows", 17, nullptr, e));
  EXPECT_EQ(1, CommGetGroupValueCountAt(2, "from", "rows", 17, "getConfig", e));
  EXPECT_EQ(5, CommGetGroupValueCountAt(-1, "from", "rows", 17, "getConfig", e));
  EXPECT_EQ(0, CommGetGroupValueCount("from", "rows", 18, "getConfig", e));
  // Key counts see key values only, never a group's subkey values.
  EXPECT_EQ(1, CommGetValueCount("level", 17, "getConfig", e));
  EXPECT_EQ(0, CommGetValueCount("from", 17, "getConfig", e));
  int suffix = 0;
  EXPECT_EQ(0, CommGetInstanceSuffix(&suffix, 3, "from", "rows", 17, nullptr, e));
  EXPECT_EQ(23, suffix);
  EXPECT_EQ(5, CommGetGroupValueCount("from", "rows", 17, nullptr, e));  // queries leave values
}

TEST_F(ValueAccessTest, ArrayGetterWithoutRowReadsTheElement) {
  // A reply array outside rows: elements are instances 0..n-1.
  cJSON* json = cJSON_Parse("[4, 5, 6, 7]");
  Tag tag;
  ASSERT_EQ(0, CommGenGroupTag(&tag, "getConfig", "rows", "list", -1, engine_.get()));
  ASSERT_EQ(0, CommStoreReplyItem(19, &tag, json, engine_.get()));
  cJSON_Delete(json);
  int v = 0;
  EXPECT_EQ(0, CommGetGroupArrayValueInt(&v, -1, 3, "list", "rows", 19, "getConfig", engine_.get()));
  EXPECT_EQ(7, v);
}

TEST_F(ValueAccessTest, CharGetterIsBoundedByTheEntry) {
  Tag tag;
  ASSERT_EQ(0, CommGenTag(&tag, "getConfig", "label", -1, engine_.get()));
  std::string longText(400, 'x');
  ASSERT_EQ(0, engine_->replyPage.PutString(20, longText.c_str(), &tag));
  char buffer[16];
  memset(buffer, 'z', sizeof(buffer));
  ASSERT_EQ(0, CommGetValueChar(buffer, "label", 20, "getConfig", engine_.get()));
  EXPECT_STREQ("xxxxxxxx", buffer);  // llMax 8 and the terminator
  EXPECT_EQ('z', buffer[9]);
}

TEST_F(ValueAccessTest, RequestInstancesInPageOrderWithinCapacity) {
  QZWCOMMUNICATION* e = engine_.get();
  for (int row : {4, 1, 9}) ASSERT_EQ(0, CommSetGroupValueIntAt(21, 1, row, "from", "rows", "getConfig", e));
  EXPECT_EQ(3, CommCountRequestGroupValues("from", "rows", 21, nullptr, e));
  int32_t rows[2] = {-9, -9};
  int32_t count = 0;
  ASSERT_EQ(0, CommGetRequestGroupInstances(&count, rows, 2, "from", "rows", 21, "getConfig", e));
  EXPECT_EQ(2, count);
  EXPECT_EQ(4, rows[0]);
  EXPECT_EQ(1, rows[1]);
}

TEST_F(ValueAccessTest, SchemaQueriesAndAccessors) {
  QZWCOMMUNICATION* e = engine_.get();
  char text[COMM_DISPLAY_NAME_SIZE];
  EXPECT_EQ(0, CommGetDisplayNameAt(text, 1, "name", "rows", "getConfig", e));
  int max = 0;
  EXPECT_EQ(0, CommGetMaximumForEntry(&max, "from", "rows", "getConfig", e));
  EXPECT_EQ(100, max);
  EXPECT_EQ(-1, CommGetMaximumForEntry(&max, "nope", "rows", "getConfig", e));
  EXPECT_EQ(-1, CommGetDisplayNameAt(text, 14, "name", "rows", "getConfig", e));

  ASSERT_EQ(0, e->SetToken("tok-1"));
  char token[QZWCOMM_TOKEN_SIZE];
  EXPECT_EQ(0, CommGetToken(token, e));
  EXPECT_STREQ("tok-1", token);
  EXPECT_EQ(-1, CommGetToken(nullptr, e));
  ASSERT_EQ(0, e->SetLoginNumber(0x01020304));
  EXPECT_EQ(0x01020304, CommGetTokenNumber(e));
  e->loginFailCode = 3;
  e->loginFailTime = 10;
  int code = 0, time = 0;
  EXPECT_EQ(0, CommGetLoginFailInfo(&code, &time, nullptr, e));
  EXPECT_EQ(3, code);
  EXPECT_EQ(10, time);
  EXPECT_EQ(80, CommGetPort(e));
  char host[QZWCOMM_TEXT_SIZE];
  EXPECT_EQ(0, CommGetHost(host, e));
  EXPECT_STREQ("127.0.0.1", host);
}

}  // namespace
