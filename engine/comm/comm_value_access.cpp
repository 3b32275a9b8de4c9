// Value access by comm, key, group and instance.
#include "engine/comm/comm_value_access.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_secret_mask.h"
#include "engine/comm/comm_value_check.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

namespace {


const char* Str(const char* text) { return text != nullptr ? text : ""; }

// Group tag without the failure line (the callers log their own).
int32_t ResolveGroupTag(Tag* tag, const char* comm, const char* group, const char* subkey,
                        const QZWCOMMUNICATION* engine) {
  const CommConfig* config = engine->config;
  if (config == nullptr || comm == nullptr || group == nullptr || subkey == nullptr) return -1;
  int32_t c = config->GetCommIdx(comm);
  if (c < 0) return -1;
  int32_t g = config->GetGroupIdx(group, c);
  if (g < 0) return -1;
  int32_t s = config->GetGroupKeyIdx(subkey, g, c);
  if (s < 0) return -1;
  *tag = CommKeyTag(c, g);
  tag->iSubkeyIdx = s;
  return 0;
}

const CommEntry* EntryOf(const Tag* tag, const QZWCOMMUNICATION* engine) {
  const CommConfig* config = engine->config;
  if (config == nullptr) return nullptr;
  if (tag->iSubkeyIdx == -1) return config->GetKeyEntry(tag->iCommIdx, tag->iKeyIdx);
  return config->GetSubkeyEntry(tag->iCommIdx, tag->iKeyIdx, tag->iSubkeyIdx);
}

// The schema entry of a subkey, or null (the tag failure is logged).
const CommEntry* GroupEntry(const char* comm, const char* group, const char* subkey, const QZWCOMMUNICATION* engine) {
  Tag tag;
  if (CommGenGroupTag(&tag, comm, group, subkey, -1, engine) != 0) return nullptr;
  return EntryOf(&tag, engine);
}

// ---------------------------------------------------------------------------
// Setters

enum ValueKind { kKindInt, kKindChar, kKindLong };

struct SetArgs {
  int32_t commId;
  ValueKind kind;
  int32_t intValue;
  int64_t longValue;
  const char* text;
  int32_t instance;
  int32_t arrayIndex;  // -1 unless an array setter
  bool arraySetter;
  bool logFail;  // the group "At" setters log a failed check
  const char* key;
  const char* group;  // null for key setters
  const char* comm;
};

const char* KindName(ValueKind kind) {
  switch (kind) {
    case kKindInt: return "int";
    case kKindChar: return "char";
    default: return "long";
  }
}

bool TypeAccepted(ValueKind kind, int32_t type) {
  switch (kind) {
    case kKindInt: return type != QZWCOMM_ENTRY_TYPE_C && type != QZWCOMM_ENTRY_TYPE_M;
    case kKindChar: return type == QZWCOMM_ENTRY_TYPE_C;
    default: return type == QZWCOMM_ENTRY_TYPE_M || type == QZWCOMM_ENTRY_TYPE_L;
  }
}

int32_t SetValue(const SetArgs& a, QZWCOMMUNICATION* engine) {
  if (engine == nullptr) return -1;
  Tag tag;
  int32_t built;
  if (a.group == nullptr) {
    built = CommGenTag(&tag, a.comm, a.key, a.instance, engine);
  } else if (a.arraySetter) {
    built = CommGenGroupArrayTag(&tag, a.comm, a.group, a.key, a.instance, a.arrayIndex, engine);
  } else {
    built = CommGenGroupTag(&tag, a.comm, a.group, a.key, a.instance, engine);
  }
  if (built != 0) return -1;
  const CommEntry* entry = EntryOf(&tag, engine);
  if (entry == nullptr) {
    if (a.group == nullptr) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s entry not found, [%s][%s] %d\n", (const void*)engine,
                    KindName(a.kind), Str(a.comm), Str(a.key), a.instance);
    } else if (a.arraySetter) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s entry not found, [%s][%s][%s] %d:%d\n", (const void*)engine,
                    KindName(a.kind), Str(a.comm), Str(a.group), Str(a.key), a.instance, a.arrayIndex);
    } else {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s entry not found, [%s][%s][%s] %d\n", (const void*)engine,
                    KindName(a.kind), Str(a.comm), Str(a.group), Str(a.key), a.instance);
    }
    return -1;
  }
  if (!TypeAccepted(a.kind, entry->iType)) {
    // The entry and its type only: a refused value is not logged.
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s wrong type, [%s] %d\n", (const void*)engine, KindName(a.kind),
                  entry->acName, entry->iType);
    return COMM_CHECK_WRONG_TYPE;
  }
  int32_t check;
  switch (a.kind) {
    case kKindInt: check = CommCheckIntValue(a.intValue, entry); break;
    case kKindChar: check = CommCheckCharValue(a.text, entry); break;
    default: check = CommCheckLongValue(a.longValue, entry); break;
  }
  if (check < 0) {
    if (a.logFail) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s fail, [%s][%s] %d\n", (const void*)engine,
                    a.kind == kKindChar ? "string" : KindName(a.kind), Str(a.group), Str(a.key), check);
    }
    // A request with one bad value loses all its values.
    engine->requestPage.RemoveComm(a.commId);
    return check;
  }
  switch (a.kind) {
    case kKindInt:
      // A 64-bit entry holds the number sign-extended, as the body writer reads 64 bits.
      if (entry->iType == QZWCOMM_ENTRY_TYPE_L) {
        engine->requestPage.PutLong(a.commId, (int64_t)a.intValue, &tag);
      } else {
        engine->requestPage.PutInt(a.commId, a.intValue, &tag);
      }
      break;
    case kKindChar: engine->requestPage.PutString(a.commId, a.text, &tag); break;
    default: engine->requestPage.PutLong(a.commId, a.longValue, &tag); break;
  }
  return check;
}

