// Value access by comm, key, group and instance: the names a request class
// uses become a Tag of the engine's schema; setters check a value against
// its entry before it goes into the request page, getters take reply values
// out of the reply page (a value is found once).
//
// The setters and getters differ only in their shape (key, group sub-key,
// array element of a sub-key), the kind of value and one rule: which of
// them log a failure. The rows below name each form with its shape and that
// rule, and every member is one row applied to its arguments.
//
// Logging: values are logged at the debug level with the values of secret
// entries masked; error lines name the entry, never the value.
#include "engine/comm/qzwcomm.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/comm_secret_mask.h"
#include "engine/comm/comm_value_check.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Stands in for null names in log arguments, because passing a null pointer to %s is undefined.
// Names reach the log lines unchecked, and key forms carry a null group by design.
const char* Str(const char* text) { return text != nullptr ? text : ""; }

// The kind names the C++ type the caller passed, not the type of the schema entry. TypeAccepted
// decides which entry types each kind may fill, and Set uses the kind to pick the check and the
// store call.
enum ValueKind { kKindInt, kKindChar, kKindLong };
// The shape decides which Gen...Tag method resolves the names and which log layout is used.
// BuildTag and LogGet treat whatever is neither key nor group as an array, so a new shape needs
// its own case in both.
enum Shape { kShapeKey, kShapeGroup, kShapeArray };

// One form of access: its shape, and whether it logs a failure (for a
// setter a failed check, for a getter a value not found).
struct AccessRow {
  Shape shape;
  // For setters the flag covers the value check alone: a missing entry or a wrong type is logged
  // whatever it says. For getters a false flag does not silence a miss, it turns the "[Failed]"
  // line into an ordinary one with "(none)" as the value.
  bool logsFailure;
};

// Setters: the group forms log a failed check; key and array forms do not.
//                                     shape        logs a failure
const AccessRow kSetKey            = {kShapeKey,   false};
const AccessRow kSetGroup          = {kShapeGroup, true};
const AccessRow kSetGroupArray     = {kShapeArray, false};
// Getters: the text and integer getters of a sub-key log a miss; the key,
// array, 64-bit and byte getters do not.
const AccessRow kGetKey            = {kShapeKey,   false};
const AccessRow kGetGroupInt       = {kShapeGroup, true};
const AccessRow kGetGroupText      = {kShapeGroup, true};
const AccessRow kGetGroupLong      = {kShapeGroup, false};
const AccessRow kGetGroupByte      = {kShapeGroup, false};
const AccessRow kGetGroupArray     = {kShapeArray, false};

// Finds the schema entry behind a tag. A sub-key index of -1 marks a key tag; otherwise iKeyIdx
// holds the group index, since GenGroupTag stores the group in the key's place. The result is null
// without a config, and callers must expect null.
const CommEntry* EntryOf(const Tag* tag, const CommConfig* config) {
  if (config == nullptr) return nullptr;
  if (tag->iSubkeyIdx == -1) return config->GetKeyEntry(tag->iCommIdx, tag->iKeyIdx);
  return config->GetSubkeyEntry(tag->iCommIdx, tag->iKeyIdx, tag->iSubkeyIdx);
}

// The names and numbers of one call.
struct Access {
  // Held by value so that GetterTag can change the shape for one call without touching the shared
  // constant rows.
  AccessRow row;
  int32_t commId;
  // -1 when the form takes no instance; LogGet then leaves the index out of its line.
  int32_t instance;
  int32_t arrayIndex;  // -1 unless an array form
  const char* key;     // the key, or the sub-key of a group form
  const char* group;   // null for key forms
  // May be null for a getter, and GetterComm then finds the name from the comm id. Setters have no
  // such step and pass it on as given.
  const char* comm;
};

// The arguments follow the field order of Access, which the brace initializer depends on. Instance
// and array index share a type, as do the three names, so a swapped pair still compiles and
// addresses another value.
Access Make(const AccessRow& row, int32_t commId, int32_t instance, int32_t arrayIndex, const char* key,
            const char* group, const char* comm) {
  return Access{row, commId, instance, arrayIndex, key, group, comm};
}

