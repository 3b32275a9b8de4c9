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
#include "engine/comm/comm_json_text.h"
#include "engine/comm/comm_request_entry.h"
#include "engine/comm/comm_request_value.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// BuildEnvelope compares the whole iProtocol with this value and tests no single bits. A protocol
// with one further bit set therefore gets no "seq" and sends its token as a number.
const int kMsgIdProtocol = QZWCOMM_PROTOCOL_TRANSPORT_HTTP | QZWCOMM_PROTOCOL_BUSINESS_MSGID;

// Only this one bit is tested, whatever else iProtocol holds. On such a channel the entries of
// device comms lie at the top of the body, and CreateJSONRoot later wraps the whole body in
// "params".
bool IsRingChannel(const QZWCOMMUNICATION* engine) {
  return (engine->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_PLAYER) != 0;
}
bool IsPushComm(const char* name) { return strcmp(name, "push") == 0 || strcmp(name, "pushMsg") == 0; }

// The array member name of parent, made when absent (or not an array).
int32_t ArrayMember(CommJsonTree* json, int32_t parent, const char* name) {
  int32_t item = json->Member(parent, name);
  // An absent member and one of another kind take the same path below, so a caller gets either an
  // array it can append to or kCommJsonNone.
  if (json->IsArray(item)) return item;
  item = json->NewArray();
  return json->Add(parent, name, item) == 0 ? item : kCommJsonNone;
}

// Appends text to the array member arrayName of content (made on first use).
void AppendName(CommJsonTree* json, int32_t content, const char* arrayName, const char* text) {
  if (content == kCommJsonNone) return;
  int32_t array = ArrayMember(json, content, arrayName);
  // Array elements carry no name, hence the null. Repeated calls with one arrayName collect in the
  // same array, which is how several groups share one "name" or "table" list.
  if (array != kCommJsonNone) json->Add(array, nullptr, json->NewString(text));
}

// A new object member name of parent.
int32_t AddObject(CommJsonTree* json, int32_t parent, const char* name) {
  int32_t item = json->NewObject();
  return json->Add(parent, name, item) == 0 ? item : kCommJsonNone;
}

// The object member name of parent, made when absent.
int32_t ObjectMember(CommJsonTree* json, int32_t parent, const char* name) {
  int32_t item = json->Member(parent, name);
  // Reuse is what lets two writes under one name land in one object, such as the shared "param" of
  // combined comms.
  if (json->IsObject(item)) return item;
  return AddObject(json, parent, name);
}

void AddString(CommJsonTree* json, int32_t object, const char* name, const char* text) {
  json->Add(object, name, json->NewString(text));
}
// Numbers travel as double, which holds every 32-bit integer exactly, including a token read as
// int32_t.
void AddNumber(CommJsonTree* json, int32_t object, const char* name, double value) {
  json->Add(object, name, json->NewNumber(value));
}

