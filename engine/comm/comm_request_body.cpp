// Request bodies: the JSON envelope per comm type and the writing of stored
// request values into it.
#include "engine/comm/comm_request_body.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/comm_request_entry.h"
#include "engine/comm/comm_request_value.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int kMsgIdProtocol = QZWCOMM_PROTOCOL_TRANSPORT_HTTP | QZWCOMM_PROTOCOL_BUSINESS_MSGID;
const size_t kPrintSlack = 64;

bool IsRingChannel(const QZWCOMMUNICATION* engine) {
  return (engine->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_PLAYER) != 0;
}
bool IsPushComm(const char* name) { return strcmp(name, "push") == 0 || strcmp(name, "pushMsg") == 0; }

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
  CommGatheredValues* values;  // the method's request values
};

// The listed sub-keys of entry e at one instance into obj.
void WriteListedSubkeys(const CommWrite& w, int e, int instance, cJSON* obj) {
  int first = w.list->firstSub[e];
  int last = w.list->lastSub[e];
  if (first < 0 || last >= QZWCOMM_MAX_SUBKEYS) return;
  for (int p = first; p <= last; ++p) {
    Tag t = {w.commIdx, w.list->key[e], w.list->subKeys[p], instance, -1, -1, -1};
    CommWriteEntry(w.engine, w.values, &t, obj, 0);
  }
}

// Device rows named by the instance of the first listed sub-key; negative
// instances name no row.
std::vector<int> NamedInstances(const CommWrite& w, int e) {
  std::vector<int> rows;
  int first = w.list->firstSub[e];
  if (first < 0 || first >= QZWCOMM_MAX_SUBKEYS) return rows;
  for (int n : CommStoredInstances(w.values, w.commIdx, w.list->key[e], w.list->subKeys[first])) {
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
  for (int n : CommGroupRows(engine, w.values, w.commIdx, g, group, true)) {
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
    container = cJSON_AddArrayToObject(parent, CommWireName(entry));
  } else {
    container = (type >= 4 && type <= 7) ? w.root : w.content;
  }
  if (container == nullptr) return;
  Tag t = CommKeyTag(w.commIdx, w.list->key[e]);
  CommWriteEntry(w.engine, w.values, &t, container, 0);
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

bool CommBodyNamesGroupsOnly(const QZWCOMMUNICATION* engine, int commType, int methodType) {
  return engine != nullptr && commType == 2 && !IsRingChannel(engine) &&
         (methodType == QZWCOMM_METHOD_GET || methodType == QZWCOMM_METHOD_DELETE);
}

int Create_JSON(cJSON** rootOut, CommMethod* method, QZWCOMMUNICATION* engine) {
  if (rootOut == nullptr || method == nullptr || engine == nullptr) return -1;
  *rootOut = nullptr;
  int count = method->iRequestCommNum;
  if (count == 0 && engine->config != nullptr && (engine->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_SLP) != 0 &&
      method->iMethodType == QZWCOMM_METHOD_GET) {
    // A device's combined get that names no module (a device whose
    // capabilities are not known yet) still goes out, as the bare get; the
    // device's answer says what it makes of it.
    *rootOut = cJSON_CreateObject();
    if (*rootOut == nullptr || cJSON_AddStringToObject(*rootOut, "method", "get") == nullptr) {
      cJSON_Delete(*rootOut);
      *rootOut = nullptr;
      return -1;
    }
    return 0;
  }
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
  // One walk of the request page finds every value of the method; the page
  // stays locked while the tree is built.
  CommGatheredValues values(&engine->requestPage, method->iCommID);
  for (int i = 0; i < count; ++i) {
    const CommInfo* ci = engine->config->GetComm(method->commIdx[i]);
    cJSON* content = nullptr;
    if (!BuildEnvelope(engine, method, ci, &root, &content)) {
      cJSON_Delete(root);
      return -1;
    }
    CommWrite w = {engine, method, ci, method->commIdx[i], &method->entries[i], root, content, &values};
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
  // Printed into a room of this thread's that holds any text that fits the
  // buffer (and some bytes more, as the printer asks for a little more than
  // it writes); only a text too large for it is printed on the heap, to
  // learn its size.
  static thread_local std::vector<char> printRoom;
  if (printRoom.size() < (size_t)QZWCOMM_BUFFER_SIZE + kPrintSlack) printRoom.resize(QZWCOMM_BUFFER_SIZE + kPrintSlack);
  char* heapText = nullptr;
  const char* text = printRoom.data();
  if (!cJSON_PrintPreallocated(tree, printRoom.data(), (int)printRoom.size(), 0)) {
    heapText = cJSON_PrintUnformatted(tree);
    text = heapText;
  }
  cJSON_Delete(tree);
  if (text == nullptr) return -1;
  size_t length = strlen(text);
  size_t room = push ? (size_t)QZWCOMM_BUFFER_SIZE - 3 : (size_t)QZWCOMM_BUFFER_SIZE - 1;
  if (length > room) {
    // The text itself holds request values: only its size is logged.
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Json: %zu bytes, overflow\n", (void*)engine, length);
    cJSON_free(heapText);
    return -1;
  }
  if (push) {
    buffer[0] = (char)((length >> 8) & 0xff);
    buffer[1] = (char)(length & 0xff);
    memcpy(buffer + 2, text, length + 1);
  } else {
    memcpy(buffer, text, length + 1);
  }
  cJSON_free(heapText);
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
  CommGatheredValues values(&engine->requestPage, commId);
  return CommWriteEntry(engine, &values, tag, container, 0);
}

namespace {

int GetValueOf(CommGatheredValues* gathered, const Tag* tag, std::string* out, QZWCOMMUNICATION* engine,
               int* encoded) {
  const CommEntry* entry = CommRequestEntryOf(engine, tag);
  if (entry == nullptr) return -1;
  if (encoded != nullptr) *encoded = 0;
  if (entry->iType == QZWCOMM_ENTRY_TYPE_T) return 1;
  std::vector<CommPickedValue>& values = gathered->Picked();
  CommPickValues(gathered, tag, entry, &values);
  if (values.empty()) return 1;
  CommWireValue& c = gathered->Wire();
  for (const CommPickedValue& v : values) {
    CommConvertValue(engine, entry, v, &c);
    if (c.kind == kWireBool) {
      *out = c.flag ? "true" : "false";
    } else if (c.kind == kWireNumber) {
      *out = std::to_string((long long)c.number);
    } else {
      *out = c.text;
    }
    if (encoded != nullptr) *encoded = c.encoded ? 1 : 0;
  }
  CommReleasePicked(gathered, values);
  return 0;
}

}  // namespace

int GetValue(int commId, const Tag* tag, std::string* out, QZWCOMMUNICATION* engine, int* encoded) {
  if (engine == nullptr || out == nullptr) return -1;
  CommGatheredValues values(&engine->requestPage, commId);
  return GetValueOf(&values, tag, out, engine, encoded);
}

int CreateQueryString(CommMethod* method, std::string* out, QZWCOMMUNICATION* engine) {
  if (method == nullptr || out == nullptr || engine == nullptr || engine->config == nullptr) return 0;
  out->clear();
  CommGatheredValues values(&engine->requestPage, method->iCommID);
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
      if (GetValueOf(&values, &t, &value, engine, &encoded) != 0) continue;
      *out += out->empty() ? "?" : "&";
      *out += entry->acName;
      *out += "=";
      *out += encoded != 0 ? value : CommPercentEncode(value);
    }
  }
  return 0;
}