SetArgs MakeSet(int32_t commId, ValueKind kind, int32_t instance, int32_t arrayIndex, bool arraySetter, bool logFail,
                const char* key, const char* group, const char* comm) {
  SetArgs a;
  a.commId = commId;
  a.kind = kind;
  a.intValue = 0;
  a.longValue = 0;
  a.text = nullptr;
  a.instance = instance;
  a.arrayIndex = arrayIndex;
  a.arraySetter = arraySetter;
  a.logFail = logFail;
  a.key = key;
  a.group = group;
  a.comm = comm;
  return a;
}

int32_t SetInt(SetArgs a, int32_t value, QZWCOMMUNICATION* engine) {
  a.intValue = value;
  return SetValue(a, engine);
}
int32_t SetChar(SetArgs a, const char* value, QZWCOMMUNICATION* engine) {
  a.text = value;
  return SetValue(a, engine);
}
int32_t SetLong(SetArgs a, int64_t value, QZWCOMMUNICATION* engine) {
  a.longValue = value;
  return SetValue(a, engine);
}

// ---------------------------------------------------------------------------
// Getters

enum GetShape { kShapeKey, kShapeGroup, kShapeArray };

struct GetArgs {
  int32_t commId;
  int32_t instance;
  int32_t arrayIndex;
  GetShape shape;
  bool logFailure;  // text and integer subkey getters log a miss
  const char* key;
  const char* group;
  const char* comm;
};

// The comm name of a getter: the given one, or the comm of the comm id's
// first reply value.
const char* GetterComm(const char* comm, int32_t commId, QZWCOMMUNICATION* engine) {
  if (comm != nullptr) return comm;
  if (engine->config == nullptr) return nullptr;
  int32_t idx = engine->replyPage.GetCommIndex(commId);
  if (idx < 0) return nullptr;
  return engine->config->GetCommName(idx);
}

// Builds the tag of a getter; an array getter with an instance below 0
// reads like the "At" getter with the array index as its instance.
int32_t GetterTag(Tag* tag, GetArgs* a, QZWCOMMUNICATION* engine) {
  a->comm = GetterComm(a->comm, a->commId, engine);
  if (a->comm == nullptr) return -1;
  if (a->shape == kShapeArray && a->instance < 0) {
    a->shape = kShapeGroup;
    a->instance = a->arrayIndex;
  }
  switch (a->shape) {
    case kShapeKey: return CommGenTag(tag, a->comm, a->key, a->instance, engine);
    case kShapeGroup: return CommGenGroupTag(tag, a->comm, a->group, a->key, a->instance, engine);
    default: return CommGenGroupArrayTag(tag, a->comm, a->group, a->key, a->instance, a->arrayIndex, engine);
  }
}

