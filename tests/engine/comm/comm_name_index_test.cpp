// The schema's name index gives what the lookups list by list give: the
// first entry of a name, case-sensitive, for every kind of name and for
// whole names (comm, group, subkey); and reply members are matched to
// entries as cJSON_GetObjectItem matches them one entry at a time. Each is
// checked against a plain walk of the schema's records over names that are
// there, case variants, cut and extended names, and names that are not.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include "engine/comm/comm_name_index.h"

#include <string.h>

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_member_match.h"
#include "tests/engine/comm/comm_table_rows.h"

namespace {

const std::string kLong(60, 'L');  // cut to 47 characters by the loader

// Two comms of one name (a block selects the first), names that differ only
// in case, a key and a subkey listed twice, a name longer than its field and
// replicated groups (one of them of the names that fold alike).
std::vector<std::string> TableLines() {
  return {"start comm 6 6 8 16", "dup 3", "dup 3", "Other 3", "other 3", "end comm",
          "start comm dup", "k 1 c 0 8", "start group g1 3", "a 3 c 0 8", "end group g1", "end comm dup",
          "start comm Other",
          "Name 3 c 0 8", "name 3 c 0 8", "name 2 i 0 9", kLong + " 3 c 0 8",
          "start group g 3", "Sub 3 c 0 8", "sub 3 c 0 8", "sub 3 i 0 9", "x 1 c 0 8", "end group g chn%d_g 1 2",
          "start group row 3 1 1 0", "v 3 c 0 8", "end group chn%d_row 1 3",
          "end comm Other"};
}

// The lookups as plain walks of the records.
int32_t WalkComm(const CommConfig& c, const char* name) {
  for (int32_t i = 0; i < c.iNumComm; ++i) {
    if (strcmp(c.pCommInfo[i].acName, name) == 0) return i;
  }
  return -1;
}
int32_t WalkKey(const CommConfig& c, int32_t comm, const char* name) {
  const CommInfo* info = c.GetComm(comm);
  for (int32_t i = 0; info != nullptr && info->pKey != nullptr && i < info->iNumKey; ++i) {
    if (strcmp(info->pKey[i].acName, name) == 0) return i;
  }
  return -1;
}
int32_t WalkGroup(const CommConfig& c, int32_t comm, const char* name) {
  const CommInfo* info = c.GetComm(comm);
  for (int32_t i = 0; info != nullptr && info->pGroup != nullptr && i < info->iNumGroup; ++i) {
    if (strcmp(info->pGroup[i].acName, name) == 0) return i;
  }
  return -1;
}
int32_t WalkSubkey(const CommConfig& c, int32_t comm, int32_t group, const char* name) {
  const CommGroup* g = c.GetGroup(comm, group);
  for (int32_t i = 0; g != nullptr && g->pSubkey != nullptr && i < g->iNumSubkey; ++i) {
    if (strcmp(g->pSubkey[i].acName, name) == 0) return i;
  }
  return -1;
}

// Every name of the schema, and variants of each.
std::vector<std::string> Probes(const CommConfig& c) {
  std::vector<std::string> names = {"", "missing", kLong, kLong.substr(0, 47), kLong.substr(0, 46)};
  auto add = [&names](const char* n) {
    std::string s(n);
    names.push_back(s);
    names.push_back(s + "x");
    if (!s.empty()) names.push_back(s.substr(0, s.size() - 1));
    std::string upper = s;
    for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
    names.push_back(upper);
  };
  for (int32_t i = 0; i < c.iNumComm; ++i) {
    const CommInfo& info = c.pCommInfo[i];
    add(info.acName);
    for (int32_t k = 0; info.pKey != nullptr && k < info.iNumKey; ++k) add(info.pKey[k].acName);
    for (int32_t g = 0; info.pGroup != nullptr && g < info.iNumGroup; ++g) {
      add(info.pGroup[g].acName);
      for (int32_t s = 0; s < info.pGroup[g].iNumSubkey; ++s) add(info.pGroup[g].pSubkey[s].acName);
    }
  }
  return names;
}

class CommNameIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = CommSchemaFromLines(TableLines());
    ASSERT_NE(config_, nullptr);
    ASSERT_TRUE(config_->Names().Built());
    probes_ = Probes(*config_);
  }
  std::unique_ptr<CommConfig> config_;
  std::vector<std::string> probes_;
};

