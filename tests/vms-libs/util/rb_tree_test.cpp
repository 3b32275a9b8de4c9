/*
 * Runs a red-black tree through inserts, removals, replacement, text keys and augmented walks, and
 * compares the outcome with plain models or hand-written lists. The tree links nodes it is given,
 * so the test owns them: they are made first, linked second, and freed at the end whether or not
 * they are still linked. After changes, recursive checks walk from the root and verify colours,
 * parent links, black heights and stored subtree sizes. Random runs use fixed seeds, so a failure
 * repeats on the next run.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/rb_tree.h"

#include <stdlib.h>

#include <random>
#include <set>
#include <vector>

#include "vms-libs/util/util_result.h"

namespace {

int CompareInt(const void* key, const void* nodeKey) {
  int a = *(const int*)key, b = *(const int*)nodeKey;
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Owns the nodes as well as the tree. Refused duplicates and removed nodes stay in owned too, so
// the destructor frees them once without asking whether they are linked.
struct Tree {
  RbTree tree;
  std::vector<RbNode*> owned;
  Tree() { RbTreeInit(&tree, sizeof(int), CompareInt); }
  ~Tree() {
    for (RbNode* n : owned) free(n);
  }
  // Allocates a node without linking it. The value is ten times the key, so a lookup of 8 can be
  // recognised by the value 80.
  RbNode* Make(int key) {
    RbNode* n = RbTreeAllocNode(&tree, sizeof(int));
    *(int*)n->key = key;
    *(int*)n->value = key * 10;
    owned.push_back(n);
    return n;
  }
  int Insert(int key) { return RbTreeInsert(&tree, Make(key)); }
  std::vector<int> Forward() const {
    std::vector<int> out;
    for (RbNode* n = RbTreeFirst(&tree); n; n = RbTreeNext(n)) out.push_back(*(int*)n->key);
    return out;
  }
  std::vector<int> Backward() const {
    std::vector<int> out;
    // Prepending turns the descending walk into an ascending list, so it can be compared with the
    // same expectation as Forward.
    for (RbNode* n = RbTreeLast(&tree); n; n = RbTreePrev(n)) out.insert(out.begin(), *(int*)n->key);
    return out;
  }
};

// Checks the red-black rules and the parent links; returns the black height.
int CheckSubtree(const RbNode* n, const RbNode* parent) {
  // An absent child counts as one black level. A lone black node therefore returns 2.
  if (n == nullptr) return 1;
  EXPECT_EQ(RbNodeParent(n), parent);
  if (!RbNodeIsBlack(n)) {
    // A red leaf has two null children, so this relies on RbNodeIsBlack reporting null as black.
    EXPECT_TRUE(RbNodeIsBlack(n->left)) << "red node with red left child";
    EXPECT_TRUE(RbNodeIsBlack(n->right)) << "red node with red right child";
  }
  int l = CheckSubtree(n->left, n);
  int r = CheckSubtree(n->right, n);
  EXPECT_EQ(l, r) << "black heights differ";
  return l + (RbNodeIsBlack(n) ? 1 : 0);
}

void CheckTree(const RbTree& t) {
  if (t.root) {
    // CheckSubtree alone would accept a red root with black children, so the root's colour needs
    // its own check.
    EXPECT_TRUE(RbNodeIsBlack(t.root));
  }
  CheckSubtree(t.root, nullptr);
}

TEST(RbTree, InOrderWalkAndDuplicate) {
  Tree t;
  for (int k : {5, 3, 8, 1}) ASSERT_EQ(t.Insert(k), 0);
  EXPECT_EQ(t.Forward(), (std::vector<int>{1, 3, 5, 8}));
  EXPECT_EQ(t.Backward(), (std::vector<int>{1, 3, 5, 8}));
  // The refused node is still in owned and is freed with the others.
  RbNode* dup = t.Make(3);
  EXPECT_EQ(RbTreeInsert(&t.tree, dup), UTIL_ERR_FAILED);
  EXPECT_EQ(RbTreeNext(dup), nullptr) << "an unlinked node stays empty";
  int key = 8;
  RbNode* found = RbTreeSearch(&t.tree, &key);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*(int*)found->value, 80);
  key = 4;
  EXPECT_EQ(RbTreeSearch(&t.tree, &key), nullptr);
}

TEST(RbTree, EmptyTree) {
  Tree t;
  EXPECT_EQ(RbTreeFirst(&t.tree), nullptr);
  EXPECT_EQ(RbTreeLast(&t.tree), nullptr);
  int key = 1;
  EXPECT_EQ(RbTreeRemove(&t.tree, &key), nullptr);
  RbNode* n = t.Make(1);
  EXPECT_EQ(RbNodeParent(n), n) << "a fresh node is its own parent";
  EXPECT_EQ(RbTreeNext(n), nullptr);
  EXPECT_EQ(RbTreePrev(n), nullptr);
}

TEST(RbTree, RandomInsertRemoveKeepsRulesAndOrder) {
  Tree t;
  std::set<int> model;
  std::mt19937 rng(7);
  for (int step = 0; step < 3000; step++) {
    // With 500 possible keys over 3000 steps, duplicate inserts and removals of absent keys both
    // come up often.
    int key = (int)(rng() % 500);
    if (rng() % 3 != 0) {
      int rc = t.Insert(key);
      // The set's insert reports false for a key it already holds, which is when the tree must
      // refuse the node.
      EXPECT_EQ(rc, model.insert(key).second ? 0 : -1);
    } else {
      RbNode* n = RbTreeRemove(&t.tree, &key);
      EXPECT_EQ(n != nullptr, model.erase(key) == 1);
      if (n) {
        EXPECT_EQ(*(int*)n->key, key);
        // Being its own parent marks a node as unlinked, the same state as a fresh one.
        EXPECT_EQ(RbNodeParent(n), n);
      }
    }
    if (step % 100 == 0) CheckTree(t.tree);
  }
  CheckTree(t.tree);
  EXPECT_EQ(t.Forward(), std::vector<int>(model.begin(), model.end()));
  EXPECT_EQ(t.Backward(), std::vector<int>(model.begin(), model.end()));
}

TEST(RbTree, ReplaceSwapsTheNodeWithTheSameKey) {
  Tree t;
  for (int k : {10, 20, 30, 40, 50}) t.Insert(k);
  // Same key as a linked node but a different value, 999 instead of 300.
  RbNode* fresh = t.Make(30);
  *(int*)fresh->value = 999;
  int key = 30;
  RbNode* old = RbTreeSearch(&t.tree, &key);
  EXPECT_EQ(RbTreeReplace(&t.tree, fresh), old);
  EXPECT_EQ(RbTreeSearch(&t.tree, &key), fresh);
  EXPECT_EQ(RbNodeParent(old), old);
  CheckTree(t.tree);
  EXPECT_EQ(t.Forward(), (std::vector<int>{10, 20, 30, 40, 50}));
  EXPECT_EQ(RbTreeReplace(&t.tree, t.Make(35)), nullptr);
  EXPECT_EQ(t.Forward().size(), 5u) << "a key not present is not inserted by Replace";
}

TEST(RbTree, TextKeysAndCompareText) {
  // The "\xff" case requires bytes to compare as unsigned: as a signed char it would be -1 and
  // sort before "a".
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {{"abc", "abd", -1}, {"b", "a", 1}, {"same", "same", 0}, {"ab", "abc", -1},
               {"\xff", "a", 1},   {"", "", 0}};
  for (const Case& c : cases) EXPECT_EQ(CompareText(c.a, c.b), c.expected) << c.a << " vs " << c.b;

  RbTree tree;
  // 65 bytes per key leave room for 64 characters and the terminator.
  RbTreeInit(&tree, 65, CompareText);
  RbNode* pool = RbTreeAllocNodes(&tree, 8, 3);
  ASSERT_NE(pool, nullptr);
  // Keys follow the headers, values follow the keys.
  EXPECT_EQ((char*)pool[0].key, (char*)&pool[3]);
  EXPECT_EQ((char*)pool[1].key, (char*)pool[0].key + 65);
  // Three keys of 65 bytes put the values 195 bytes after the first key, with no padding between.
  EXPECT_EQ((char*)pool[0].value, (char*)pool[0].key + 3 * 65);
  std::string longText(100, 'x');
  RbNodeSetKeyText(&pool[0], "pear");
  RbNodeSetKeyText(&pool[1], "apple");
  RbNodeSetKeyText(&pool[2], longText.c_str());
  EXPECT_EQ(strlen((char*)pool[2].key), 64u) << "keys hold 64 characters";
  for (int i = 0; i < 3; i++) ASSERT_EQ(RbTreeInsert(&tree, &pool[i]), 0);
  EXPECT_STREQ((char*)RbTreeFirst(&tree)->key, "apple");
  EXPECT_EQ(RbTreeSearch(&tree, "pear"), &pool[0]);
  // One call releases all three nodes while they are still linked, so the tree must not be used
  // afterwards.
  RbTreeFreeNodes(pool);
}

// Subtree sizes kept by the augmented-tree walks.
struct Sized {
  int key;
  int size;
};
int SizeOf(RbNode* n) { return n ? ((Sized*)n->value)->size : 0; }
// Reads the sizes stored in the children, so they must be right before their parent is updated.
void UpdateSize(RbNode* n, void*) { ((Sized*)n->value)->size = 1 + SizeOf(n->left) + SizeOf(n->right); }
// Counts from the links alone and compares the result with the stored size at each node.
int CheckSizes(RbNode* n) {
  if (!n) return 0;
  int s = 1 + CheckSizes(n->left) + CheckSizes(n->right);
  EXPECT_EQ(SizeOf(n), s) << "key " << *(int*)n->key;
  return s;
}

TEST(RbTree, AugmentedSizesStayRight) {
  Tree t;
  std::mt19937 rng(11);
  std::set<int> present;
  for (int step = 0; step < 2000; step++) {
    int key = (int)(rng() % 300);
    if (rng() % 3 != 0) {
      RbNode* n = RbTreeAllocNode(&t.tree, sizeof(Sized));
      t.owned.push_back(n);
      *(int*)n->key = key;
      if (RbTreeInsert(&t.tree, n) == 0) {
        present.insert(key);
        RbTreeAugmentInsert(n, UpdateSize, nullptr);
      }
    } else {
      RbNode* n = RbTreeSearch(&t.tree, &key);
      if (n) {
        // Must run while n is still linked, because erasing changes the links around it. The node
        // it returns is where the size update starts once the tree has been rebalanced.
        RbNode* deepest = RbTreeAugmentEraseBegin(n);
        RbTreeErase(&t.tree, n);
        RbTreeAugmentEraseEnd(deepest, UpdateSize, nullptr);
        present.erase(key);
      }
    }
    if (step % 50 == 0) {
      ASSERT_EQ(CheckSizes(t.tree.root), (int)present.size()) << "step " << step;
    }
  }
  EXPECT_EQ(CheckSizes(t.tree.root), (int)present.size());
}

}  // namespace