void LogGet(const GetArgs& a, bool found, const char* valueText, QZWCOMMUNICATION* engine) {
  if (!CommEngineLogs(engine, 4)) return;
  const void* self = engine;
  if (!found) {
    if (a.logFailure) {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Failed][Get]:%d:%s:%s[%d]\n", self, a.commId, Str(a.group), Str(a.key),
                    a.instance);
      return;
    }
    valueText = "(none)";
  }
  const char* shown = CommLoggableValue(a.key, valueText);
  if (a.shape == kShapeKey) {
    if (a.instance < 0) {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s = %s\n", self, a.commId, Str(a.key), shown);
    } else {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s[%d] = %s\n", self, a.commId, Str(a.key), a.instance, shown);
    }
  } else if (a.shape == kShapeGroup) {
    if (a.instance < 0) {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s = %s\n", self, a.commId, Str(a.group), Str(a.key), shown);
    } else {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s[%d] = %s\n", self, a.commId, Str(a.group), Str(a.key),
                    a.instance, shown);
    }
  } else {
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s[%d][%d] = %s\n", self, a.commId, Str(a.group), Str(a.key),
                  a.instance, a.arrayIndex, shown);
  }
}

GetArgs MakeGet(int32_t commId, int32_t instance, int32_t arrayIndex, GetShape shape, bool logFailure,
                const char* key, const char* group, const char* comm) {
  GetArgs a;
  a.commId = commId;
  a.instance = instance;
  a.arrayIndex = arrayIndex;
  a.shape = shape;
  a.logFailure = logFailure;
  a.key = key;
  a.group = group;
  a.comm = comm;
  return a;
}

// A number getter: takes the value with take and logs it in decimal.
template <typename T>
int32_t GetNumber(T* out, GetArgs a, int32_t (CommValuePage::*take)(int32_t, T*, const Tag*),
                  QZWCOMMUNICATION* engine) {
  if (engine == nullptr || out == nullptr) return -1;
  Tag tag;
  if (GetterTag(&tag, &a, engine) != 0) return -1;
  T value = 0;
  int32_t r = (engine->replyPage.*take)(a.commId, &value, &tag);
  char text[32] = "";
  // Formatted only for a line that will be written.
  if (CommEngineLogs(engine, 4)) snprintf(text, sizeof(text), "%" PRId64, (int64_t)value);
  LogGet(a, r == 0, text, engine);
  if (r != 0) return -1;
  *out = value;
  return 0;
}

int32_t GetInt(int32_t* out, GetArgs a, QZWCOMMUNICATION* engine) {
  return GetNumber(out, a, &CommValuePage::TakeInt, engine);
}
int32_t GetLong(int64_t* out, GetArgs a, QZWCOMMUNICATION* engine) {
  return GetNumber(out, a, &CommValuePage::TakeLong, engine);
}
int32_t GetByte(uint8_t* out, GetArgs a, QZWCOMMUNICATION* engine) {
  return GetNumber(out, a, &CommValuePage::TakeByte, engine);
}

// A text getter: takes the value and logs it; tag is left for the caller.
int32_t GetText(std::string* value, Tag* tag, GetArgs a, QZWCOMMUNICATION* engine) {
  if (GetterTag(tag, &a, engine) != 0) return -1;
  int32_t r = engine->replyPage.TakeString(a.commId, value, tag);
  LogGet(a, r == 0, value->c_str(), engine);
  return r == 0 ? 0 : -1;
}

// The guard of the size-less char getters.
size_t CharBound(const Tag* tag, QZWCOMMUNICATION* engine) {
  const CommEntry* entry = EntryOf(tag, engine);
  if (entry != nullptr && entry->iType == QZWCOMM_ENTRY_TYPE_C && entry->llMax > 0 && entry->llMax < INT32_MAX) {
    return (size_t)entry->llMax + 1;
  }
  return COMM_GET_CHAR_DEFAULT_SIZE;
}

int32_t GetChar(char* buffer, GetArgs a, QZWCOMMUNICATION* engine) {
  if (engine == nullptr || buffer == nullptr) return -1;
  Tag tag;
  std::string value;
  if (GetText(&value, &tag, a, engine) != 0) return -1;
  size_t bound = CharBound(&tag, engine);
  size_t n = value.size() < bound - 1 ? value.size() : bound - 1;
  memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return 0;
}

int32_t GetString(std::string* out, GetArgs a, QZWCOMMUNICATION* engine) {
  if (engine == nullptr || out == nullptr) return -1;
  Tag tag;
  // A miss leaves out as it was: the page assigns only a found value.
  return GetText(out, &tag, a, engine);
}

// ---------------------------------------------------------------------------
// Counting

struct CountFilter {
  const char* comm;  // null: any comm
  const char* group;  // null: key values
  const char* key;
  bool anyInstance;
  int32_t instance;
};