// Turns names into indexes through the public builder that fits the shape. Those builders write
// the tag after all lookups have succeeded, so on -1 the tag is still uninitialized and must not
// be read.
int32_t BuildTag(Tag* tag, const Access& a, const QZWCOMMUNICATION* engine) {
  switch (a.row.shape) {
    case kShapeKey: return engine->GenTag(tag, a.comm, a.key, a.instance);
    case kShapeGroup: return engine->GenGroupTag(tag, a.comm, a.group, a.key, a.instance);
    default: return engine->GenGroupArrayTag(tag, a.comm, a.group, a.key, a.instance, a.arrayIndex);
  }
}

// ---------------------------------------------------------------------------
// Setters

const char* KindName(ValueKind kind) {
  switch (kind) {
    case kKindInt: return "int";
    case kKindChar: return "char";
    default: return "long";
  }
}

// An int is accepted by any entry type except C and M, which includes the 64-bit type L; that is
// why Set widens an int for L. A long fits M and L alone, so SetValueLong on a plain integer entry
// is refused even when the number is small.
bool TypeAccepted(ValueKind kind, int32_t type) {
  switch (kind) {
    case kKindInt: return type != QZWCOMM_ENTRY_TYPE_C && type != QZWCOMM_ENTRY_TYPE_M;
    case kKindChar: return type == QZWCOMM_ENTRY_TYPE_C;
    default: return type == QZWCOMM_ENTRY_TYPE_M || type == QZWCOMM_ENTRY_TYPE_L;
  }
}

// One argument type for all setters. Only the member matching kind has meaning, the others being
// zero or null. The text is borrowed from the caller and must stay valid until Set returns.
struct SetValue {
  ValueKind kind;
  int32_t i;
  int64_t ll;
  const char* text;
};

// Reports names that resolved to a tag for which the config returned no entry. It ignores the
// row's logsFailure.
void LogEntryNotFound(const Access& a, ValueKind kind, const QZWCOMMUNICATION* engine) {
  const void* self = engine;
  if (a.row.shape == kShapeKey) {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s entry not found, [%s][%s] %d\n", self, KindName(kind),
                  Str(a.comm), Str(a.key), a.instance);
  } else if (a.row.shape == kShapeArray) {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s entry not found, [%s][%s][%s] %d:%d\n", self,
                  KindName(kind), Str(a.comm), Str(a.group), Str(a.key), a.instance, a.arrayIndex);
  } else {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s entry not found, [%s][%s][%s] %d\n", self,
                  KindName(kind), Str(a.comm), Str(a.group), Str(a.key), a.instance);
  }
}

// The common path of the setters: names to tag, tag to entry, type test, value check, then the
// store under commId. It returns -1 when the names or the entry do not resolve,
// COMM_CHECK_WRONG_TYPE for a type mismatch, a negative check code for a refused value, and
// otherwise the check's own result. The page is changed only by the last two steps, the removal
// after a failed check or the store.
int32_t Set(const Access& a, const SetValue& v, QZWCOMMUNICATION* engine) {
  Tag tag;
  if (BuildTag(&tag, a, engine) != 0) return -1;
  const CommEntry* entry = EntryOf(&tag, engine->config);
  if (entry == nullptr) {
    LogEntryNotFound(a, v.kind, engine);
    return -1;
  }
  if (!TypeAccepted(v.kind, entry->iType)) {
    // The entry and its type only: a refused value is not logged.
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s wrong type, [%s] %d\n", (const void*)engine,
                  KindName(v.kind), entry->acName, entry->iType);
    // Returns ahead of the removal below, so unlike a failed check, a wrong type leaves the values
    // already set for this comm id in place.
    return COMM_CHECK_WRONG_TYPE;
  }
  int32_t check;
  switch (v.kind) {
    case kKindInt: check = CommCheckIntValue(v.i, entry); break;
    case kKindChar: check = CommCheckCharValue(v.text, entry); break;
    default: check = CommCheckLongValue(v.ll, entry); break;
  }
  // Zero and positive results both count as accepted; the exact number goes back to the caller at
  // the end.
  if (check < 0) {
    if (a.row.logsFailure) {
      // Text values are called "string" here, while the other error lines call them "char". The
      // last number is the check code, not the refused value.
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set value %s fail, [%s][%s] %d\n", (const void*)engine,
                    v.kind == kKindChar ? "string" : KindName(v.kind), Str(a.group), Str(a.key), check);
    }
    // A request with one bad value loses all its values.
    engine->requestPage.RemoveComm(a.commId);
    return check;
  }
  switch (v.kind) {
    case kKindInt:
      // A 64-bit entry holds the number sign-extended, as the body writer reads 64 bits.
      if (entry->iType == QZWCOMM_ENTRY_TYPE_L) {
        // The cast keeps the sign: -5 is stored as 0xFFFFFFFFFFFFFFFB, which a 64-bit reader sees
        // as -5 again.
        engine->requestPage.PutLong(a.commId, (int64_t)v.i, &tag);
      } else {
        engine->requestPage.PutInt(a.commId, v.i, &tag);
      }
      break;
    case kKindChar: engine->requestPage.PutString(a.commId, v.text, &tag); break;
    default: engine->requestPage.PutLong(a.commId, v.ll, &tag); break;
  }
  // Reached only with a check result of 0 or more, so callers should test for a negative return
  // rather than for non-zero.
  return check;
}