// The result is a literal or commName itself, so it lives as long as the caller's name does. It is
// null for an unlisted method type, and BuildEnvelope then writes no "method" member.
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
// is where the comm's entries go (kCommJsonNone: nowhere). false: no room.
bool BuildEnvelope(QZWCOMMUNICATION* engine, CommMethod* method, const CommInfo* ci, CommJsonTree* json, int32_t* root,
                   int32_t* content) {
  *content = kCommJsonNone;
  // Only the first comm finds no root. Later ones add to the same object, which works because
  // CheckComms lets nothing but comms of type 2 combine.
  if (*root == kCommJsonNone) {
    *root = json->NewObject();
    if (*root == kCommJsonNone) return false;
  }
  int32_t r = *root;
  // Tested before the comm type, so a push body holds its entries alone, without "msg_id",
  // "method" or a wrapper object.
  if (IsPushComm(ci->acName)) {
    *content = r;
    return true;
  }
  switch (ci->iCommType) {
    case 0:
    case 1:
      *content = r;
      AddNumber(json, r, "msg_id", ci->iMsgId);
      if (engine->iProtocol == kMsgIdProtocol) AddNumber(json, r, "seq", method->seq);
      if (ci->iCommType == 1) {
        // The same token field is read in two ways: as text cut to QZWCOMM_TOKEN_SIZE - 1
        // characters here, or as a binary number in the other branch.
        if (engine->iProtocol == kMsgIdProtocol) {
          char token[QZWCOMM_TOKEN_SIZE];
          snprintf(token, sizeof(token), "%s", engine->token);
          AddString(json, r, "token", token);
        } else {
          int32_t number = 0;
          // The first four bytes are taken in the byte order of the host; on a little-endian one,
          // 01 02 00 00 gives 513. memcpy avoids a misaligned read from the character array.
          memcpy(&number, engine->token, sizeof(number));
          AddNumber(json, r, "token", number);
        }
      }
      return true;
    case 2: {
      // The first comm writes the word and combined comms after it leave it alone. Under
      // QZWCOMM_METHOD_NAME the word is thus the first comm's name.
      if (json->Member(r, "method") == kCommJsonNone) {
        const char* word = MethodWord(method->iMethodType, ci->acName);
        if (word != nullptr) AddString(json, r, "method", word);
      }
      // A forward or ring body keeps its entries beside "method". Otherwise a set on comm "x"
      // gives {"method":"set","x":{...}}, while QZWCOMM_METHOD_NAME gives
      // {"method":"x","param":{...}}.
      if (method->iMethodType == QZWCOMM_METHOD_FORWARD || IsRingChannel(engine)) {
        *content = r;
      } else {
        *content = ObjectMember(json, r, method->iMethodType == QZWCOMM_METHOD_NAME ? "param" : ci->acName);
      }
      return *content != kCommJsonNone;
    }
    case 4:
      // Returning true with no content is not a failure. Groups and array keys of this comm are
      // then skipped, while its plain keys still go out, because WriteKey puts those of type 4 in
      // the root.
      if (strcmp(ci->acName, "query_mobileInfo") == 0) return true;
      *content = AddObject(json, r, "data");
      return *content != kCommJsonNone;
    case 5:
    case 6:
    case 7:
      *content = r;
      return true;
    default:
      // Any type not listed above lands here and becomes {"method":name,"params":{...}}.
      AddString(json, r, "method", ci->acName);
      *content = AddObject(json, r, "params");
      return *content != kCommJsonNone;
  }
}

// What the Write functions need for one comm, built afresh by BuildRequestTree after BuildEnvelope
// has set root and content. It owns nothing, so values must outlive it.
struct CommWrite {
  QZWCOMMUNICATION* engine;
  CommMethod* method;
  const CommInfo* ci;
  int commIdx;
  // Position e of key, firstSub and lastSub describes one entry. A negative firstSub marks a plain
  // key; otherwise key[e] is a group index and the two bounds select a stretch of subKeys.
  const CommEntryList* list;
  int32_t root;
  // Can be kCommJsonNone, so code that adds to it for general comms tests it first.
  int32_t content;
  CommGatheredValues* values;  // the method's request values
  CommJsonTree* json;          // values->Json(), where the body is built
};

// The listed sub-keys of entry e at one instance into obj.
void WriteListedSubkeys(const CommWrite& w, int e, int instance, int32_t obj) {
  // The range includes both ends: firstSub 2 and lastSub 4 write the sub-keys at positions 2, 3
  // and 4.
  int first = w.list->firstSub[e];
  int last = w.list->lastSub[e];
  // Keeps p inside subKeys. A last below first passes this test but runs the loop zero times.
  if (first < 0 || last >= QZWCOMM_MAX_SUBKEYS) return;
  for (int p = first; p <= last; ++p) {
    Tag t = {w.commIdx, w.list->key[e], w.list->subKeys[p], instance, -1, -1, -1};
    // The result is not looked at, so a sub-key that cannot be written does not stop the ones
    // after it.
    CommWriteEntry(w.engine, w.values, &t, obj, 0);
  }
}