bool SlotMatches(const CommValue* slot, int32_t commId, int32_t commIdx, const CountFilter& f,
                 const CommConfig* config) {
  if (slot->iCommID != commId) return false;
  if (commIdx >= 0 && slot->tag.iCommIdx != commIdx) return false;
  if (!f.anyInstance && slot->tag.iInstanceIdx != f.instance) return false;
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

// Walks the page once; every matching slot's instance goes to out while
// there is room. The number of matches, or -1 when the named comm is unknown.
int32_t CountValues(CommValuePage* page, int32_t commId, const CountFilter& f, int32_t* out, int32_t capacity,
                    QZWCOMMUNICATION* engine) {
  const CommConfig* config = engine->config;
  if (config == nullptr || f.key == nullptr) return -1;
  int32_t commIdx = -1;
  if (f.comm != nullptr) {
    commIdx = config->GetCommIdx(f.comm);
    if (commIdx < 0) return -1;
  }
  int32_t n = 0;
  CommPageWalk walk;
  walk.PageWalkBegin(page);
  for (CommValue* slot = walk.PageWalkCurrent(); slot != nullptr; walk.PageWalkNext(), slot = walk.PageWalkCurrent()) {
    if (!SlotMatches(slot, commId, commIdx, f, config)) continue;
    if (out != nullptr && n < capacity) out[n] = slot->tag.iInstanceIdx;
    ++n;
  }
  walk.PageWalkEnd();
  return n;
}

CountFilter MakeFilter(const char* comm, const char* group, const char* key, int32_t instance) {
  CountFilter f;
  f.comm = comm;
  f.group = group;
  f.key = key;
  f.anyInstance = instance < 0;
  f.instance = instance;
  return f;
}

int32_t CountOrZero(int32_t n) { return n < 0 ? 0 : n; }

int32_t CopyField(char* out, const char* field) {
  if (out == nullptr) return -1;
  strcpy(out, field);  // every field is terminated within its size
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------

bool CommEngineLogs(const QZWCOMMUNICATION* engine, int32_t level) {
  if (engine != nullptr && level >= 3 && engine->logLevel < level) return false;
  return QZWLogWouldPass(QZWLOG_MOD_COMM, level) != 0;
}

void CommEngineLogV(const QZWCOMMUNICATION* engine, int32_t level, const char* format, va_list args) {
  if (!CommEngineLogs(engine, level)) return;
  QZWLogDispatch(QZWLOG_MOD_COMM, level, format, args);
}

void CommEngineLog(const QZWCOMMUNICATION* engine, int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CommEngineLogV(engine, level, format, args);
  va_end(args);
}

int32_t CommGenTag(Tag* tag, const char* comm, const char* key, int32_t instance, const QZWCOMMUNICATION* engine) {
  if (tag == nullptr || engine == nullptr) return -1;
  const CommConfig* config = engine->config;
  int32_t c = (config != nullptr && comm != nullptr) ? config->GetCommIdx(comm) : -1;
  int32_t k = (c >= 0 && key != nullptr) ? config->GetKeyIdx(key, c) : -1;
  if (k < 0) {
    if (engine->logLevel > 1) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Gen tag failed, [%s][%s]\n", (const void*)engine, Str(comm), Str(key));
    }
    return -1;
  }
  *tag = CommKeyTag(c, k);
  tag->iInstanceIdx = instance;
  return 0;
}

int32_t CommGenGroupTag(Tag* tag, const char* comm, const char* group, const char* subkey, int32_t instance,
                        const QZWCOMMUNICATION* engine) {
  if (tag == nullptr || engine == nullptr) return -1;
  if (ResolveGroupTag(tag, comm, group, subkey, engine) != 0) {
    if (engine->logLevel > 1) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Gen tag failed, [%s][%s][%s]\n", (const void*)engine, Str(comm), Str(group),
                    Str(subkey));
    }
    return -1;
  }
  tag->iInstanceIdx = instance;
  return 0;
}

int32_t CommGenGroupArrayTag(Tag* tag, const char* comm, const char* group, const char* subkey, int32_t instance,
                             int32_t arrayIndex, const QZWCOMMUNICATION* engine) {
  if (CommGenGroupTag(tag, comm, group, subkey, instance, engine) != 0) return -1;
  tag->iSubInstanceIdx = arrayIndex;
  return 0;
}

int32_t CommGenRowTag(Tag* tag, const char* comm, const char* group, const char* subkey, int32_t row,
                      int32_t rowSuffix, const QZWCOMMUNICATION* engine) {
  if (CommGenGroupTag(tag, comm, group, subkey, row, engine) != 0) return -1;
  tag->iInstanceSuffix = rowSuffix;
  tag->iSubkeyInstanceIdx = -1;
  return 0;
}

// ---- Setters ----