// These three helpers fill SetValue by position, so their order of zeros and nulls must follow its
// fields.
SetValue Int(int32_t value) { return SetValue{kKindInt, value, 0, nullptr}; }
SetValue Char(const char* value) { return SetValue{kKindChar, 0, 0, value}; }
SetValue Long(int64_t value) { return SetValue{kKindLong, 0, value, nullptr}; }

// ---------------------------------------------------------------------------
// Getters

// The comm name of a getter: the given one, or the comm of the comm id's
// first reply value.
const char* GetterComm(const char* comm, int32_t commId, QZWCOMMUNICATION* engine) {
  // A name given by the caller wins without a look at the reply page, so passing it also avoids
  // depending on what the page holds for the id.
  if (comm != nullptr) return comm;
  if (engine->config == nullptr) return nullptr;
  // A negative index means the page knows no comm for this id. The null returned then ends the
  // getter with -1 before a tag is built or LogGet is reached.
  int32_t idx = engine->replyPage.GetCommIndex(commId);
  if (idx < 0) return nullptr;
  return engine->config->GetCommName(idx);
}

// Resolves the comm and builds the tag; an array getter with an instance
// below 0 reads like the "At" getter with the array index as its instance.
int32_t GetterTag(Tag* tag, Access* a, QZWCOMMUNICATION* engine) {
  // Writes the resolved name into the caller's Access, so callers pass their own copy. LogGet and
  // the tag then work from the same resolved data.
  a->comm = GetterComm(a->comm, a->commId, engine);
  if (a->comm == nullptr) return -1;
  // Must run before BuildTag, which chooses by shape. With instance -1 and array index 3, the
  // access becomes a group access with instance 3, the same tag GetGroupValueIntAt builds for
  // instance 3. The log line follows, as it also reads the changed shape, while logsFailure stays
  // as the array row had it.
  if (a->row.shape == kShapeArray && a->instance < 0) {
    a->row.shape = kShapeGroup;
    a->instance = a->arrayIndex;
  }
  return BuildTag(tag, *a, engine);
}

void LogGet(const Access& a, bool found, const char* valueText, const QZWCOMMUNICATION* engine) {
  // Leaves early when the debug level is off, which spares the masking and formatting on each
  // read.
  if (!CommEngineLogs(engine, QZWLOG_DEBUG)) return;
  const void* self = engine;
  if (!found) {
    if (a.row.logsFailure) {
      // One layout is enough here: the getter rows that log a failure are group rows, so there is
      // no array index to show. The line is written at debug level even though it reports a miss.
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Failed][Get]:%d:%s:%s[%d]\n", self, a.commId, Str(a.group),
                    Str(a.key), a.instance);
      return;
    }
    valueText = "(none)";
  }
  // The mask is chosen by the key or sub-key name, so the raw valueText must not be used in the
  // lines below.
  const char* shown = CommLoggableValue(a.key, valueText);
  if (a.row.shape == kShapeKey) {
    if (a.instance < 0) {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s = %s\n", self, a.commId, Str(a.key), shown);
    } else {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s[%d] = %s\n", self, a.commId, Str(a.key), a.instance,
                    shown);
    }
  } else if (a.row.shape == kShapeGroup) {
    if (a.instance < 0) {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s = %s\n", self, a.commId, Str(a.group), Str(a.key),
                    shown);
    } else {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s[%d] = %s\n", self, a.commId, Str(a.group),
                    Str(a.key), a.instance, shown);
    }
  } else {
    // The instance is 0 or more here, because GetterTag has already turned array reads with a
    // negative instance into group reads.
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s[%d][%d] = %s\n", self, a.commId, Str(a.group),
                  Str(a.key), a.instance, a.arrayIndex, shown);
  }
}

