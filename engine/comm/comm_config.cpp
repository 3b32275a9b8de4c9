// CommConfig: construction, loading and the lookups of the comm part.
#include "engine/comm/comm_config.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_line_source.h"
#include "vms-libs/util/qzwlog.h"

namespace {
// File rows are read with the widest row any shipped table uses.
const int32_t kCommFileWidth = 256;
const int32_t kMessageFileWidth = 512;
}  // namespace

CommConfig::CommConfig()
    : iMaxComm(COMM_DEFAULT_MAX_COMM), iNumComm(0), pCommInfo(nullptr), messages_(CommMessageTablesCreate()) {}

// The current message set and the retired ones are separate objects, so both have to be destroyed;
// success rows handed out earlier end here.
CommConfig::~CommConfig() {
  FreeComms();
  CommMessageTablesDestroy(messages_.load());
  for (CommMessageTables* t : retired_) CommMessageTablesDestroy(t);
}

namespace {

// Shared by all schemas in the process, so a schema constructed at the address of a destroyed one
// still gets a number that no cached place carries.
std::atomic<uint64_t> g_schemaGenerations{0};

uint64_t NextGeneration() { return g_schemaGenerations.fetch_add(1, std::memory_order_relaxed) + 1; }

// Stops at the first difference or at the common end, so "Key" and "Keys" differ at the fourth
// character. Neither text may be null.
bool SameName(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

// One thread's resolved names: a few places chosen by the callers' text
// addresses. A place is used only when its schema and generation match and
// the schema's names at its indexes equal the texts asked for, so a text
// that moved or changed at one address is simply looked up again.
struct ResolvedName {
  // Null in a thread's untouched places, so those match no schema.
  const CommConfig* config;
  uint64_t generation;
  const char* comm;
  const char* group;  // null for a key
  const char* name;
  int32_t c, g, n;
};
const size_t kResolvedPlaces = 64;
thread_local ResolvedName t_resolved[kResolvedPlaces];

// Hashes the addresses, not the characters. Only the low six bits choose among 64 places, so the
// shifts fold higher bits down; otherwise texts at aligned addresses would crowd together. For
// comm 0x1000, no group and name 0x2000, h is 0x1D000, then 0x1D3A0, then 0x1D3AE, which gives
// place 46.
size_t PlaceOf(const char* comm, const char* group, const char* name) {
  uintptr_t h = (uintptr_t)comm * 31u ^ (uintptr_t)group * 17u ^ (uintptr_t)name;
  h ^= h >> 7;
  h ^= h >> 13;
  return (size_t)(h % kResolvedPlaces);
}

}  // namespace

// Must run after each parse: until the index is built, ResolveKey and ResolveSubkey answer false
// and the lookups by name walk the lists.
void CommConfig::IndexNames() {
  names_.Build(pCommInfo, pCommInfo != nullptr ? iNumComm : 0);
  generation_ = NextGeneration();
}

bool CommConfig::ResolveKey(const char* comm, const char* key, int32_t* commOut, int32_t* keyOut) const {
  if (comm == nullptr || key == nullptr || !names_.Built()) return false;
  ResolvedName& place = t_resolved[PlaceOf(comm, nullptr, key)];
  // The order of the tests matters: only a matching schema and generation show that the stored
  // indexes belong to the present arrays, so the names are read through them last.
  if (place.config == this && place.generation == generation_ && place.comm == comm && place.group == nullptr &&
      place.name == key && SameName(pCommInfo[place.c].acName, comm) &&
      SameName(pCommInfo[place.c].pKey[place.n].acName, key)) {
    *commOut = place.c;
    *keyOut = place.n;
    return true;
  }
  if (!names_.FindKeyPath(comm, key, commOut, keyOut)) return false;
  // Takes over the place from whatever names shared it. Names that fail to resolve are not stored,
  // so they are searched for again each time. The null group keeps a key apart from a subkey,
  // whose group is never null.
  place = ResolvedName{this, generation_, comm, nullptr, key, *commOut, -1, *keyOut};
  return true;
}

bool CommConfig::ResolveSubkey(const char* comm, const char* group, const char* subkey, int32_t* commOut,
                               int32_t* groupOut, int32_t* subkeyOut) const {
  if (comm == nullptr || group == nullptr || subkey == nullptr || !names_.Built()) return false;
  ResolvedName& place = t_resolved[PlaceOf(comm, group, subkey)];
  if (place.config == this && place.generation == generation_ && place.comm == comm && place.group == group &&
      place.name == subkey) {
    // The generation has matched, so the comm, group and subkey indexes refer to the arrays as
    // they are now.
    const CommInfo& info = pCommInfo[place.c];
    const CommGroup& g = info.pGroup[place.g];
    if (SameName(g.pSubkey[place.n].acName, subkey) && SameName(g.acName, group) && SameName(info.acName, comm)) {
      *commOut = place.c;
      *groupOut = place.g;
      *subkeyOut = place.n;
      return true;
    }
  }
  if (!names_.FindSubkeyPath(comm, group, subkey, commOut, groupOut, subkeyOut)) return false;
  place = ResolvedName{this, generation_, comm, group, subkey, *commOut, *groupOut, *subkeyOut};
  return true;
}

// Frees the comm part only and leaves the message sets alone. Entries point into entryTexts_, so
// no entry obtained earlier may be used after this.
void CommConfig::FreeComms() {
  names_.Clear();
  entryTexts_.Clear();
  // Makes the places cached by every thread stale at once, without reaching into their
  // thread-local storage.
  generation_ = NextGeneration();
  if (pCommInfo) {
    for (int32_t c = 0; c < iNumComm; c++) {
      CommInfo& info = pCommInfo[c];
      if (info.pGroup) {
        // The subkeys hang off the group records, so they go before the group array does. The walk
        // covers the reserved iMaxGroup records, not just the iNumGroup counted ones.
        for (int32_t g = 0; g < info.iMaxGroup; g++) CommGroupFreeSubkeys(&info.pGroup[g]);
      }
      delete[] info.pGroup;
      delete[] info.pKey;
    }
    delete[] pCommInfo;
  }
  pCommInfo = nullptr;
  iNumComm = 0;
  iMaxComm = COMM_DEFAULT_MAX_COMM;
}

void CommConfig::Reset() {
  // Freed rather than dropped: a reset schema must not keep its old arrays.
  FreeComms();
  std::lock_guard<std::mutex> lock(messageLock_);
  // Unlike SwapMessages, this destroys the old set at once instead of retiring it, so success rows
  // obtained before a Reset become invalid.
  CommMessageTablesDestroy(messages_.exchange(CommMessageTablesCreate()));
  for (CommMessageTables* t : retired_) CommMessageTablesDestroy(t);
  retired_.clear();
}

int32_t CommConfig::LoadCommConfig(const char* commText, const char* messageText, int32_t commLineWidth,
                                   int32_t messageLineWidth) {
  // Checked before the Reset below, so a call with a null text or a width of 0 leaves a loaded
  // schema as it was.
  if (!commText || commLineWidth <= 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm Config open failed, %p(%d)\n", (const void*)commText, commLineWidth);
    return -1;
  }
  if (pCommInfo) Reset();
  CommLineSource comms(commText, commLineWidth);
  int32_t parsed = ParseCommTable(&comms, this);
  IndexNames();  // a refused table keeps what it built, and is looked up the same way
  if (parsed != 0) return -1;
  // The comms alone make a complete load. Messages come last because their rows refer to comms and
  // keys by index, which needs the finished comm part.
  if (!messageText || messageLineWidth <= 0) return 0;
  CommLineSource messages(messageText, messageLineWidth);
  return LoadMessages(&messages);
}

int32_t CommConfig::LoadCommConfigFile(const char* commPath, const char* messagePath) {
  FILE* file = commPath ? fopen(commPath, "r") : nullptr;
  if (!file) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm Config open file failed, %s\n", commPath ? commPath : "(null)");
    return -1;
  }
  // Comes after the open has succeeded, so a wrong path does not cost the caller the schema
  // already loaded.
  if (pCommInfo) Reset();
  int32_t result;
  {
    // The inner block ends the line source's life before the file it reads from is closed.
    CommLineSource comms(file, kCommFileWidth);
    result = ParseCommTable(&comms, this);
  }
  fclose(file);
  IndexNames();
  if (result != 0) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Comm table file refused, %s\n", commPath);
    return -1;
  }
  FILE* messageFile = messagePath ? fopen(messagePath, "r") : nullptr;
  // Returns success, so a caller cannot tell from the result that the message file was not opened.
  if (!messageFile) return 0;
  {
    CommLineSource messages(messageFile, kMessageFileWidth);
    result = LoadMessages(&messages);
  }
  fclose(messageFile);
  if (result != 0) QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Message table file refused, %s\n", messagePath);
  return result;
}