// Device rows named by the instance of the first listed sub-key; negative
// instances name no row.
std::vector<int> NamedInstances(const CommWrite& w, int e) {
  std::vector<int> rows;
  // Only the first listed sub-key decides which rows exist, so a row must have a value for it to
  // be sent by a set or an add.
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
  // The 16 extra bytes cover "_", the longest int of 11 characters and the terminator, 13 in all.
  char name[COMM_NAME_SIZE + 16];
  switch (w.method->iMethodType) {
    case QZWCOMM_METHOD_GET:
      // A get sends the group's name and none of its listed sub-keys. Values stored for them stay
      // in the page until CreateJSONRoot removes the comm's leftovers.
      AppendName(w.json, w.content, group->iIsArray != 0 ? "table" : "name", group->acName);
      return;
    case QZWCOMM_METHOD_SET: {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON find Group: [%s][%d]\n", (void*)engine, group->acName, g);
      if (group->iIsArray == 0) {
        int32_t obj = ObjectMember(w.json, w.content, group->acName);
        // Instance -1 stands for no row, as the group is a single object.
        if (obj != kCommJsonNone) WriteListedSubkeys(w, e, -1, obj);
        return;
      }
      std::vector<int> rows = NamedInstances(w, e);
      // Without a named row this group is left out, but the other entries of the body are still
      // written.
      if (rows.empty()) {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON find Instance Name invalid: [%s][%d]\n", (void*)engine,
                      group->acName, g);
        return;
      }
      // Every row that was set goes out, each under its own name.
      for (int n : rows) {
        // Rows become separate members, not array elements: rows 1 and 3 of group "x" give
        // "x_1":{...} and "x_3":{...}.
        snprintf(name, sizeof(name), "%s_%d", group->acName, n);
        int32_t obj = ObjectMember(w.json, w.content, name);
        if (obj != kCommJsonNone) WriteListedSubkeys(w, e, n, obj);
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
      // The add form has one "name" and one "para", so it is filled from the first named row.
      snprintf(name, sizeof(name), "%s_%d", group->acName, rows.front());
      AddString(w.json, w.content, "table", group->acName);
      AddString(w.json, w.content, "name", name);
      int32_t para = AddObject(w.json, w.content, "para");
      if (para != kCommJsonNone) WriteListedSubkeys(w, e, rows.front(), para);
      return;
    }
    case QZWCOMM_METHOD_DELETE: {
      // A delete takes its rows from the caller's instances list, not from stored values. The list
      // ends at -1, so a -1 in front means there is nothing to delete.
      if (group->iIsArray == 0 || w.list->instances[0] == -1) {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON find Group invalid: [%s][%d]\n", (void*)engine, group->acName, g);
        return;
      }
      int32_t array = ArrayMember(w.json, w.content, "name");
      if (array == kCommJsonNone) return;
      // The size test comes first because a completely filled list has no closing -1. Instances 2,
      // 5, -1 of group "x" append "x_2" and "x_5" to "name".
      for (int j = 0; j < QZWCOMM_MAX_INSTANCES && w.list->instances[j] != -1; ++j) {
        snprintf(name, sizeof(name), "%s_%d", group->acName, w.list->instances[j]);
        w.json->Add(array, nullptr, w.json->NewString(name));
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
  // A group named "null" gets no object of its own: its sub-keys are written straight into the
  // content.
  if (strcmp(group->acName, "null") == 0) {
    if (w.content != kCommJsonNone) WriteListedSubkeys(w, e, -1, w.content);
    return;
  }
  int type = w.ci->iCommType;
  int32_t parent = (type >= 5 && type <= 7) ? w.root : w.content;
  if (parent == kCommJsonNone) return;
  if (group->iIsArray == 0) {
    int32_t obj = ObjectMember(w.json, parent, group->acName);
    if (obj != kCommJsonNone) WriteListedSubkeys(w, e, -1, obj);
    return;
  }
  int32_t array = w.json->NewArray();
  // The array is attached before any row is written, so a group without rows still goes out as an
  // empty array.
  if (w.json->Add(parent, group->acName, array) != 0) return;
  for (int n : CommGroupRows(engine, w.values, w.commIdx, g, group, true)) {
    int32_t row = w.json->NewObject();
    if (row == kCommJsonNone) return;
    WriteListedSubkeys(w, e, n, row);
    // The row is added even when none of its sub-keys wrote anything, which keeps the array
    // positions in step with the rows.
    w.json->Add(array, nullptr, row);
  }
}

void WriteKey(const CommWrite& w, int e) {
  const CommEntry* entry = w.engine->config->GetKeyEntry(w.commIdx, w.list->key[e]);
  if (entry == nullptr) return;
  int type = w.ci->iCommType;
  // This branch leaves before CommWriteEntry, so a value stored for the key is not sent; only its
  // name is.
  if (type == 2 && w.method->iMethodType == QZWCOMM_METHOD_GET && !IsRingChannel(w.engine) &&
      entry->iOutFormat == COMM_OUT_EMBEDDED_JSON) {
    // A device "get" of a JSON-valued key asks for it by name.
    AppendName(w.json, w.content, entry->iArrayCount != 0 ? "table" : "name", entry->acName);
    return;
  }
  int32_t container = kCommJsonNone;
  if (entry->iArrayCount != 0) {
    int32_t parent = (type >= 5 && type <= 7) ? w.root : w.content;
    if (parent == kCommJsonNone) return;
    container = w.json->NewArray();
    // As with groups, the array is attached first and goes out empty when no value is stored. The
    // member name comes from CommWireName, whereas the get branch above uses acName.
    if (w.json->Add(parent, CommWireName(entry), container) != 0) return;
  } else {
    // For type 4 the plain keys go beside "data" in the root, while array keys and groups go
    // inside it. For types 5 to 7 the content is the root anyway.
    container = (type >= 4 && type <= 7) ? w.root : w.content;
  }
  if (container == kCommJsonNone) return;
  Tag t = CommKeyTag(w.commIdx, w.list->key[e]);
  CommWriteEntry(w.engine, w.values, &t, container, 0);
}

void WriteCommEntries(const CommWrite& w) {
  // The count is cut to the size of the fixed arrays in the list before it is used as an index.
  int count = std::min(w.list->count, (int32_t)QZWCOMM_MAX_ENTRIES);
  // The range test relies on get, set, add and delete having neighbouring values. Do, forward and
  // name methods, and ring channels, use the general group form instead.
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

// Null without a config or without comms, which is also the case for the bare get.
const char* FirstCommName(const QZWCOMMUNICATION* engine, const CommMethod* method) {
  if (engine->config == nullptr || method->iRequestCommNum <= 0) return nullptr;
  return engine->config->GetCommName(method->commIdx[0]);
}

}  // namespace

// Mirrors WriteDeviceGroup, where get and delete write group or row names and no sub-key values. A
// change to those two cases there must be matched here.
bool CommBodyNamesGroupsOnly(const QZWCOMMUNICATION* engine, int commType, int methodType) {
  return engine != nullptr && commType == 2 && !IsRingChannel(engine) &&
         (methodType == QZWCOMM_METHOD_GET || methodType == QZWCOMM_METHOD_DELETE);
}

namespace {

// kCommsWritten means the comms passed the check and can be built, not that a body exists already.
// kCommsBareGet selects the fixed body without comms.
enum CommsCheck { kCommsRefused = -1, kCommsWritten = 0, kCommsBareGet = 1 };

// Whether the method's comms make a body; checked before any value is
// taken, so a refused method leaves its request values in place.
CommsCheck CheckComms(const CommMethod* method, QZWCOMMUNICATION* engine) {
  int count = method->iRequestCommNum;
  if (count == 0 && engine->config != nullptr && (engine->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_SLP) != 0 &&
      method->iMethodType == QZWCOMM_METHOD_GET) {
    // A device's combined get that names no module (a device whose
    // capabilities are not known yet) still goes out, as the bare get; the
    // device's answer says what it makes of it.
    return kCommsBareGet;
  }
  // The upper bound protects commIdx and entries, which BuildRequestTree indexes by the same count
  // without testing again.
  if (engine->config == nullptr || count <= 0 || count > QZWCOMM_MAX_METHOD_COMMS) {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Comm is null, create json error\n", (void*)engine);
    return kCommsRefused;
  }
  int firstType = -1;
  for (int i = 0; i < count; ++i) {
    const CommInfo* ci = engine->config->GetComm(method->commIdx[i]);
    if (ci == nullptr) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Comm is null, create json error\n", (void*)engine);
      return kCommsRefused;
    }
    // Types 2, 2 pass, while 2, 5 and 5, 2 are both refused, since the first type and each later
    // one must be 2. A single comm may have any type.
    if (i == 0) firstType = ci->iCommType;
    // Only device comms combine into one request.
    if (i > 0 && (ci->iCommType != 2 || firstType != 2)) {
      if (ci->iCommType == 0 || ci->iCommType == 1) {
        CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): The commtype not support the combo request !\n", (void*)engine);
      } else {
        CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): The commtype not support the combo request!\n", (void*)engine);
      }
      return kCommsRefused;
    }
  }
  return kCommsWritten;
}

// The body's tree in values->Json() (the comms checked by CheckComms); the
// values written are taken out of the page. The root, or kCommJsonNone.
int32_t BuildRequestTree(CommsCheck check, CommMethod* method, QZWCOMMUNICATION* engine, CommGatheredValues* values) {
  CommJsonTree* json = &values->Json();
  int32_t root = kCommJsonNone;
  // No comm is visited here, so the body is exactly {"method":"get"}.
  if (check == kCommsBareGet) {
    root = json->NewObject();
    if (root != kCommJsonNone) AddString(json, root, "method", "get");
    return root;
  }
  for (int i = 0; i < method->iRequestCommNum; ++i) {
    const CommInfo* ci = engine->config->GetComm(method->commIdx[i]);
    int32_t content = kCommJsonNone;
    // The comm pointer is not tested because CheckComms has already resolved each index. A failure
    // gives up the whole tree, not just this comm.
    if (!BuildEnvelope(engine, method, ci, json, &root, &content)) return kCommJsonNone;
    // Must follow BuildEnvelope, which fills in root and content. The root is the same for all
    // comms of the method, the content is found anew for each.
    CommWrite w = {engine, method, ci, method->commIdx[i], &method->entries[i], root, content, values, json};
    WriteCommEntries(w);
  }
  return root;
}

// A body printed by this engine read back as a cJSON tree (null when none).
cJSON* AsCJSON(const std::string& text) { return text.empty() ? nullptr : cJSON_Parse(text.c_str()); }

}  // namespace

