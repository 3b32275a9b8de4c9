// Request bodies: the JSON envelope per comm type and the writing of stored
// request values into it.
#include "engine/comm/comm_request_body.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_secret_mask.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/password_encoder.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int kMaxTableDepth = 8;  // tables name groups closed earlier, so this is never reached
const int kMsgIdProtocol = QZWCOMM_PROTOCOL_TRANSPORT_HTTP | QZWCOMM_PROTOCOL_BUSINESS_MSGID;

bool IsDeviceApi(const QZWCOMMUNICATION* engine) { return (engine->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_SLP) != 0; }
bool IsRingChannel(const QZWCOMMUNICATION* engine) {
  return (engine->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_PLAYER) != 0;
}
bool IsPushComm(const char* name) { return strcmp(name, "push") == 0 || strcmp(name, "pushMsg") == 0; }

// The name an entry travels under: the no-check password keys are sent as
// the plain ones (the check is skipped on our side, not the peer's).
const char* WireName(const CommEntry* entry) {
  if (strcmp(entry->acName, "passwordNoCheck") == 0) return "password";
  if (strcmp(entry->acName, "localPasswordNoCheck") == 0) return "localPassword";
  return entry->acName;
}

const CommEntry* EntryOf(const QZWCOMMUNICATION* engine, const Tag* tag) {
  if (engine->config == nullptr || tag == nullptr) return nullptr;
  if (tag->iSubkeyIdx < 0) return engine->config->GetKeyEntry(tag->iCommIdx, tag->iKeyIdx);
  return engine->config->GetSubkeyEntry(tag->iCommIdx, tag->iKeyIdx, tag->iSubkeyIdx);
}

// A request value copied out of its slot.
struct Picked {
  Tag tag;
  int32_t i;
  int64_t ll;
  std::string text;
};

// Takes the request values of the tag's entry: for a single entry those at
// the tag's instance; for an array entry all elements (tag instance -1) or
// the elements of the tag's row; elements in element order.
std::vector<Picked> TakeValues(QZWCOMMUNICATION* engine, int commId, const Tag* tag, const CommEntry* entry) {
  std::vector<Picked> out;
  bool array = entry->iArrayCount != 0;
  bool text = entry->iType == QZWCOMM_ENTRY_TYPE_C;
  CommPageWalk walk;
  walk.PageWalkBegin(&engine->requestPage);
  for (CommValue* s = walk.PageWalkCurrent(); s != nullptr; walk.PageWalkNext(), s = walk.PageWalkCurrent()) {
    if (s->iCommID != commId || s->tag.iCommIdx != tag->iCommIdx || s->tag.iKeyIdx != tag->iKeyIdx ||
        s->tag.iSubkeyIdx != tag->iSubkeyIdx) {
      continue;
    }
    if ((!array || tag->iInstanceIdx >= 0) && s->tag.iInstanceIdx != tag->iInstanceIdx) continue;
    Picked p;
    p.tag = s->tag;
    p.i = s->value.i;
    p.ll = s->value.ll;
    if (text) p.text = s->iOnHeap ? s->value.pcHeap : s->value.ac;
    out.push_back(p);
    walk.ReleaseCurrent();
  }
  walk.PageWalkEnd();
  // Slots are reused in any order, so page order is not the order of setting.
  std::stable_sort(out.begin(), out.end(), [](const Picked& a, const Picked& b) {
    if (a.tag.iInstanceIdx != b.tag.iInstanceIdx) return a.tag.iInstanceIdx < b.tag.iInstanceIdx;
    return a.tag.iSubInstanceIdx < b.tag.iSubInstanceIdx;
  });
  return out;
}

