// Index of the names of a loaded comm schema: one open-addressing table of
// small slots; a slot names its entry by indexes, so the names themselves
// stay in the schema's records.
#include "engine/comm/comm_name_index.h"

#include <ctype.h>
#include <string.h>

#include <algorithm>

#include <initializer_list>

#include "engine/comm/comm_schema_types.h"

// Resolves the names of comms, keys, groups and subkeys to their list positions by hashing with
// linear probing. Build sizes the table and enters each name twice, as spelled and under a folded
// kind; InsertPaths then asks Find which entries a name really reaches and adds whole comm/key and
// comm/group/subkey paths. A lookup recomputes the hash its entry was stored under, starts at that
// slot and walks on until a match or an unused slot. That walk ends correctly because slots are
// never removed singly and the table keeps free slots.
int32_t CommJsonNamesEqual(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  // Equal bytes are equal after tolower too; tolower is asked only where
  // the bytes differ, so the locale's rule still decides.
  for (; *x == *y || tolower(*x) == tolower(*y); ++x, ++y) {
    // The bytes match whenever the body runs, so a zero here ends both texts. "key" against "keys"
    // leaves the loop instead, at 0 against 's'.
    if (*x == '\0') return 1;
  }
  return 0;
}

int32_t CommNameHasHighByte(const char* text) {
  for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; ++p) {
    // Reading through unsigned char matters: where plain char is signed, such a byte would be
    // negative and never exceed 0x7F.
    if (*p > 0x7F) return 1;
  }
  return 0;
}

namespace {

// Equal with ASCII letters folded, whatever the locale: what the member
// hash folds.
bool AsciiFoldedEqual(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + ('a' - 'A'));
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + ('a' - 'A'));
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace

// With fold set, names that AsciiFoldedEqual takes as equal must hash alike, so both fold the same
// 26 letters: "Token" and "token" share one hash here, while bytes above 0x7F go in unchanged.
inline uint32_t CommNameIndex::HashName(const char* name, bool fold) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (const unsigned char* p = (const unsigned char*)name; *p != '\0'; ++p) {
    unsigned char c = *p;
    if (fold && c >= 'A' && c <= 'Z') c = (unsigned char)(c + ('a' - 'A'));
    h = (h ^ c) * 16777619u;
  }
  return h;
}

// Ties a name's hash to its list, so that one key name used in many comms does not pile up at one
// slot. An unused index of -1 becomes 0xFFFF, the value the slot stores too. The shifts bring high
// bits down, since the mask keeps only the low ones.
inline uint32_t CommNameIndex::Mix(uint32_t hash, uint8_t kind, int32_t comm, int32_t group) {
  uint32_t h = hash ^ ((uint32_t)kind * 0x9E3779B9u);
  h ^= ((uint32_t)(uint16_t)comm << 16 | (uint32_t)(uint16_t)group) * 0x85EBCA6Bu;
  h ^= h >> 15;
  h *= 0xC2B2AE35u;
  h ^= h >> 13;
  return h;
}

// FNV-1a over the parts, each followed by a 0 byte (c may be null). Names
// are short: a byte at a time costs less than finding their lengths first.
inline uint32_t CommNameIndex::HashPath(const char* a, const char* b, const char* c) {
  uint32_t h = 2166136261u;
  for (const char* part : {a, b, c}) {
    if (part == nullptr) break;
    for (const unsigned char* p = (const unsigned char*)part; *p != '\0'; ++p) h = (h ^ *p) * 16777619u;
    // XOR with a 0 byte changes nothing, so the multiplication alone enters the separator. It
    // keeps the parts "ab", "c" from feeding the same bytes as "a", "bc".
    h *= 16777619u;
  }
  return h;
}