int32_t CommSetValueInt(int32_t commId, int32_t value, const char* key, const char* comm, QZWCOMMUNICATION* engine) {
  return SetInt(MakeSet(commId, kKindInt, -1, -1, false, false, key, nullptr, comm), value, engine);
}
int32_t CommSetValueIntAt(int32_t commId, int32_t value, int32_t instance, const char* key, const char* comm,
                          QZWCOMMUNICATION* engine) {
  return SetInt(MakeSet(commId, kKindInt, instance, -1, false, false, key, nullptr, comm), value, engine);
}
int32_t CommSetGroupValueInt(int32_t commId, int32_t value, const char* subkey, const char* group, const char* comm,
                             QZWCOMMUNICATION* engine) {
  return SetInt(MakeSet(commId, kKindInt, -1, -1, false, true, subkey, group, comm), value, engine);
}
int32_t CommSetGroupValueIntAt(int32_t commId, int32_t value, int32_t instance, const char* subkey,
                               const char* group, const char* comm, QZWCOMMUNICATION* engine) {
  return SetInt(MakeSet(commId, kKindInt, instance, -1, false, true, subkey, group, comm), value, engine);
}
int32_t CommSetGroupArrayValueInt(int32_t commId, int32_t value, int32_t instance, int32_t arrayIndex,
                                  const char* subkey, const char* group, const char* comm, QZWCOMMUNICATION* engine) {
  return SetInt(MakeSet(commId, kKindInt, instance, arrayIndex, true, false, subkey, group, comm), value, engine);
}

int32_t CommSetValueChar(int32_t commId, const char* value, const char* key, const char* comm,
                         QZWCOMMUNICATION* engine) {
  return SetChar(MakeSet(commId, kKindChar, -1, -1, false, false, key, nullptr, comm), value, engine);
}
int32_t CommSetValueCharAt(int32_t commId, const char* value, int32_t instance, const char* key, const char* comm,
                           QZWCOMMUNICATION* engine) {
  return SetChar(MakeSet(commId, kKindChar, instance, -1, false, false, key, nullptr, comm), value, engine);
}
int32_t CommSetGroupValueChar(int32_t commId, const char* value, const char* subkey, const char* group,
                              const char* comm, QZWCOMMUNICATION* engine) {
  return SetChar(MakeSet(commId, kKindChar, -1, -1, false, true, subkey, group, comm), value, engine);
}
int32_t CommSetGroupValueCharAt(int32_t commId, const char* value, int32_t instance, const char* subkey,
                                const char* group, const char* comm, QZWCOMMUNICATION* engine) {
  return SetChar(MakeSet(commId, kKindChar, instance, -1, false, true, subkey, group, comm), value, engine);
}
int32_t CommSetGroupArrayValueChar(int32_t commId, const char* value, int32_t instance, int32_t arrayIndex,
                                   const char* subkey, const char* group, const char* comm,
                                   QZWCOMMUNICATION* engine) {
  return SetChar(MakeSet(commId, kKindChar, instance, arrayIndex, true, false, subkey, group, comm), value, engine);
}

int32_t CommSetValueLong(int32_t commId, int64_t value, const char* key, const char* comm, QZWCOMMUNICATION* engine) {
  return SetLong(MakeSet(commId, kKindLong, -1, -1, false, false, key, nullptr, comm), value, engine);
}
int32_t CommSetValueLongAt(int32_t commId, int64_t value, int32_t instance, const char* key, const char* comm,
                           QZWCOMMUNICATION* engine) {
  return SetLong(MakeSet(commId, kKindLong, instance, -1, false, false, key, nullptr, comm), value, engine);
}
int32_t CommSetGroupValueLong(int32_t commId, int64_t value, const char* subkey, const char* group,
                              const char* comm, QZWCOMMUNICATION* engine) {
  return SetLong(MakeSet(commId, kKindLong, -1, -1, false, true, subkey, group, comm), value, engine);
}
int32_t CommSetGroupValueLongAt(int32_t commId, int64_t value, int32_t instance, const char* subkey,
                                const char* group, const char* comm, QZWCOMMUNICATION* engine) {
  return SetLong(MakeSet(commId, kKindLong, instance, -1, false, true, subkey, group, comm), value, engine);
}
int32_t CommSetGroupArrayValueLong(int32_t commId, int64_t value, int32_t instance, int32_t arrayIndex,
                                   const char* subkey, const char* group, const char* comm,
                                   QZWCOMMUNICATION* engine) {
  return SetLong(MakeSet(commId, kKindLong, instance, arrayIndex, true, false, subkey, group, comm), value, engine);
}