// The distinct instance numbers (ascending) of the stored request values of
// one group sub-key; the values stay.
std::vector<int> StoredInstances(QZWCOMMUNICATION* engine, int commId, int commIdx, int groupIdx, int subIdx) {
  std::vector<int> out;
  CommPageWalk walk;
  walk.PageWalkBegin(&engine->requestPage);
  for (CommValue* s = walk.PageWalkCurrent(); s != nullptr; walk.PageWalkNext(), s = walk.PageWalkCurrent()) {
    if (s->iCommID == commId && s->tag.iCommIdx == commIdx && s->tag.iKeyIdx == groupIdx &&
        s->tag.iSubkeyIdx == subIdx) {
      out.push_back(s->tag.iInstanceIdx);
    }
  }
  walk.PageWalkEnd();
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The rows of an array group: the instances of the first sub-key, in schema
// order, that has stored values.
std::vector<int> GroupRows(QZWCOMMUNICATION* engine, int commId, int commIdx, int groupIdx, const CommGroup* group,
                           bool logTries) {
  for (int s = 0; s < group->iNumSubkey; ++s) {
    std::vector<int> rows = StoredInstances(engine, commId, commIdx, groupIdx, s);
    if (logTries) {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON Group: [%s], Subkey: [%s], NumInstance: [%d]\n", (void*)engine,
                    group->acName, group->pSubkey[s].acName, (int)rows.size());
    }
    if (!rows.empty()) return rows;
  }
  return std::vector<int>();
}

enum ValueKind { kKindText, kKindNumber, kKindBool };

struct Converted {
  ValueKind kind = kKindText;
  std::string text;
  int64_t number = 0;
  bool flag = false;
  bool encoded = false;  // text already percent-encoded
};

std::string PercentEncode(const std::string& text) {
  std::vector<char> out(text.size() * 3 + 1);
  UrlEncode(text.c_str(), out.data());
  return std::string(out.data());
}

// The wire form of one stored value.
Converted Convert(QZWCOMMUNICATION* engine, const CommEntry* entry, const Picked& v) {
  Converted c;
  char t[64];
  switch (entry->iType) {
    case QZWCOMM_ENTRY_TYPE_C:
      if (entry->iOutFormat == COMM_OUT_PASSWORD_ENCODED) {
        size_t n = std::max(v.text.size(), (size_t)PASSWORD_ENCODER_KEY_MAX) + 1;
        std::vector<char> enc(n);
        if (EncodePasswordText(v.text.c_str(), enc.data()) == 0) c.text = enc.data();
      } else if (entry->iOutFormat != COMM_OUT_EMBEDDED_JSON && IsDeviceApi(engine)) {
        c.text = PercentEncode(v.text);
        c.encoded = true;
      } else {
        c.text = v.text;
      }
      break;
    case QZWCOMM_ENTRY_TYPE_B:
      if (entry->iOutFormat == COMM_OUT_JSON_BOOL) {
        c.kind = kKindBool;
        c.flag = v.i != 0;
      } else if (v.i >= 0 && v.i < 2) {
        c.text = entry->aacValueName[v.i];
      } else {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): GetValue QZWCOMM_ENTRY_TYPE_B out of index, [%d] >= [2]\n", (void*)engine,
                      v.i);
      }
      break;
    case QZWCOMM_ENTRY_TYPE_E: {
      int64_t names = std::min<int64_t>(entry->llMax, COMM_MAX_VALUE_NAMES);
      if (v.i >= 0 && v.i < names) {
        c.text = entry->aacValueName[v.i];
      } else {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): GetValue QZWCOMM_ENTRY_TYPE_E out of index, [%d] >= [%d]\n", (void*)engine,
                      v.i, (int)names);
      }
      break;
    }
    case QZWCOMM_ENTRY_TYPE_I:
    case QZWCOMM_ENTRY_TYPE_L: {
      c.number = entry->iType == QZWCOMM_ENTRY_TYPE_I ? (int64_t)v.i : v.ll;
      if (CommIsSecretName(entry->acName) != 0) {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Set Value to JSON: [%s]=[%s]\n", (void*)engine, entry->acName,
                      COMM_SECRET_MARK);
      } else {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Set Value to JSON: [%s]=[%lld]\n", (void*)engine, entry->acName,
                      (long long)c.number);
      }
      bool asText = (IsDeviceApi(engine) && entry->iOutFormat != COMM_OUT_JSON_NUMBER) ||
                    entry->iOutFormat == COMM_OUT_DECIMAL_TEXT;
      if (asText) {
        snprintf(t, sizeof(t), "%lld", (long long)c.number);
        c.text = t;
      } else {
        c.kind = kKindNumber;
      }
      return c;
    }
    case QZWCOMM_ENTRY_TYPE_P: {
      uint32_t a = (uint32_t)v.i;
      snprintf(t, sizeof(t), "%d.%d.%d.%d", (int)((a >> 24) & 0xff), (int)((a >> 16) & 0xff),
               (int)((a >> 8) & 0xff), (int)(a & 0xff));
      c.text = t;
      break;
    }
    case QZWCOMM_ENTRY_TYPE_M: {
      uint64_t m = (uint64_t)v.ll;
      snprintf(t, sizeof(t), "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X", (unsigned)((m >> 40) & 0xff),
               (unsigned)((m >> 32) & 0xff), (unsigned)((m >> 24) & 0xff), (unsigned)((m >> 16) & 0xff),
               (unsigned)((m >> 8) & 0xff), (unsigned)(m & 0xff));
      c.text = t;
      if (IsDeviceApi(engine) && entry->iOutFormat != COMM_OUT_EMBEDDED_JSON) {
        c.text = PercentEncode(c.text);
        c.encoded = true;
      }
      break;
    }
    default:
      break;
  }
  if (c.kind == kKindText) {
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Set Value to JSON: [%s]=[%s]\n", (void*)engine, entry->acName,
                  CommLoggableValue(entry->acName, c.text.c_str()));
  }
  return c;
}