int32_t CommConfig::GetCommIdx(const char* name) const {
  if (name && names_.Built()) {
    int32_t c = names_.Find(COMM_NAME_COMM, -1, -1, name);
    if (c >= 0) return c;
  } else if (name) {
    // The path used while a table is still being parsed; the first of several equal names wins.
    for (int32_t c = 0; c < iNumComm; c++) {
      if (strcmp(pCommInfo[c].acName, name) == 0) return c;
    }
  }
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Could not get comidx by name [ %s ]\n", name ? name : "pcName is nullptr");
  return -1;
}

const char* CommConfig::GetCommName(int32_t commIdx) const {
  const CommInfo* info = GetComm(commIdx);
  if (!info) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "OutOfBound, GetCommFaild [%d]\n", commIdx);
    return nullptr;
  }
  return info->acName;
}

int32_t CommConfig::GetGroupIdx(const char* groupName, int32_t commIdx) const {
  const CommInfo* info = GetComm(commIdx);
  if (info && groupName && info->pGroup) {
    if (names_.Built()) {
      // The parent's index is part of the search, so the same group name may occur in several
      // comms.
      int32_t g = names_.Find(COMM_NAME_GROUP, commIdx, -1, groupName);
      if (g >= 0) return g;
    } else {
      for (int32_t g = 0; g < info->iNumGroup; g++) {
        if (strcmp(info->pGroup[g].acName, groupName) == 0) return g;
      }
    }
  }
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Could not get groupIdx by name [%s][%s]\n", info ? info->acName : "",
         groupName ? groupName : "");
  return -1;
}

