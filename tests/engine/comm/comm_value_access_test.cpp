/*
 * Drives a communication engine built on a small schema and checks how typed values go in and out
 * of its stores by name. SetUp builds the schema first and the engine on top of it, anew for each
 * test. Setters write to requestPage and getters take from replyPage, so request tests look at
 * what was stored, while reply tests first plant values in replyPage themselves. Values are held
 * under a comm id, and a null comm name is resolved from what that id holds. The last tests cover
 * checks that store nothing, schema queries and the token, login and host accessors.
 */
#include <gtest/gtest.h>

#include "engine/comm/qzwcomm.h"

#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "tests/engine/comm/comm_reply_test_schema.h"
#include "engine/comm/comm_reply_store.h"
#include "engine/comm/comm_value_check.h"

namespace {

// Several expectations rest on these numbers: 101 is refused because level ends at 100, label text
// is cut at 8, the password range is 8 to 32, and GetMaximumForEntry reads 100 from the line of
// from. Change a bound here and the tests below must follow.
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
  // A failed ASSERT in SetUp keeps the test body from running, so the tests use both pointers
  // without checking them again.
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
    // A null group selects the plain key tag, and suffix is then ignored. The ASSERT leaves just
    // this helper on failure; the calling test goes on.
    ASSERT_EQ(0, group ? engine_.get()->GenRowTag(&tag, comm, group, key, instance, suffix)
                       : engine_.get()->GenTag(&tag, comm, key, instance));
    ASSERT_EQ(0, engine_->replyPage.PutInt(commId, value, &tag));
  }
  // Looks for a key value outside any group, hence instance -1. A name that yields no tag also
  // gives false, so an EXPECT_FALSE with a misspelled key would pass without testing anything.
  bool RequestHas(int commId, const char* comm, const char* key) {
    Tag tag;
    if (engine_.get()->GenTag(&tag, comm, key, -1) != 0) return false;
    // FindValue returns a pointer into the page, so the lock is held until the pointer has been
    // compared with null.
    engine_->requestPage.Lock();
    bool found = engine_->requestPage.FindValue(commId, &tag) != nullptr;
    engine_->requestPage.Unlock();
    return found;
  }
  // Declared before engine_ because members are destroyed in reverse order: the engine, which was
  // built on the raw config pointer, goes first.
  std::unique_ptr<CommConfig> config_;
  std::unique_ptr<QZWCOMMUNICATION> engine_;
};

// A setter whose type does not fit the entry returns -5. The calls run while the array is being
// initialised, so by the time the loop compares results all six attempts have been made and the
// page can be checked for leftovers of id 11.
TEST_F(ValueAccessTest, SettersRefuseOtherTypesAndStoreNothing) {
  QZWCOMMUNICATION* e = engine_.get();
  struct Case {
    const char* what;
    int result;
  } cases[] = {
      {"text into integer", e->SetValueChar(11, "5", "level", "getConfig")},
      {"integer into text", e->SetValueInt(11, 5, "label", "getConfig")},
      {"integer into MAC", e->SetValueInt(11, 5, "mac", "getConfig")},
      {"long into integer", e->SetValueLong(11, 5, "level", "getConfig")},
      {"long into text", e->SetValueLong(11, 5, "label", "getConfig")},
      {"text into group integer", e->SetGroupValueChar(11, "1", "from", "rows", "getConfig")},
  };
  for (const Case& c : cases) EXPECT_EQ(-5, c.result) << c.what;
  EXPECT_EQ(0, e->CountRequestGroupValues("from", "rows", 11, "getConfig"));
  EXPECT_FALSE(RequestHas(11, "getConfig", "level"));
  EXPECT_FALSE(RequestHas(11, "getConfig", "label"));
}

// An unknown key, comm or group gives -1 alike. The getter has no comm name and id 12 holds no
// values to derive one from; it fails and leaves the caller's 7 as it was.
TEST_F(ValueAccessTest, UnknownNamesFail) {
  QZWCOMMUNICATION* e = engine_.get();
  EXPECT_EQ(-1, e->SetValueInt(12, 1, "nope", "getConfig"));
  EXPECT_EQ(-1, e->SetValueInt(12, 1, "level", "nope"));
  EXPECT_EQ(-1, e->SetGroupValueInt(12, 1, "nope", "rows", "getConfig"));
  EXPECT_EQ(-1, e->SetGroupValueInt(12, 1, "from", "nope", "getConfig"));
  int v = 7;
  EXPECT_EQ(-1, e->GetValueInt(&v, "level", 12, nullptr));  // no values, no comm
  EXPECT_EQ(7, v);
}