// Equal texts, for the short names of a schema (no call for each).
static inline bool SameText(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

// The casts let a caller's -1 match the stored 0xFFFF. A match still proves only the list and the
// hash; callers compare the text as well.
inline bool CommNameIndex::SlotIs(const Slot& s, uint32_t hash, uint8_t kind, int32_t comm, int32_t group) {
  return s.used && s.hash == hash && s.kind == kind && s.comm == (uint16_t)comm && s.group == (uint16_t)group;
}

inline const char* CommNameIndex::NameOf(const Slot& s) const {
  // Path kinds must be handled before the modulo: 8 % 4 is 0 and would read as a comm name, 9 % 4
  // is 1 and would read as a key. For a path slot only the last part of the path is returned.
  if (s.kind == kKeyPath) return comms_[s.comm].pKey[s.index].acName;
  if (s.kind == kSubkeyPath) return comms_[s.comm].pGroup[s.group].pSubkey[s.index].acName;
  switch (s.kind % kFolded) {
    case COMM_NAME_COMM: return comms_[s.index].acName;
    case COMM_NAME_KEY: return comms_[s.comm].pKey[s.index].acName;
    case COMM_NAME_GROUP: return comms_[s.comm].pGroup[s.index].acName;
    default: return comms_[s.comm].pGroup[s.group].pSubkey[s.index].acName;
  }
}

void CommNameIndex::Insert(uint8_t kind, int32_t comm, int32_t group, int32_t index, const char* name) {
  bool folded = kind >= kFolded;
  // One such name anywhere in the schema turns off member lookups for the whole index, until
  // Clear.
  if (CommNameHasHighByte(name)) asciiOnly_ = false;
  uint32_t h = Mix(HashName(name, folded), kind, comm, group);
  uint32_t i = h & mask_;
  for (;; i = (i + 1) & mask_) {
    const Slot& s = slots_[i];
    if (!s.used) break;
    if (!SlotIs(s, h, kind, comm, group)) continue;
    // Exact names keep the first of a name; member lookups want them all,
    // and note the lists where two names fold to one.
    if (!folded && strcmp(NameOf(s), name) == 0) return;
    // A list may be noted several times: "Id", "ID", "id" in turn add none, one and two keys.
    // Build sorts and removes the repeats.
    if (folded && AsciiFoldedEqual(NameOf(s), name)) foldedRepeats_.push_back(ListKey(kind, comm, group));
  }
  InsertSlot(h, kind, comm, group, index);
}

// Packs a list into one sortable number: kind from bit 40, comm in bits 16 to 31, group below.
// Kind 5, comm 2, group -1 gives 0x5000002FFFF.
uint64_t CommNameIndex::ListKey(uint8_t kind, int32_t comm, int32_t group) {
  return ((uint64_t)kind << 40) | ((uint64_t)(uint16_t)comm << 16) | (uint64_t)(uint16_t)group;
}

bool CommNameIndex::MembersUnique(CommNameKind kind, int32_t comm, int32_t group) const {
  if (foldedRepeats_.empty()) return true;
  // Build enters no subkeys for a replicated group, so repeats are noted only under the group it
  // copies.
  if (kind == COMM_NAME_SUBKEY) group = SubkeyListOf(comm, group);
  uint64_t key = ListKey((uint8_t)(kind + kFolded), comm, group);
  return !std::binary_search(foldedRepeats_.begin(), foldedRepeats_.end(), key);
}

// Does not look for duplicates, and needs a free slot to end its walk; the sizing in Build
// provides it. With 16 slots, the mask of 15 leads from slot 15 back to 0.
void CommNameIndex::InsertSlot(uint32_t hash, uint8_t kind, int32_t comm, int32_t group, int32_t index) {
  uint32_t i = hash & mask_;
  while (slots_[i].used) i = (i + 1) & mask_;
  Slot& s = slots_[i];
  s.hash = hash;
  s.comm = (uint16_t)comm;
  s.group = (uint16_t)group;
  s.index = (uint16_t)index;
  s.kind = kind;
  s.used = 1;
}

void CommNameIndex::InsertPaths() {
  // Only names the list-by-list lookups reach: the first comm of a name,
  // its first key or group of a name, that group's first subkey of a name.
  for (int32_t c = 0; c < count_; ++c) {
    const CommInfo& info = comms_[c];
    // A later comm of the same name gets the first one's index from Find and is skipped with all
    // its keys and groups.
    if (Find(COMM_NAME_COMM, -1, -1, info.acName) != c) continue;
    if (info.pKey != nullptr) {
      for (int32_t k = 0; k < info.iNumKey; ++k) {
        const char* key = info.pKey[k].acName;
        if (Find(COMM_NAME_KEY, c, -1, key) != k) continue;
        // The hash is mixed with -1, -1 because a path lookup knows only texts, not indexes; the
        // slot itself still stores the real comm.
        InsertSlot(Mix(HashPath(info.acName, key, nullptr), kKeyPath, -1, -1), kKeyPath, c, -1, k);
      }
    }
    if (info.pGroup == nullptr) continue;
    for (int32_t g = 0; g < info.iNumGroup; ++g) {
      const CommGroup& group = info.pGroup[g];
      if (group.pSubkey == nullptr || Find(COMM_NAME_GROUP, c, -1, group.acName) != g) continue;
      for (int32_t k = 0; k < group.iNumSubkey; ++k) {
        const char* subkey = group.pSubkey[k].acName;
        // For a replicated group Find searches the copied group's names, yet the path is stored
        // with g, so each replica resolves under its own group name.
        if (Find(COMM_NAME_SUBKEY, c, g, subkey) != k) continue;
        InsertSlot(Mix(HashPath(info.acName, group.acName, subkey), kSubkeyPath, -1, -1), kSubkeyPath, c, g, k);
      }
    }
  }
}

bool CommNameIndex::FindKeyPath(const char* comm, const char* key, int32_t* commOut, int32_t* keyOut) const {
  if (!built_ || comm == nullptr || key == nullptr) return false;
  uint32_t h = Mix(HashPath(comm, key, nullptr), kKeyPath, -1, -1);
  for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
    const Slot& s = slots_[i];
    if (!s.used) return false;
    // SlotIs cannot serve here: the comm index is what the lookup is after. Both texts are
    // compared below, since different paths may share a hash.
    if (s.hash != h || s.kind != kKeyPath) continue;
    const CommInfo& info = comms_[s.comm];
    if (!SameText(info.pKey[s.index].acName, key) || !SameText(info.acName, comm)) continue;
    *commOut = s.comm;
    *keyOut = s.index;
    return true;
  }
}