// ---- Getters ----

int32_t CommGetValueInt(int32_t* out, const char* key, int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetInt(out, MakeGet(commId, -1, -1, kShapeKey, false, key, nullptr, comm), engine);
}
int32_t CommGetValueIntAt(int32_t* out, int32_t instance, const char* key, int32_t commId, const char* comm,
                          QZWCOMMUNICATION* engine) {
  return GetInt(out, MakeGet(commId, instance, -1, kShapeKey, false, key, nullptr, comm), engine);
}
int32_t CommGetGroupValueInt(int32_t* out, const char* subkey, const char* group, int32_t commId, const char* comm,
                             QZWCOMMUNICATION* engine) {
  return GetInt(out, MakeGet(commId, -1, -1, kShapeGroup, true, subkey, group, comm), engine);
}
int32_t CommGetGroupValueIntAt(int32_t* out, int32_t instance, const char* subkey, const char* group,
                               int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetInt(out, MakeGet(commId, instance, -1, kShapeGroup, true, subkey, group, comm), engine);
}
int32_t CommGetGroupArrayValueInt(int32_t* out, int32_t instance, int32_t arrayIndex, const char* subkey,
                                  const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetInt(out, MakeGet(commId, instance, arrayIndex, kShapeArray, false, subkey, group, comm), engine);
}

int32_t CommGetValueLong(int64_t* out, const char* key, int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetLong(out, MakeGet(commId, -1, -1, kShapeKey, false, key, nullptr, comm), engine);
}
int32_t CommGetValueLongAt(int64_t* out, int32_t instance, const char* key, int32_t commId, const char* comm,
                           QZWCOMMUNICATION* engine) {
  return GetLong(out, MakeGet(commId, instance, -1, kShapeKey, false, key, nullptr, comm), engine);
}
int32_t CommGetGroupValueLong(int64_t* out, const char* subkey, const char* group, int32_t commId,
                              const char* comm, QZWCOMMUNICATION* engine) {
  return GetLong(out, MakeGet(commId, -1, -1, kShapeGroup, false, subkey, group, comm), engine);
}
int32_t CommGetGroupValueLongAt(int64_t* out, int32_t instance, const char* subkey, const char* group,
                                int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetLong(out, MakeGet(commId, instance, -1, kShapeGroup, false, subkey, group, comm), engine);
}
int32_t CommGetGroupArrayValueLong(int64_t* out, int32_t instance, int32_t arrayIndex, const char* subkey,
                                   const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetLong(out, MakeGet(commId, instance, arrayIndex, kShapeArray, false, subkey, group, comm), engine);
}

int32_t CommGetValueChar(char* buffer, const char* key, int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetChar(buffer, MakeGet(commId, -1, -1, kShapeKey, false, key, nullptr, comm), engine);
}
int32_t CommGetValueCharAt(char* buffer, int32_t instance, const char* key, int32_t commId, const char* comm,
                           QZWCOMMUNICATION* engine) {
  return GetChar(buffer, MakeGet(commId, instance, -1, kShapeKey, false, key, nullptr, comm), engine);
}
int32_t CommGetGroupValueChar(char* buffer, const char* subkey, const char* group, int32_t commId, const char* comm,
                              QZWCOMMUNICATION* engine) {
  return GetChar(buffer, MakeGet(commId, -1, -1, kShapeGroup, true, subkey, group, comm), engine);
}
int32_t CommGetGroupValueCharAt(char* buffer, int32_t instance, const char* subkey, const char* group,
                                int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetChar(buffer, MakeGet(commId, instance, -1, kShapeGroup, true, subkey, group, comm), engine);
}
int32_t CommGetGroupArrayValueChar(char* buffer, int32_t instance, int32_t arrayIndex, const char* subkey,
                                   const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetChar(buffer, MakeGet(commId, instance, arrayIndex, kShapeArray, false, subkey, group, comm), engine);
}

int32_t CommGetValueString(std::string* out, const char* key, int32_t commId, const char* comm,
                           QZWCOMMUNICATION* engine) {
  return GetString(out, MakeGet(commId, -1, -1, kShapeKey, false, key, nullptr, comm), engine);
}
int32_t CommGetValueStringAt(std::string* out, int32_t instance, const char* key, int32_t commId, const char* comm,
                             QZWCOMMUNICATION* engine) {
  return GetString(out, MakeGet(commId, instance, -1, kShapeKey, false, key, nullptr, comm), engine);
}
int32_t CommGetGroupValueStringAt(std::string* out, int32_t instance, const char* subkey, const char* group,
                                  int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetString(out, MakeGet(commId, instance, -1, kShapeGroup, true, subkey, group, comm), engine);
}

