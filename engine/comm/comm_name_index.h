// Index of the names of a loaded comm schema: comm names, and per comm its
// key and group names, and per group its subkey names. Value access names
// every value on every call, so the lookups by name must not walk the lists.
//
// Two kinds of lookup:
// - exact (case-sensitive), as the schema's lookups by name are: the first
//   entry of that name in list order, or -1;
// - reply member names, which the JSON library compares without regard to
//   case (tolower per byte): every entry whose name is equal that way. The
//   hash folds ASCII letters only, so it serves only while every schema name
//   is ASCII (UsableForMembers) and for member names that are ASCII; callers
//   compare other names one by one.
//
// Threads: built once after the schema loads, read-only afterwards.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct CommInfo;

// Kinds of names (the lists they index).
enum CommNameKind : uint8_t {
  COMM_NAME_COMM = 0,
  COMM_NAME_KEY = 1,
  COMM_NAME_GROUP = 2,
  COMM_NAME_SUBKEY = 3,
};

// The JSON library's object member comparison (tolower on each byte, as
// unsigned char): 1 when a and b are equal that way.
int32_t CommJsonNamesEqual(const char* a, const char* b);
// 1 when the text holds a byte above 0x7F.
int32_t CommNameHasHighByte(const char* text);

class CommNameIndex {
 public:
  CommNameIndex() = default;
  CommNameIndex(const CommNameIndex&) = delete;
  CommNameIndex& operator=(const CommNameIndex&) = delete;

  // Indexes the first count comms of comms (their filled keys, groups and
  // subkeys). The records must stay in place until Clear.
  void Build(const CommInfo* comms, int32_t count);
  void Clear();
  bool Built() const { return built_; }

  // Exact lookup: the index of the first entry named name in its list
  // (comm and group give the list; unused ones are -1), or -1.
  int32_t Find(CommNameKind kind, int32_t comm, int32_t group, const char* name) const;
  // A whole name in one lookup, as the lookups one list after the other
  // would resolve it (the first comm of the name, its first key or group of
  // the name, that group's first subkey of the name): true with the indexes,
  // false when any part does not resolve.
  bool FindKeyPath(const char* comm, const char* key, int32_t* commOut, int32_t* keyOut) const;
  bool FindSubkeyPath(const char* comm, const char* group, const char* subkey, int32_t* commOut, int32_t* groupOut,
                      int32_t* subkeyOut) const;

  // True when member names can be looked up here (every schema name ASCII).
  bool UsableForMembers() const { return built_ && asciiOnly_; }
  // The entries of the list whose names the JSON library takes as equal to
  // member (an ASCII text): their number, of which the first capacity go to
  // out in no particular order.
  int32_t MemberMatches(CommNameKind kind, int32_t comm, int32_t group, const char* member, int32_t* out,
                        int32_t capacity) const;
  // True when no two names of the list are equal with ASCII letters folded,
  // so that a member name equals at most one of them.
  bool MembersUnique(CommNameKind kind, int32_t comm, int32_t group) const;

 private:
  struct Slot {
    uint32_t hash;
    uint16_t comm;
    uint16_t group;
    uint16_t index;
    uint8_t kind;  // CommNameKind, CommNameKind + kFolded for member lookups, or a path kind
    uint8_t used;
  };
  static const uint8_t kFolded = 4;
  static const uint8_t kKeyPath = 8;     // comm and key names; index is the key
  static const uint8_t kSubkeyPath = 9;  // comm, group and subkey names

  void InsertPaths();
  void InsertSlot(uint32_t hash, uint8_t kind, int32_t comm, int32_t group, int32_t index);
  static uint32_t HashPath(const char* a, const char* b, const char* c);

  const char* NameOf(const Slot& s) const;
  void Insert(uint8_t kind, int32_t comm, int32_t group, int32_t index, const char* name);
  static uint32_t HashName(const char* name, bool fold);
  static uint32_t Mix(uint32_t hash, uint8_t kind, int32_t comm, int32_t group);
  static bool SlotIs(const Slot& s, uint32_t hash, uint8_t kind, int32_t comm, int32_t group);

  static uint64_t ListKey(uint8_t kind, int32_t comm, int32_t group);
  // The group whose subkey list a group reads: itself, or for a replicated
  // group the group it copies, whose subkey names stand for its own (the
  // replicas of one table are most of a device schema's names).
  int32_t SubkeyListOf(int32_t comm, int32_t group) const;
  const CommInfo* comms_ = nullptr;
  std::vector<uint32_t> groupBase_;       // per comm, its first place in subkeyList_
  std::vector<uint16_t> subkeyList_;      // per group of every comm, what SubkeyListOf gives
  int32_t count_ = 0;
  std::vector<uint64_t> foldedRepeats_;  // lists holding two names equal when folded (sorted)
  std::vector<Slot> slots_;
  uint32_t mask_ = 0;
  bool built_ = false;
  bool asciiOnly_ = true;
};
