/*
 * Runs single entry lines through ParseEntryLine and compares the CommEntry it fills. A line holds
 * a name, an optional display name, a flag, a type letter with modifiers, and then what the type
 * asks for: a range, two boolean names or a list of values, with an array count possible at the
 * end. Display and value names live in the CommConfig passed in, which shares equal texts between
 * entries, so that config has to outlive the reading of them.
 */
#include <gtest/gtest.h>
#include <limits.h>

#include <string>

#include "engine/comm/comm_config.h"

namespace {

// One line with the fields expected from it. They are compared for failing lines too, so the state
// left after an error is part of what is checked.
struct EntryCase {
  const char* line;
  int32_t result;
  int32_t flag, type, subtype, outFormat, inFormat, arrayCount;
  int64_t llMin, llMax;
  const char* displayName;
};

TEST(CommEntryParserTest, TypesModifiersAndParameters) {
  // Modifiers follow the type letter without a space. In "cp2 8 32", p2 sets subtype 2 and the
  // range is 8 to 32. An o sets the output format and an i the input format from the next letter:
  // "ioi" gives output 2, "cij" input 1. A "-" bound becomes the 32-bit limit for c and i and the
  // 64-bit limit for l. "ph2 4" takes no range, so its 4 is the array count, whereas a bare p
  // reads a range first.
  const EntryCase cases[] = {
      {"password 1 cp2 8 32", 0, 1, 0, 2, 0, 0, 0, 8, 32, ""},
      {"deviceIdList 1 c 40 40 1", 0, 1, 0, 0, 0, 0, 1, 40, 40, ""},
      {"error_code 2 ioi -65535 65535", 0, 2, 3, 14, 2, 0, 0, -65535, 65535, ""},
      {"port 1 i 1 5", 0, 1, 3, 14, 0, 0, 0, 1, 5, ""},
      {"name 3 c - -", 0, 3, 0, 0, 0, 0, 0, INT32_MIN, INT32_MAX, ""},
      {"time 3 l - -", 0, 3, 6, 0, 0, 0, 0, INT64_MIN, INT64_MAX, ""},
      {"time 3 lol 0 100", 0, 3, 6, 0, 5, 0, 0, 0, 100, ""},
      {"ipaddr 3 ph1", 0, 3, 4, 16, 0, 0, 0, 0, 0, ""},
      {"gateway 3 ph2 4", 0, 3, 4, 17, 0, 0, 4, 0, 0, ""},
      {"netmask 3 pm", 0, 3, 4, 18, 0, 0, 0, 0, 0, ""},
      {"macaddr 3 m", 0, 3, 5, 0, 0, 0, 0, 0, 0, ""},
      {"severAddressIP 1 p 7 64", 0, 1, 4, 19, 0, 0, 0, 7, 64, ""},
      {"severAddressDomain 1 p 1 64 2", 0, 1, 4, 20, 0, 0, 2, 1, 64, ""},
      {"blob 2 cij 0 -", 0, 2, 0, 0, 0, 1, 0, 0, INT32_MAX, ""},
      {"raw 2 ciu 0 5", 0, 2, 0, 0, 0, 2, 0, 0, 5, ""},
      {"json 1 coj 0 9", 0, 1, 0, 0, 3, 0, 0, 0, 9, ""},
      {"secret 1 coep4 0 9", 0, 1, 0, 4, 1, 0, 0, 0, 9, ""},
      {"chars 1 cn9 1 5", 0, 1, 0, 13, 0, 0, 0, 1, 5, ""},
      {"digits 1 cd 1 5", 0, 1, 0, 14, 0, 0, 0, 1, 5, ""},
      {"odd 1 cixpxn1 1 5", 0, 1, 0, 5, 0, 0, 0, 1, 5, ""},  // "ix", "px" consumed; "n1" after them
      {"alias Alias 3 cn6 0 64", 0, 3, 0, 10, 0, 0, 0, 0, 64, "Alias"},
      // A single i is not a flag: it is the display name, and "-" is no type letter.
      {"type i 0 -", 0, 0, 0, 0, 0, 0, 0, 0, 0, "i"},
      // The type letter 1 is not a type: a text entry whose next token is the array count.
      {"def_server 3 1 65535", 0, 3, 0, 0, 0, 0, 65535, 0, 0, ""},
      {"flag 1 bob", 0, 1, 1, 0, 4, 0, 0, 0, 0, ""},
      // 7 is not a flag token: it is the display name and "c" is read as the flag.
      {"weird 7 c 0 1", 0, 0, 0, 0, 0, 0, 1, 0, 0, "7"},
      // Errors keep what was read before them.
      {"name", -1, 0, 0, 0, 0, 0, 0, 0, 0, ""},
      {"name 1", -1, 1, 0, 0, 0, 0, 0, 0, 0, ""},
      {"name 1 c 5", -1, 1, 0, 0, 0, 0, 0, 5, 0, ""},
      {"name 1 l", -1, 1, 6, 0, 0, 0, 0, 0, 0, ""},
      {"name 1 e", -1, 1, 2, 0, 0, 0, 0, 0, 0, ""},
      {"name 1 t", -1, 1, 7, 0, 0, 0, 0, 0, 0, ""},
  };
  CommConfig config;
  for (const EntryCase& c : cases) {
    // A new record for each line, so an expected 0 cannot be met or spoiled by what the line
    // before left behind.
    CommEntry e;
    EXPECT_EQ(ParseEntryLine(c.line, 0, &e, &config), c.result) << c.line;
    EXPECT_EQ(e.iFlag, c.flag) << c.line;
    EXPECT_EQ(e.iType, c.type) << c.line;
    EXPECT_EQ(e.iSubtype, c.subtype) << c.line;
    EXPECT_EQ(e.iOutFormat, c.outFormat) << c.line;
    EXPECT_EQ(e.iInFormat, c.inFormat) << c.line;
    EXPECT_EQ(e.iArrayCount, c.arrayCount) << c.line;
    EXPECT_EQ(e.llMin, c.llMin) << c.line;
    EXPECT_EQ(e.llMax, c.llMax) << c.line;
    EXPECT_STREQ(e.acDisplayName, c.displayName) << c.line;
  }
}

// The letters ib after the type b select the JSON boolean input format. The two names are stored
// by value, false at index 0 and true at index 1, so their order in the line matters.
TEST(CommEntryParserTest, BooleanNames) {
  CommConfig config;
  CommEntry e;
  ASSERT_EQ(ParseEntryLine("isSameRegion 2 bib false true", 0, &e, &config), 0);
  EXPECT_EQ(e.iType, QZWCOMM_ENTRY_TYPE_B);
  EXPECT_EQ(e.iInFormat, COMM_IN_JSON_BOOL);
  EXPECT_STREQ(e.aacValueName[0], "false");
  EXPECT_STREQ(e.aacValueName[1], "true");
  // The second name is missing, so the line fails, but "off" has already replaced the earlier
  // "false" in the reused record.
  EXPECT_EQ(ParseEntryLine("led 3 b off", 0, &e, &config), -1);
  EXPECT_STREQ(e.aacValueName[0], "off");
}

struct EnumCase {
  const char* line;
  // Compared with llMax, which for an enumeration holds the number of values and not an upper
  // bound.
  int64_t count;
  int32_t arrayCount;
  std::vector<std::string> names, displays;
};

// After the count come that many tokens, serving as both name and display name. One token left
// over is the array count, so "e 2 0 1 4" gives 4. When more are left, the first set was display
// names and the names follow: "Auto Manual Off auto manual off 2" pairs auto with Auto and has
// array count 2.
TEST(CommEntryParserTest, EnumerationValues) {
  const EnumCase cases[] = {
      {"status 2 e 3 0 1 2", 3, 0, {"0", "1", "2"}, {"0", "1", "2"}},
      {"wan_type 3 e 3 pppoe static dhcp", 3, 0, {"pppoe", "static", "dhcp"}, {"pppoe", "static", "dhcp"}},
      {"accountType 1 e 2 0 1", 2, 0, {"0", "1"}, {"0", "1"}},
      {"accountType 1 e 2 0 1 4", 2, 4, {"0", "1"}, {"0", "1"}},
      {"mode 3 e 3 Auto Manual Off auto manual off", 3, 0, {"auto", "manual", "off"}, {"Auto", "Manual", "Off"}},
      {"mode 3 e 3 Auto Manual Off auto manual off 2", 3, 2, {"auto", "manual", "off"}, {"Auto", "Manual", "Off"}},
      // With one value and more tokens, two value names are still taken.
      {"one 3 e 1 Only a b", 1, 0, {"a", "b"}, {"Only", "b"}},
  };
  CommConfig config;
  for (const EnumCase& c : cases) {
    CommEntry e;
    ASSERT_EQ(ParseEntryLine(c.line, 0, &e, &config), 0) << c.line;
    EXPECT_EQ(e.iType, QZWCOMM_ENTRY_TYPE_E) << c.line;
    EXPECT_EQ(e.llMax, c.count) << c.line;
    EXPECT_EQ(e.iArrayCount, c.arrayCount) << c.line;
    // Bounded by the case's own list and not by llMax, because the case with count 1 expects two
    // names.
    for (size_t i = 0; i < c.names.size(); i++) {
      EXPECT_EQ(e.aacValueName[i], c.names[i]) << c.line << " " << i;
      EXPECT_EQ(e.aacValueDisplayName[i], c.displays[i]) << c.line << " " << i;
    }
  }
  CommEntry e;
  // Three values are announced and two given, so the line is refused instead of being shortened.
  EXPECT_EQ(ParseEntryLine("short 3 e 3 a b", 0, &e, &config), -1);
  // At most 14 values are held.
  std::string longList = "many 3 e 16";
  for (int i = 0; i < 16; i++) longList += " v" + std::to_string(i);
  ASSERT_EQ(ParseEntryLine(longList.c_str(), 0, &e, &config), 0);
  // The count is lowered from 16 to 14 along with the list, so a loop up to llMax stays within the
  // stored names. The leftover v14 and v15 are not taken for an array count, which stays 0.
  EXPECT_EQ(e.llMax, 14);
  EXPECT_STREQ(e.aacValueName[13], "v13");
  EXPECT_EQ(e.iArrayCount, 0);
}

// Overlong texts are cut without failing the line: 60 characters become 47 for the entry name and
// 40 become 31 for the value name. The display name comes from the same token but has more room
// and keeps its 40, so the two can differ.
TEST(CommEntryParserTest, LongNamesAreCut) {
  CommConfig config;
  CommEntry e;
  std::string name(60, 'n');
  std::string value(40, 'v');
  ASSERT_EQ(ParseEntryLine((name + " 3 e 1 " + value).c_str(), 0, &e, &config), 0);
  EXPECT_EQ(std::string(e.acName), std::string(47, 'n'));
  EXPECT_EQ(std::string(e.aacValueName[0]), std::string(31, 'v'));
  EXPECT_EQ(std::string(e.aacValueDisplayName[0]), value);
}

}  // namespace