bool CommNameIndex::FindSubkeyPath(const char* comm, const char* group, const char* subkey, int32_t* commOut,
                                   int32_t* groupOut, int32_t* subkeyOut) const {
  if (!built_ || comm == nullptr || group == nullptr || subkey == nullptr) return false;
  uint32_t h = Mix(HashPath(comm, group, subkey), kSubkeyPath, -1, -1);
  for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
    const Slot& s = slots_[i];
    if (!s.used) return false;
    if (s.hash != h || s.kind != kSubkeyPath) continue;
    const CommInfo& info = comms_[s.comm];
    const CommGroup& g = info.pGroup[s.group];
    if (!SameText(g.pSubkey[s.index].acName, subkey) || !SameText(g.acName, group) || !SameText(info.acName, comm)) {
      continue;
    }
    *commOut = s.comm;
    *groupOut = s.group;
    *subkeyOut = s.index;
    return true;
  }
}

// Groups of all comms lie end to end: if comm 0 has 3 groups, group 2 of comm 1 is at 3 + 2 = 5.
// The end check keeps a group number past its comm's last from reading the next comm's entries;
// such a number comes back unchanged.
int32_t CommNameIndex::SubkeyListOf(int32_t comm, int32_t group) const {
  if (comm < 0 || comm >= (int32_t)groupBase_.size() || group < 0) return group;
  const size_t at = (size_t)groupBase_[(size_t)comm] + (size_t)group;
  const size_t end = comm + 1 < (int32_t)groupBase_.size() ? groupBase_[(size_t)comm + 1] : subkeyList_.size();
  return at < end ? subkeyList_[at] : group;
}

void CommNameIndex::Clear() {
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<uint32_t>().swap(groupBase_);
  std::vector<uint16_t>().swap(subkeyList_);
  std::vector<Slot>().swap(slots_);
  std::vector<uint64_t>().swap(foldedRepeats_);
  comms_ = nullptr;
  count_ = 0;
  mask_ = 0;
  built_ = false;
  asciiOnly_ = true;
}

