// The find index of a value store: linear probing, deletion by moving later
// entries back (no tombstones), at most half full.
#include "engine/comm/comm_value_index.h"

#include "engine/comm/comm_value_page.h"

uint32_t CommValueIndex::HashOf(int32_t commId, const Tag* tag) {
  uint64_t a = ((uint64_t)(uint32_t)commId << 32) | (uint32_t)tag->iKeyIdx;
  uint64_t b = ((uint64_t)(uint32_t)tag->iCommIdx << 48) ^ ((uint64_t)(uint32_t)tag->iSubkeyIdx << 32) ^
               ((uint64_t)(uint32_t)tag->iInstanceIdx << 12) ^ (uint32_t)tag->iSubInstanceIdx;
  uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full);
  return (uint32_t)(h ^ (h >> 29) ^ (h >> 47));
}

void CommValueIndex::Grow() {
  std::vector<Entry> old;
  old.swap(entries_);
  size_t capacity = old.empty() ? 64 : old.size() * 2;
  entries_.assign(capacity, Entry{0, kNone});
  mask_ = (uint32_t)(capacity - 1);
  for (const Entry& e : old) {
    if (e.ref == kNone) continue;
    uint32_t i = e.hash & mask_;
    while (entries_[i].ref != kNone) i = (i + 1) & mask_;
    entries_[i] = e;
  }
}

void CommValueIndex::Add(uint32_t hash, uint32_t ref) {
  if ((count_ + 1) * 2 > entries_.size()) Grow();
  uint32_t i = hash & mask_;
  while (entries_[i].ref != kNone) i = (i + 1) & mask_;
  entries_[i] = Entry{hash, ref};
  ++count_;
}

void CommValueIndex::Remove(uint32_t hash, uint32_t ref) {
  if (entries_.empty()) return;
  uint32_t i = hash & mask_;
  for (;; i = (i + 1) & mask_) {
    if (entries_[i].ref == kNone) return;
    if (entries_[i].ref == ref) break;
  }
  // Later entries of the run move back into the hole when their home
  // position allows it, so every entry stays reachable from its home.
  uint32_t hole = i;
  for (uint32_t j = (i + 1) & mask_; entries_[j].ref != kNone; j = (j + 1) & mask_) {
    uint32_t home = entries_[j].hash & mask_;
    bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
    if (movable) {
      entries_[hole] = entries_[j];
      hole = j;
    }
  }
  entries_[hole] = Entry{0, kNone};
  --count_;
}

void CommValueIndex::Clear() {
  std::vector<Entry>().swap(entries_);
  mask_ = 0;
  count_ = 0;
}