// On success the caller owns *rootOut and frees it with cJSON_Delete; after the argument check, a
// failure leaves it null. Unlike CreateJSONRoot it adds no ring wrapper, "id" or length prefix and
// does not call RemoveComm.
int Create_JSON(cJSON** rootOut, CommMethod* method, QZWCOMMUNICATION* engine) {
  if (rootOut == nullptr || method == nullptr || engine == nullptr) return -1;
  *rootOut = nullptr;
  CommsCheck check = CheckComms(method, engine);
  if (check == kCommsRefused) return -1;
  std::string text;
  {
    // The block ends the hold on the page before the text is parsed into a cJSON tree. The text
    // has to be printed inside it, because the engine's tree belongs to values.
    CommGatheredValues values(&engine->requestPage, method->iCommID);
    int32_t root = BuildRequestTree(check, method, engine, &values);
    if (root == kCommJsonNone || values.Json().Print(root, &text) != 0) return -1;
  }
  *rootOut = AsCJSON(text);
  return *rootOut != nullptr ? 0 : -1;
}

// The buffer must have room for QZWCOMM_BUFFER_SIZE bytes. RequestTextLength afterwards tells how
// many of them to send.
int CreateJSONRoot(char* buffer, CommMethod* method, QZWCOMMUNICATION* engine) {
  if (buffer == nullptr || method == nullptr || engine == nullptr) return -1;
  const char* first = FirstCommName(engine, method);
  if (first != nullptr && strcmp(first, "heartbeat") == 0) {
    // A fixed frame with its own two-byte length of 1 before 'H', whatever method->push says.
    // RequestTextLength knows it as 3 bytes.
    buffer[0] = 0;
    buffer[1] = 1;
    buffer[2] = 'H';
    buffer[3] = '\0';
    return 0;
  }
  bool push = method->push != 0;
  // Printed into a room of this thread's, kept from one request to the
  // next; the values stay locked in the page until the text is printed.
  static thread_local std::string printRoom;
  std::string& text = printRoom;
  text.clear();
  CommsCheck check = CheckComms(method, engine);
  int32_t tree = kCommJsonNone;
  if (check != kCommsRefused) {
    CommGatheredValues values(&engine->requestPage, method->iCommID);
    CommJsonTree* json = &values.Json();
    tree = BuildRequestTree(check, method, engine, &values);
    // The finished body becomes "params" of a new root, as in
    // {"type":"request","seq":7,"params":{...}}. A notification has no "seq".
    if (tree != kCommJsonNone && IsRingChannel(engine)) {
      int32_t wrapper = json->NewObject();
      if (push) {
        AddString(json, wrapper, "type", "notification");
      } else {
        AddString(json, wrapper, "type", "request");
        AddNumber(json, wrapper, "seq", method->seq);
      }
      tree = json->Add(wrapper, "params", tree) == 0 ? wrapper : kCommJsonNone;
      push = false;  // the ring frames its texts itself
    } else if (tree != kCommJsonNone && push && !IsPushComm(first)) {
      AddNumber(json, tree, "id", method->iCommID);
    }
    if (tree != kCommJsonNone && json->Print(tree, &text) != 0) tree = kCommJsonNone;
  }
  // The tree itself ended with values above; from here on the index only tells whether printing
  // succeeded.
  if (tree == kCommJsonNone) {
    if (first != nullptr) CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): CreateJSONRoot failed, %p\n", (void*)engine, (void*)method);
    return -1;
  }
  size_t length = text.size();
  // A push needs two length bytes and the terminator, hence 3 less than the buffer; a plain body
  // needs only the terminator.
  size_t room = push ? (size_t)QZWCOMM_BUFFER_SIZE - 3 : (size_t)QZWCOMM_BUFFER_SIZE - 1;
  if (length > room) {
    // The text itself holds request values: only its size is logged.
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Json: %zu bytes, overflow\n", (void*)engine, length);
    return -1;
  }
  if (push) {
    // The length goes high byte first and counts neither itself nor the terminator: 300 bytes give
    // 1 and 44.
    buffer[0] = (char)((length >> 8) & 0xff);
    buffer[1] = (char)(length & 0xff);
    memcpy(buffer + 2, text.c_str(), length + 1);
  } else {
    // The extra byte copies the terminator, which RequestTextLength needs to find the end of a
    // body without a prefix.
    memcpy(buffer, text.c_str(), length + 1);
  }
  // Clears what the body did not take, such as values of a get that sent only names, so they do
  // not stay under this iCommID. The failure returns above skip this step.
  engine->requestPage.RemoveComm(method->iCommID);
  return 0;
}