void Place(QZWCOMMUNICATION* engine, cJSON* container, const CommEntry* entry, const Converted& c) {
  bool array = cJSON_IsArray(container) != 0;
  cJSON* item = nullptr;
  if (c.kind == kKindNumber) {
    if (entry->iType == QZWCOMM_ENTRY_TYPE_L) {
      char t[32];
      snprintf(t, sizeof(t), "%lld", (long long)c.number);
      item = cJSON_CreateRaw(t);  // exact beyond the 53 bits of a double
    } else {
      item = cJSON_CreateNumber((double)c.number);
    }
  } else if (c.kind == kKindBool) {
    item = cJSON_CreateBool(c.flag ? 1 : 0);
  } else if (!array && entry->iOutFormat == COMM_OUT_EMBEDDED_JSON) {
    item = cJSON_Parse(c.text.c_str());
    if (item == nullptr) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Set Value to JSON: [%s] is not JSON, not sent\n", (void*)engine, entry->acName);
      return;
    }
  } else {
    item = cJSON_CreateString(c.text.c_str());
  }
  if (item == nullptr) return;
  if (array) {
    cJSON_AddItemToArray(container, item);
  } else {
    cJSON_AddItemToObject(container, WireName(entry), item);
  }
}

// Adds item to container: as an element of an array, else as member name.
void AddTo(cJSON* container, const char* name, cJSON* item) {
  if (cJSON_IsArray(container)) {
    cJSON_AddItemToArray(container, item);
  } else {
    cJSON_AddItemToObject(container, name, item);
  }
}

int WriteEntry(QZWCOMMUNICATION* engine, int commId, const Tag* tag, cJSON* container, int depth);

// Every sub-key of the group at one instance into row.
void WriteAllSubkeys(QZWCOMMUNICATION* engine, int commId, int commIdx, int groupIdx, const CommGroup* group,
                     int instance, cJSON* row, int depth) {
  for (int s = 0; s < group->iNumSubkey; ++s) {
    Tag t = {commIdx, groupIdx, s, instance, -1, -1, -1};
    WriteEntry(engine, commId, &t, row, depth + 1);
  }
}

