// Intrusive red-black tree keyed by a caller-supplied compare function.
//
// A node carries pointers to its key and value; nodes made here keep the key
// right after the header and the value right after the key. The tree takes
// no lock and owns no node: removed nodes go back to the caller, who frees a
// single node with free() and a pool with RbTreeFreeNodes.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef struct RbNode {
  // Parent pointer with the colour in bit 0 (1 black, 0 red). A node that is
  // not in a tree has itself as parent.
  uintptr_t parentColour;
  struct RbNode* right;
  struct RbNode* left;
  uint64_t valueSize;
  void* key;
  void* value;
} RbNode;

// Negative, 0 or positive as key is smaller, equal or larger than nodeKey.
typedef int (*RbCompare)(const void* key, const void* nodeKey);

typedef struct RbTree {
  RbNode* root;
  int32_t keySize;
  RbCompare compare;
} RbTree;

// Called on the nodes whose augmented data may have changed.
typedef void (*RbAugmentCallback)(RbNode* node, void* userData);

void RbTreeInit(RbTree* tree, int32_t keySize, RbCompare compare);

// One zeroed node with room for the tree's key and valueSize bytes; an empty
// node. Null when out of memory. Free it with free().
RbNode* RbTreeAllocNode(RbTree* tree, uint64_t valueSize);
// A pool of count empty nodes in one block: count headers, then count keys,
// then count values. Null on failure. The first header is the block.
RbNode* RbTreeAllocNodes(RbTree* tree, uint64_t valueSize, int32_t count);
void RbTreeFreeNodes(RbNode* pool);

// For text keys (key size at least 65): clears 65 bytes and copies at most
// 64 characters of the text.
void RbNodeSetKeyText(RbNode* node, const char* text);
// -1, 0 or 1 by the first differing byte, compared unsigned.
int CompareText(const void* a, const void* b);

RbNode* RbTreeSearch(RbTree* tree, const void* key);
// 0, or -1 when an equal key is present (the node is not linked).
int RbTreeInsert(RbTree* tree, RbNode* node);
// Unlinks the node with this key and returns it, or null.
RbNode* RbTreeRemove(RbTree* tree, const void* key);
// Puts node in place of the node with the same key and returns that one; null
// (and nothing done) when no node has the key.
RbNode* RbTreeReplace(RbTree* tree, RbNode* node);
// Unlinks a node of the tree; it becomes an empty node.
void RbTreeErase(RbTree* tree, RbNode* node);

RbNode* RbTreeFirst(const RbTree* tree);
RbNode* RbTreeLast(const RbTree* tree);
// In-order neighbours; null at the ends and for an empty node.
RbNode* RbTreeNext(const RbNode* node);
RbNode* RbTreePrev(const RbNode* node);

// Augmented trees: after RbTreeInsert, call RbTreeAugmentInsert on the node.
// Before RbTreeErase, keep deepest = RbTreeAugmentEraseBegin(node); after it,
// call RbTreeAugmentEraseEnd(deepest, ...).
void RbTreeAugmentPath(RbNode* node, RbAugmentCallback callback, void* userData);
void RbTreeAugmentInsert(RbNode* node, RbAugmentCallback callback, void* userData);
RbNode* RbTreeAugmentEraseBegin(RbNode* node);
void RbTreeAugmentEraseEnd(RbNode* deepest, RbAugmentCallback callback, void* userData);

// Helpers for walking a tree from outside.
RbNode* RbNodeParent(const RbNode* node);
int RbNodeIsBlack(const RbNode* node);
