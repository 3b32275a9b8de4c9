// Red-black tree: the classic insert and erase fix-ups over parent-colour
// words, with the node layout and augmented-tree walks of rb_tree.h.
#include "vms-libs/util/rb_tree.h"

#include <stdlib.h>
#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

const uintptr_t kBlack = 1;

inline RbNode* Parent(const RbNode* n) { return (RbNode*)(n->parentColour & ~(uintptr_t)3); }
inline uintptr_t Colour(const RbNode* n) { return n->parentColour & 1; }
inline bool IsRed(const RbNode* n) { return n != nullptr && Colour(n) == 0; }
inline bool IsBlackOrNull(const RbNode* n) { return n == nullptr || Colour(n) == kBlack; }
inline void SetParent(RbNode* n, RbNode* p) { n->parentColour = (n->parentColour & 3) | (uintptr_t)p; }
inline void SetBlack(RbNode* n) { n->parentColour |= kBlack; }
inline void SetRed(RbNode* n) { n->parentColour &= ~kBlack; }
inline void SetColour(RbNode* n, uintptr_t c) { n->parentColour = (n->parentColour & ~kBlack) | c; }
inline void MakeEmpty(RbNode* n) {
  n->parentColour = (uintptr_t)n;
  n->left = n->right = nullptr;
}
inline bool IsEmptyNode(const RbNode* n) { return Parent(n) == n; }

void ReplaceChild(RbTree* tree, RbNode* parent, RbNode* oldChild, RbNode* newChild) {
  if (parent == nullptr) {
    tree->root = newChild;
  } else if (parent->left == oldChild) {
    parent->left = newChild;
  } else {
    parent->right = newChild;
  }
}

// A node's child on the right (right set) or on the left. The fix-ups below
// are written once for one side; the other side is their mirror image.
inline RbNode*& Child(RbNode* n, bool right) { return right ? n->right : n->left; }

// Lifts node's right (or left) child into node's place: a left (or right)
// rotation.
void Rotate(RbTree* tree, RbNode* node, bool liftRight) {
  RbNode* lifted = Child(node, liftRight);
  RbNode* parent = Parent(node);
  RbNode* inner = Child(lifted, !liftRight);
  Child(node, liftRight) = inner;
  if (inner != nullptr) SetParent(inner, node);
  Child(lifted, !liftRight) = node;
  SetParent(lifted, parent);
  ReplaceChild(tree, parent, node, lifted);
  SetParent(node, lifted);
}

void InsertFixup(RbTree* tree, RbNode* node) {
  RbNode* parent;
  while ((parent = Parent(node)) != nullptr && IsRed(parent)) {
    RbNode* grand = Parent(parent);
    const bool uncleRight = parent == grand->left;
    RbNode* uncle = Child(grand, uncleRight);
    if (IsRed(uncle)) {
      SetBlack(uncle);
      SetBlack(parent);
      SetRed(grand);
      node = grand;
      continue;
    }
    if (Child(parent, uncleRight) == node) {
      Rotate(tree, parent, uncleRight);
      RbNode* tmp = parent;
      parent = node;
      node = tmp;
    }
    SetBlack(parent);
    SetRed(grand);
    Rotate(tree, grand, !uncleRight);
  }
  SetBlack(tree->root);
}

void EraseFixup(RbTree* tree, RbNode* node, RbNode* parent) {
  while (IsBlackOrNull(node) && node != tree->root) {
    const bool otherRight = parent->left == node;
    RbNode* other = Child(parent, otherRight);
    if (IsRed(other)) {
      SetBlack(other);
      SetRed(parent);
      Rotate(tree, parent, otherRight);
      other = Child(parent, otherRight);
    }
    if (IsBlackOrNull(other->left) && IsBlackOrNull(other->right)) {
      SetRed(other);
      node = parent;
      parent = Parent(node);
    } else {
      if (IsBlackOrNull(Child(other, otherRight))) {
        SetBlack(Child(other, !otherRight));
        SetRed(other);
        Rotate(tree, other, !otherRight);
        other = Child(parent, otherRight);
      }
      SetColour(other, Colour(parent));
      SetBlack(parent);
      SetBlack(Child(other, otherRight));
      Rotate(tree, parent, otherRight);
      node = tree->root;
      break;
    }
  }
  if (node != nullptr) SetBlack(node);
}

