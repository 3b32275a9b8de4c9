// Queries of the engine's value pages and schema, the value checks on the
// engine, and its small accessors. Queries leave the values in place.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/comm_value_check.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Log calls print names with %s, and a null argument for %s is undefined behaviour, so optional
// names pass through here first.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }


// The filter borrows the caller's strings and is used only while the one count call runs. comm and
// group may be null with the meanings below; key may not, and CountValues refuses a filter without
// it.
struct CountFilter {
  const char* comm;  // null: any comm
  const char* group;  // null: key values
  const char* key;
  bool anyInstance;
  int32_t instance;
};

// The cheap number comparisons come first, so schema lookups and strcmp run only for slots that
// pass them. Names are resolved from each slot's own tag, because with a null comm the slots may
// belong to different comms.
bool SlotMatches(const CommValue* slot, int32_t commId, int32_t commIdx, const CountFilter& f,
                 const CommConfig* config) {
  if (slot->iCommID != commId) return false;
  if (commIdx >= 0 && slot->tag.iCommIdx != commIdx) return false;
  if (!f.anyInstance && slot->tag.iInstanceIdx != f.instance) return false;
  // iKeyIdx is a key index or a group index depending on iSubkeyIdx, so iSubkeyIdx is tested
  // before any lookup. Without that test, a subkey value of group 3 would be looked up as key 3
  // and could be counted under that key's name.
  if (f.group == nullptr) {
    if (slot->tag.iSubkeyIdx != -1) return false;
    const CommEntry* e = config->GetKeyEntry(slot->tag.iCommIdx, slot->tag.iKeyIdx);
    return e != nullptr && strcmp(e->acName, f.key) == 0;
  }
  if (slot->tag.iSubkeyIdx < 0) return false;
  const CommGroup* g = config->GetGroup(slot->tag.iCommIdx, slot->tag.iKeyIdx);
  if (g == nullptr || strcmp(g->acName, f.group) != 0) return false;
  const CommEntry* s = config->GetSubkeyEntry(slot->tag.iCommIdx, slot->tag.iKeyIdx, slot->tag.iSubkeyIdx);
  return s != nullptr && strcmp(s->acName, f.key) == 0;
}

// Visits the comm id's slots once; every matching slot's instance goes to out while
// there is room. The number of matches, or -1 when the named comm is unknown.
int32_t CountValues(CommValuePage* page, int32_t commId, const CountFilter& f, int32_t* out, int32_t capacity,
                    const CommConfig* config) {
  // A null key would otherwise reach strcmp. Only the comm name is resolved up front; a group or
  // key name that the schema lacks simply matches no slot and gives 0.
  if (config == nullptr || f.key == nullptr) return -1;
  int32_t commIdx = -1;
  if (f.comm != nullptr) {
    commIdx = config->GetCommIdx(f.comm);
    // An unknown comm must stop here: SlotMatches reads a negative commIdx as no restriction, so
    // going on would count the values of every comm.
    if (commIdx < 0) return -1;
  }
  int32_t n = 0;
  // The visitor runs with the page's lock held and only reads the slot, as ForEachOfComm requires.
  page->ForEachOfComm(commId, [&](const CommValue* slot) {
    if (!SlotMatches(slot, commId, commIdx, f, config)) return;
    // n goes on counting after out is full. With capacity 2 and matches at instances 5, 6 and 7,
    // out receives 5 and 6 and the result is 3, so the caller has to limit the number it reads
    // back.
    if (out != nullptr && n < capacity) out[n] = slot->tag.iInstanceIdx;
    ++n;
  });
  return n;
}

// Every negative instance means no restriction, not the single value stored with instance -1. For
// values tagged -1, 0 and 1, asking with -1 counts 3, and asking with 1 counts 1.
CountFilter MakeFilter(const char* comm, const char* group, const char* key, int32_t instance) {
  CountFilter f;
  f.comm = comm;
  f.group = group;
  f.key = key;
  f.anyInstance = instance < 0;
  f.instance = instance;
  return f;
}

// The count queries report a failed lookup as no values, so their callers can't tell an unknown
// comm from an empty result.
int32_t CountOrZero(int32_t n) { return n < 0 ? 0 : n; }

// Copies a field of at most fieldSize bytes (a binary login number in the
// token field may have no terminator) into out, cut to outSize.
int32_t CopyField(char* out, size_t outSize, const char* field, size_t fieldSize) {
  if (out == nullptr || outSize == 0) return -1;
  // strnlen never reads past the field, even without a terminator. A text of 10 characters with
  // outSize 8 gives n = 7 and the terminator at out[7]; a cut text still returns 0. Copying stops
  // at the first zero byte.
  size_t n = strnlen(field, fieldSize);
  if (n >= outSize) n = outSize - 1;
  memcpy(out, field, n);
  out[n] = '\0';
  return 0;
}

