// Reply members matched to schema entries by name. The reply store takes,
// for each entry read from replies, the member that cJSON_GetObjectItem
// would give for the entry's name: the first member in the object whose
// name is equal without regard to case (the JSON library's comparison).
// Asking once per entry walks the members once per entry; for larger lists
// the members are walked once and looked up in the schema's name index
// instead, with the same result.
#pragma once
#include <stdint.h>

#include <cjson/cJSON.h>

#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_name_index.h"
#include "engine/comm/comm_schema_types.h"

// Below this many entry-member pairs the per-entry lookups are cheaper.
#define COMM_MEMBER_MATCH_LINEAR_PAIRS 24

// The matches of one object: Of(i) is the member for entry i, or null.
class CommMemberMatch {
 public:
  // records: count entries (CommEntry or CommGroup: a name and a flag);
  // only those with the reply bit are looked up. kind, comm and group name
  // the list in the schema's name index.
  template <typename Record>
  CommMemberMatch(const CommConfig* config, CommNameKind kind, int32_t comm, int32_t group, const Record* records,
                  int32_t count, const cJSON* object);
  // out_ may point into the object itself.
  CommMemberMatch(const CommMemberMatch&) = delete;
  CommMemberMatch& operator=(const CommMemberMatch&) = delete;
  const cJSON* Of(int32_t i) const { return i < count_ ? out_[i] : nullptr; }

 private:
  static bool Wanted(int32_t flag) { return (flag & QZWCOMM_FLAG_REPLY) != 0; }
  const cJSON* inline_[64];
  std::vector<const cJSON*> heap_;
  const cJSON** out_;
  int32_t count_;
};

template <typename Record>
CommMemberMatch::CommMemberMatch(const CommConfig* config, CommNameKind kind, int32_t comm, int32_t group,
                                 const Record* records, int32_t count, const cJSON* object)
    : out_(inline_), count_(count > 0 ? count : 0) {
  if (count_ > 64) {
    heap_.assign((size_t)count_, nullptr);
    out_ = heap_.data();
  } else {
    for (int32_t i = 0; i < count_; ++i) out_[i] = nullptr;
  }
  if (object == nullptr || count_ == 0) return;
  int32_t wanted = 0;
  for (int32_t i = 0; i < count_; ++i) wanted += Wanted(records[i].iFlag) ? 1 : 0;
  // The JSON library's walk stops at a child without a name.
  int32_t members = 0;
  for (const cJSON* m = object->child; m != nullptr && m->string != nullptr; m = m->next) ++members;
  if (config == nullptr || !config->Names().UsableForMembers() ||
      (int64_t)wanted * members <= COMM_MEMBER_MATCH_LINEAR_PAIRS) {
    for (int32_t i = 0; i < count_; ++i) {
      if (Wanted(records[i].iFlag)) out_[i] = cJSON_GetObjectItem(object, records[i].acName);
    }
    return;
  }
  const int32_t kHits = 8;
  int32_t hits[kHits];
  // Where no member name can equal two entries, a member that equals the
  // entry after the last one matched (replies mostly keep the schema's
  // order) needs no lookup.
  bool unique = config->Names().MembersUnique(kind, comm, group);
  int32_t next = 0;
  for (const cJSON* m = object->child; m != nullptr && m->string != nullptr; m = m->next) {
    if (unique && next < count_ && CommJsonNamesEqual(records[next].acName, m->string)) {
      if (out_[next] == nullptr && Wanted(records[next].iFlag)) out_[next] = m;
      ++next;
      continue;
    }
    int32_t n = CommNameHasHighByte(m->string) ? kHits + 1
                                               : config->Names().MemberMatches(kind, comm, group, m->string, hits, kHits);
    if (n == 1) next = hits[0] + 1;
    if (n > kHits) {
      // Not for the index: compared with every entry.
      for (int32_t i = 0; i < count_; ++i) {
        if (out_[i] == nullptr && Wanted(records[i].iFlag) && CommJsonNamesEqual(records[i].acName, m->string)) {
          out_[i] = m;
        }
      }
      continue;
    }
    for (int32_t h = 0; h < n; ++h) {
      int32_t i = hits[h];
      if (i < count_ && out_[i] == nullptr && Wanted(records[i].iFlag)) out_[i] = m;
    }
  }
}