// A table entry: the rows of its group.
int WriteTable(QZWCOMMUNICATION* engine, int commId, const Tag* tag, const CommEntry* entry, cJSON* container,
               int depth) {
  int g = entry->iTableGroup;
  const CommGroup* group = engine->config->GetGroup(tag->iCommIdx, g);
  if (group == nullptr) {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): [%s] table group missing from the schema\n", (void*)engine, entry->acName);
    return 0;
  }
  if (depth >= kMaxTableDepth) return 0;
  if (group->iIsArray != 0 && group->iNamedRows != 0) {
    std::vector<int> rows = GroupRows(engine, commId, tag->iCommIdx, g, group, false);
    for (int n : rows) {
      if (n < 0) continue;
      cJSON* row = cJSON_CreateObject();
      if (row == nullptr) return -1;
      WriteAllSubkeys(engine, commId, tag->iCommIdx, g, group, n, row, depth);
      char name[COMM_NAME_SIZE + 16];
      snprintf(name, sizeof(name), "%s_%d", entry->acName, n);
      if (cJSON_IsArray(container)) {
        cJSON* wrapper = cJSON_CreateObject();
        if (wrapper == nullptr) {
          cJSON_Delete(row);
          return -1;
        }
        cJSON_AddItemToObject(wrapper, name, row);
        cJSON_AddItemToArray(container, wrapper);
      } else {
        cJSON_AddItemToObject(container, name, row);
      }
    }
    return 0;
  }
  if (group->iIsArray != 0) {
    std::vector<int> rows = GroupRows(engine, commId, tag->iCommIdx, g, group, false);
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [%s] QZWCOMM_ENTRY_TYPE_T iNumInstance = %d\n", (void*)engine, entry->acName,
                  (int)rows.size());
    cJSON* array = cJSON_CreateArray();
    if (array == nullptr) return -1;
    for (int n : rows) {
      cJSON* row = cJSON_CreateObject();
      if (row == nullptr) break;
      WriteAllSubkeys(engine, commId, tag->iCommIdx, g, group, n, row, depth);
      cJSON_AddItemToArray(array, row);
    }
    AddTo(container, group->acName, array);
    return 0;
  }
  CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [%s] QZWCOMM_ENTRY_TYPE_T iNumInstance = %d\n", (void*)engine, entry->acName, 1);
  cJSON* row = cJSON_CreateObject();
  if (row == nullptr) return -1;
  WriteAllSubkeys(engine, commId, tag->iCommIdx, g, group, tag->iInstanceIdx, row, depth);
  AddTo(container, WireName(entry), row);
  return 0;
}

int WriteEntry(QZWCOMMUNICATION* engine, int commId, const Tag* tag, cJSON* container, int depth) {
  const CommEntry* entry = EntryOf(engine, tag);
  if (entry == nullptr || container == nullptr) return -1;
  // An array entry written into an object gets its array there.
  if (entry->iArrayCount != 0 && !cJSON_IsArray(container)) {
    container = cJSON_AddArrayToObject(container, WireName(entry));
    if (container == nullptr) return -1;
  }
  if (entry->iType == QZWCOMM_ENTRY_TYPE_T) return WriteTable(engine, commId, tag, entry, container, depth);
  std::vector<Picked> values = TakeValues(engine, commId, tag, entry);
  if (values.empty()) return 0;
  if (entry->iArrayCount == 0) {
    // A value set twice is sent once: the later setting wins.
    Place(engine, container, entry, Convert(engine, entry, values.back()));
    return 0;
  }
  for (const Picked& v : values) Place(engine, container, entry, Convert(engine, entry, v));
  return 0;
}

// Appends text to the array member arrayName of content (made on first use).
void AppendName(cJSON* content, const char* arrayName, const char* text) {
  if (content == nullptr) return;
  cJSON* array = cJSON_GetObjectItemCaseSensitive(content, arrayName);
  if (array == nullptr || !cJSON_IsArray(array)) array = cJSON_AddArrayToObject(content, arrayName);
  if (array != nullptr) cJSON_AddItemToArray(array, cJSON_CreateString(text));
}

// The object member name of parent, made when absent.
cJSON* ObjectMember(cJSON* parent, const char* name) {
  cJSON* item = cJSON_GetObjectItemCaseSensitive(parent, name);
  if (item != nullptr && cJSON_IsObject(item)) return item;
  return cJSON_AddObjectToObject(parent, name);
}

const char* MethodWord(int methodType, const char* commName) {
  switch (methodType) {
    case QZWCOMM_METHOD_GET: return "get";
    case QZWCOMM_METHOD_SET: return "set";
    case QZWCOMM_METHOD_ADD: return "add";
    case QZWCOMM_METHOD_DELETE: return "delete";
    case QZWCOMM_METHOD_DO: return "do";
    case QZWCOMM_METHOD_FORWARD: return "forward";
    case QZWCOMM_METHOD_NAME: return commName;
    default: return nullptr;
  }
}