TEST_F(CommNameIndexTest, LookupsGiveTheFirstEntryOfANameAsAWalkDoes) {
  const CommConfig& c = *config_;
  ASSERT_EQ(4, c.GetCommCount());
  for (const std::string& p : probes_) {
    const char* n = p.c_str();
    EXPECT_EQ(WalkComm(c, n), c.GetCommIdx(n)) << p;
    for (int32_t comm = -1; comm <= c.iNumComm; ++comm) {
      EXPECT_EQ(WalkKey(c, comm, n), c.GetKeyIdx(n, comm)) << p << " in comm " << comm;
      EXPECT_EQ(WalkGroup(c, comm, n), c.GetGroupIdx(n, comm)) << p << " in comm " << comm;
      const CommInfo* info = c.GetComm(comm);
      int32_t groups = info != nullptr ? info->iNumGroup : 0;
      for (int32_t g = -1; g <= groups; ++g) {
        EXPECT_EQ(WalkSubkey(c, comm, g, n), c.GetGroupKeyIdx(n, g, comm)) << p << " in " << comm << "/" << g;
      }
    }
  }
  // Replicated groups are named and found like any other.
  int32_t other = c.GetCommIdx("Other");
  EXPECT_EQ(2, c.GetGroupIdx("chn2_row", other) - c.GetGroupIdx("chn1_row", other) + 1);
  EXPECT_EQ(0, c.GetGroupKeyIdx("v", c.GetGroupIdx("chn3_row", other), other));
}

TEST_F(CommNameIndexTest, TagsOfWholeNamesResolveAsTheStepByStepLookups) {
  QZWCOMMUNICATION* engine = new QZWCOMMUNICATION();
  std::unique_ptr<QZWCOMMUNICATION> hold(engine);
  ASSERT_EQ(0, engine->Init(config_.get(), "127.0.0.1", 80, nullptr));
  const CommConfig& c = *config_;
  std::vector<std::string> comms = {"dup", "Other", "other", "missing", ""};
  std::vector<std::string> groups = {"g1", "g", "chn1_g", "chn2_g", "chn1_row", "chn3_row", "G", "missing"};
  for (const std::string& comm : comms) {
    int32_t ci = WalkComm(c, comm.c_str());
    for (const std::string& key : probes_) {
      Tag tag;
      int32_t k = ci >= 0 ? WalkKey(c, ci, key.c_str()) : -1;
      int r = engine->GenTag(&tag, comm.c_str(), key.c_str(), 4);
      ASSERT_EQ(k >= 0 ? 0 : -1, r) << comm << "/" << key;
      if (r == 0) {
        EXPECT_EQ(ci, tag.iCommIdx);
        EXPECT_EQ(k, tag.iKeyIdx);
        EXPECT_EQ(4, tag.iInstanceIdx);
      }
      for (const std::string& group : groups) {
        int32_t gi = ci >= 0 ? WalkGroup(c, ci, group.c_str()) : -1;
        int32_t s = gi >= 0 ? WalkSubkey(c, ci, gi, key.c_str()) : -1;
        r = engine->GenGroupTag(&tag, comm.c_str(), group.c_str(), key.c_str(), 2);
        ASSERT_EQ(s >= 0 ? 0 : -1, r) << comm << "/" << group << "/" << key;
        if (r != 0) continue;
        EXPECT_EQ(ci, tag.iCommIdx);
        EXPECT_EQ(gi, tag.iKeyIdx);
        EXPECT_EQ(s, tag.iSubkeyIdx);
        EXPECT_EQ(2, tag.iInstanceIdx);
      }
    }
  }
  Tag tag;
  EXPECT_EQ(-1, engine->GenGroupTag(&tag, nullptr, "g", "sub", -1));
  EXPECT_EQ(-1, engine->GenGroupTag(&tag, "Other", nullptr, "sub", -1));
  EXPECT_EQ(-1, engine->GenTag(&tag, "Other", nullptr, -1));
}

// Members matched entry by entry with the JSON library's own lookup.
std::vector<const cJSON*> ReferenceMatch(const CommGroup& group, const cJSON* object) {
  std::vector<const cJSON*> out((size_t)group.iNumSubkey, nullptr);
  for (int32_t s = 0; s < group.iNumSubkey; ++s) {
    if ((group.pSubkey[s].iFlag & QZWCOMM_FLAG_REPLY) != 0) out[(size_t)s] = cJSON_GetObjectItem(object, group.pSubkey[s].acName);
  }
  return out;
}

void ExpectSameMatches(const CommConfig& c, int32_t comm, int32_t g, const std::string& json) {
  cJSON* object = cJSON_Parse(json.c_str());
  ASSERT_NE(object, nullptr) << json;
  const CommGroup* group = c.GetGroup(comm, g);
  ASSERT_NE(group, nullptr);
  CommMemberMatch match(&c, COMM_NAME_SUBKEY, comm, g, group->pSubkey, group->iNumSubkey, object);
  std::vector<const cJSON*> expected = ReferenceMatch(*group, object);
  for (int32_t s = 0; s < group->iNumSubkey; ++s) {
    EXPECT_EQ(expected[(size_t)s], match.Of(s)) << group->pSubkey[s].acName << " in " << json;
  }
  cJSON_Delete(object);
}