// A number getter: takes the value with take and logs it in decimal.
template <typename T>
int32_t GetNumber(T* out, Access a, int32_t (CommValuePage::*take)(int32_t, T*, const Tag*),
                  QZWCOMMUNICATION* engine) {
  // Tested before the page is touched: taking a value removes it, so a call with a null target
  // would otherwise lose it.
  if (out == nullptr) return -1;
  Tag tag;
  if (GetterTag(&tag, &a, engine) != 0) return -1;
  // Starts at 0 because it is formatted for the log even when the take finds nothing.
  T value = 0;
  // The member pointer picks the page's take method, and its signature ties T to it: int for
  // TakeInt, int64_t for TakeLong, uint8_t for TakeByte.
  int32_t r = (engine->replyPage.*take)(a.commId, &value, &tag);
  // Large enough for the longest 64-bit decimal, -9223372036854775808, which needs 20 characters
  // and the NUL. Widening to int64_t lets one format serve all three types and prints a byte as a
  // number, not as a character.
  char text[32] = "";
  // Formatted only for a line that will be written.
  if (CommEngineLogs(engine, QZWLOG_DEBUG)) snprintf(text, sizeof(text), "%" PRId64, (int64_t)value);
  LogGet(a, r == 0, text, engine);
  // A miss leaves the caller's variable as it was, so a default set before the call survives.
  if (r != 0) return -1;
  *out = value;
  return 0;
}

// A text getter: takes the value and logs it; tag is left for the caller.
int32_t GetText(std::string* value, Tag* tag, Access a, QZWCOMMUNICATION* engine) {
  // The Access is a copy, so the resolved comm and a changed shape stay inside this call; the tag
  // goes back because GetChar needs it to find the size limit.
  if (GetterTag(tag, &a, engine) != 0) return -1;
  int32_t r = engine->replyPage.TakeString(a.commId, value, tag);
  // Runs before the result is tested so that a miss is logged too; the text passed for a miss is
  // replaced inside LogGet.
  LogGet(a, r == 0, value->c_str(), engine);
  return r == 0 ? 0 : -1;
}

// The guard of the size-less char getters.
size_t CharBound(const Tag* tag, const CommConfig* config) {
  // The size-less getters cannot learn the caller's buffer size, so the limit comes from the
  // schema: a text entry with llMax 64 gives 65 bytes, one of them for the NUL. A maximum that is
  // zero, negative or at least INT32_MAX, or an entry that is not text, gives the default size.
  // The caller's buffer must hold at least the number returned here.
  const CommEntry* entry = EntryOf(tag, config);
  if (entry != nullptr && entry->iType == QZWCOMM_ENTRY_TYPE_C && entry->llMax > 0 && entry->llMax < INT32_MAX) {
    return (size_t)entry->llMax + 1;
  }
  return COMM_GET_CHAR_DEFAULT_SIZE;
}

// Has two paths to the same result: a direct take when no debug line is due, and one through a
// string when the value must be logged. Both use CharBound as the size limit, so a change to one
// path must be matched in the other.
int32_t GetChar(char* buffer, const Access& a, QZWCOMMUNICATION* engine) {
  if (buffer == nullptr) return -1;
  Tag tag;
  if (!CommEngineLogs(engine, QZWLOG_DEBUG)) {
    // No line to write: the text goes straight into the caller's buffer.
    Access resolved = a;
    // Works on the copy because the parameter is const and GetterTag fills in the comm and may
    // change the shape.
    if (GetterTag(&tag, &resolved, engine) != 0) return -1;
    size_t bound = CharBound(&tag, engine->config);
    return engine->replyPage.TakeChar(resolved.commId, buffer, bound, &tag) == 0 ? 0 : -1;
  }
  // Takes the whole text first, so the log line is made from the uncut value and only the caller's
  // copy is shortened.
  std::string value;
  if (GetText(&value, &tag, a, engine) != 0) return -1;
  size_t bound = CharBound(&tag, engine->config);
  // One byte stays free for the NUL. With llMax 8 the bound is 9, so a text of 12 bytes is cut to
  // 8 and the NUL goes to buffer[8].
  size_t n = value.size() < bound - 1 ? value.size() : bound - 1;
  memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return 0;
}