int32_t CommGetGroupValueByte(uint8_t* out, const char* subkey, const char* group, int32_t commId, const char* comm,
                              QZWCOMMUNICATION* engine) {
  return GetByte(out, MakeGet(commId, -1, -1, kShapeGroup, false, subkey, group, comm), engine);
}
int32_t CommGetGroupValueByteAt(uint8_t* out, int32_t instance, const char* subkey, const char* group,
                                int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  return GetByte(out, MakeGet(commId, instance, -1, kShapeGroup, false, subkey, group, comm), engine);
}

// ---- Reply page queries ----

int32_t CommGetValueCount(const char* key, int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  if (engine == nullptr) return 0;
  return CountOrZero(CountValues(&engine->replyPage, commId, MakeFilter(comm, nullptr, key, -1), nullptr, 0, engine));
}

int32_t CommGetGroupValueCount(const char* subkey, const char* group, int32_t commId, const char* comm,
                               QZWCOMMUNICATION* engine) {
  if (engine == nullptr || group == nullptr) return 0;
  return CountOrZero(CountValues(&engine->replyPage, commId, MakeFilter(comm, group, subkey, -1), nullptr, 0, engine));
}

int32_t CommGetGroupValueCountAt(int32_t instance, const char* subkey, const char* group, int32_t commId,
                                 const char* comm, QZWCOMMUNICATION* engine) {
  if (engine == nullptr || group == nullptr) return 0;
  return CountOrZero(
      CountValues(&engine->replyPage, commId, MakeFilter(comm, group, subkey, instance), nullptr, 0, engine));
}

int32_t CommGetInstanceSuffix(int32_t* out, int32_t instance, const char* subkey, const char* group, int32_t commId,
                              const char* comm, QZWCOMMUNICATION* engine) {
  if (engine == nullptr || out == nullptr) return -1;
  comm = GetterComm(comm, commId, engine);
  Tag tag;
  if (comm == nullptr || CommGenGroupTag(&tag, comm, group, subkey, instance, engine) != 0) return -1;
  int32_t value = -1;
  int32_t r = engine->replyPage.GetInstanceSuffix(commId, &value, &tag);
  CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s:%d[instanceSuffix] = %d\n", (const void*)engine, commId,
                Str(group), Str(subkey), instance, r == 0 ? value : -1);
  if (r != 0) return -1;
  *out = value;
  return 0;
}

int32_t CommGetSubkeyInstanceIdx(int32_t* out, int32_t instance, int32_t subInstance, const char* subkey,
                                 const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  if (engine == nullptr || out == nullptr) return -1;
  comm = GetterComm(comm, commId, engine);
  Tag tag;
  if (comm == nullptr || CommGenGroupArrayTag(&tag, comm, group, subkey, instance, subInstance, engine) != 0) {
    return -1;
  }
  int32_t value = -1;
  int32_t r = engine->replyPage.GetSubkeyInstanceIdx(commId, &value, &tag);
  CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s[%d][%d]subkeyInstanceIdx = %d\n", (const void*)engine, commId,
                Str(group), Str(subkey), instance, subInstance, r == 0 ? value : -1);
  if (r != 0) return -1;
  *out = value;
  return 0;
}

// ---- Request page queries ----

int32_t CommCountRequestGroupValues(const char* subkey, const char* group, int32_t commId, const char* comm,
                                    QZWCOMMUNICATION* engine) {
  if (engine == nullptr || group == nullptr) return 0;
  return CountOrZero(
      CountValues(&engine->requestPage, commId, MakeFilter(comm, group, subkey, -1), nullptr, 0, engine));
}

int32_t CommGetRequestGroupInstances(int32_t* count, int32_t* out, int32_t capacity, const char* subkey,
                                     const char* group, int32_t commId, const char* comm, QZWCOMMUNICATION* engine) {
  if (engine == nullptr || count == nullptr || out == nullptr || group == nullptr) return -1;
  if (capacity < 0) capacity = 0;
  int32_t n = CountValues(&engine->requestPage, commId, MakeFilter(comm, group, subkey, -1), out, capacity, engine);
  if (n < 0) return -1;
  // Only the numbers that fit were written.
  *count = n < capacity ? n : capacity;
  return 0;
}

// ---- Schema queries ----