void CommNameIndex::Build(const CommInfo* comms, int32_t count) {
  Clear();
  // The index stays cleared, so Find gives -1, path lookups false and MemberMatches 0.
  if (comms == nullptr || count <= 0) return;
  // A replicated group reads the subkey records of the group it copies,
  // which its run follows at once.
  size_t names = (size_t)count, paths = 0;
  groupBase_.assign((size_t)count, 0);
  for (int32_t c = 0; c < count; ++c) {
    const CommInfo& info = comms[c];
    groupBase_[(size_t)c] = (uint32_t)subkeyList_.size();
    if (info.pKey != nullptr) {
      names += (size_t)info.iNumKey;
      paths += (size_t)info.iNumKey;
    }
    if (info.pGroup == nullptr) continue;
    names += (size_t)info.iNumGroup;
    for (int32_t g = 0; g < info.iNumGroup; ++g) {
      const CommGroup& group = info.pGroup[g];
      const bool copy = group.iSharedSubkey != 0 && g > 0 && info.pGroup[g - 1].pSubkey == group.pSubkey;
      // Taking the previous group's entry, not its number, carries a whole run back to its first
      // group: if 5 and 6 copy 4, the entries are 4, 4, 4.
      subkeyList_.push_back(copy ? subkeyList_.back() : (uint16_t)g);
      if (group.pSubkey == nullptr) continue;
      if (!copy) names += (size_t)group.iNumSubkey;
      // Paths count for replicas too, since InsertPaths adds them for each group name.
      paths += (size_t)group.iNumSubkey;
    }
  }
  // Each name twice (exact and folded), at most a path for every key and
  // subkey, the table at most half full.
  size_t capacity = 16;
  while (capacity < (names * 2 + paths) * 2) capacity *= 2;
  // The capacity is a power of two so that a mask can replace the modulo. With 20 names and 15
  // paths, (40 + 15) * 2 = 110 gives 128 slots.
  slots_.assign(capacity, Slot{0, 0, 0, 0, 0, 0});
  mask_ = (uint32_t)(capacity - 1);
  comms_ = comms;
  count_ = count;
  for (int32_t c = 0; c < count; ++c) {
    const CommInfo& info = comms[c];
    // Two passes, with folded 0 and then 4. The continue below for a comm without groups goes on
    // to its next pass, not to the next comm.
    for (uint8_t folded = 0; folded <= kFolded; folded = (uint8_t)(folded + kFolded)) {
      Insert((uint8_t)(COMM_NAME_COMM + folded), -1, -1, c, info.acName);
      if (info.pKey != nullptr) {
        for (int32_t k = 0; k < info.iNumKey; ++k) Insert((uint8_t)(COMM_NAME_KEY + folded), c, -1, k, info.pKey[k].acName);
      }
      if (info.pGroup == nullptr) continue;
      for (int32_t g = 0; g < info.iNumGroup; ++g) {
        const CommGroup& group = info.pGroup[g];
        Insert((uint8_t)(COMM_NAME_GROUP + folded), c, -1, g, group.acName);
        if (group.pSubkey == nullptr || SubkeyListOf(c, g) != g) continue;
        for (int32_t s = 0; s < group.iNumSubkey; ++s) {
          Insert((uint8_t)(COMM_NAME_SUBKEY + folded), c, g, s, group.pSubkey[s].acName);
        }
      }
    }
  }
  std::sort(foldedRepeats_.begin(), foldedRepeats_.end());
  foldedRepeats_.erase(std::unique(foldedRepeats_.begin(), foldedRepeats_.end()), foldedRepeats_.end());
  // Must come before InsertPaths: Find returns -1 while this is false, and no path would be
  // entered.
  built_ = true;
  InsertPaths();
}

int32_t CommNameIndex::Find(CommNameKind kind, int32_t comm, int32_t group, const char* name) const {
  if (!built_ || name == nullptr) return -1;
  if (kind == COMM_NAME_SUBKEY) group = SubkeyListOf(comm, group);
  uint32_t h = Mix(HashName(name, false), kind, comm, group);
  for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
    const Slot& s = slots_[i];
    if (!s.used) return -1;
    // The first match is the first in list order, because Insert drops later exact repeats.
    if (SlotIs(s, h, kind, comm, group) && SameText(NameOf(s), name)) return s.index;
  }
}

int32_t CommNameIndex::MemberMatches(CommNameKind kind, int32_t comm, int32_t group, const char* member,
                                     int32_t* out, int32_t capacity) const {
  if (!built_ || member == nullptr) return 0;
  if (kind == COMM_NAME_SUBKEY) group = SubkeyListOf(comm, group);
  uint8_t k = (uint8_t)(kind + kFolded);
  uint32_t h = Mix(HashName(member, true), k, comm, group);
  int32_t n = 0;
  for (uint32_t i = h & mask_;; i = (i + 1) & mask_) {
    const Slot& s = slots_[i];
    if (!s.used) return n;
    if (SlotIs(s, h, k, comm, group) && CommJsonNamesEqual(NameOf(s), member)) {
      // Counting goes on past capacity, so a result above capacity tells the caller that out holds
      // only part of the matches.
      if (n < capacity) out[n] = s.index;
      ++n;
    }
  }
}