// Needs no size limit, since the string grows to fit; a null target is refused before the value is
// taken from the page.
int32_t GetString(std::string* out, const Access& a, QZWCOMMUNICATION* engine) {
  if (out == nullptr) return -1;
  Tag tag;
  // A miss leaves out as it was: the page assigns only a found value.
  return GetText(out, &tag, a, engine);
}

}  // namespace

// ---- Tag builders ----

int QZWCOMMUNICATION::GenTag(Tag* tag, const char* comm, const char* key, int instance) const {
  if (tag == nullptr) return -1;
  int32_t c = -1, k = -1;
  // One lookup of the whole name; when it misses, the lookups list by list
  // log what did not resolve.
  if (config == nullptr || !config->ResolveKey(comm, key, &c, &k)) {
    // Both indexes are assigned again, so nothing the failed lookup may have left in them is used.
    // The key is looked up only in a comm that was found.
    c = (config != nullptr && comm != nullptr) ? config->GetCommIdx(comm) : -1;
    k = (c >= 0 && key != nullptr) ? config->GetKeyIdx(key, c) : -1;
  }
  // Testing the key index alone is enough: it stays -1 when the config, the comm or the key is
  // missing.
  if (k < 0) {
    if (logLevel > 1) {
      CommEngineLog(this, QZWLOG_ERROR, "(0x%p): Gen tag failed, [%s][%s]\n", (const void*)this, Str(comm), Str(key));
    }
    return -1;
  }
  *tag = CommKeyTag(c, k);
  // Set after the whole tag has been assigned, which would overwrite it. The instance is stored
  // unchecked, and -1 is what the forms without an instance pass.
  tag->iInstanceIdx = instance;
  return 0;
}

// Resolves comm, group and sub-key in that order, because each index has meaning only inside the
// one before it. The tag is written only when all three are known.
int QZWCOMMUNICATION::GenGroupTag(Tag* tag, const char* comm, const char* group, const char* subkey,
                                  int instance) const {
  if (tag == nullptr) return -1;
  int32_t c = -1, g = -1, s = -1;
  if (config != nullptr && config->ResolveSubkey(comm, group, subkey, &c, &g, &s)) {
    // Resolved in one lookup.
  } else if (config != nullptr && comm != nullptr && group != nullptr && subkey != nullptr) {
    c = config->GetCommIdx(comm);
    if (c >= 0) g = config->GetGroupIdx(group, c);
    // The arguments run from the inside out: sub-key name, group index, comm index. The two
    // indexes share a type, so a swap would compile and search another list.
    if (g >= 0) s = config->GetGroupKeyIdx(subkey, g, c);
  }
  // Covers the earlier stages as well, since the sub-key lookup is skipped when the group was not
  // found.
  if (s < 0) {
    if (logLevel > 1) {
      CommEngineLog(this, QZWLOG_ERROR, "(0x%p): Gen tag failed, [%s][%s][%s]\n", (const void*)this, Str(comm),
                    Str(group), Str(subkey));
    }
    return -1;
  }
  *tag = CommKeyTag(c, g);
  // This is what makes the tag a sub-key tag: the line above put the group index in the key's
  // place, and EntryOf tells the two kinds apart by this field. It must follow that assignment,
  // which replaces the whole tag.
  tag->iSubkeyIdx = s;
  tag->iInstanceIdx = instance;
  return 0;
}

// Adds the element index to a group tag. A null tag is refused inside GenGroupTag, so the write
// below is reached only with a valid pointer.
int QZWCOMMUNICATION::GenGroupArrayTag(Tag* tag, const char* comm, const char* group, const char* subkey,
                                       int instance, int arrayIndex) const {
  if (GenGroupTag(tag, comm, group, subkey, instance) != 0) return -1;
  tag->iSubInstanceIdx = arrayIndex;
  return 0;
}

// The row takes the instance place, and the suffix is kept beside it as a separate number: row 2
// with suffix 5 gives iInstanceIdx 2 and iInstanceSuffix 5. The sub-key instance is set to -1
// explicitly.
int QZWCOMMUNICATION::GenRowTag(Tag* tag, const char* comm, const char* group, const char* subkey, int row,
                                int rowSuffix) const {
  if (GenGroupTag(tag, comm, group, subkey, row) != 0) return -1;
  tag->iInstanceSuffix = rowSuffix;
  tag->iSubkeyInstanceIdx = -1;
  return 0;
}