// Makes (first comm) or extends (later device comms) the envelope; content
// is where the comm's entries go (null: nowhere). false: no memory.
bool BuildEnvelope(QZWCOMMUNICATION* engine, CommMethod* method, const CommInfo* ci, cJSON** root,
                   cJSON** content) {
  *content = nullptr;
  if (*root == nullptr) {
    *root = cJSON_CreateObject();
    if (*root == nullptr) return false;
  }
  cJSON* r = *root;
  if (IsPushComm(ci->acName)) {
    *content = r;
    return true;
  }
  switch (ci->iCommType) {
    case 0:
    case 1:
      *content = r;
      cJSON_AddNumberToObject(r, "msg_id", ci->iMsgId);
      if (engine->iProtocol == kMsgIdProtocol) cJSON_AddNumberToObject(r, "seq", method->seq);
      if (ci->iCommType == 1) {
        if (engine->iProtocol == kMsgIdProtocol) {
          char token[QZWCOMM_TOKEN_SIZE];
          snprintf(token, sizeof(token), "%s", engine->token);
          cJSON_AddStringToObject(r, "token", token);
        } else {
          int32_t number = 0;
          memcpy(&number, engine->token, sizeof(number));
          cJSON_AddNumberToObject(r, "token", number);
        }
      }
      return true;
    case 2: {
      if (cJSON_GetObjectItemCaseSensitive(r, "method") == nullptr) {
        const char* word = MethodWord(method->iMethodType, ci->acName);
        if (word != nullptr) cJSON_AddStringToObject(r, "method", word);
      }
      if (method->iMethodType == QZWCOMM_METHOD_FORWARD || IsRingChannel(engine)) {
        *content = r;
      } else {
        *content = ObjectMember(r, method->iMethodType == QZWCOMM_METHOD_NAME ? "param" : ci->acName);
      }
      return *content != nullptr;
    }
    case 4:
      if (strcmp(ci->acName, "query_mobileInfo") == 0) return true;
      *content = cJSON_AddObjectToObject(r, "data");
      return *content != nullptr;
    case 5:
    case 6:
    case 7:
      *content = r;
      return true;
    default:
      cJSON_AddStringToObject(r, "method", ci->acName);
      *content = cJSON_AddObjectToObject(r, "params");
      return *content != nullptr;
  }
}

struct CommWrite {
  QZWCOMMUNICATION* engine;
  CommMethod* method;
  const CommInfo* ci;
  int commIdx;
  const CommEntryList* list;
  cJSON* root;
  cJSON* content;
};

// The listed sub-keys of entry e at one instance into obj.
void WriteListedSubkeys(const CommWrite& w, int e, int instance, cJSON* obj) {
  int first = w.list->firstSub[e];
  int last = w.list->lastSub[e];
  if (first < 0 || last >= QZWCOMM_MAX_SUBKEYS) return;
  for (int p = first; p <= last; ++p) {
    Tag t = {w.commIdx, w.list->key[e], w.list->subKeys[p], instance, -1, -1, -1};
    WriteEntry(w.engine, w.method->iCommID, &t, obj, 0);
  }
}

// Device rows named by the instance of the first listed sub-key; negative
// instances name no row.
std::vector<int> NamedInstances(const CommWrite& w, int e) {
  std::vector<int> rows;
  int first = w.list->firstSub[e];
  if (first < 0 || first >= QZWCOMM_MAX_SUBKEYS) return rows;
  for (int n : StoredInstances(w.engine, w.method->iCommID, w.commIdx, w.list->key[e], w.list->subKeys[first])) {
    if (n >= 0) rows.push_back(n);
  }
  return rows;
}