// The values 50 and 3 are in range and stored under id 13. The later 101 is refused with -2, and
// that also removes the two earlier values, so a caller must set the whole request again after a
// failed check.
TEST_F(ValueAccessTest, AFailedCheckDropsTheWholeRequest) {
  QZWCOMMUNICATION* e = engine_.get();
  ASSERT_EQ(0, e->SetValueInt(13, 50, "level", "getConfig"));
  ASSERT_EQ(0, e->SetGroupValueIntAt(13, 3, 0, "from", "rows", "getConfig"));
  EXPECT_EQ(-2, e->SetValueInt(13, 101, "level", "getConfig"));
  EXPECT_FALSE(RequestHas(13, "getConfig", "level"));
  EXPECT_EQ(0, e->CountRequestGroupValues("from", "rows", 13, "getConfig"));
}

// A positive result is a strength grade, not an error: the 16-character text gives 3 and is
// stored. Callers have to test for a negative result, since testing for non-zero would reject good
// passwords.
TEST_F(ValueAccessTest, PasswordStrengthIsReturnedAndTheTextStored) {
  EXPECT_EQ(3, engine_.get()->SetValueChar(14, "Str0ng!Passw0rd#", "password", "login"));
  EXPECT_TRUE(RequestHas(14, "login", "password"));
}

// The value goes in through the 32-bit setter and is read back as 64 bits. Widening without the
// sign would turn -5 into 4294967291.
TEST_F(ValueAccessTest, AnIntegerForA64BitEntryIsSignExtended) {
  ASSERT_EQ(0, engine_.get()->SetValueInt(15, -5, "time", "getConfig"));
  Tag tag;
  ASSERT_EQ(0, engine_.get()->GenTag(&tag, "getConfig", "time", -1));
  int64_t v = 0;
  ASSERT_EQ(0, engine_->requestPage.TakeLong(15, &v, &tag));
  EXPECT_EQ(-5, v);
}

// Reading removes the value, so the second read fails with -1 and leaves v at 1. That second call
// names the comm because id 16 holds nothing any more from which it could be found.
TEST_F(ValueAccessTest, AGetterTakesTheValueOnceAndFindsTheCommOfTheId) {
  PutReplyInt(16, "login", nullptr, "errorCode", -1, -40);
  int v = 0;
  EXPECT_EQ(0, engine_.get()->GetValueInt(&v, "errorCode", 16, nullptr));  // comm "login" from the id
  EXPECT_EQ(-40, v);
  v = 1;
  EXPECT_EQ(-1, engine_.get()->GetValueInt(&v, "errorCode", 16, "login"));
  EXPECT_EQ(1, v);
}

// Rows 0 to 4 each hold a from and a list value, plus one level value outside the group. Row -1
// counts all rows, row 2 just its own value. The suffix stored with row 3 is 20 + 3 = 23. Unlike
// the getters, these queries take nothing, which the repeated count of 5 at the end confirms.
TEST_F(ValueAccessTest, CountsOfRowsAndKeys) {
  for (int row = 0; row < 5; ++row) {
    PutReplyInt(17, "getConfig", "rows", "from", row, row * 10, 20 + row);
    PutReplyInt(17, "getConfig", "rows", "list", row, 1);
  }
  PutReplyInt(17, "getConfig", nullptr, "level", -1, 3);
  QZWCOMMUNICATION* e = engine_.get();
  EXPECT_EQ(5, e->GetGroupValueCount("from", "rows", 17, "getConfig"));
  EXPECT_EQ(5, e->GetGroupValueCount("from", "rows", 17, nullptr));
  EXPECT_EQ(1, e->GetGroupValueCountAt(2, "from", "rows", 17, "getConfig"));
  EXPECT_EQ(5, e->GetGroupValueCountAt(-1, "from", "rows", 17, "getConfig"));
  EXPECT_EQ(0, e->GetGroupValueCount("from", "rows", 18, "getConfig"));
  // Key counts see key values only, never a group's subkey values.
  EXPECT_EQ(1, e->GetValueCount("level", 17, "getConfig"));
  EXPECT_EQ(0, e->GetValueCount("from", 17, "getConfig"));
  int suffix = 0;
  EXPECT_EQ(0, e->GetInstanceSuffix(&suffix, 3, "from", "rows", 17, nullptr));
  EXPECT_EQ(23, suffix);
  EXPECT_EQ(5, e->GetGroupValueCount("from", "rows", 17, nullptr));  // queries leave values
}