// ---- Setters ----

int QZWCOMMUNICATION::SetValueInt(int commId, int value, const char* key, const char* comm) {
  // Both -1 arguments mean "not used": no instance and no array index. The At forms differ from
  // their plain forms only in passing a real instance.
  return Set(Make(kSetKey, commId, -1, -1, key, nullptr, comm), Int(value), this);
}
int QZWCOMMUNICATION::SetValueIntAt(int commId, int value, int instance, const char* key, const char* comm) {
  return Set(Make(kSetKey, commId, instance, -1, key, nullptr, comm), Int(value), this);
}
int QZWCOMMUNICATION::SetGroupValueInt(int commId, int value, const char* subkey, const char* group,
                                       const char* comm) {
  return Set(Make(kSetGroup, commId, -1, -1, subkey, group, comm), Int(value), this);
}
int QZWCOMMUNICATION::SetGroupValueIntAt(int commId, int value, int instance, const char* subkey, const char* group,
                                         const char* comm) {
  return Set(Make(kSetGroup, commId, instance, -1, subkey, group, comm), Int(value), this);
}
// Unlike the array getters, the array setters do not reinterpret a negative instance; it goes into
// the tag as given.
int QZWCOMMUNICATION::SetGroupArrayValueInt(int commId, int value, int instance, int arrayIndex, const char* subkey,
                                            const char* group, const char* comm) {
  return Set(Make(kSetGroupArray, commId, instance, arrayIndex, subkey, group, comm), Int(value), this);
}

// The text is not tested for null here; it goes to CommCheckCharValue as it is, once the entry has
// proved to be of type C.
int QZWCOMMUNICATION::SetValueChar(int commId, const char* value, const char* key, const char* comm) {
  return Set(Make(kSetKey, commId, -1, -1, key, nullptr, comm), Char(value), this);
}
int QZWCOMMUNICATION::SetValueCharAt(int commId, const char* value, int instance, const char* key, const char* comm) {
  return Set(Make(kSetKey, commId, instance, -1, key, nullptr, comm), Char(value), this);
}
int QZWCOMMUNICATION::SetGroupValueChar(int commId, const char* value, const char* subkey, const char* group,
                                        const char* comm) {
  return Set(Make(kSetGroup, commId, -1, -1, subkey, group, comm), Char(value), this);
}
int QZWCOMMUNICATION::SetGroupValueCharAt(int commId, const char* value, int instance, const char* subkey,
                                          const char* group, const char* comm) {
  return Set(Make(kSetGroup, commId, instance, -1, subkey, group, comm), Char(value), this);
}
int QZWCOMMUNICATION::SetGroupArrayValueChar(int commId, const char* value, int instance, int arrayIndex,
                                             const char* subkey, const char* group, const char* comm) {
  return Set(Make(kSetGroupArray, commId, instance, arrayIndex, subkey, group, comm), Char(value), this);
}

// Meant for entries of type M or L. Other integer entries must be set with SetValueInt, or the
// call returns COMM_CHECK_WRONG_TYPE.
int QZWCOMMUNICATION::SetValueLong(int commId, int64_t value, const char* key, const char* comm) {
  return Set(Make(kSetKey, commId, -1, -1, key, nullptr, comm), Long(value), this);
}
int QZWCOMMUNICATION::SetValueLongAt(int commId, int64_t value, int instance, const char* key, const char* comm) {
  return Set(Make(kSetKey, commId, instance, -1, key, nullptr, comm), Long(value), this);
}
int QZWCOMMUNICATION::SetGroupValueLong(int commId, int64_t value, const char* subkey, const char* group,
                                        const char* comm) {
  return Set(Make(kSetGroup, commId, -1, -1, subkey, group, comm), Long(value), this);
}
int QZWCOMMUNICATION::SetGroupValueLongAt(int commId, int64_t value, int instance, const char* subkey,
                                          const char* group, const char* comm) {
  return Set(Make(kSetGroup, commId, instance, -1, subkey, group, comm), Long(value), this);
}
int QZWCOMMUNICATION::SetGroupArrayValueLong(int commId, int64_t value, int instance, int arrayIndex,
                                             const char* subkey, const char* group, const char* comm) {
  return Set(Make(kSetGroupArray, commId, instance, arrayIndex, subkey, group, comm), Long(value), this);
}

// ---- Getters ----

