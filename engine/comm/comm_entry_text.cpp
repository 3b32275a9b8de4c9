// The blocks of entry texts of a schema, each kept once.
#include "engine/comm/comm_entry_text.h"

#include <string.h>

// Keeps one heap copy of each distinct text block: Keep finds an equal block by hash and byte
// comparison, or copies the new one and hands out its address.
const CommEntryText kCommEntryNoText = {};

size_t CommEntryTextStore::Hash::operator()(const CommEntryText* text) const {
  // FNV-1a over the whole block: its unused bytes are zero.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof(CommEntryText); i++) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return (size_t)h;
}

bool CommEntryTextStore::Same::operator()(const CommEntryText* a, const CommEntryText* b) const {
  return memcmp(a, b, sizeof(CommEntryText)) == 0;
}

const CommEntryText* CommEntryTextStore::Keep(const CommEntryText& text) {
  if (memcmp(&text, &kCommEntryNoText, sizeof(CommEntryText)) == 0) return &kCommEntryNoText;
  auto found = index_.find(&text);
  if (found != index_.end()) return *found;
  std::unique_ptr<CommEntryText> block(new CommEntryText(text));
  const CommEntryText* kept = block.get();
  // When the vector grows it moves the owning pointers, not the blocks, so addresses given out
  // earlier stay valid.
  blocks_.push_back(std::move(block));
  // Indexes the heap copy, not the caller's text, which may end right after the call.
  index_.insert(kept);
  return kept;
}

void CommEntryTextStore::Clear() {
  index_.clear();
  blocks_.clear();
  blocks_.shrink_to_fit();
}
