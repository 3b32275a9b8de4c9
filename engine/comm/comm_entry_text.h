// The texts of a schema entry: its display name and its value names (the
// names of an enumeration's values, or a boolean's false and true), each
// at its stored size. Most entries have none of them, and many entries
// share the same ones (every copy of a per-channel table, the same on/off
// lists), so an entry points at one block held by its schema instead of
// holding the arrays itself; an entry without texts points at the empty
// block. The fixed sizes and the bounded copies stay as they were.
//
// Threads: blocks are made only while a schema loads and are read-only
// afterwards; a block lives until its schema is reset or destroyed.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_set>
#include <vector>

// Field sizes, terminator included.
#define COMM_VALUE_NAME_SIZE 32
#define COMM_VALUE_DISPLAY_NAME_SIZE 60
#define COMM_DISPLAY_NAME_SIZE 64
#define COMM_MAX_VALUE_NAMES 14

struct CommEntryText {
  char acDisplayName[COMM_DISPLAY_NAME_SIZE];
  char aacValueName[COMM_MAX_VALUE_NAMES][COMM_VALUE_NAME_SIZE];
  char aacValueDisplayName[COMM_MAX_VALUE_NAMES][COMM_VALUE_DISPLAY_NAME_SIZE];
};

// The block of an entry without texts: every text empty.
extern const CommEntryText kCommEntryNoText;

// The blocks of one schema, each kept once.
class CommEntryTextStore {
 public:
  CommEntryTextStore() = default;
  CommEntryTextStore(const CommEntryTextStore&) = delete;
  CommEntryTextStore& operator=(const CommEntryTextStore&) = delete;

  // The block equal to text, byte for byte (made when the store has none;
  // text's unused bytes must be zero): kCommEntryNoText when every text of
  // it is empty.
  const CommEntryText* Keep(const CommEntryText& text);
  // Bytes of the blocks made.
  size_t Bytes() const { return blocks_.size() * sizeof(CommEntryText); }
  void Clear();

 private:
  struct Hash {
    size_t operator()(const CommEntryText* text) const;
  };
  struct Same {
    bool operator()(const CommEntryText* a, const CommEntryText* b) const;
  };
  std::vector<std::unique_ptr<CommEntryText>> blocks_;
  std::unordered_set<const CommEntryText*, Hash, Same> index_;
};