// Call it after CreateJSONRoot has filled the buffer, with the method's push flag and the engine's
// protocol unchanged, since those choose how the buffer is read.
int RequestTextLength(const char* buffer, const CommMethod* method, const QZWCOMMUNICATION* engine) {
  if (buffer == nullptr || method == nullptr || engine == nullptr) return -1;
  const char* first = FirstCommName(engine, method);
  if (first != nullptr && strcmp(first, "heartbeat") == 0) return 3;
  if (method->push != 0 && !IsRingChannel(engine)) {
    // The casts keep bytes above 127 from turning negative. Bytes 1 and 44 give 2 + 300 = 302,
    // prefix included.
    return 2 + (((unsigned char)buffer[0] << 8) | (unsigned char)buffer[1]);
  }
  return (int)strnlen(buffer, QZWCOMM_BUFFER_SIZE);
}

int WriteEntryJson(int commId, const Tag* tag, cJSON* container, QZWCOMMUNICATION* engine) {
  if (engine == nullptr) return -1;
  bool array = cJSON_IsArray(container) != 0;
  std::string text;
  int rc = -1;
  {
    CommGatheredValues values(&engine->requestPage, commId);
    CommJsonTree& json = values.Json();
    // The holder has the same kind as the caller's container, so the entry is written with or
    // without a member name just as it would be there.
    int32_t holder = array ? json.NewArray() : json.NewObject();
    // A null container is refused before any value is taken from the page.
    rc = container != nullptr ? CommWriteEntry(engine, &values, tag, holder, 0) : -1;
    if (rc == 0) json.Print(holder, &text);
  }
  if (rc != 0) return rc;
  // What was written moves into the caller's tree, in order.
  cJSON* written = AsCJSON(text);
  // Detaching the first child each time keeps the order and ends when none is left, so the final
  // delete frees only the emptied holder.
  while (written != nullptr && written->child != nullptr) {
    cJSON* item = cJSON_DetachItemViaPointer(written, written->child);
    if (array) {
      cJSON_AddItemToArray(container, item);
    } else {
      // Passing the item's own name works because cJSON copies the key before it frees the old
      // one.
      cJSON_AddItemToObject(container, item->string, item);
    }
  }
  cJSON_Delete(written);
  return 0;
}