// A group of a device comm with get, set, add or delete.
void WriteDeviceGroup(const CommWrite& w, int e, const CommGroup* group) {
  QZWCOMMUNICATION* engine = w.engine;
  int g = w.list->key[e];
  char name[COMM_NAME_SIZE + 16];
  switch (w.method->iMethodType) {
    case QZWCOMM_METHOD_GET:
      AppendName(w.content, group->iIsArray != 0 ? "table" : "name", group->acName);
      return;
    case QZWCOMM_METHOD_SET: {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON find Group: [%s][%d]\n", (void*)engine, group->acName, g);
      if (group->iIsArray == 0) {
        cJSON* obj = ObjectMember(w.content, group->acName);
        if (obj != nullptr) WriteListedSubkeys(w, e, -1, obj);
        return;
      }
      std::vector<int> rows = NamedInstances(w, e);
      if (rows.empty()) {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON find Instance Name invalid: [%s][%d]\n", (void*)engine,
                      group->acName, g);
        return;
      }
      // Every row that was set goes out, each under its own name.
      for (int n : rows) {
        snprintf(name, sizeof(name), "%s_%d", group->acName, n);
        cJSON* obj = ObjectMember(w.content, name);
        if (obj != nullptr) WriteListedSubkeys(w, e, n, obj);
      }
      return;
    }
    case QZWCOMM_METHOD_ADD: {
      if (group->iIsArray == 0) {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON find Group invalid: [%s][%d]\n", (void*)engine, group->acName, g);
        return;
      }
      std::vector<int> rows = NamedInstances(w, e);
      if (rows.empty()) {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON find Instance Name invalid: [%s][%d]\n", (void*)engine,
                      group->acName, g);
        return;
      }
      snprintf(name, sizeof(name), "%s_%d", group->acName, rows.front());
      cJSON_AddStringToObject(w.content, "table", group->acName);
      cJSON_AddStringToObject(w.content, "name", name);
      cJSON* para = cJSON_AddObjectToObject(w.content, "para");
      if (para != nullptr) WriteListedSubkeys(w, e, rows.front(), para);
      return;
    }
    case QZWCOMM_METHOD_DELETE: {
      if (group->iIsArray == 0 || w.list->instances[0] == -1) {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON find Group invalid: [%s][%d]\n", (void*)engine, group->acName, g);
        return;
      }
      cJSON* array = cJSON_GetObjectItemCaseSensitive(w.content, "name");
      if (array == nullptr || !cJSON_IsArray(array)) array = cJSON_AddArrayToObject(w.content, "name");
      if (array == nullptr) return;
      for (int j = 0; j < QZWCOMM_MAX_INSTANCES && w.list->instances[j] != -1; ++j) {
        snprintf(name, sizeof(name), "%s_%d", group->acName, w.list->instances[j]);
        cJSON_AddItemToArray(array, cJSON_CreateString(name));
      }
      return;
    }
    default:
      return;
  }
}

void WriteGeneralGroup(const CommWrite& w, int e, const CommGroup* group) {
  QZWCOMMUNICATION* engine = w.engine;
  int g = w.list->key[e];
  CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON find Group: [%s][%d]\n", (void*)engine, group->acName, g);
  if (strcmp(group->acName, "null") == 0) {
    if (w.content != nullptr) WriteListedSubkeys(w, e, -1, w.content);
    return;
  }
  int type = w.ci->iCommType;
  cJSON* parent = (type >= 5 && type <= 7) ? w.root : w.content;
  if (parent == nullptr) return;
  if (group->iIsArray == 0) {
    cJSON* obj = ObjectMember(parent, group->acName);
    if (obj != nullptr) WriteListedSubkeys(w, e, -1, obj);
    return;
  }
  cJSON* array = cJSON_AddArrayToObject(parent, group->acName);
  if (array == nullptr) return;
  for (int n : GroupRows(engine, w.method->iCommID, w.commIdx, g, group, true)) {
    cJSON* row = cJSON_CreateObject();
    if (row == nullptr) return;
    WriteListedSubkeys(w, e, n, row);
    cJSON_AddItemToArray(array, row);
  }
}

void WriteKey(const CommWrite& w, int e) {
  const CommEntry* entry = w.engine->config->GetKeyEntry(w.commIdx, w.list->key[e]);
  if (entry == nullptr) return;
  int type = w.ci->iCommType;
  if (type == 2 && w.method->iMethodType == QZWCOMM_METHOD_GET && !IsRingChannel(w.engine) &&
      entry->iOutFormat == COMM_OUT_EMBEDDED_JSON) {
    // A device "get" of a JSON-valued key asks for it by name.
    AppendName(w.content, entry->iArrayCount != 0 ? "table" : "name", entry->acName);
    return;
  }
  cJSON* container = nullptr;
  if (entry->iArrayCount != 0) {
    cJSON* parent = (type >= 5 && type <= 7) ? w.root : w.content;
    if (parent == nullptr) return;
    container = cJSON_AddArrayToObject(parent, WireName(entry));
  } else {
    container = (type >= 4 && type <= 7) ? w.root : w.content;
  }
  if (container == nullptr) return;
  Tag t = CommKeyTag(w.commIdx, w.list->key[e]);
  WriteEntry(w.engine, w.method->iCommID, &t, container, 0);
}

