// The JSON of a request body, written as text: a small tree of objects,
// arrays and scalar values, kept in two growing lists (nodes and their
// texts) that are reused from one request to the next, and printed in
// exactly the bytes cJSON_PrintUnformatted prints for the same tree (peers
// and signatures see the very text the engine always sent).
//
// A request body is built once and printed once; building a cJSON tree for
// it cost an allocation per member and a second walk to free it, which
// was the largest part of a request's build.
//
// Node handles are indexes into the tree (kCommJsonNone: no node). Names
// and texts are copied in, so they may come from short-lived buffers.
//
// Threads: a tree belongs to one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct cJSON;

const int32_t kCommJsonNone = -1;

enum CommJsonKind { kCommJsonObject, kCommJsonArray, kCommJsonString, kCommJsonNumber, kCommJsonRaw, kCommJsonTrue,
                    kCommJsonFalse };

class CommJsonTree {
 public:
  // Empties the tree; its rooms stay for the next request.
  void Clear();

  int32_t NewObject() { return NewNode(kCommJsonObject); }
  int32_t NewArray() { return NewNode(kCommJsonArray); }
  int32_t NewString(const char* text);
  // The same, of a text whose length is known (no NUL inside).
  int32_t NewString(const char* text, size_t size);
  int32_t NewNumber(double value);
  // Text printed as it is (a number beyond a double's precision, or JSON
  // printed already).
  int32_t NewRaw(const char* text);
  int32_t NewBool(bool flag) { return NewNode(flag ? kCommJsonTrue : kCommJsonFalse); }
  // The JSON text parsed and held in its printed form; kCommJsonNone when
  // the text is not JSON.
  int32_t NewParsed(const char* text);

  bool IsArray(int32_t node) const { return Valid(node) && nodes_[node].kind == kCommJsonArray; }
  bool IsObject(int32_t node) const { return Valid(node) && nodes_[node].kind == kCommJsonObject; }

  // Appends item (a node of this tree not placed yet) to the end of
  // container: a member named name of an object (names may repeat, as in
  // cJSON), an element of an array (name ignored). 0, or -1 when either is
  // no node or the container holds no items.
  int Add(int32_t container, const char* name, int32_t item);
  // The first member of the object named name (case-sensitive), or kCommJsonNone.
  int32_t Member(int32_t object, const char* name) const;

  // Appends the unformatted text of node to *out. 0, or -1 when node is no
  // node or the tree would print a node twice (nothing is appended then).
  int Print(int32_t node, std::string* out) const;

 private:
  struct Node {
    CommJsonKind kind;
    int32_t first;  // objects and arrays: first item
    int32_t last;
    int32_t next;  // the next item of the node's container
    uint32_t name;  // offset of the member name in texts_, or kNoText
    uint32_t nameSize;
    uint32_t text;  // offset of a string's or raw text's bytes in texts_
    uint32_t textSize;
    double number;
  };
  static const uint32_t kNoText = 0xffffffffu;
  bool Valid(int32_t node) const { return node >= 0 && (size_t)node < nodes_.size(); }
  int32_t NewNode(CommJsonKind kind);
  uint32_t Keep(const char* text, size_t size);
  // Writes node's text at out, up to limit; returns the end, or null when
  // the room ran out.
  char* PrintNode(int32_t node, char* out, const char* limit) const;
  // Whether the room from out to limit holds node written with its name
  // and the comma before it.
  bool Fits(int32_t node, const char* out, const char* limit) const;
  std::vector<Node> nodes_;
  std::string texts_;  // every name and text, each NUL-terminated
  mutable std::vector<char> printRoom_;  // where Print writes before it appends
};

// Appends text as a JSON string (quoted, escaped as cJSON escapes).
void CommJsonAppendString(const char* text, size_t size, std::string* out);
// Appends the number as cJSON prints a number item holding value.
void CommJsonAppendNumber(double value, std::string* out);