// The schema entry of a subkey, or null (the tag failure is logged).
const CommEntry* GroupEntry(const char* comm, const char* group, const char* subkey, const QZWCOMMUNICATION* engine) {
  Tag tag;
  // Only the schema position matters here, so the instance is left at -1.
  if (engine->GenGroupTag(&tag, comm, group, subkey, -1) != 0) return nullptr;
  const CommEntry* entry = nullptr;
  // The return code is not needed: GetEntryByTag gives 0 even when it finds no entry, so the null
  // pointer is what callers test.
  engine->GetEntryByTag(&entry, &tag);
  return entry;
}

}  // namespace

// ---- Reply page queries ----

int QZWCOMMUNICATION::GetValueCount(const char* key, int commId, const char* comm) {
  return CountOrZero(CountValues(&replyPage, commId, MakeFilter(comm, nullptr, key, -1), nullptr, 0, config));
}

int QZWCOMMUNICATION::GetGroupValueCount(const char* subkey, const char* group, int commId, const char* comm) {
  // In the filter a null group selects key values, so without this check a subkey name would be
  // counted as a key name. The other group queries have the same guard.
  if (group == nullptr) return 0;
  return CountOrZero(CountValues(&replyPage, commId, MakeFilter(comm, group, subkey, -1), nullptr, 0, config));
}

int QZWCOMMUNICATION::GetGroupValueCountAt(int instance, const char* subkey, const char* group, int commId,
                                           const char* comm) {
  if (group == nullptr) return 0;
  return CountOrZero(CountValues(&replyPage, commId, MakeFilter(comm, group, subkey, instance), nullptr, 0, config));
}

// ---- Request page queries ----

int QZWCOMMUNICATION::CountRequestGroupValues(const char* subkey, const char* group, int commId, const char* comm) {
  if (group == nullptr) return 0;
  return CountOrZero(CountValues(&requestPage, commId, MakeFilter(comm, group, subkey, -1), nullptr, 0, config));
}

int QZWCOMMUNICATION::GetRequestGroupInstances(int* count, int* out, const char* subkey, const char* group,
                                               int commId, const char* comm, int capacity) {
  if (count == nullptr || out == nullptr || group == nullptr) return -1;
  // Without this clamp a capacity of -1 with 3 matches would give *count = -1. With it, nothing is
  // written to out and the count is 0.
  if (capacity < 0) capacity = 0;
  int32_t n = CountValues(&requestPage, commId, MakeFilter(comm, group, subkey, -1), out, capacity, config);
  // On failure *count keeps its old value, so callers must check the result before using it.
  if (n < 0) return -1;
  // Only the numbers that fit were written.
  *count = n < capacity ? n : capacity;
  return 0;
}

// ---- Schema queries ----

int QZWCOMMUNICATION::GetDisplayName(char* out, const char* subkey, const char* group, const char* comm) const {
  if (out == nullptr) return -1;
  const CommEntry* entry = GroupEntry(comm, group, subkey, this);
  if (entry == nullptr) {
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [Failed][GetDisplayName]:%s:%s:%s\n", (const void*)this, OrEmpty(comm),
                  OrEmpty(group), OrEmpty(subkey));
    return -1;
  }
  // The name is passed as an argument, not as the format, so a percent sign in it is copied as
  // text. A name that is too long is cut and still terminated.
  snprintf(out, COMM_DISPLAY_NAME_SIZE, "%s", entry->acDisplayName);
  CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [GetDisplayName]:%s:%s:%s displayName = %s\n", (const void*)this,
                OrEmpty(comm), OrEmpty(group), OrEmpty(subkey), out);
  return 0;
}

int QZWCOMMUNICATION::GetDisplayNameAt(char* out, int n, const char* subkey, const char* group,
                                       const char* comm) const {
  if (out == nullptr) return -1;
  const CommEntry* entry = GroupEntry(comm, group, subkey, this);
  // The range check stands before any use of n as an array index; COMM_MAX_VALUE_NAMES itself is
  // already out of range.
  if (entry == nullptr || n < 0 || n >= COMM_MAX_VALUE_NAMES) {
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [Failed][GetDisplayName]:%s:%s:%s[%d]\n", (const void*)this,
                  OrEmpty(comm), OrEmpty(group), OrEmpty(subkey), n);
    return -1;
  }
  snprintf(out, COMM_VALUE_DISPLAY_NAME_SIZE, "%s", entry->aacValueDisplayName[n]);
  CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [GetDisplayName]:%s:%s:%s[%d]displayName = %s\n", (const void*)this,
                OrEmpty(comm), OrEmpty(group), OrEmpty(subkey), n, out);
  return 0;
}

int QZWCOMMUNICATION::GetMaximumForEntry(int* out, const char* subkey, const char* group, const char* comm) const {
  if (out == nullptr) return -1;
  const CommEntry* entry = GroupEntry(comm, group, subkey, this);
  if (entry == nullptr) {
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [Failed][GetMaximumForEntry]:%s:%s:%s\n", (const void*)this,
                  OrEmpty(comm), OrEmpty(group), OrEmpty(subkey));
    return -1;
  }
  // The schema limit has 64 bits and the output has 32, so it is clamped, not cast. A maximum of
  // 5000000000 becomes 2147483647, where dropping the upper bits would give 705032704.
  int64_t max = entry->llMax;
  *out = max > INT32_MAX ? INT32_MAX : (max < INT32_MIN ? INT32_MIN : (int32_t)max);
  CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [GetMaximumForEntry]:%s:%s:%s max = %d\n", (const void*)this,
                OrEmpty(comm), OrEmpty(group), OrEmpty(subkey), *out);
  return 0;
}