void WriteCommEntries(const CommWrite& w) {
  int count = std::min(w.list->count, (int32_t)QZWCOMM_MAX_ENTRIES);
  bool device = w.ci->iCommType == 2 && !IsRingChannel(w.engine) && w.method->iMethodType >= QZWCOMM_METHOD_GET &&
                w.method->iMethodType <= QZWCOMM_METHOD_DELETE;
  for (int e = 0; e < count; ++e) {
    if (w.list->firstSub[e] < 0) {
      WriteKey(w, e);
      continue;
    }
    const CommGroup* group = w.engine->config->GetGroup(w.commIdx, w.list->key[e]);
    if (group == nullptr) continue;
    if (device) {
      WriteDeviceGroup(w, e, group);
    } else {
      WriteGeneralGroup(w, e, group);
    }
  }
}

const char* FirstCommName(const QZWCOMMUNICATION* engine, const CommMethod* method) {
  if (engine->config == nullptr || method->iRequestCommNum <= 0) return nullptr;
  return engine->config->GetCommName(method->commIdx[0]);
}

}  // namespace

int Create_JSON(cJSON** rootOut, CommMethod* method, QZWCOMMUNICATION* engine) {
  if (rootOut == nullptr || method == nullptr || engine == nullptr) return -1;
  *rootOut = nullptr;
  int count = method->iRequestCommNum;
  if (engine->config == nullptr || count <= 0 || count > QZWCOMM_MAX_METHOD_COMMS) {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Comm is null, create json error\n", (void*)engine);
    return -1;
  }
  // The comms are checked before any value is taken, so a refused method
  // leaves its request values in place.
  int firstType = -1;
  for (int i = 0; i < count; ++i) {
    const CommInfo* ci = engine->config->GetComm(method->commIdx[i]);
    if (ci == nullptr) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Comm is null, create json error\n", (void*)engine);
      return -1;
    }
    if (i == 0) firstType = ci->iCommType;
    // Only device comms combine into one request.
    if (i > 0 && (ci->iCommType != 2 || firstType != 2)) {
      if (ci->iCommType == 0 || ci->iCommType == 1) {
        CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): The commtype not support the combo request !\n", (void*)engine);
      } else {
        CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): The commtype not support the combo request!\n", (void*)engine);
      }
      return -1;
    }
  }
  cJSON* root = nullptr;
  for (int i = 0; i < count; ++i) {
    const CommInfo* ci = engine->config->GetComm(method->commIdx[i]);
    cJSON* content = nullptr;
    if (!BuildEnvelope(engine, method, ci, &root, &content)) {
      cJSON_Delete(root);
      return -1;
    }
    CommWrite w = {engine, method, ci, method->commIdx[i], &method->entries[i], root, content};
    WriteCommEntries(w);
  }
  *rootOut = root;
  return root != nullptr ? 0 : -1;
}

int CreateJSONRoot(char* buffer, CommMethod* method, QZWCOMMUNICATION* engine) {
  if (buffer == nullptr || method == nullptr || engine == nullptr) return -1;
  const char* first = FirstCommName(engine, method);
  if (first != nullptr && strcmp(first, "heartbeat") == 0) {
    buffer[0] = 0;
    buffer[1] = 1;
    buffer[2] = 'H';
    buffer[3] = '\0';
    return 0;
  }
  cJSON* tree = nullptr;
  if (Create_JSON(&tree, method, engine) != 0) {
    if (first != nullptr) CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): CreateJSONRoot failed, %p\n", (void*)engine, (void*)method);
    return -1;
  }
  bool push = method->push != 0;
  if (IsRingChannel(engine)) {
    cJSON* wrapper = cJSON_CreateObject();
    if (wrapper == nullptr) {
      cJSON_Delete(tree);
      return -1;
    }
    if (push) {
      cJSON_AddStringToObject(wrapper, "type", "notification");
    } else {
      cJSON_AddStringToObject(wrapper, "type", "request");
      cJSON_AddNumberToObject(wrapper, "seq", method->seq);
    }
    cJSON_AddItemToObject(wrapper, "params", tree);
    tree = wrapper;
    push = false;  // the ring frames its texts itself
  } else if (push && !IsPushComm(first)) {
    cJSON_AddNumberToObject(tree, "id", method->iCommID);
  }
  char* text = cJSON_PrintUnformatted(tree);
  cJSON_Delete(tree);
  if (text == nullptr) return -1;
  size_t length = strlen(text);
  size_t room = push ? (size_t)QZWCOMM_BUFFER_SIZE - 3 : (size_t)QZWCOMM_BUFFER_SIZE - 1;
  if (length > room) {
    // The text itself holds request values: only its size is logged.
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Json: %zu bytes, overflow\n", (void*)engine, length);
    cJSON_free(text);
    return -1;
  }
  if (push) {
    buffer[0] = (char)((length >> 8) & 0xff);
    buffer[1] = (char)(length & 0xff);
    memcpy(buffer + 2, text, length + 1);
  } else {
    memcpy(buffer, text, length + 1);
  }
  cJSON_free(text);
  engine->requestPage.RemoveComm(method->iCommID);
  return 0;
}

