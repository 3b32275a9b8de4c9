/*
 * Turns short table texts into CommConfig schemas and checks the indexes, capacities, entries and
 * refusals that result. Most tests pass a string to Load, which packs it into fixed-width rows for
 * LoadCommConfig; one goes through LoadCommConfigFile instead. A table lists its comms first and
 * then gives a block for a listed comm, holding keys and groups, and a group has to precede the
 * entry that refers to it. The tests share the constant kTable and the ReplicatedTable builder,
 * while each config is local to its test.
 */
#include <gtest/gtest.h>

#include "engine/comm/comm_config.h"

#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/engine/comm/comm_table_rows.h"
#include "tests/kit/temp_dir.h"

namespace {

// Binary mode keeps the \r\n line ends of the file test as written. The stream is a temporary,
// closed at the end of the statement, so the file is complete before a load opens it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Passes no message table, hence the null pointer and width 0. The row buffer dies on return while
// callers go on reading the config, so the schema must not keep pointers into the rows.
int32_t Load(CommConfig* config, const std::string& text) {
  std::vector<char> rows = CommTableRows(text);
  return config->LoadCommConfig(rows.data(), nullptr, 256, 0);
}

// The header allows 8 comms and, for each, 4 keys, 4 groups and 5 subkeys to a group. The login
// block fills its key capacity exactly with username, password, rows and later, which the overflow
// test relies on.
const char* kTable =
    "start comm 8 4 4 5\n"
    "login 3\n"
    "old 1 77\n"
    "getDevice 2 5\n"
    "end comm\n"
    "\n"
    "// a comment between blocks\n"
    "start comm login\n"
    "username 1 c 1 32\n"
    "password 1 cp2 8 32\n"
    "start group result 2 1 1 7\n"
    "token 2 c 0 64\n"
    "// a comment between entries\n"
    "\n"
    "expires 2 i 0 -\n"
    "end group result\n"
    "rows 2 t result 1\n"
    "later 2 t missing\n"
    "end comm login\n"
    "start comm getDevice 2 -1 2\n"
    "id 1 c 1 64\n"
    "end comm getDevice\n";

TEST(CommConfigTest, LoadsListBlocksAndLookups) {
  CommConfig config;
  ASSERT_EQ(Load(&config, kTable), 0);
  EXPECT_EQ(config.iMaxComm, 8);
  ASSERT_EQ(config.GetCommCount(), 3);

  const CommInfo* login = config.GetComm(0);
  EXPECT_STREQ(login->acName, "login");
  EXPECT_EQ(login->iCommType, 3);
  EXPECT_EQ(login->iResponseType, 0);
  // The login block gives no numbers of its own, so it takes 4, 4 and 5 from the header.
  EXPECT_EQ(login->iMaxKey, 4);
  EXPECT_EQ(login->iMaxGroup, 4);
  EXPECT_EQ(login->iMaxSubkey, 5);
  // Entries inside a group count as its subkeys, so token and expires are not among these four.
  EXPECT_EQ(login->iNumKey, 4);
  EXPECT_EQ(login->iNumGroup, 1);

  // The number after the type depends on the type: "old 1 77" stores 77 as the message number,
  // while "getDevice 2 5" stores 5 as the response type and leaves the message number 0.
  const CommInfo* old = config.GetComm(1);
  EXPECT_EQ(old->iCommType, 1);
  EXPECT_EQ(old->iMsgId, 77);
  const CommInfo* dev = config.GetComm(2);
  EXPECT_EQ(dev->iMsgId, 0);
  EXPECT_EQ(dev->iResponseType, 5);
  // "2 -1 2": the key maximum changes, -1 keeps the group maximum.
  EXPECT_EQ(dev->iMaxKey, 2);
  EXPECT_EQ(dev->iMaxGroup, 4);
  EXPECT_EQ(dev->iMaxSubkey, 2);

  // Indexes follow the order of the comm list. Names match by exact case, and a null name gives -1
  // just as an unknown one does.
  EXPECT_EQ(config.GetCommIdx("getDevice"), 2);
  EXPECT_EQ(config.GetCommIdx("GetDevice"), -1);
  EXPECT_EQ(config.GetCommIdx(nullptr), -1);
  EXPECT_EQ(config.GetKeyIdx("password", 0), 1);
  EXPECT_EQ(config.GetGroupIdx("result", 0), 0);
  EXPECT_EQ(config.GetGroupKeyIdx("expires", 0, 0), 1);
  EXPECT_EQ(config.GetGroupKeyIdx("nothing", 0, 0), -1);

  const CommGroup* result = config.GetGroup(0, 0);
  ASSERT_NE(result, nullptr);
  // The four numbers of "start group result 2 1 1 7" fill these fields in order: flag, array,
  // named rows, reserved.
  EXPECT_EQ(result->iFlag, 2);
  EXPECT_EQ(result->iIsArray, 1);
  EXPECT_EQ(result->iNamedRows, 1);
  EXPECT_EQ(result->iReserved, 7);
  EXPECT_EQ(result->iNumSubkey, 2);

  const CommEntry* expires = config.FindGroupEntry("expires", "result", "login");
  ASSERT_NE(expires, nullptr);
  // A "-" leaves the bound open, which for type i means the 32-bit limit.
  EXPECT_EQ(expires->llMax, INT32_MAX);
  EXPECT_EQ(config.FindEntry("password", "login")->iSubtype, COMM_SUBTYPE_PASSWORD2);
  EXPECT_EQ(config.FindEntry("password", nullptr), nullptr);
  EXPECT_EQ(config.FindEntry("token", "login"), nullptr);  // a subkey, not a key

  EXPECT_EQ(config.GetCommName(2), std::string("getDevice"));
  EXPECT_EQ(config.GetCommName(3), nullptr);
  // Indexes out of range give null instead of reading past the records: result holds subkeys 0 and
  // 1, so 2 is the first bad one.
  EXPECT_EQ(config.GetKeyEntry(0, -1), nullptr);
  EXPECT_EQ(config.GetSubkeyEntry(0, 0, 2), nullptr);
  EXPECT_EQ(config.GetGroup(1, 0), nullptr);  // comm without a block
}

TEST(CommConfigTest, KeyOverflowFailsTheLoad) {
  CommConfig config;
  // The login block lists 4 keys; a module default of 3 has no room.
  std::string table = kTable;
  // The 14 characters replaced are exactly "start comm 8 4" in the header, so the group and subkey
  // maxima stay 4 and 5 and the fourth key, later, is the one without room.
  table.replace(table.find("start comm 8 4"), 14, "start comm 8 3");
  EXPECT_EQ(Load(&config, table), -1);
}

// A reference is resolved when its line is read. Group g is already closed at "rows", giving index
// 0, but h opens after "later", which keeps -1; the load still succeeds.
TEST(CommConfigTest, TableEntriesFindEarlierGroupsOnly) {
  CommConfig config;
  ASSERT_EQ(Load(&config,
                 "start comm 2 4 2 2\n"
                 "c 5\n"
                 "end comm\n"
                 "start comm c\n"
                 "start group g 3 1\n"
                 "a 3 c 0 4\n"
                 "end group g\n"
                 "rows 3 t g\n"
                 "later 3 t h\n"
                 "start group h 3\n"
                 "b 3 c 0 4\n"
                 "end group h\n"
                 "end comm c\n"),
            0);
  EXPECT_EQ(config.FindEntry("rows", "c")->iTableGroup, 0);
  EXPECT_EQ(config.FindEntry("later", "c")->iTableGroup, -1);
  EXPECT_EQ(config.GetComm(0)->iNumKey, 2);
  EXPECT_EQ(config.GetComm(0)->iNumGroup, 2);
}

// A repeated block starts the comm afresh instead of adding to it, so group g and key k are gone
// and h takes index 0. The capacities change too: "1 9 1" raises the group maximum from 2 to 9.
TEST(CommConfigTest, SecondBlockReplacesTheFirst) {
  CommConfig config;
  ASSERT_EQ(Load(&config,
                 "start comm 1 2 2 2\nc 3\nend comm\n"
                 "start comm c\nstart group g 3\na 3 c 0 1\nend group g\nk 1 c 0 1\nend comm c\n"
                 "start comm c 1 9 1\nstart group h 3\nb 3 c 0 1\nend group h\nend comm c\n"),
            0);
  EXPECT_EQ(config.GetComm(0)->iMaxGroup, 9);
  EXPECT_EQ(config.GetGroupIdx("g", 0), -1);
  EXPECT_EQ(config.GetGroupIdx("h", 0), 0);
  EXPECT_EQ(config.GetKeyIdx("k", 0), -1);
}

// Without numbers the comm list still gets room for 64, but keys, groups and subkeys default to 0.
// A plain list therefore loads, while the first key of a block already overflows.
TEST(CommConfigTest, HeaderWithoutNumbers) {
  CommConfig config;
  ASSERT_EQ(Load(&config, "start comm\nc 3\nend comm\n"), 0);
  EXPECT_EQ(config.iMaxComm, 64);
  EXPECT_EQ(config.GetComm(0)->iMaxKey, 0);
  CommConfig withKey;
  EXPECT_EQ(Load(&withKey, "start comm\nc 3\nend comm\nstart comm c\nk 1 c 0 1\nend comm c\n"), -1);
}

// The capacity is inclusive: two comms fit a maximum of 2, and the third fails the load instead of
// being dropped.
TEST(CommConfigTest, CommListCapacity) {
  CommConfig exact;
  EXPECT_EQ(Load(&exact, "start comm 2\na 3\nb 3\nend comm\n"), 0);
  EXPECT_EQ(exact.GetCommCount(), 2);
  CommConfig over;
  EXPECT_EQ(Load(&over, "start comm 2\na 3\nb 3\nc 3\nend comm\n"), -1);
}

TEST(CommConfigTest, BadCommAndBlockLinesFail) {
  // The rows without a note of their own are, in order: a group without a name, a comm block ended
  // while group g is open, a second group where the maximum is 1, and a second subkey where the
  // maximum is 1.
  const char* cases[] = {
      "start comm 4\nold 1\nend comm\n",                      // type below 2 without a message number
      "start comm 4\nname\nend comm\n",                       // no type
      "start comm 4\n   \nend comm\n",                      // no name
      "start comm 4\na 3\nend comm\nstart comm b\nend comm b\n",  // block of an unlisted comm
      "start comm 4\na 3\nend comm\nstart comm\n",          // block without a name
      "start comm 4\na 3\nend comm\nk 1 c 0 1\n",           // entry outside a block
      "start comm 4 1 1 1\na 3\nend comm\nstart comm a\nstart group\nend comm a\n",
      "start comm 4 1 1 1\na 3\nend comm\nstart comm a\nstart group g\nend comm a\n",
      "start comm 4 1 1 1\na 3\nend comm\nstart comm a\nstart group g 1\nend group g\nstart group h 1\n",
      "start comm 4 1 1 1\na 3\nend comm\nstart comm a\nstart group g 1\nx 1 c 0 1\ny 1 c 0 1\n",
      "a 3\nend comm\n",  // no header
  };
  for (const char* text : cases) {
    CommConfig config;
    EXPECT_EQ(Load(&config, text), -1) << text;
  }
}

// Builds a table with one comm, osd, whose font group has two subkeys. The endLine text follows
// "end group " and decides what happens on closing: a pattern with a range renames the group, and
// a name before the pattern keeps the group and adds copies.
std::string ReplicatedTable(int maxGroup, const char* endLine) {
  return "start comm 1 1 " + std::to_string(maxGroup) +
         " 2\nosd 2\nend comm\nstart comm osd\n"
         "start group font 3 1 0 9\nsize 3 i 1 9\nname 3 c 0 8\nend group " +
         endLine + "\nend comm osd\n";
}

TEST(CommConfigTest, ReplicatedGroups) {
  CommConfig renamed;
  // Here the closed group itself becomes chn1_font and 63 copies follow, so 1 to 64 gives 64
  // groups and the name font disappears.
  ASSERT_EQ(Load(&renamed, ReplicatedTable(111, "chn%d_font 1 64")), 0);
  ASSERT_EQ(renamed.GetComm(0)->iNumGroup, 64);
  EXPECT_STREQ(renamed.GetGroup(0, 0)->acName, "chn1_font");
  EXPECT_STREQ(renamed.GetGroup(0, 63)->acName, "chn64_font");
  EXPECT_EQ(renamed.GetGroupIdx("font", 0), -1);

  CommConfig kept;
  // With font named before the pattern the original stays at index 0 and copy n lands at index n,
  // making 65 groups.
  ASSERT_EQ(Load(&kept, ReplicatedTable(111, "font chn%d_font 1 64")), 0);
  ASSERT_EQ(kept.GetComm(0)->iNumGroup, 65);
  EXPECT_STREQ(kept.GetGroup(0, 0)->acName, "font");
  const CommGroup* copy = kept.GetGroup(0, 64);
  EXPECT_STREQ(copy->acName, "chn64_font");
  // A copy takes over the header values of "start group font 3 1 0 9" as well as the subkeys.
  EXPECT_EQ(copy->iFlag, 3);
  EXPECT_EQ(copy->iIsArray, 1);
  EXPECT_EQ(copy->iReserved, 9);
  ASSERT_EQ(copy->iNumSubkey, 2);
  EXPECT_STREQ(copy->pSubkey[1].acName, "name");
  // Copies read the closed group's own records (the schema is read-only once
  // loaded); the closed group alone owns them, so freeing the schema frees
  // them once.
  for (int32_t g = 1; g <= 64; g++) {
    EXPECT_EQ(kept.GetGroup(0, g)->pSubkey, kept.GetGroup(0, 0)->pSubkey) << g;
    EXPECT_NE(kept.GetGroup(0, g)->iSharedSubkey, 0) << g;
  }
  EXPECT_EQ(kept.GetGroup(0, 0)->iSharedSubkey, 0);
  EXPECT_EQ(kept.FindGroupEntry("size", "chn7_font", "osd")->llMax, 9);
  EXPECT_EQ(kept.FindGroupEntry("size", "chn64_font", "osd")->llMin, 1);
  EXPECT_EQ(kept.FindGroupEntry("name", "chn64_font", "osd")->llMax, 8);
  // Releases the records that the copies point to, so copy must not be read after this call.
  kept.Reset();
  EXPECT_EQ(kept.GetCommCount(), 0);

  // A second block of the same comm replaces the first one's groups, the
  // replicated ones among them, and loads its own.
  CommConfig again;
  const std::string twice = ReplicatedTable(111, "font chn%d_font 1 64") +
                            "start comm osd\nstart group font 3 1 0 9\nsize 3 i 2 7\nend group font chn%d_font 1 3\n"
                            "end comm osd\n";
  ASSERT_EQ(Load(&again, twice), 0);
  // One font group plus chn1 to chn3 makes 4. The size maximum is now 7 instead of 9, and name is
  // gone because the second block does not list it.
  ASSERT_EQ(again.GetComm(0)->iNumGroup, 4);
  EXPECT_EQ(again.FindGroupEntry("size", "chn3_font", "osd")->llMax, 7);
  EXPECT_EQ(again.FindGroupEntry("name", "chn3_font", "osd"), nullptr);

  CommConfig tooMany;
  // 64 groups do not fit a maximum of 50, and the table is refused as a whole instead of being cut
  // at 50.
  EXPECT_EQ(Load(&tooMany, ReplicatedTable(50, "chn%d_font 1 64")), -1);
  // Only one integer conversion is taken from a table format.
  CommConfig badFormat;
  EXPECT_EQ(Load(&badFormat, ReplicatedTable(111, "chn%s_font 1 4")), -1);
}

// Capacities come from the table text, which may come from a file: one
// that would make more than the limits allow refuses the table.
TEST(CommConfigTest, CapacitiesBeyondTheLimitsRefuseTheTable) {
  // Ends without a line break, so a case can append capacities to the "start comm osd" line, as "
  // 1 99999" does.
  const std::string block = "osd 2\nend comm\nstart comm osd";
  struct Case {
    const char* title;
    std::string text;
    int32_t want;
  } cases[] = {
      {"comms at the limit", "start comm 1024 1 1 1\n" + block + "\nend comm osd\n", 0},
      {"comms above the limit", "start comm 2147483647\nosd 2\nend comm\n", -1},
      {"keys of the module", "start comm 1 1025\n" + block + "\nend comm osd\n", -1},
      {"groups of the module", "start comm 1 1 4097\n" + block + "\nend comm osd\n", -1},
      {"subkeys of the module", "start comm 1 1 1 1025\n" + block + "\nend comm osd\n", -1},
      {"keys of a block", "start comm 1 1 1 1\n" + block + " 2000000000\nend comm osd\n", -1},
      {"groups of a block", "start comm 1 1 1 1\n" + block + " 1 99999\nend comm osd\n", -1},
  };
  for (const Case& c : cases) {
    CommConfig config;
    EXPECT_EQ(c.want, Load(&config, c.text)) << c.title;
  }
  // Many blocks at the largest capacities together pass the record limit.
  std::string many = "start comm 1024 1024 4096 1024\n";
  for (int i = 0; i < 64; ++i) many += "c" + std::to_string(i) + " 2\n";
  many += "end comm\n";
  // The blocks carry no numbers and no entries, so each takes the header's maxima: 64 comms of
  // 1024 keys make 65536 keys, and 64 of 4096 make 262144 groups. The refusal thus counts
  // capacity, not entries read.
  for (int i = 0; i < 64; ++i) many += "start comm c" + std::to_string(i) + "\nend comm c" + std::to_string(i) + "\n";
  CommConfig config;
  EXPECT_EQ(-1, Load(&config, many));
}

// A replication range that ends at (or starts near) the largest number
// ends; the group limit stops it.
TEST(CommConfigTest, ReplicationNearTheLargestNumberEnds) {
  const char* lines[] = {"chn%d_font 2147483646 2147483647", "font chn%d_font 2147483647 2147483647",
                         "chn%d_font 2147483647 2147483647"};
  // The first range covers two numbers, the renamed group and one copy. The second keeps font and
  // adds one copy, and the third only renames. A 32-bit counter cannot step past 2147483647, so
  // the loop has to end before that increment.
  int32_t groups[] = {2, 2, 1};
  for (int i = 0; i < 3; ++i) {
    CommConfig config;
    ASSERT_EQ(0, Load(&config, ReplicatedTable(4, lines[i]))) << lines[i];
    EXPECT_EQ(groups[i], config.GetComm(0)->iNumGroup) << lines[i];
  }
  CommConfig config;
  EXPECT_EQ(-1, Load(&config, ReplicatedTable(4, "chn%d_font 1 2147483647")));
}

TEST(CommConfigTest, LoadsFromFilesAndRefusesMissingOnes) {
  CommConfig config;
  // A null text and a row width of 0 are each refused; with no width the reader could not advance
  // to the next row.
  EXPECT_EQ(config.LoadCommConfig(nullptr, nullptr, 256, 0), -1);
  EXPECT_EQ(config.LoadCommConfig("x", nullptr, 0, 0), -1);
  EXPECT_EQ(config.LoadCommConfigFile("/nonexistent/comm.txt", nullptr), -1);

  kit::TempDir tmp("orvex-comm-config-");
  std::string path = tmp.Path() + "/comm.txt";
  WriteText(path, "start comm 2 2 0 0\r\nlogin 3\r\nend comm\r\nstart comm login\r\nuser 1 c 1 8\r\nend comm login\r\n");
  // A missing message file does not fail the load, unlike a missing table file. The schema is
  // usable, and message lookups return -1.
  ASSERT_EQ(config.LoadCommConfigFile(path.c_str(), "/nonexistent/messages.txt"), 0);
  EXPECT_EQ(config.FindEntry("user", "login")->llMax, 8);
  EXPECT_EQ(config.GetServerErrorMessage(-1, nullptr, nullptr), -1);

  std::string messagePath = tmp.Path() + "/messages.txt";
  WriteText(messagePath, "start serverErrorMessage\r\n-7 2 Seven.\r\n\r\nend serverErrorMessage\r\n");
  // The same schema file is loaded again, now with messages. Both files end their lines in \r\n,
  // and the carriage return must not become part of the last token or of the text "Seven.".
  ASSERT_EQ(config.LoadCommConfigFile(path.c_str(), messagePath.c_str()), 0);
  char message[COMM_MESSAGE_TEXT_SIZE];
  ASSERT_EQ(config.GetServerErrorMessage(-7, message, nullptr), 0);
  EXPECT_STREQ(message, "Seven.");
  // Loading again replaces the schema.
  ASSERT_EQ(Load(&config, "start comm 1\nother 3\nend comm\n"), 0);
  EXPECT_EQ(config.GetCommIdx("login"), -1);
  EXPECT_EQ(config.GetCommIdx("other"), 0);
}

}  // namespace
