/*
 * Hands small cJSON items directly to the engine's store functions and reads the result back
 * through its getters, with no method queued and no reply parsed as a whole. A schema is built
 * from text lines, an engine is made on it, a tag or group name selects the target, and the item
 * is stored under a comm id that the test picks freely. The getter must use that same id. A table
 * of cases covers the conversion of single values, a fixture with a larger schema covers rows,
 * arrays and tables, and the last tests cover refused input and the cap on long arrays.
 */
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include "engine/comm/comm_reply_store.h"

#include <stdint.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "tests/engine/comm/comm_reply_test_schema.h"

namespace {

const int kDevice = 0x20002;
const int kCloud = 0x40004;

// The kind selects the getter that reads the value back. kStoredNone expects the store call to
// fail with -1 and the value count to stay 0.
enum StoredKind { kStoredInt, kStoredLong, kStoredText, kStoredNone };

struct Case {
  const char* entry;  // the line of key "v" in comm "c"
  int protocol;
  const char* json;   // the item
  StoredKind kind;    // what is stored
  // Used for both integer kinds; the 32-bit case casts it down. text matters only for kStoredText
  // and is null in the other rows.
  int64_t number;
  const char* text;
};

// The schema has one comm with one entry, so key v is all there is to find, and a failure points
// at that line alone.
std::unique_ptr<CommConfig> OneEntrySchema(const std::string& entry) {
  return replytest::Schema({"start comm 1 4 2 4", "c 3", "end comm", "start comm c", entry, "end comm c"});
}

class ReplyStoreConversion : public ::testing::TestWithParam<Case> {};

TEST_P(ReplyStoreConversion, StoresTheConvertedItem) {
  const Case& c = GetParam();
  std::unique_ptr<CommConfig> config = OneEntrySchema(c.entry);
  ASSERT_NE(nullptr, config);
  std::unique_ptr<QZWCOMMUNICATION> engine = replytest::Engine(config.get(), c.protocol);
  cJSON* item = cJSON_Parse(c.json);
  ASSERT_NE(nullptr, item) << c.json;
  Tag tag;
  ASSERT_EQ(0, engine.get()->GenTag(&tag, "c", "v", -1));
  int32_t stored = engine.get()->StoreReplyItem(7, &tag, item);
  // The JSON tree is freed before anything is read back, so a stored value that still pointed into
  // it would not survive the checks below.
  cJSON_Delete(item);
  switch (c.kind) {
    case kStoredInt: {
      int32_t v = 0;
      EXPECT_EQ(0, stored);
      ASSERT_EQ(0, engine.get()->GetValueInt(&v, "v", 7, "c")) << c.entry << " " << c.json;
      EXPECT_EQ((int32_t)c.number, v) << c.entry << " " << c.json;
      break;
    }
    case kStoredLong: {
      int64_t v = 0;
      EXPECT_EQ(0, stored);
      ASSERT_EQ(0, engine.get()->GetValueLong(&v, "v", 7, "c")) << c.entry << " " << c.json;
      EXPECT_EQ(c.number, v) << c.entry << " " << c.json;
      break;
    }
    case kStoredText: {
      std::string v;
      EXPECT_EQ(0, stored);
      ASSERT_EQ(0, engine.get()->GetValueString(&v, "v", 7, "c")) << c.entry << " " << c.json;
      EXPECT_EQ(c.text, v) << c.entry << " " << c.json;
      break;
    }
    case kStoredNone:
      EXPECT_EQ(-1, stored);
      EXPECT_EQ(0, engine.get()->GetValueCount("v", 7, "c")) << c.entry << " " << c.json;
      break;
  }
}

const Case kCases[] = {
    // Enumerations: a name's index, a number as it is, an unknown name nothing.
    {"v 2 e 3 0 1 2", kCloud, "\"2\"", kStoredInt, 2, nullptr},
    {"v 2 e 3 0 1 2", kCloud, "1", kStoredInt, 1, nullptr},
    {"v 2 e 3 0 1 2", kCloud, "\"x\"", kStoredNone, 0, nullptr},
    {"v 2 e 2 lan wan", kDevice, "\"wan extra\"", kStoredInt, 1, nullptr},
    {"v 2 e 2 lan wan", kCloud, "true", kStoredNone, 0, nullptr},
    // Booleans.
    {"v 2 bib false true", kCloud, "true", kStoredInt, 1, nullptr},
    {"v 2 bib false true", kCloud, "false", kStoredInt, 0, nullptr},
    {"v 2 b off on", kCloud, "\"off\"", kStoredInt, 0, nullptr},
    {"v 2 b off on", kCloud, "\"on\"", kStoredInt, 1, nullptr},
    {"v 2 b off on", kCloud, "\"anything\"", kStoredInt, 1, nullptr},
    {"v 2 b off on", kCloud, "0", kStoredInt, 0, nullptr},
    // Texts: whole JSON with in-format 1; decoded on the device protocol only.
    {"v 2 cij 0 1024", kCloud, "{\"a\": [1, 2]}", kStoredText, 0, "{\"a\":[1,2]}"},
    {"v 2 c 0 64", kDevice, "\"a%20b\"", kStoredText, 0, "a b"},
    {"v 2 c 0 64", kCloud, "\"a%20b\"", kStoredText, 0, "a%20b"},
    {"v 2 c 0 64", kDevice, "12", kStoredText, 0, "12"},
    {"v 2 c 0 64", kCloud, "12", kStoredText, 0, ""},
    // Integers: decimal or 0x text, numbers truncated and clamped.
    {"v 2 i - -", kCloud, "\"0x1F\"", kStoredInt, 31, nullptr},
    {"v 2 i - -", kCloud, "\"-42\"", kStoredInt, -42, nullptr},
    {"v 2 i - -", kCloud, "7.9", kStoredInt, 7, nullptr},
    {"v 2 i - -", kCloud, "-7.9", kStoredInt, -7, nullptr},
    {"v 2 i - -", kCloud, "3e10", kStoredInt, INT32_MAX, nullptr},
    // IPv4 text, first octet on top; missing parts count 0.
    {"v 2 p", kCloud, "\"192.168.1.2\"", kStoredInt, (int32_t)0xC0A80102u, nullptr},
    {"v 2 p", kCloud, "\"10.1\"", kStoredInt, 0x0A010000, nullptr},
    {"v 2 p", kCloud, "5", kStoredNone, 0, nullptr},
    // MAC in three forms; anything else nothing.
    {"v 2 m", kCloud, "\"00-11-22-AA-bb-CC\"", kStoredLong, 0x001122AABBCCLL, nullptr},
    {"v 2 m", kCloud, "\"001122aabbcc\"", kStoredLong, 0x001122AABBCCLL, nullptr},
    {"v 2 m", kDevice, "\"00%3A11%3A22%3Aaa%3Abb%3Acc\"", kStoredLong, 0x001122AABBCCLL, nullptr},
    {"v 2 m", kCloud, "\"00:11:22:aa:bb\"", kStoredNone, 0, nullptr},
    {"v 2 m", kCloud, "17", kStoredNone, 0, nullptr},
    // 64-bit: millisecond times keep their digits, truncation toward zero.
    {"v 2 l - -", kCloud, "1700000000123", kStoredLong, 1700000000123LL, nullptr},
    {"v 2 l - -", kCloud, "-3000000000", kStoredLong, -3000000000LL, nullptr},
    {"v 2 l - -", kCloud, "12.7", kStoredLong, 12, nullptr},
    {"v 2 l - -", kCloud, "-12.7", kStoredLong, -12, nullptr},
    {"v 2 l - -", kCloud, "\"123456789012\"", kStoredLong, 123456789012LL, nullptr},
    {"v 2 l - -", kCloud, "true", kStoredLong, 1, nullptr},
    {"v 2 l - -", kCloud, "null", kStoredLong, 0, nullptr},
};

// TEST_P only describes the test; this line makes one run of it for each row of the table.
INSTANTIATE_TEST_SUITE_P(Conversions, ReplyStoreConversion, ::testing::ValuesIn(kCases));

class ReplyStoreRows : public ::testing::Test {
 protected:
  // Each test has to call this first, as the engine does not exist before. The protocol is a
  // parameter because it decides how the elements of an array are read as rows.
  void Load(int protocol) {
    // The first number of an entry line contains the reply bit, 2. name (3) and mtu (2) have it
    // and are stored from replies, while secret (1) does not and is left out.
    config_ = replytest::Schema({
        "start comm 1 4 4 6",
        "c 2",
        "end comm",
        "start comm c",
        "start group interface_info 3 1 1 0",
        "name 3 c 0 32",
        "mtu 2 i 0 9000",
        "secret 1 c 0 32",
        "list 2 i 0 100 1",
        "end group interface_info",
        "start group plain 2 1 0 0",
        "name 2 c 0 32",
        "end group plain",
        "ports 2 i 0 65535 1",
        "start group port 2 1 1 0",
        "number 2 i 0 65535",
        "end group port",
        "table 2 t port 1",
        "end comm c",
    });
    ASSERT_NE(nullptr, config_);
    engine_ = replytest::Engine(config_.get(), protocol);
  }
  void StoreGroup(const char* group, const char* json) {
    cJSON* item = cJSON_Parse(json);
    ASSERT_NE(nullptr, item);
    // EXPECT lets the function go on to free the item even when the store fails. All groups are
    // stored under id 9, which the getters repeat.
    EXPECT_EQ(0, engine_.get()->StoreReplyGroup(9, group, "c", item));
    cJSON_Delete(item);
  }
  // Members are destroyed in reverse order, so the engine goes before the schema it was built on.
  // Keep this order.
  std::unique_ptr<CommConfig> config_;
  std::unique_ptr<QZWCOMMUNICATION> engine_;
};

TEST_F(ReplyStoreRows, NamedDeviceRowsKeepTheirWireNumbers) {
  Load(kDevice);
  StoreGroup("interface_info",
             "[{\"interface_info_3\": {\"name\": \"eth0\", \"mtu\": \"1500\", \"secret\": \"s\"}},"
             " {\"interface_info_7\": {\"name\": \"eth1\", \"mtu\": 9000}}, {}]");
  QZWCOMMUNICATION* e = engine_.get();
  // The array has three elements but the empty one adds no row. Rows count 0 and 1, while the
  // numbers from the names interface_info_3 and interface_info_7 are kept as suffixes 3 and 7.
  EXPECT_EQ(2, e->GetGroupValueCount("name", "interface_info", 9, "c"));
  EXPECT_EQ(0, e->GetGroupValueCount("secret", "interface_info", 9, "c"));  // no reply bit
  int suffix = -1;
  ASSERT_EQ(0, e->GetInstanceSuffix(&suffix, 0, "name", "interface_info", 9, "c"));
  EXPECT_EQ(3, suffix);
  ASSERT_EQ(0, e->GetInstanceSuffix(&suffix, 1, "name", "interface_info", 9, "c"));
  EXPECT_EQ(7, suffix);
  char name[33];
  ASSERT_EQ(0, e->GetGroupValueCharAt(name, 1, "name", "interface_info", 9, "c"));
  EXPECT_STREQ("eth1", name);
  int mtu = 0;
  ASSERT_EQ(0, e->GetGroupValueIntAt(&mtu, 0, "mtu", "interface_info", 9, "c"));
  // The device sent this number as text; it was converted by the entry's type, just like the plain
  // 9000 of the other row.
  EXPECT_EQ(1500, mtu);
}

TEST_F(ReplyStoreRows, RowsOfOtherProtocolsAreTheElements) {
  Load(kCloud);
  StoreGroup("plain", "[{\"name\": \"a\"}, {\"name\": \"b\"}]");
  int suffix = -1;
  // Without numbered names the suffix is simply the position in the array, so row 1 has suffix 1.
  ASSERT_EQ(0, engine_.get()->GetInstanceSuffix(&suffix, 1, "name", "plain", 9, "c"));
  EXPECT_EQ(1, suffix);
  char name[33];
  ASSERT_EQ(0, engine_.get()->GetGroupValueCharAt(name, 1, "name", "plain", 9, "c"));
  EXPECT_STREQ("b", name);
}

TEST_F(ReplyStoreRows, ArraysSpreadOverInstances) {
  Load(kCloud);
  QZWCOMMUNICATION* e = engine_.get();
  Tag tag;
  ASSERT_EQ(0, e->GenTag(&tag, "c", "ports", -1));
  cJSON* array = cJSON_Parse("[5, 6, 7]");
  ASSERT_EQ(0, e->StoreReplyItem(9, &tag, array));
  cJSON_Delete(array);
  EXPECT_EQ(3, e->GetValueCount("ports", 9, "c"));
  int v = 0;
  // The elements 5, 6 and 7 become instances 0, 1 and 2 of the same key, so index 2 gives 7.
  ASSERT_EQ(0, e->GetValueIntAt(&v, 2, "ports", 9, "c"));
  EXPECT_EQ(7, v);
  cJSON* single = cJSON_Parse("5");
  // Id 10 keeps this apart from the three values under id 9. A single item for an array entry is
  // accepted and becomes instance 0.
  ASSERT_EQ(0, e->StoreReplyItem(10, &tag, single));
  cJSON_Delete(single);
  ASSERT_EQ(0, e->GetValueIntAt(&v, 0, "ports", 10, "c"));
  EXPECT_EQ(5, v);

  // Inside a row the elements are sub-instances and the row stays; a
  // single item there is element 0 of its row.
  StoreGroup("interface_info", "[{\"list\": 1}, {\"list\": [8, 9]}]");
  // Row 1 holds [8, 9], so its element 1 is 9. Row 0 holds a bare 1, read as element 0.
  ASSERT_EQ(0, e->GetGroupArrayValueInt(&v, 1, 1, "list", "interface_info", 9, "c"));
  EXPECT_EQ(9, v);
  ASSERT_EQ(0, e->GetGroupArrayValueInt(&v, 0, 0, "list", "interface_info", 9, "c"));
  EXPECT_EQ(1, v);
}

TEST_F(ReplyStoreRows, TableRowsCarryTheirNamedNumbers) {
  Load(kDevice);
  QZWCOMMUNICATION* e = engine_.get();
  Tag tag;
  ASSERT_EQ(0, e->GenTag(&tag, "c", "table", -1));
  // The table entry names the group port, and each array element fills that group's keys. The
  // number in the member name, 4 or 9, is kept with the row.
  cJSON* rows = cJSON_Parse("[{\"port_4\": 1, \"number\": 80}, {\"port_9\": 1, \"number\": 443}]");
  ASSERT_EQ(0, e->StoreReplyItem(9, &tag, rows));
  cJSON_Delete(rows);
  int v = 0;
  // The table is not inside a group row, so the row index is -1 and the other index selects the
  // table row: row 1 came from port_9 and has number 443.
  ASSERT_EQ(0, e->GetSubkeyInstanceIdx(&v, 1, -1, "number", "port", 9, "c"));
  EXPECT_EQ(9, v);
  ASSERT_EQ(0, e->GetGroupArrayValueInt(&v, -1, 1, "number", "port", 9, "c"));
  EXPECT_EQ(443, v);
}

TEST(ReplyStore, NullItemsAndUnknownNamesStoreNothing) {
  std::unique_ptr<CommConfig> config = OneEntrySchema("v 2 i - -");
  std::unique_ptr<QZWCOMMUNICATION> engine = replytest::Engine(config.get(), kCloud);
  Tag tag;
  ASSERT_EQ(0, engine.get()->GenTag(&tag, "c", "v", -1));
  EXPECT_EQ(-1, engine.get()->StoreReplyItem(3, &tag, nullptr));
  EXPECT_EQ(-1, engine.get()->StoreReplyValue(3, nullptr, nullptr));
  // A valid object is passed so that only the unknown group or comm name can be the reason for the
  // refusal.
  cJSON* obj = cJSON_Parse("{}");
  EXPECT_EQ(-1, engine.get()->StoreReplyGroup(3, "nope", "c", obj));
  EXPECT_EQ(-1, engine.get()->StoreReplyGroup(3, "g", "nope", obj));
  cJSON_Delete(obj);
  Tag bad = tag;
  // The comm has a single entry, so key index 5 lies past its end. The store must check the index
  // before using it and give -1.
  bad.iKeyIdx = 5;
  cJSON* one = cJSON_Parse("1");
  EXPECT_EQ(-1, engine.get()->StoreReplyValue(3, &bad, one));
  cJSON_Delete(one);
}

// A reply comes from outside: an array keeps at most COMM_REPLY_MAX_ARRAY
// items, more when the entry's array count (the group's array flag) asks
// for more.
TEST(ReplyStore, LongReplyArraysAreCutAtTheirCap) {
  // An entry count of 1 leaves the normal cap in force, so six items more than the cap are cut
  // back to it. A count of 2000 raises the limit and all 1500 items stay. Ten rows lie below the
  // cap and are kept whole.
  struct Case {
    const char* title;
    std::vector<std::string> lines;
    bool group;
    int items;
    int stored;
  } cases[] = {
      {"array entry", {"v 2 i 0 - 1"}, false, COMM_REPLY_MAX_ARRAY + 6, COMM_REPLY_MAX_ARRAY},
      {"array entry with a larger count", {"v 2 i 0 - 2000"}, false, 1500, 1500},
      {"array group", {"start group g 2 1 0 0", "x 2 i 0 -", "end group g"}, true, COMM_REPLY_MAX_ARRAY + 6,
       COMM_REPLY_MAX_ARRAY},
      {"short array group", {"start group g 2 1 0 0", "x 2 i 0 -", "end group g"}, true, 10, 10},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = {"start comm 1 4 2 4", "c 3", "end comm", "start comm c"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    lines.push_back("end comm c");
    std::unique_ptr<CommConfig> config = replytest::Schema(lines);
    ASSERT_NE(nullptr, config) << c.title;
    std::unique_ptr<QZWCOMMUNICATION> engine = replytest::Engine(config.get(), kCloud);
    std::string json = "[";
    // Builds [1,1,...] for the entry and [{"x":1},...] for the group, where every element is one
    // row with a single key, so the count of x equals the number of rows kept.
    for (int i = 0; i < c.items; ++i) json += std::string(i > 0 ? "," : "") + (c.group ? "{\"x\":1}" : "1");
    json += "]";
    cJSON* item = cJSON_Parse(json.c_str());
    ASSERT_NE(nullptr, item);
    if (c.group) {
      engine->StoreReplyGroup(9, "g", "c", item);
      EXPECT_EQ(c.stored, engine->GetGroupValueCount("x", "g", 9, "c")) << c.title;
    } else {
      Tag tag;
      ASSERT_EQ(0, engine->GenTag(&tag, "c", "v", -1));
      engine->StoreReplyItem(9, &tag, item);
      EXPECT_EQ(c.stored, engine->GetValueCount("v", 9, "c")) << c.title;
    }
    cJSON_Delete(item);
  }
}

}  // namespace