void InitNode(RbNode* node, void* key, void* value, uint64_t valueSize) {
  MakeEmpty(node);
  node->valueSize = valueSize;
  node->key = key;
  node->value = value;
}

}  // namespace

void RbTreeInit(RbTree* tree, int32_t keySize, RbCompare compare) {
  if (tree == nullptr) return;
  tree->root = nullptr;
  tree->keySize = keySize;
  tree->compare = compare;
}

RbNode* RbTreeAllocNode(RbTree* tree, uint64_t valueSize) {
  if (tree == nullptr || tree->keySize < 0) return nullptr;
  if (valueSize > (uint64_t)SIZE_MAX - sizeof(RbNode) - (size_t)tree->keySize) return nullptr;
  size_t total = sizeof(RbNode) + (size_t)tree->keySize + (size_t)valueSize;
  RbNode* node = (RbNode*)calloc(1, total);
  if (node == nullptr) return nullptr;
  uint8_t* key = (uint8_t*)(node + 1);
  InitNode(node, key, key + tree->keySize, valueSize);
  return node;
}

RbNode* RbTreeAllocNodes(RbTree* tree, uint64_t valueSize, int32_t count) {
  if (tree == nullptr || tree->keySize < 0 || count <= 0) return nullptr;
  size_t per = sizeof(RbNode) + (size_t)tree->keySize;
  if (valueSize > (uint64_t)(SIZE_MAX / 2) || per + valueSize > SIZE_MAX / (size_t)count) return nullptr;
  per += (size_t)valueSize;
  RbNode* pool = (RbNode*)calloc((size_t)count, per);
  if (pool == nullptr) return nullptr;
  uint8_t* keys = (uint8_t*)(pool + count);
  uint8_t* values = keys + (size_t)count * (size_t)tree->keySize;
  for (int32_t i = 0; i < count; i++) {
    InitNode(&pool[i], keys + (size_t)i * (size_t)tree->keySize, values + (size_t)i * (size_t)valueSize,
             valueSize);
  }
  return pool;
}

void RbTreeFreeNodes(RbNode* pool) { free(pool); }

void RbNodeSetKeyText(RbNode* node, const char* text) {
  if (node == nullptr || node->key == nullptr) return;
  char* key = (char*)node->key;
  memset(key, 0, 65);
  if (text != nullptr) strncpy(key, text, 64);
}

int CompareText(const void* a, const void* b) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  while (*x != 0 && *x == *y) {
    x++;
    y++;
  }
  if (*x == *y) return 0;
  return *x < *y ? -1 : 1;
}

RbNode* RbTreeSearch(RbTree* tree, const void* key) {
  if (tree == nullptr || tree->compare == nullptr) return nullptr;
  RbNode* n = tree->root;
  while (n != nullptr) {
    int c = tree->compare(key, n->key);
    if (c < 0) {
      n = n->left;
    } else if (c > 0) {
      n = n->right;
    } else {
      return n;
    }
  }
  return nullptr;
}

int RbTreeInsert(RbTree* tree, RbNode* node) {
  if (tree == nullptr || node == nullptr || tree->compare == nullptr) return UTIL_ERR_FAILED;
  RbNode* parent = nullptr;
  RbNode** link = &tree->root;
  while (*link != nullptr) {
    parent = *link;
    int c = tree->compare(node->key, parent->key);
    if (c < 0) {
      link = &parent->left;
    } else if (c > 0) {
      link = &parent->right;
    } else {
      return UTIL_ERR_FAILED;
    }
  }
  node->parentColour = (uintptr_t)parent;  // red
  node->left = node->right = nullptr;
  *link = node;
  InsertFixup(tree, node);
  return 0;
}

void RbTreeErase(RbTree* tree, RbNode* node) {
  if (tree == nullptr || node == nullptr || IsEmptyNode(node)) return;
  RbNode* child;
  RbNode* parent;
  uintptr_t colour;
  if (node->left == nullptr || node->right == nullptr) {
    child = node->left != nullptr ? node->left : node->right;
    parent = Parent(node);
    colour = Colour(node);
    if (child != nullptr) SetParent(child, parent);
    ReplaceChild(tree, parent, node, child);
  } else {
    // Two children: the in-order successor takes the node's place.
    RbNode* succ = node->right;
    while (succ->left != nullptr) succ = succ->left;
    ReplaceChild(tree, Parent(node), node, succ);
    child = succ->right;
    parent = Parent(succ);
    colour = Colour(succ);
    if (parent == node) {
      parent = succ;
    } else {
      if (child != nullptr) SetParent(child, parent);
      parent->left = child;
      succ->right = node->right;
      SetParent(node->right, succ);
    }
    succ->parentColour = node->parentColour;
    succ->left = node->left;
    SetParent(node->left, succ);
  }
  if (colour == kBlack) EraseFixup(tree, child, parent);
  MakeEmpty(node);
}

