// The value store's find index: after any mix of puts, takes, removals,
// expiry and sweeps, a find gives what a walk of the slots in page order
// gives (the first slot holding the comm id and tag), across pages, for
// values stored twice, for negative comm ids, and before and after the
// store is large enough to be indexed; and the questions asked of a comm id
// alone (its comm index, the slots holding it) answer as such a walk does.
#include <gtest/gtest.h>
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "engine/comm/comm_value_index.h"
#include "engine/comm/comm_value_page.h"
#include "platform/plat_clock.h"

namespace {

bool SameTag(const CommValue& s, int32_t commId, const Tag& t) {
  return s.iCommID == commId && s.tag.iCommIdx == t.iCommIdx && s.tag.iKeyIdx == t.iKeyIdx &&
         s.tag.iSubkeyIdx == t.iSubkeyIdx && s.tag.iInstanceIdx == t.iInstanceIdx &&
         s.tag.iSubInstanceIdx == t.iSubInstanceIdx;
}

// The first slot in page order holding the value, by a walk.
CommValue* WalkFind(CommValuePage* page, int32_t commId, const Tag& t) {
  CommPageWalk walk;
  for (walk.PageWalkBegin(page); walk.PageWalkCurrent() != nullptr; walk.PageWalkNext()) {
    if (SameTag(*walk.PageWalkCurrent(), commId, t)) return walk.PageWalkCurrent();
  }
  return nullptr;
}

// The slots holding the comm id, in page order, by a walk.
std::vector<const CommValue*> WalkComm(CommValuePage* page, int32_t commId) {
  std::vector<const CommValue*> out;
  CommPageWalk walk;
  for (walk.PageWalkBegin(page); walk.PageWalkCurrent() != nullptr; walk.PageWalkNext()) {
    if (walk.PageWalkCurrent()->iCommID == commId) out.push_back(walk.PageWalkCurrent());
  }
  return out;
}

class CommValueIndexTest : public ::testing::Test {
 protected:
  void TearDown() override { PlatClockSetWallOffsetMs(0); }
  void Advance(int64_t seconds) {
    offsetMs_ += seconds * 1000;
    PlatClockSetWallOffsetMs(offsetMs_);
  }
  // Every comm id and tag of the small universe the steps use.
  void ExpectFindsAsWalks(const char* when) {
    for (int32_t id = -1; id <= 3; ++id) {
      std::vector<const CommValue*> walked = WalkComm(&page_, id);
      std::vector<const CommValue*> visited;
      page_.ForEachOfComm(id, [&visited](const CommValue* v) { visited.push_back(v); });
      EXPECT_EQ(walked, visited) << when << ": the slots of id " << id;
      EXPECT_EQ(walked.empty() ? -1 : walked.front()->tag.iCommIdx, page_.GetCommIndex(id))
          << when << ": the comm index of id " << id;
    }
    for (int32_t id = -1; id <= 3; ++id) {
      for (int32_t key = 0; key < 6; ++key) {
        for (int32_t instance = -1; instance < 2; ++instance) {
          Tag t{key % 3, key, key % 2 == 0 ? -1 : 0, instance, -1, -1, -1};
          CommValue* expected = WalkFind(&page_, id, t);
          EXPECT_EQ(expected, page_.FindValue(id, &t)) << when << ": id " << id << " key " << key << " at "
                                                       << instance;
        }
      }
    }
  }
  CommValuePage page_;
  int64_t offsetMs_ = 0;
};

TEST_F(CommValueIndexTest, FindsAgreeWithAWalkThroughEveryKindOfChange) {
  std::mt19937 random(7);
  auto pick = [&random](int n) { return (int32_t)(random() % (uint32_t)n); };
  // Enough values to chain a second page, so that the index is in use and
  // spans pages; the small universe of tags makes values stored twice common.
  for (int round = 0; round < 1500; ++round) {
    int32_t id = pick(5) - 1;
    int32_t key = pick(6);
    // The comm index varies with the key, so that which slot of a comm id
    // comes first decides its comm index.
    Tag t{key % 3, key, key % 2 == 0 ? -1 : 0, pick(3) - 1, -1, -1, -1};
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
      case 3: page_.PutInt(id, round, &t); break;
      case 4: page_.PutString(id, round % 7 == 0 ? std::string(400, 'h').c_str() : "short", &t); break;
      case 5:
      case 6: {
        int32_t v = 0;
        CommValue* expected = WalkFind(&page_, id, t);
        int32_t want = expected != nullptr ? expected->value.i : 0;
        bool was = expected != nullptr && expected->iOnHeap == 0;
        ASSERT_EQ(expected != nullptr ? 0 : -1, page_.TakeInt(id, &v, &t)) << round;
        if (was) {
          EXPECT_EQ(want, v) << round;
        }
        break;
      }
      case 7:
        if (pick(20) == 0) page_.RemoveComm(id);
        break;
      case 8:
        if (pick(40) == 0) Advance(COMM_VALUE_LIFETIME_S + 1);  // every value may be overwritten now
        break;
      default:
        if (pick(30) == 0) {
          Advance(COMM_VALUE_PAGE_LIFETIME_S + 1);
          page_.SweepExpiredPages();
        }
        break;
    }
    if (round % 10 == 0) ExpectFindsAsWalks(("round " + std::to_string(round)).c_str());
  }
  ExpectFindsAsWalks("the end");
}

TEST(CommValueIndexTableTest, RemovalKeepsEveryOtherEntryReachable) {
  // Entries crowded onto few home positions, removed in every order.
  for (uint32_t drop = 0; drop < 40; ++drop) {
    CommValueIndex index;
    for (uint32_t r = 0; r < 40; ++r) index.Add(r % 3 == 0 ? 5u : (r % 3 == 1 ? 6u : 69u), r);
    index.Remove(drop % 3 == 0 ? 5u : (drop % 3 == 1 ? 6u : 69u), drop);
    EXPECT_EQ(39u, index.Count());
    for (uint32_t r = 0; r < 40; ++r) {
      uint32_t hash = r % 3 == 0 ? 5u : (r % 3 == 1 ? 6u : 69u);
      uint32_t got = index.FindFirst(hash, [r](uint32_t ref) { return ref == r; });
      EXPECT_EQ(r == drop ? CommValueIndex::kNone : r, got) << "dropped " << drop << ", looking for " << r;
    }
  }
  // The lowest matching reference is the one found.
  CommValueIndex index;
  for (uint32_t r : {9u, 3u, 7u}) index.Add(1, r);
  EXPECT_EQ(3u, index.FindFirst(1, [](uint32_t) { return true; }));
  EXPECT_EQ(7u, index.FindFirst(1, [](uint32_t ref) { return ref > 3; }));
  index.Remove(1, 42);  // not there: nothing changes
  EXPECT_EQ(3u, index.Count());
}

}  // namespace