// Alone among the four index lookups, this one logs nothing when the name is missing.
int32_t CommConfig::GetKeyIdx(const char* keyName, int32_t commIdx) const {
  const CommInfo* info = GetComm(commIdx);
  if (!info || !keyName || !info->pKey) return -1;
  if (names_.Built()) return names_.Find(COMM_NAME_KEY, commIdx, -1, keyName);
  for (int32_t k = 0; k < info->iNumKey; k++) {
    if (strcmp(info->pKey[k].acName, keyName) == 0) return k;
  }
  return -1;
}

int32_t CommConfig::GetGroupKeyIdx(const char* subkeyName, int32_t groupIdx, int32_t commIdx) const {
  const CommGroup* group = GetGroup(commIdx, groupIdx);
  if (group && subkeyName && group->pSubkey) {
    if (names_.Built()) {
      int32_t s = names_.Find(COMM_NAME_SUBKEY, commIdx, groupIdx, subkeyName);
      if (s >= 0) return s;
    } else {
      for (int32_t s = 0; s < group->iNumSubkey; s++) {
        if (strcmp(group->pSubkey[s].acName, subkeyName) == 0) return s;
      }
    }
  }
  // Fetched again only for the log line, where a comm or group that does not exist is shown as an
  // empty name.
  const CommInfo* info = GetComm(commIdx);
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "Could not get keyIdx by name [%s][%s][%s]\n", info ? info->acName : "",
         group ? group->acName : "", subkeyName ? subkeyName : "");
  return -1;
}

const CommEntry* CommConfig::FindEntry(const char* keyName, const char* commName) const {
  if (!keyName || !commName) return nullptr;
  int32_t c = GetCommIdx(commName);
  // An unknown comm needs no test of its own: c is -1, GetKeyIdx then returns -1 and GetKeyEntry
  // returns null, with the one log line from GetCommIdx.
  int32_t k = GetKeyIdx(keyName, c);
  return GetKeyEntry(c, k);
}

const CommEntry* CommConfig::FindGroupEntry(const char* subkeyName, const char* groupName,
                                            const char* commName) const {
  if (!subkeyName || !groupName || !commName) return nullptr;
  int32_t c = GetCommIdx(commName);
  // Stopping here keeps an unknown comm to one log line; GetGroupIdx would log a second for the
  // same cause.
  if (c < 0) return nullptr;
  int32_t g = GetGroupIdx(groupName, c);
  if (g < 0) return nullptr;
  return GetSubkeyEntry(c, g, GetGroupKeyIdx(subkeyName, g, c));
}