int RequestTextLength(const char* buffer, const CommMethod* method, const QZWCOMMUNICATION* engine) {
  if (buffer == nullptr || method == nullptr || engine == nullptr) return -1;
  const char* first = FirstCommName(engine, method);
  if (first != nullptr && strcmp(first, "heartbeat") == 0) return 3;
  if (method->push != 0 && !IsRingChannel(engine)) {
    return 2 + (((unsigned char)buffer[0] << 8) | (unsigned char)buffer[1]);
  }
  return (int)strnlen(buffer, QZWCOMM_BUFFER_SIZE);
}

int WriteEntryJson(int commId, const Tag* tag, cJSON* container, QZWCOMMUNICATION* engine) {
  if (engine == nullptr) return -1;
  return WriteEntry(engine, commId, tag, container, 0);
}

int GetValue(int commId, const Tag* tag, std::string* out, QZWCOMMUNICATION* engine, int* encoded) {
  if (engine == nullptr || out == nullptr) return -1;
  const CommEntry* entry = EntryOf(engine, tag);
  if (entry == nullptr) return -1;
  if (encoded != nullptr) *encoded = 0;
  if (entry->iType == QZWCOMM_ENTRY_TYPE_T) return 1;
  std::vector<Picked> values = TakeValues(engine, commId, tag, entry);
  if (values.empty()) return 1;
  for (const Picked& v : values) {
    Converted c = Convert(engine, entry, v);
    if (c.kind == kKindBool) {
      *out = c.flag ? "true" : "false";
    } else if (c.kind == kKindNumber) {
      *out = std::to_string((long long)c.number);
    } else {
      *out = c.text;
    }
    if (encoded != nullptr) *encoded = c.encoded ? 1 : 0;
  }
  return 0;
}

int CreateQueryString(CommMethod* method, std::string* out, QZWCOMMUNICATION* engine) {
  if (method == nullptr || out == nullptr || engine == nullptr || engine->config == nullptr) return 0;
  out->clear();
  int count = std::min(method->iRequestCommNum, (int32_t)QZWCOMM_MAX_METHOD_COMMS);
  for (int i = 0; i < count; ++i) {
    int commIdx = method->commIdx[i];
    if (engine->config->GetComm(commIdx) == nullptr) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Comm is null, create json error\n", (void*)engine);
      break;
    }
    const CommEntryList* list = &method->entries[i];
    int entries = std::min(list->count, (int32_t)QZWCOMM_MAX_ENTRIES);
    for (int e = 0; e < entries; ++e) {
      if (list->firstSub[e] >= 0) continue;
      const CommEntry* entry = engine->config->GetKeyEntry(commIdx, list->key[e]);
      if (entry == nullptr || entry->iArrayCount != 0) continue;
      Tag t = CommKeyTag(commIdx, list->key[e]);
      std::string value;
      int encoded = 0;
      if (GetValue(method->iCommID, &t, &value, engine, &encoded) != 0) continue;
      *out += out->empty() ? "?" : "&";
      *out += entry->acName;
      *out += "=";
      *out += encoded != 0 ? value : PercentEncode(value);
    }
  }
  return 0;
}