RbNode* RbTreeRemove(RbTree* tree, const void* key) {
  RbNode* n = RbTreeSearch(tree, key);
  if (n != nullptr) RbTreeErase(tree, n);
  return n;
}

RbNode* RbTreeReplace(RbTree* tree, RbNode* node) {
  if (node == nullptr) return nullptr;
  RbNode* old = RbTreeSearch(tree, node->key);
  if (old == nullptr || old == node) return nullptr;
  RbNode* parent = Parent(old);
  ReplaceChild(tree, parent, old, node);
  if (old->left != nullptr) SetParent(old->left, node);
  if (old->right != nullptr) SetParent(old->right, node);
  node->parentColour = old->parentColour;
  node->left = old->left;
  node->right = old->right;
  MakeEmpty(old);
  return old;
}

RbNode* RbTreeFirst(const RbTree* tree) {
  if (tree == nullptr || tree->root == nullptr) return nullptr;
  RbNode* n = tree->root;
  while (n->left != nullptr) n = n->left;
  return n;
}

RbNode* RbTreeLast(const RbTree* tree) {
  if (tree == nullptr || tree->root == nullptr) return nullptr;
  RbNode* n = tree->root;
  while (n->right != nullptr) n = n->right;
  return n;
}

RbNode* RbTreeNext(const RbNode* node) {
  if (node == nullptr || IsEmptyNode(node)) return nullptr;
  if (node->right != nullptr) {
    RbNode* n = node->right;
    while (n->left != nullptr) n = n->left;
    return n;
  }
  RbNode* parent;
  while ((parent = Parent(node)) != nullptr && node == parent->right) node = parent;
  return parent;
}

RbNode* RbTreePrev(const RbNode* node) {
  if (node == nullptr || IsEmptyNode(node)) return nullptr;
  if (node->left != nullptr) {
    RbNode* n = node->left;
    while (n->right != nullptr) n = n->right;
    return n;
  }
  RbNode* parent;
  while ((parent = Parent(node)) != nullptr && node == parent->left) node = parent;
  return parent;
}

void RbTreeAugmentPath(RbNode* node, RbAugmentCallback callback, void* userData) {
  if (node == nullptr || callback == nullptr) return;
  for (;;) {
    callback(node, userData);
    RbNode* parent = Parent(node);
    if (parent == nullptr || parent == node) return;
    if (node == parent->left && parent->right != nullptr) {
      callback(parent->right, userData);
    } else if (parent->left != nullptr) {
      callback(parent->left, userData);
    }
    node = parent;
  }
}

void RbTreeAugmentInsert(RbNode* node, RbAugmentCallback callback, void* userData) {
  if (node == nullptr) return;
  if (node->left != nullptr) {
    node = node->left;
  } else if (node->right != nullptr) {
    node = node->right;
  }
  RbTreeAugmentPath(node, callback, userData);
}

RbNode* RbTreeAugmentEraseBegin(RbNode* node) {
  if (node == nullptr) return nullptr;
  if (node->left == nullptr && node->right == nullptr) return Parent(node);
  if (node->right == nullptr) return node->left;
  if (node->left == nullptr) return node->right;
  RbNode* deepest = RbTreeNext(node);
  if (deepest->right != nullptr) return deepest->right;
  if (Parent(deepest) != node) return Parent(deepest);
  return deepest;
}

void RbTreeAugmentEraseEnd(RbNode* deepest, RbAugmentCallback callback, void* userData) {
  if (deepest != nullptr) RbTreeAugmentPath(deepest, callback, userData);
}

RbNode* RbNodeParent(const RbNode* node) { return node == nullptr ? nullptr : Parent(node); }

int RbNodeIsBlack(const RbNode* node) { return IsBlackOrNull(node) ? 1 : 0; }
