// The find index of a value store: which slots may hold the value of a comm
// id and tag, so that a find or take does not walk every slot. Entries are
// slot references (page number and slot) under the hash of the matched
// fields; the store keeps them in step with its slots and resolves a
// reference to its slot. Among several values of one comm id and tag the
// first in page order is the one found, so a lookup gives the lowest
// matching reference.
//
// Threads: used under the store's lock only.
#pragma once
#include <stdint.h>

#include <vector>

struct Tag;

class CommValueIndex {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  static uint32_t Ref(int32_t pageNumber, int32_t slot) { return ((uint32_t)pageNumber << 8) | (uint32_t)slot; }
  static int32_t RefPage(uint32_t ref) { return (int32_t)(ref >> 8); }
  static int32_t RefSlot(uint32_t ref) { return (int32_t)(ref & 0xFFu); }
  // The hash of the fields a find matches on.
  static uint32_t HashOf(int32_t commId, const Tag* tag);

  void Add(uint32_t hash, uint32_t ref);
  // Removes the entry of ref (filed under hash); nothing when there is none.
  void Remove(uint32_t hash, uint32_t ref);
  // The lowest reference filed under hash for which matches(ref) is true.
  template <typename Matches>
  uint32_t FindFirst(uint32_t hash, Matches matches) const;
  void Clear();
  uint32_t Count() const { return count_; }

 private:
  struct Entry {
    uint32_t hash;
    uint32_t ref;  // kNone when empty
  };
  void Grow();
  std::vector<Entry> entries_;
  uint32_t mask_ = 0;
  uint32_t count_ = 0;
};

template <typename Matches>
uint32_t CommValueIndex::FindFirst(uint32_t hash, Matches matches) const {
  uint32_t best = kNone;
  if (entries_.empty()) return best;
  for (uint32_t i = hash & mask_;; i = (i + 1) & mask_) {
    const Entry& e = entries_[i];
    if (e.ref == kNone) return best;
    if (e.hash == hash && e.ref < best && matches(e.ref)) best = e.ref;
  }
}