namespace {

// Entries with the same texts read one block of their schema; entries
// without texts read the empty block; a reset schema holds none.
TEST(CommEntryParserTest, TextsAreHeldOncePerSchema) {
  CommConfig config;
  CommEntry a, b, other, plain, copy;
  ASSERT_EQ(ParseEntryLine("mode Mode 3 e 3 Auto Manual Off auto manual off", 0, &a, &config), 0);
  ASSERT_EQ(ParseEntryLine("mode Mode 3 e 3 Auto Manual Off auto manual off", 0, &b, &config), 0);
  ASSERT_EQ(ParseEntryLine("mode Mode 3 e 3 Auto Manual Off auto manual night", 0, &other, &config), 0);
  ASSERT_EQ(ParseEntryLine("count 3 i 0 10", 0, &plain, &config), 0);
  // Compares addresses, not characters: equal texts have to end up in the same block.
  EXPECT_EQ(a.aacValueName, b.aacValueName);
  EXPECT_EQ(a.acDisplayName, b.acDisplayName);
  EXPECT_NE(a.aacValueName, other.aacValueName);
  EXPECT_STREQ(other.aacValueName[2], "night");
  EXPECT_STREQ(a.aacValueName[2], "off");
  EXPECT_STREQ(a.aacValueDisplayName[1], "Manual");
  EXPECT_STREQ(a.acDisplayName, "Mode");
  // Lines a and b share one block, and other needs a second although just its last value differs.
  // The entry plain adds nothing, since it points to the constant kCommEntryNoText.
  EXPECT_EQ(config.EntryTexts()->Bytes(), 2 * sizeof(CommEntryText));
  EXPECT_EQ(plain.aacValueName, kCommEntryNoText.aacValueName);
  EXPECT_STREQ(plain.acDisplayName, "");
  for (int i = 0; i < COMM_MAX_VALUE_NAMES; i++) {
    EXPECT_STREQ(plain.aacValueName[i], "") << i;
    EXPECT_STREQ(plain.aacValueDisplayName[i], "") << i;
  }
  // Copying a record copies its references and not the texts, so the copy depends on the same
  // config as the original.
  copy = a;
  EXPECT_STREQ(copy.aacValueName[0], "auto");
  // A record made without a line reads empty texts too.
  const CommEntry fresh{};
  EXPECT_STREQ(fresh.aacValueName[COMM_MAX_VALUE_NAMES - 1], "");
  EXPECT_STREQ(fresh.acDisplayName, "");
  // Drops the text blocks, so the names of a, b, other and copy must not be read from here on.
  config.Reset();
  EXPECT_EQ(config.EntryTexts()->Bytes(), 0u);
}

}  // namespace