namespace {

// Returns 0 with the text in out, 1 when there is no value or the entry is a table, and -1 when
// the tag has no entry. out changes only on 0.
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
  // Each value overwrites the one before, so out and encoded end up describing the last one
  // picked.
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
  // Comes after the loop because the conversions read the picked values; all of them are released,
  // not just the one returned.
  CommReleasePicked(gathered, values);
  return 0;
}

}  // namespace

int GetValue(int commId, const Tag* tag, std::string* out, QZWCOMMUNICATION* engine, int* encoded) {
  if (engine == nullptr || out == nullptr) return -1;
  CommGatheredValues values(&engine->requestPage, commId);
  return GetValueOf(&values, tag, out, engine, encoded);
}

// Returns 0 in every case, so the caller learns from out whether there is a query. Null arguments
// or a missing config leave out as it was.
int CreateQueryString(CommMethod* method, std::string* out, QZWCOMMUNICATION* engine) {
  if (method == nullptr || out == nullptr || engine == nullptr || engine->config == nullptr) return 0;
  out->clear();
  CommGatheredValues values(&engine->requestPage, method->iCommID);
  int count = std::min(method->iRequestCommNum, (int32_t)QZWCOMM_MAX_METHOD_COMMS);
  for (int i = 0; i < count; ++i) {
    int commIdx = method->commIdx[i];
    if (engine->config->GetComm(commIdx) == nullptr) {
      CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): Comm is null, create json error\n", (void*)engine);
      // Ends the loop but keeps the parameters already collected from earlier comms.
      break;
    }
    const CommEntryList* list = &method->entries[i];
    int entries = std::min(list->count, (int32_t)QZWCOMM_MAX_ENTRIES);
    for (int e = 0; e < entries; ++e) {
      // Groups, and array keys below, have no form in a query and are passed over.
      if (list->firstSub[e] >= 0) continue;
      const CommEntry* entry = engine->config->GetKeyEntry(commIdx, list->key[e]);
      if (entry == nullptr || entry->iArrayCount != 0) continue;
      Tag t = CommKeyTag(commIdx, list->key[e]);
      std::string value;
      // Set when the converted text is already percent-encoded; encoding it again would turn "%20"
      // into "%2520".
      int encoded = 0;
      // A key without a value leaves no trace, not even an empty "name=". The separator depends on
      // out being empty, so the first key that has a value gets the "?".
      if (GetValueOf(&values, &t, &value, engine, &encoded) != 0) continue;
      *out += out->empty() ? "?" : "&";
      *out += entry->acName;
      *out += "=";
      *out += encoded != 0 ? value : CommPercentEncode(value);
    }
  }
  return 0;
}