int QZWCOMMUNICATION::GetValueInt(int* out, const char* key, int commId, const char* comm) {
  // Getters take the target first and the comm last. A null comm is allowed and is resolved from
  // the reply values of commId.
  return GetNumber(out, Make(kGetKey, commId, -1, -1, key, nullptr, comm), &CommValuePage::TakeInt, this);
}
int QZWCOMMUNICATION::GetValueIntAt(int* out, int instance, const char* key, int commId, const char* comm) {
  return GetNumber(out, Make(kGetKey, commId, instance, -1, key, nullptr, comm), &CommValuePage::TakeInt, this);
}
// A miss is logged as "[Failed]" here, while the 64-bit and byte getters of the same sub-key log
// "(none)"; the row makes the difference, the return value is -1 in both cases.
int QZWCOMMUNICATION::GetGroupValueInt(int* out, const char* subkey, const char* group, int commId,
                                       const char* comm) {
  return GetNumber(out, Make(kGetGroupInt, commId, -1, -1, subkey, group, comm), &CommValuePage::TakeInt, this);
}
int QZWCOMMUNICATION::GetGroupValueIntAt(int* out, int instance, const char* subkey, const char* group, int commId,
                                         const char* comm) {
  return GetNumber(out, Make(kGetGroupInt, commId, instance, -1, subkey, group, comm), &CommValuePage::TakeInt,
                   this);
}
// With an instance below 0 the array index is used as the instance, so this reads what
// GetGroupValueIntAt reads for that number.
int QZWCOMMUNICATION::GetGroupArrayValueInt(int* out, int instance, int arrayIndex, const char* subkey,
                                            const char* group, int commId, const char* comm) {
  return GetNumber(out, Make(kGetGroupArray, commId, instance, arrayIndex, subkey, group, comm),
                   &CommValuePage::TakeInt, this);
}

int QZWCOMMUNICATION::GetValueLong(int64_t* out, const char* key, int commId, const char* comm) {
  return GetNumber(out, Make(kGetKey, commId, -1, -1, key, nullptr, comm), &CommValuePage::TakeLong, this);
}
int QZWCOMMUNICATION::GetValueLongAt(int64_t* out, int instance, const char* key, int commId, const char* comm) {
  return GetNumber(out, Make(kGetKey, commId, instance, -1, key, nullptr, comm), &CommValuePage::TakeLong, this);
}
int QZWCOMMUNICATION::GetGroupValueLong(int64_t* out, const char* subkey, const char* group, int commId,
                                        const char* comm) {
  return GetNumber(out, Make(kGetGroupLong, commId, -1, -1, subkey, group, comm), &CommValuePage::TakeLong, this);
}
int QZWCOMMUNICATION::GetGroupValueLongAt(int64_t* out, int instance, const char* subkey, const char* group,
                                          int commId, const char* comm) {
  return GetNumber(out, Make(kGetGroupLong, commId, instance, -1, subkey, group, comm), &CommValuePage::TakeLong,
                   this);
}
int QZWCOMMUNICATION::GetGroupArrayValueLong(int64_t* out, int instance, int arrayIndex, const char* subkey,
                                             const char* group, int commId, const char* comm) {
  return GetNumber(out, Make(kGetGroupArray, commId, instance, arrayIndex, subkey, group, comm),
                   &CommValuePage::TakeLong, this);
}

// The buffer must have room for the entry's maximum length and a NUL, or for
// COMM_GET_CHAR_DEFAULT_SIZE bytes when the entry sets no usable maximum. Longer texts are cut;
// GetValueString returns them whole.
int QZWCOMMUNICATION::GetValueChar(char* buffer, const char* key, int commId, const char* comm) {
  return GetChar(buffer, Make(kGetKey, commId, -1, -1, key, nullptr, comm), this);
}
int QZWCOMMUNICATION::GetValueCharAt(char* buffer, int instance, const char* key, int commId, const char* comm) {
  return GetChar(buffer, Make(kGetKey, commId, instance, -1, key, nullptr, comm), this);
}
int QZWCOMMUNICATION::GetGroupValueChar(char* buffer, const char* subkey, const char* group, int commId,
                                        const char* comm) {
  return GetChar(buffer, Make(kGetGroupText, commId, -1, -1, subkey, group, comm), this);
}
int QZWCOMMUNICATION::GetGroupValueCharAt(char* buffer, int instance, const char* subkey, const char* group,
                                          int commId, const char* comm) {
  return GetChar(buffer, Make(kGetGroupText, commId, instance, -1, subkey, group, comm), this);
}
int QZWCOMMUNICATION::GetGroupArrayValueChar(char* buffer, int instance, int arrayIndex, const char* subkey,
                                             const char* group, int commId, const char* comm) {
  return GetChar(buffer, Make(kGetGroupArray, commId, instance, arrayIndex, subkey, group, comm), this);
}