int32_t CommGetDisplayName(char* out, const char* subkey, const char* group, const char* comm,
                           const QZWCOMMUNICATION* engine) {
  if (engine == nullptr || out == nullptr) return -1;
  const CommEntry* entry = GroupEntry(comm, group, subkey, engine);
  if (entry == nullptr) {
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Failed][GetDisplayName]:%s:%s:%s\n", (const void*)engine, Str(comm),
                  Str(group), Str(subkey));
    return -1;
  }
  snprintf(out, COMM_DISPLAY_NAME_SIZE, "%s", entry->acDisplayName);
  CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [GetDisplayName]:%s:%s:%s displayName = %s\n", (const void*)engine, Str(comm),
                Str(group), Str(subkey), out);
  return 0;
}

int32_t CommGetDisplayNameAt(char* out, int32_t n, const char* subkey, const char* group, const char* comm,
                             const QZWCOMMUNICATION* engine) {
  if (engine == nullptr || out == nullptr) return -1;
  const CommEntry* entry = GroupEntry(comm, group, subkey, engine);
  if (entry == nullptr || n < 0 || n >= COMM_MAX_VALUE_NAMES) {
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Failed][GetDisplayName]:%s:%s:%s[%d]\n", (const void*)engine, Str(comm),
                  Str(group), Str(subkey), n);
    return -1;
  }
  snprintf(out, COMM_VALUE_DISPLAY_NAME_SIZE, "%s", entry->aacValueDisplayName[n]);
  CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [GetDisplayName]:%s:%s:%s[%d]displayName = %s\n", (const void*)engine,
                Str(comm), Str(group), Str(subkey), n, out);
  return 0;
}

int32_t CommGetMaximumForEntry(int32_t* out, const char* subkey, const char* group, const char* comm,
                               const QZWCOMMUNICATION* engine) {
  if (engine == nullptr || out == nullptr) return -1;
  const CommEntry* entry = GroupEntry(comm, group, subkey, engine);
  if (entry == nullptr) {
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Failed][GetMaximumForEntry]:%s:%s:%s\n", (const void*)engine, Str(comm),
                  Str(group), Str(subkey));
    return -1;
  }
  int64_t max = entry->llMax;
  *out = max > INT32_MAX ? INT32_MAX : (max < INT32_MIN ? INT32_MIN : (int32_t)max);
  CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [GetMaximumForEntry]:%s:%s:%s max = %d\n", (const void*)engine, Str(comm),
                Str(group), Str(subkey), *out);
  return 0;
}

int32_t CommGetEntryByTag(const CommEntry** out, const Tag* tag, const QZWCOMMUNICATION* engine) {
  if (out == nullptr || tag == nullptr || engine == nullptr) return -1;
  *out = EntryOf(tag, engine);
  return 0;
}

// ---- Engine accessors ----

CommConfig* CommGetCommConfig(const QZWCOMMUNICATION* engine) { return engine != nullptr ? engine->config : nullptr; }
int32_t CommGetHost(char* out, const QZWCOMMUNICATION* engine) { return CopyField(out, engine->host); }
int32_t CommGetUserName(char* out, const QZWCOMMUNICATION* engine) { return CopyField(out, engine->userName); }
int32_t CommGetPassword(char* out, const QZWCOMMUNICATION* engine) { return CopyField(out, engine->password); }
int32_t CommGetToken(char* out, const QZWCOMMUNICATION* engine) {
  if (out == nullptr) return -1;
  // The field may hold a binary login number: copy at most the field.
  snprintf(out, QZWCOMM_TOKEN_SIZE, "%.*s", QZWCOMM_TOKEN_SIZE - 1, engine->token);
  return 0;
}
int32_t CommGetCsrfToken(char* out, const QZWCOMMUNICATION* engine) { return CopyField(out, engine->csrfToken); }
char* CommGetHostBuffer(QZWCOMMUNICATION* engine) { return engine->host; }
int32_t CommGetPort(const QZWCOMMUNICATION* engine) { return engine->port; }
int32_t CommGetTokenNumber(const QZWCOMMUNICATION* engine) {
  int32_t number;
  memcpy(&number, engine->token, sizeof(number));
  return number;
}
RecordQueue* CommGetOutQueue(const QZWCOMMUNICATION* engine) { return engine->defaultOutQueue; }
int32_t CommGetLoginFailInfo(int32_t* code, int32_t* time, int32_t* maxTime, const QZWCOMMUNICATION* engine) {
  if (code != nullptr) *code = engine->loginFailCode;
  if (time != nullptr) *time = engine->loginFailTime;
  if (maxTime != nullptr) *maxTime = engine->loginFailMaxTime;
  return 0;
}