// Objects of many members (so that the index is used) in the schema's
// order, reversed, with case variants, repeats and names of other bytes.
std::vector<std::string> MemberObjects(const std::vector<std::string>& names) {
  auto object = [](const std::vector<std::string>& members) {
    std::string j = "{";
    for (size_t i = 0; i < members.size(); ++i) j += (i ? ",\"" : "\"") + members[i] + "\":" + std::to_string(i);
    return j + "}";
  };
  std::vector<std::string> upper = names, reversed(names.rbegin(), names.rend()), repeated;
  for (std::string& n : upper) {
    for (char& ch : n) ch = (char)toupper((unsigned char)ch);
  }
  for (const std::string& n : names) {
    repeated.push_back(n + "\xc3\xa9");  // é: compared one by one
    repeated.push_back(upper[&n - &names[0]]);
    repeated.push_back(n);
  }
  return {object(names), object(reversed), object(upper), object(repeated), "[1,2,3]", "{}"};
}

TEST_F(CommNameIndexTest, ReplyMembersMatchAsTheJsonLibraryFindsThem) {
  // A group of many plain subkeys (one list where no two names fold alike)
  // and the table's group where "Sub", "sub" and "sub" fold to one name.
  std::vector<std::string> lines = {"start comm 1 1 2 40", "c 3", "end comm", "start comm c", "start group many 3"};
  std::vector<std::string> names;
  for (int i = 0; i < 14; ++i) {
    names.push_back("field" + std::to_string(i) + (i % 3 == 0 ? "Mixed" : ""));
    lines.push_back(names.back() + (i == 5 ? " 1" : " 3") + " c 0 8");  // one request-only subkey
  }
  lines.push_back("end group many");
  lines.push_back("end comm c");
  std::unique_ptr<CommConfig> many = CommSchemaFromLines(lines);
  ASSERT_NE(many, nullptr);
  ASSERT_TRUE(many->Names().UsableForMembers());
  for (const std::string& json : MemberObjects(names)) ExpectSameMatches(*many, 0, 0, json);

  const CommConfig& c = *config_;
  int32_t other = c.GetCommIdx("Other");
  int32_t g = c.GetGroupIdx("g", other);
  std::vector<std::string> folded = {"Sub", "sub", "x", "SUB", "sUb", "X", "y", "z", "q", "w", "e", "r"};
  // The replicas of g read its subkeys and match as g does.
  for (const char* group : {"g", "chn1_g", "chn2_g"}) {
    const int32_t at = c.GetGroupIdx(group, other);
    ASSERT_GE(at, 0) << group;
    EXPECT_FALSE(c.Names().MembersUnique(COMM_NAME_SUBKEY, other, at)) << group;
    for (const std::string& json : MemberObjects(folded)) ExpectSameMatches(c, other, at, json);
  }
  EXPECT_EQ(g, c.GetGroupIdx("g", other));
}

TEST(CommNameIndexNonAsciiTest, SchemaNamesOfOtherBytesAreMatchedOneByOne) {
  std::vector<std::string> lines = {"start comm 1 1 2 40", "c 3", "end comm", "start comm c", "start group g 3"};
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) {
    names.push_back("n\xc3\x89" + std::to_string(i));
    lines.push_back(names.back() + " 3 c 0 8");
  }
  lines.push_back("end group g");
  lines.push_back("end comm c");
  std::unique_ptr<CommConfig> schema = CommSchemaFromLines(lines);
  ASSERT_NE(schema, nullptr);
  EXPECT_FALSE(schema->Names().UsableForMembers());
  EXPECT_EQ(3, schema->GetGroupKeyIdx(names[3].c_str(), 0, 0));
  for (const std::string& json : MemberObjects(names)) ExpectSameMatches(*schema, 0, 0, json);
}

TEST(CommNameIndexCompareTest, MemberComparisonIsTheJsonLibrarys) {
  struct Case {
    const char* a;
    const char* b;
    int32_t equal;
  } cases[] = {{"abc", "abc", 1}, {"abc", "ABC", 1}, {"aBc", "AbC", 1}, {"abc", "abd", 0}, {"abc", "ab", 0},
               {"", "", 1},       {"a_1", "A_1", 1}, {"a[", "A{", 0},  {"x\xc3\xa9", "X\xc3\xa9", 1}};
  for (const Case& k : cases) {
    EXPECT_EQ(k.equal, CommJsonNamesEqual(k.a, k.b)) << k.a << " / " << k.b;
    EXPECT_EQ(k.equal, CommJsonNamesEqual(k.b, k.a)) << k.b << " / " << k.a;
  }
  EXPECT_EQ(0, CommJsonNamesEqual(nullptr, "a"));
}

}  // namespace