int QZWCOMMUNICATION::GetValueString(std::string* out, const char* key, int commId, const char* comm) {
  return GetString(out, Make(kGetKey, commId, -1, -1, key, nullptr, comm), this);
}
int QZWCOMMUNICATION::GetValueStringAt(std::string* out, int instance, const char* key, int commId,
                                       const char* comm) {
  return GetString(out, Make(kGetKey, commId, instance, -1, key, nullptr, comm), this);
}
// Shares its row with the char getters of a sub-key, so a miss is logged the same way.
int QZWCOMMUNICATION::GetGroupValueStringAt(std::string* out, int instance, const char* subkey, const char* group,
                                            int commId, const char* comm) {
  return GetString(out, Make(kGetGroupText, commId, instance, -1, subkey, group, comm), this);
}
int QZWCOMMUNICATION::GetGroupArrayValueString(std::string* out, int instance, int arrayIndex, const char* subkey,
                                               const char* group, int commId, const char* comm) {
  return GetString(out, Make(kGetGroupArray, commId, instance, arrayIndex, subkey, group, comm), this);
}

// The row and the take method are chosen separately, so the pointer must be changed together with
// the target type.
int QZWCOMMUNICATION::GetGroupValueByte(uint8_t* out, const char* subkey, const char* group, int commId,
                                        const char* comm) {
  return GetNumber(out, Make(kGetGroupByte, commId, -1, -1, subkey, group, comm), &CommValuePage::TakeByte, this);
}
int QZWCOMMUNICATION::GetGroupValueByteAt(uint8_t* out, int instance, const char* subkey, const char* group,
                                          int commId, const char* comm) {
  return GetNumber(out, Make(kGetGroupByte, commId, instance, -1, subkey, group, comm), &CommValuePage::TakeByte,
                   this);
}

// ---- Row numbers of reply values (the values stay) ----

int QZWCOMMUNICATION::GetInstanceSuffix(int* out, int instance, const char* subkey, const char* group, int commId,
                                        const char* comm) {
  // Reads a row number without taking the value, so it can be repeated, and it belongs before the
  // getter that removes that value from the page.
  if (out == nullptr) return -1;
  // The resolved name replaces the parameter, since this method builds its tag directly and does
  // not pass through GetterTag.
  comm = GetterComm(comm, commId, this);
  Tag tag;
  if (comm == nullptr || GenGroupTag(&tag, comm, group, subkey, instance) != 0) return -1;
  int32_t value = -1;
  int32_t r = replyPage.GetInstanceSuffix(commId, &value, &tag);
  // Written for a hit and a miss alike; a miss shows as -1, while the caller's variable is left
  // unchanged.
  CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s:%d[instanceSuffix] = %d\n", (const void*)this, commId,
                Str(group), Str(subkey), instance, r == 0 ? value : -1);
  if (r != 0) return -1;
  *out = value;
  return 0;
}

// Looks up one array element by instance and sub-instance and leaves the value in the page.
int QZWCOMMUNICATION::GetSubkeyInstanceIdx(int* out, int instance, int subInstance, const char* subkey,
                                           const char* group, int commId, const char* comm) {
  if (out == nullptr) return -1;
  comm = GetterComm(comm, commId, this);
  Tag tag;
  // A negative instance is not turned into a group read here, as it is for the array getters, so
  // the numbers must address the element exactly.
  if (comm == nullptr || GenGroupArrayTag(&tag, comm, group, subkey, instance, subInstance) != 0) return -1;
  int32_t value = -1;
  int32_t r = replyPage.GetSubkeyInstanceIdx(commId, &value, &tag);
  CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [Get]:%d:%s:%s[%d][%d]subkeyInstanceIdx = %d\n", (const void*)this,
                commId, Str(group), Str(subkey), instance, subInstance, r == 0 ? value : -1);
  if (r != 0) return -1;
  *out = value;
  return 0;
}