int QZWCOMMUNICATION::GetEntryByTag(const CommEntry** out, const Tag* tag) const {
  if (out == nullptr || tag == nullptr) return -1;
  *out = nullptr;
  // Success with a null *out covers both an engine without a schema and an index without an entry.
  if (config == nullptr) return 0;
  if (tag->iSubkeyIdx == -1) {
    *out = config->GetKeyEntry(tag->iCommIdx, tag->iKeyIdx);
  } else {
    *out = config->GetSubkeyEntry(tag->iCommIdx, tag->iKeyIdx, tag->iSubkeyIdx);
  }
  return 0;
}

// ---- Value checks ----

int QZWCOMMUNICATION::CheckIntValue(int value, const CommEntry* entry) { return CommCheckIntValue(value, entry); }
// The Check forms are static: the caller supplies the entry, and no engine state is used.
int QZWCOMMUNICATION::CheckCharValue(const char* text, const CommEntry* entry) {
  return CommCheckCharValue(text, entry);
}
int QZWCOMMUNICATION::CheckLongValue(int64_t value, const CommEntry* entry) {
  return CommCheckLongValue(value, entry);
}
// The Validate forms take names instead of an entry, so they depend on the engine's config to find
// it.
int QZWCOMMUNICATION::ValidateInt(int value, const char* key, const char* comm, char* textOut) const {
  return CommValidateInt(value, key, comm, textOut, config);
}
int QZWCOMMUNICATION::ValidateGroupInt(int value, const char* subkey, const char* group, const char* comm,
                                       char* textOut) const {
  return CommValidateGroupInt(value, subkey, group, comm, textOut, config);
}
int QZWCOMMUNICATION::ValidateChar(const char* text, const char* key, const char* comm, char* textOut) const {
  return CommValidateChar(text, key, comm, textOut, config);
}
int QZWCOMMUNICATION::ValidateGroupChar(const char* text, const char* subkey, const char* group, const char* comm,
                                        char* textOut) const {
  return CommValidateGroupChar(text, subkey, group, comm, textOut, config);
}
int QZWCOMMUNICATION::ValidateLong(int64_t value, const char* key, const char* comm, char* textOut) const {
  return CommValidateLong(value, key, comm, textOut, config);
}
int QZWCOMMUNICATION::ValidateGroupLong(int64_t value, const char* subkey, const char* group, const char* comm,
                                        char* textOut) const {
  return CommValidateGroupLong(value, subkey, group, comm, textOut, config);
}

// ---- Engine accessors ----

int QZWCOMMUNICATION::GetHost(char* out, size_t outSize) const { return CopyField(out, outSize, host, sizeof(host)); }
// userName is an array member, so sizeof gives the full field size as the read limit; with a
// pointer it would give the pointer's size.
int QZWCOMMUNICATION::GetUserName(char* out, size_t outSize) const {
  return CopyField(out, outSize, userName, sizeof(userName));
}
int QZWCOMMUNICATION::GetPassword(char* out, size_t outSize) const {
  return CopyField(out, outSize, password, sizeof(password));
}
int QZWCOMMUNICATION::GetToken(char* out, size_t outSize) const {
  // The lock is held until the copy is complete, so a token being replaced under the same mutex is
  // never read half old and half new.
  UtilMutexHold hold(&tokenMutex);
  // The field may hold a binary login number: copy at most the field.
  return CopyField(out, outSize, token, QZWCOMM_TOKEN_SIZE - 1);
}
int QZWCOMMUNICATION::GetCsrfToken(char* out, size_t outSize) const {
  UtilMutexHold hold(&tokenMutex);
  // The whole field is the limit here, but a 64-byte buffer still receives at most 63 characters
  // and the terminator.
  return CopyField(out, outSize, csrfToken, sizeof(csrfToken));
}
int QZWCOMMUNICATION::GetBizToken(char* out, size_t outSize) const {
  UtilMutexHold hold(&tokenMutex);
  return CopyField(out, outSize, bizToken, sizeof(bizToken));
}
int QZWCOMMUNICATION::GetTokenNumber() const {
  int32_t number;
  // memcpy reads the bytes without alignment or aliasing trouble. They are taken in the machine's
  // byte order, not parsed as digits: a token text starting with "1234" gives 875770417 on a
  // little-endian machine, not 1234.
  memcpy(&number, token, sizeof(number));
  return number;
}
int QZWCOMMUNICATION::GetLoginFailInfo(int* code, int* time, int* maxTime) const {
  if (code != nullptr) *code = loginFailCode;
  if (time != nullptr) *time = loginFailTime;
  if (maxTime != nullptr) *maxTime = loginFailMaxTime;
  return 0;
}