TEST_F(ValueAccessTest, ArrayGetterWithoutRowReadsTheElement) {
  // A reply array outside rows: elements are instances 0..n-1.
  cJSON* json = cJSON_Parse("[4, 5, 6, 7]");
  Tag tag;
  ASSERT_EQ(0, engine_.get()->GenGroupTag(&tag, "getConfig", "rows", "list", -1));
  // The array is stored under a tag with instance -1, and its elements are then found by position:
  // index 3 of [4, 5, 6, 7] gives 7. The JSON tree is deleted before the read, so the getter has
  // to work from the stored copies.
  ASSERT_EQ(0, engine_.get()->StoreReplyItem(19, &tag, json));
  cJSON_Delete(json);
  int v = 0;
  EXPECT_EQ(0, engine_.get()->GetGroupArrayValueInt(&v, -1, 3, "list", "rows", 19, "getConfig"));
  EXPECT_EQ(7, v);
}

TEST_F(ValueAccessTest, CharGetterIsBoundedByTheEntry) {
  Tag tag;
  ASSERT_EQ(0, engine_.get()->GenTag(&tag, "getConfig", "label", -1));
  std::string longText(400, 'x');
  // Putting the text straight into the page skips the setter's length check, which is how 400
  // characters get under an entry limited to 8. The getter writes 8 characters and the terminator
  // at buffer[8]; the z at buffer[9] shows that it stopped there.
  ASSERT_EQ(0, engine_->replyPage.PutString(20, longText.c_str(), &tag));
  char buffer[16];
  memset(buffer, 'z', sizeof(buffer));
  ASSERT_EQ(0, engine_.get()->GetValueChar(buffer, "label", 20, "getConfig"));
  EXPECT_STREQ("xxxxxxxx", buffer);  // llMax 8 and the terminator
  EXPECT_EQ('z', buffer[9]);
}

TEST_F(ValueAccessTest, RequestInstancesInPageOrderWithinCapacity) {
  QZWCOMMUNICATION* e = engine_.get();
  // The rows are put in the order 4, 1, 9 and come back in that order, unsorted. With room for 2
  // the call succeeds and reports 2, so a full array does not tell whether more rows exist;
  // CountRequestGroupValues gives the full 3.
  for (int row : {4, 1, 9}) ASSERT_EQ(0, e->SetGroupValueIntAt(21, 1, row, "from", "rows", "getConfig"));
  EXPECT_EQ(3, e->CountRequestGroupValues("from", "rows", 21, nullptr));
  int32_t rows[2] = {-9, -9};
  int32_t count = 0;
  ASSERT_EQ(0, e->GetRequestGroupInstances(&count, rows, "from", "rows", 21, "getConfig", 2));
  EXPECT_EQ(2, count);
  EXPECT_EQ(4, rows[0]);
  EXPECT_EQ(1, rows[1]);
}

