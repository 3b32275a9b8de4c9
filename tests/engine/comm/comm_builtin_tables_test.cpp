/*
 * Loads the built-in tables through CommLoadBuiltinConfig and asks the resulting CommConfig for
 * capacities, entries and message texts. The module name and language number pick the schema and
 * the message table, and lookups then go from comm to group to entry. Tests share just the
 * constant tables, since each load fills a config local to its test. Where later lookups depend on
 * a load, ASSERT stops the test if it does not return 0.
 */
#include <gtest/gtest.h>

#include "engine/comm/comm_builtin_tables.h"

#include <string>

#include "engine/comm/comm_config.h"

namespace {

TEST(CommBuiltinTablesTest, EveryModuleLoadsInEveryLanguage) {
  ASSERT_GE(kCommBuiltinTableCount, 3);
  for (int32_t m = 0; m < kCommBuiltinTableCount; m++) {
    const CommBuiltinTable& t = kCommBuiltinTables[m];
    for (int32_t lang = 0; lang < COMM_LANGUAGE_COUNT; lang++) {
      CommConfig config;
      EXPECT_EQ(CommLoadBuiltinConfig(t.module, lang, &config), 0) << t.module << " " << lang;
      EXPECT_GT(config.GetCommCount(), 0) << t.module;
    }
  }
  // The array has one element beyond its count, a terminator with a null module, so dropping that
  // element would make this read run past the end.
  EXPECT_EQ(kCommBuiltinTables[kCommBuiltinTableCount].module, nullptr);
}

TEST(CommBuiltinTablesTest, HeadersOfTheShippedModules) {
  struct Case {
    const char* module;
    int32_t maxComm;
    const char* comm;  // a comm whose block gives no numbers keeps the module defaults
    // The cloud table opens with "start comm 145 19 5 18", so logout reports 19, 5 and 18. The
    // device table opens with 109 8 111 76, yet osd reports 4, 70 and 4, because numbers on a
    // comm's own block replace the module defaults.
    int32_t maxKey, maxGroup, maxSubkey;
  } cases[] = {{"cloud", 145, "logout", 19, 5, 18},
               {"device", 109, "osd", 4, 70, 4},
               {"log", 3, "query_switch", 12, 4, 37}};
  for (const Case& c : cases) {
    CommConfig config;
    ASSERT_EQ(CommLoadBuiltinConfig(c.module, COMM_LANG_EN_US, &config), 0) << c.module;
    EXPECT_EQ(config.iMaxComm, c.maxComm) << c.module;
    const CommInfo* info = config.GetComm(config.GetCommIdx(c.comm));
    ASSERT_NE(info, nullptr) << c.comm;
    EXPECT_EQ(info->iMaxKey, c.maxKey) << c.module;
    EXPECT_EQ(info->iMaxGroup, c.maxGroup) << c.module;
    EXPECT_EQ(info->iMaxSubkey, c.maxSubkey) << c.module;
  }
}

TEST(CommBuiltinTablesTest, VocabularyOfTheProtocols) {
  CommConfig cloud;
  ASSERT_EQ(CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &cloud), 0);
  EXPECT_EQ(cloud.FindEntry("password", "login")->iSubtype, COMM_SUBTYPE_PASSWORD2);
  EXPECT_NE(cloud.FindGroupEntry("csrfToken", "result", "login"), nullptr);
  const CommEntry* support = cloud.FindGroupEntry("isSupport", "statusList", "checkStorageSupport");
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support->iInFormat, COMM_IN_JSON_BOOL);
  // Index 0 is the deviceList group, which has to stand before the result group in the table,
  // because a reference is resolved against groups already read.
  EXPECT_EQ(cloud.FindGroupEntry("deviceList", "result", "getDeviceList")->iTableGroup, 0);

  CommConfig device;
  ASSERT_EQ(CommLoadBuiltinConfig("device", COMM_LANG_EN_US, &device), 0);
  // Groups are numbered within their comm, so the comm index has to be found first and passed
  // along.
  int32_t network = device.GetCommIdx("network");
  const CommGroup* rows = device.GetGroup(network, device.GetGroupIdx("interface_info", network));
  ASSERT_NE(rows, nullptr);
  EXPECT_TRUE(rows->iIsArray && rows->iNamedRows);
  EXPECT_EQ(device.FindGroupEntry("wan_type", "interface_info", "network")->llMax, 3);
  EXPECT_NE(device.FindGroupEntry("text", "chn64_label_info", "osd"), nullptr);
  char text[COMM_MESSAGE_TEXT_SIZE];
  EXPECT_EQ(device.GetGroupPropertyErrorMessage(-15, "ipaddr", "interface_info", "network", text), 0);
  // Quotes, semicolons, backslashes and question marks survive the build step.
  ASSERT_EQ(device.GetServerErrorMessage(-40211, text, nullptr), 0);
  EXPECT_STREQ(text, "The user name \"admin\" is reserved; choose another one \\ try again?");
}

// Fallback is checked by comparing pointers: German returns the very table English does, French a
// different one. A language number out of range gets null, not English.
TEST(CommBuiltinTablesTest, LanguagesFallBackToEnglish) {
  int32_t width = 0;
  const char* english = CommGetBuiltinMessageText("cloud", COMM_LANG_EN_US, &width);
  EXPECT_EQ(width, 512);
  EXPECT_NE(CommGetBuiltinMessageText("cloud", COMM_LANG_FR_FR, nullptr), english);
  EXPECT_EQ(CommGetBuiltinMessageText("cloud", COMM_LANG_DE_DE, nullptr), english);
  EXPECT_EQ(CommGetBuiltinMessageText("cloud", COMM_LANGUAGE_COUNT, nullptr), nullptr);
  EXPECT_EQ(CommGetBuiltinMessageText("log", COMM_LANG_EN_US, nullptr), nullptr);
  EXPECT_EQ(CommGetBuiltinCommText("nothing", nullptr), nullptr);
  EXPECT_EQ(CommLoadBuiltinConfig("nothing", 0, nullptr), -1);

  CommConfig config;
  ASSERT_EQ(CommLoadBuiltinConfig("cloud", COMM_LANG_FR_FR, &config), 0);
  char text[COMM_MESSAGE_TEXT_SIZE];
  ASSERT_EQ(config.GetServerErrorMessage(-20002, text, nullptr), 0);
  EXPECT_STREQ(text, "Erreur réseau. Veuillez réessayer plus tard.");
  // Swaps the messages and keeps the loaded schema, so code -20002 changes from French to English.
  // The width has to be the 512 returned with this table, as rows are found by stepping that far.
  ASSERT_EQ(config.ReloadMessages(english, width), 0);
  ASSERT_EQ(config.GetServerErrorMessage(-20002, text, nullptr), 0);
  EXPECT_STREQ(text, "Network error. Please try again later.");
}

TEST(CommBuiltinTablesTest, LocaleNames) {
  EXPECT_STREQ(CommLanguageLocale(0), "en_US");
  EXPECT_STREQ(CommLanguageLocale(12), "zh_TW");
  EXPECT_STREQ(CommLanguageLocale(22), "ro_RO");
  EXPECT_EQ(CommLanguageLocale(23), nullptr);
  EXPECT_EQ(CommLanguageLocale(-1), nullptr);
  // The round trip would fail if two languages shared a locale name, because a name maps back to
  // one number.
  for (int32_t i = 0; i < COMM_LANGUAGE_COUNT; i++) EXPECT_EQ(CommLanguageFromLocale(CommLanguageLocale(i)), i);
  EXPECT_EQ(CommLanguageFromLocale("xx_XX"), -1);
}

}  // namespace
