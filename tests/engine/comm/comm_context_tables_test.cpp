// The built-in modules the engine context loads its seven schemas from:
// each one's opening line, its message row width and which languages have
// a table of their own, and group references placed after their groups.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"

namespace {

// The first row that is neither a comment nor empty.
std::string FirstLine(const char* text, int32_t width) {
  for (const char* row = text; strcmp(row, "EOF") != 0; row += width) {
    if (row[0] != '\0' && strncmp(row, "//", 2) != 0) return row;
  }
  return "";
}

TEST(ContextCommTables, OpeningLinesAndMessageWidths) {
  struct Case {
    const char* module;
    const char* firstLine;
    int32_t messageWidth;
    bool perLanguage;  // else one table for every language
  } cases[] = {
      {"cloud", "start comm 145 19 5 18", 512, true},   {"device", "start comm 109 8 111 76", 512, true},
      {"dm", "start comm 12 4 1 8", 256, true},         {"order", "start comm 13 4 3 15", 256, false},
      {"service", "start comm 72 18 2 11", 256, true},  {"findpwd", "start comm 5 6 0 0", 512, true},
      {"msgalarm", "start comm 6 5 0 0", 512, false},
  };
  for (const Case& c : cases) {
    int32_t commWidth = 0;
    const char* text = CommGetBuiltinCommText(c.module, &commWidth);
    ASSERT_NE(text, nullptr) << c.module;
    EXPECT_EQ(FirstLine(text, commWidth), c.firstLine) << c.module;
    int32_t width = 0;
    const char* english = CommGetBuiltinMessageText(c.module, COMM_LANG_EN_US, &width);
    ASSERT_NE(english, nullptr) << c.module;
    EXPECT_EQ(width, c.messageWidth) << c.module;
    for (int32_t lang = 0; lang < COMM_LANGUAGE_COUNT; ++lang) {
      ASSERT_NE(CommGetBuiltinMessageText(c.module, lang, nullptr), nullptr) << c.module << " " << lang;
    }
    CommConfig config;
    EXPECT_EQ(CommLoadBuiltinConfig(c.module, COMM_LANG_FR_FR, &config), 0) << c.module;
  }
  // French has its own cloud table; the single-table modules have none.
  EXPECT_NE(CommGetBuiltinMessageText("cloud", COMM_LANG_FR_FR, nullptr),
            CommGetBuiltinMessageText("cloud", COMM_LANG_EN_US, nullptr));
  EXPECT_EQ(CommGetBuiltinMessageText("order", COMM_LANG_FR_FR, nullptr),
            CommGetBuiltinMessageText("order", COMM_LANG_EN_US, nullptr));
}

TEST(ContextCommTables, TableEntriesNameTheirGroups) {
  struct Case {
    const char* module;
    const char* comm;
    const char* group;  // the group holding the reference
    const char* entry;
    const char* target;
  } cases[] = {
      {"cloud", "shareDevice", nullptr, "shareData", "shareData"},
      {"cloud", "getDeviceList", "result", "deviceList", "deviceList"},
      {"dm", "getDeviceGroupList", "result", "deviceGroupList", "deviceGroupList"},
      {"order", "getProductById", "result", "product", "product"},
  };
  for (const Case& c : cases) {
    CommConfig config;
    ASSERT_EQ(CommLoadBuiltinConfig(c.module, COMM_LANG_EN_US, &config), 0) << c.module;
    const CommEntry* entry =
        c.group ? config.FindGroupEntry(c.entry, c.group, c.comm) : config.FindEntry(c.entry, c.comm);
    ASSERT_NE(entry, nullptr) << c.comm;
    int32_t comm = config.GetCommIdx(c.comm);
    EXPECT_EQ(entry->iTableGroup, config.GetGroupIdx(c.target, comm)) << c.comm;
    EXPECT_GE(entry->iTableGroup, 0) << c.comm;
  }
}

}  // namespace