// The checks a user interface runs before it sets a value: found by name,
// with the same codes the setters return.
TEST_F(ValueAccessTest, EngineChecksAValueByNameWithoutStoringIt) {
  QZWCOMMUNICATION* e = engine_.get();
  char text[COMM_MESSAGE_TEXT_SIZE];
  // The message buffer may be null, as several rows show. A password grade comes back as a
  // positive code here too, so a result other than 0 is not always a refusal.
  struct Case {
    const char* title;
    int got;
    int want;
  } cases[] = {
      {"integer in range", e->ValidateInt(100, "level", "getConfig", text), 0},
      {"integer out of range", e->ValidateInt(101, "level", "getConfig", nullptr), COMM_CHECK_INVALID},
      {"unknown key", e->ValidateInt(1, "nokey", "getConfig", nullptr), COMM_CHECK_NOT_FOUND},
      {"sub-key integer", e->ValidateGroupInt(-1, "from", "rows", "getConfig", nullptr), COMM_CHECK_INVALID},
      {"text too long", e->ValidateChar("123456789", "label", "getConfig", text), COMM_CHECK_TOO_LONG},
      {"password strength", e->ValidateChar("abcdefghijklm1", "password", "login", text), COMM_CHECK_STRONG},
      {"sub-key text", e->ValidateGroupChar("row", "name", "rows", "getConfig", nullptr), 0},
      {"64-bit value", e->ValidateLong(INT64_MIN, "time", "getConfig", nullptr), 0},
      {"MAC passes", e->ValidateLong(-1, "mac", "getConfig", nullptr), 0},
      {"unknown group", e->ValidateGroupLong(1, "from", "norows", "getConfig", nullptr), COMM_CHECK_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, c.got) << c.title;
  // The static checks take the schema entry itself instead of names, so the caller does the
  // lookup. A failed lookup may be passed on as it is: a null entry gives -1.
  const CommEntry* level = config_->FindEntry("level", "getConfig");
  EXPECT_EQ(COMM_CHECK_INVALID, QZWCOMMUNICATION::CheckIntValue(-1, level));
  EXPECT_EQ(COMM_CHECK_TOO_LONG, QZWCOMMUNICATION::CheckCharValue("123456789", config_->FindEntry("label", "getConfig")));
  EXPECT_EQ(0, QZWCOMMUNICATION::CheckLongValue(5, config_->FindEntry("time", "getConfig")));
  EXPECT_EQ(-1, QZWCOMMUNICATION::CheckIntValue(1, nullptr));
  EXPECT_EQ(-1, e->requestPage.GetCommIndex(0));  // nothing was stored
}

TEST_F(ValueAccessTest, SchemaQueriesAndAccessors) {
  QZWCOMMUNICATION* e = engine_.get();
  char text[COMM_DISPLAY_NAME_SIZE];
  // The position must exist in the schema: 1 is answered, 14 is refused with -1.
  EXPECT_EQ(0, e->GetDisplayNameAt(text, 1, "name", "rows", "getConfig"));
  int max = 0;
  EXPECT_EQ(0, e->GetMaximumForEntry(&max, "from", "rows", "getConfig"));
  EXPECT_EQ(100, max);
  EXPECT_EQ(-1, e->GetMaximumForEntry(&max, "nope", "rows", "getConfig"));
  EXPECT_EQ(-1, e->GetDisplayNameAt(text, 14, "name", "rows", "getConfig"));

  ASSERT_EQ(0, e->SetToken("tok-1"));
  char token[QZWCOMM_TOKEN_SIZE];
  EXPECT_EQ(0, e->GetToken(token));
  EXPECT_STREQ("tok-1", token);
  EXPECT_EQ(-1, e->GetToken(nullptr, QZWCOMM_TOKEN_SIZE));
  // A buffer smaller than the field gets the text cut, never overrun.
  char small[4] = "xxx";
  // No size is passed, yet the text is cut to fit the 4-byte array: three characters and the
  // terminator. Truncation still returns 0, so the caller is not told of it. An explicit size of 0
  // is refused, as is a null buffer.
  EXPECT_EQ(0, e->GetToken(small));
  EXPECT_STREQ("tok", small);
  EXPECT_EQ(-1, e->GetToken(small, 0));
  ASSERT_EQ(0, e->SetLoginNumber(0x01020304));
  // The number set at login is read back through GetTokenNumber.
  EXPECT_EQ(0x01020304, e->GetTokenNumber());
  e->loginFailCode = 3;
  e->loginFailTime = 10;
  int code = 0, time = 0;
  // An output the caller does not want may be null.
  EXPECT_EQ(0, e->GetLoginFailInfo(&code, &time, nullptr));
  EXPECT_EQ(3, code);
  EXPECT_EQ(10, time);
  EXPECT_EQ(80, e->GetPort());
  char host[QZWCOMM_TEXT_SIZE];
  EXPECT_EQ(0, e->GetHost(host));
  EXPECT_STREQ("127.0.0.1", host);
  char shortHost[6];
  EXPECT_EQ(0, e->GetHost(shortHost));
  EXPECT_STREQ("127.0", shortHost);
}

}  // namespace
