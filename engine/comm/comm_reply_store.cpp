// Reply value store.
#include "engine/comm/comm_reply_store.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <cjson/cJSON.h>

#include <string>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/comm_member_match.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/util_text.h"
#include "vms-libs/util/qzwlog.h"

namespace {

bool DeviceProtocol(const QZWCOMMUNICATION* engine) {
  return (engine->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_SLP) != 0;
}

const CommEntry* EntryOfTag(const Tag* tag, const QZWCOMMUNICATION* engine) {
  const CommEntry* entry = nullptr;
  engine->GetEntryByTag(&entry, tag);
  return entry;
}

// How many items of an array the entry (or group) keeps.
int32_t ArrayCap(int32_t count) { return count > COMM_REPLY_MAX_ARRAY ? count : COMM_REPLY_MAX_ARRAY; }

// Whether item number index of an array is past the cap (logged once, at
// the first item left out).
bool PastCap(int32_t index, int32_t cap, const char* name, const QZWCOMMUNICATION* engine) {
  if (index < cap) return false;
  if (index == cap) {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): reply array [%s] longer than %d items, the rest is left out\n",
                  (const void*)engine, name, cap);
  }
  return true;
}

// URL-decoded copy of text, cut to limit bytes (COMM_REPLY_TEXT_SIZE - 1
// unless the entry allows more). The copy is made in the object itself when
// the text fits it (decoding never makes a text longer), else on the heap;
// a text with nothing to decode or cut is the text itself.
class DecodedText {
 public:
  explicit DecodedText(const char* text, size_t limit = COMM_REPLY_TEXT_SIZE - 1) {
    // Most texts hold nothing to decode and fit: they are used as they are.
    size_t length = strcspn(text, "%+");
    if (text[length] == '\0' && length <= limit) {
      text_ = text;
      return;
    }
    length += strlen(text + length);
    char* out = room_;
    if (length >= sizeof(room_)) {
      heap_.assign(length + 1, '\0');
      out = &heap_[0];
    }
    UrlDecode(text, out);
    if (strlen(out) > limit) out[limit] = '\0';
    text_ = out;
  }
  DecodedText(const DecodedText&) = delete;
  DecodedText& operator=(const DecodedText&) = delete;
  const char* c_str() const { return text_; }

 private:
  char room_[COMM_REPLY_TEXT_SIZE];
  std::string heap_;
  const char* text_;
};

// The row number of a member named "<group>_<n>": the digits after the last
// "_" of the name's first 48 characters; fallback when there are none.
int32_t RowSuffix(const char* name, int32_t fallback) {
  if (name == nullptr) return fallback;
  size_t n = strnlen(name, COMM_NAME_SIZE);
  const char* last = nullptr;
  for (size_t i = 0; i < n; ++i) {
    if (name[i] == '_') last = name + i;
  }
  if (last == nullptr || !isdigit((unsigned char)last[1])) return fallback;
  int64_t value = 0;
  for (const char* p = last + 1; p < name + n && isdigit((unsigned char)*p); ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) return fallback;
  }
  return (int32_t)value;
}

// Six groups of two hex digits joined by sep (0: no separator), nothing else.
bool ParseMac(const char* text, char sep, int64_t* out) {
  size_t expected = sep != 0 ? 17 : 12;
  if (strlen(text) != expected) return false;
  int64_t value = 0;
  const char* p = text;
  for (int g = 0; g < 6; ++g) {
    if (g > 0 && sep != 0) {
      if (*p != sep) return false;
      ++p;
    }
    int32_t hi = HexDigitValue((unsigned char)p[0]);
    int32_t lo = HexDigitValue((unsigned char)p[1]);
    if (hi < 0 || lo < 0) return false;
    value = (value << 8) | (hi << 4) | lo;
    p += 2;
  }
  *out = value;
  return true;
}

// "%d.%d.%d.%d"; a missing part counts 0.
int32_t ParseIpv4(const char* text) {
  uint32_t parts[4] = {0, 0, 0, 0};
  const char* p = text;
  for (int i = 0; i < 4 && *p; ++i) {
    char* end = nullptr;
    long v = strtol(p, &end, 10);
    if (end == p) break;
    parts[i] = (uint32_t)v & 0xFFu;
    p = end;
    if (*p != '.') break;
    ++p;
  }
  return (int32_t)((parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3]);
}

int64_t ParseInt64Text(const char* text) {
  long long v = strtoll(text, nullptr, 10);
  return (int64_t)v;  // strtoll clamps out-of-range texts
}

// The members of row for the subkeys of group (tag names the group): for
// each subkey read from replies, the member of its name, or null.
CommMemberMatch RowItems(const Tag& tag, const CommGroup* group, const cJSON* row, const QZWCOMMUNICATION* engine) {
  return CommMemberMatch(engine->config, COMM_NAME_SUBKEY, tag.iCommIdx, tag.iKeyIdx, group->pSubkey,
                         group->pSubkey != nullptr ? group->iNumSubkey : 0, row);
}

int32_t StoreRowSubkeys(int32_t commId, Tag tag, const CommGroup* group, const cJSON* row, QZWCOMMUNICATION* engine) {
  CommMemberMatch items = RowItems(tag, group, row, engine);
  for (int32_t s = 0; s < group->iNumSubkey; ++s) {
    const cJSON* item = items.Of(s);
    if (item == nullptr) continue;
    tag.iSubkeyIdx = s;
    engine->StoreReplyItem(commId, &tag, item);
  }
  return 0;
}

// Type 7: the rows of the entry's table group.
int32_t StoreTable(int32_t commId, const Tag* tag, const CommEntry* entry, const cJSON* json,
                   QZWCOMMUNICATION* engine) {
  const CommGroup* group = engine->config->GetGroup(tag->iCommIdx, entry->iTableGroup);
  if (group == nullptr) return -1;
  Tag t = *tag;
  t.iKeyIdx = entry->iTableGroup;
  if (group->iIsArray) {
    int32_t h = 0;
    int32_t cap = ArrayCap(group->iIsArray);
    for (const cJSON* row = json->child; row != nullptr; row = row->next, ++h) {
      if (PastCap(h, cap, group->acName, engine)) break;
      t.iInstanceIdx = h;
      StoreRowSubkeys(commId, t, group, row, engine);
    }
  } else {
    StoreRowSubkeys(commId, t, group, json, engine);
  }
  return -1;
}

}  // namespace

int64_t CommJsonToInt64(const cJSON* item) {
  if (item == nullptr) return 0;
  if (cJSON_IsNumber(item)) {
    double d = trunc(item->valuedouble);
    if (d != d) return 0;
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return (int64_t)d;
  }
  return cJSON_IsTrue(item) ? 1 : 0;
}

int32_t CommJsonToInt32(const cJSON* item) {
  int64_t v = CommJsonToInt64(item);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

int QZWCOMMUNICATION::StoreReplyValue(int commId, const Tag* tag, const cJSON* json) {
  QZWCOMMUNICATION* engine = this;
  if (tag == nullptr || json == nullptr) return -1;
  const CommEntry* entry = EntryOfTag(tag, engine);
  if (entry == nullptr) return -1;
  CommValuePage* page = &engine->replyPage;
  const char* text = cJSON_GetStringValue(json);
  switch (entry->iType) {
    case QZWCOMM_ENTRY_TYPE_C: {
      if (entry->iInFormat == COMM_IN_JSON_TEXT) {
        char* printed = cJSON_PrintUnformatted(json);
        if (printed == nullptr) return -1;
        return page->PutOwnedPointer(commId, printed, tag);
      }
      if (DeviceProtocol(engine)) {
        // A text the schema allows longer than the usual room (a forwarded
        // reply carried whole in one value) keeps its length, up to a request
        // buffer: cut, it would not parse.
        size_t limit = COMM_REPLY_TEXT_SIZE - 1;
        if (entry->llMax > (int64_t)limit) limit = (size_t)std::min<int64_t>(entry->llMax, QZWCOMM_BUFFER_SIZE - 1);
        if (text != nullptr) return page->PutString(commId, DecodedText(text, limit).c_str(), tag);
        char* printed = cJSON_PrintUnformatted(json);
        if (printed == nullptr) return -1;
        int32_t r;
        {
          DecodedText decoded(printed);
          r = page->PutString(commId, decoded.c_str(), tag);
        }
        cJSON_free(printed);
        return r;
      }
      return page->PutString(commId, text != nullptr ? text : "", tag);
    }
    case QZWCOMM_ENTRY_TYPE_B: {
      int32_t value;
      if (entry->iInFormat == COMM_IN_JSON_BOOL || text == nullptr) {
        value = CommJsonToInt32(json);
      } else {
        value = strcmp(text, entry->aacValueName[0]) == 0 ? 0 : 1;
      }
      return page->PutInt(commId, value, tag);
    }
    case QZWCOMM_ENTRY_TYPE_E: {
      if (cJSON_IsNumber(json)) return page->PutInt(commId, CommJsonToInt32(json), tag);
      if (text == nullptr) return -1;
      // The decoded text up to its first blank is the name.
      DecodedText decoded(text);
      const char* name = decoded.c_str();
      size_t length = strcspn(name, " ");
      int64_t count = entry->llMax < COMM_MAX_VALUE_NAMES ? entry->llMax : COMM_MAX_VALUE_NAMES;
      for (int32_t i = 0; i < count; ++i) {
        const char* candidate = entry->aacValueName[i];
        if (strncmp(name, candidate, length) == 0 && candidate[length] == '\0') return page->PutInt(commId, i, tag);
      }
      return -1;
    }
    case QZWCOMM_ENTRY_TYPE_I:
      return page->PutInt(commId, text != nullptr ? ParseIntText(text) : CommJsonToInt32(json), tag);
    case QZWCOMM_ENTRY_TYPE_P:
      if (text == nullptr) return -1;
      return page->PutInt(commId, ParseIpv4(text), tag);
    case QZWCOMM_ENTRY_TYPE_M: {
      int64_t mac = 0;
      bool ok = false;
      if (text != nullptr) {
        ok = ParseMac(DecodedText(text).c_str(), ':', &mac) || ParseMac(text, '-', &mac) || ParseMac(text, 0, &mac);
      }
      if (!ok) {
        CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): GetValue type mac error\n", (void*)engine);
        return -1;
      }
      return page->PutLong(commId, mac, tag);
    }
    case QZWCOMM_ENTRY_TYPE_L:
      return page->PutLong(commId, text != nullptr ? ParseInt64Text(text) : CommJsonToInt64(json), tag);
    case QZWCOMM_ENTRY_TYPE_T:
      return StoreTable(commId, tag, entry, json, engine);
    default:
      return -1;
  }
}

int QZWCOMMUNICATION::StoreReplyItem(int commId, const Tag* tag, const cJSON* json) {
  QZWCOMMUNICATION* engine = this;
  if (tag == nullptr || json == nullptr) return -1;
  const CommEntry* entry = EntryOfTag(tag, engine);
  if (entry == nullptr) return -1;
  if (entry->iArrayCount == 0) return engine->StoreReplyValue(commId, tag, json);
  if (entry->iType != QZWCOMM_ENTRY_TYPE_T) {
    Tag t = *tag;
    bool inRow = tag->iInstanceIdx != -1;
    if (cJSON_IsArray(json)) {
      int32_t j = 0;
      int32_t cap = ArrayCap(entry->iArrayCount);
      for (const cJSON* e = json->child; e != nullptr; e = e->next, ++j) {
        if (PastCap(j, cap, entry->acName, engine)) break;
        if (inRow) {
          t.iSubInstanceIdx = j;
        } else {
          t.iInstanceIdx = j;
        }
        engine->StoreReplyValue(commId, &t, e);
      }
      return 0;
    }
    // A single item is element 0; inside a row it keeps the row.
    if (inRow) {
      t.iSubInstanceIdx = 0;
    } else {
      t.iInstanceIdx = 0;
    }
    return engine->StoreReplyValue(commId, &t, json);
  }
  // A table array: rows of the entry's table group.
  const CommGroup* group = engine->config->GetGroup(tag->iCommIdx, entry->iTableGroup);
  if (group == nullptr) return -1;
  Tag t = *tag;
  t.iKeyIdx = entry->iTableGroup;
  int32_t j = 0;
  int32_t cap = ArrayCap(entry->iArrayCount);
  for (const cJSON* row = json->child; row != nullptr; row = row->next, ++j) {
    if (PastCap(j, cap, entry->acName, engine)) break;
    int32_t suffix = group->iNamedRows ? RowSuffix(row->child != nullptr ? row->child->string : nullptr, j) : j;
    CommMemberMatch items = RowItems(t, group, row, engine);
    for (int32_t s = 0; s < group->iNumSubkey; ++s) {
      const cJSON* item = items.Of(s);
      if (item == nullptr) continue;
      t.iSubkeyIdx = s;
      // Row j is a sub-instance inside a row, else the instance itself, as
      // for array elements, so the getters find it either way.
      if (tag->iInstanceIdx != -1) {
        t.iSubInstanceIdx = j;
      } else {
        t.iInstanceIdx = j;
      }
      t.iSubkeyInstanceIdx = suffix;
      engine->StoreReplyValue(commId, &t, item);
    }
  }
  return 0;
}

int QZWCOMMUNICATION::StoreReplyGroupAt(int commId, int commIdx, int groupIdx, const cJSON* json) {
  QZWCOMMUNICATION* engine = this;
  if (json == nullptr || config == nullptr) return -1;
  const CommGroup* group = engine->config->GetGroup(commIdx, groupIdx);
  if (group == nullptr) return -1;
  Tag tag = CommKeyTag(commIdx, groupIdx);
  if (!group->iIsArray) return StoreRowSubkeys(commId, tag, group, json, engine);
  int32_t i = 0;
  int32_t cap = ArrayCap(group->iIsArray);
  for (const cJSON* element = json->child; element != nullptr; element = element->next, ++i) {
    if (PastCap(i, cap, group->acName, this)) break;
    const cJSON* row = element;
    int32_t suffix = i;
    if (DeviceProtocol(engine)) {
      const cJSON* first = element->child;
      if (first == nullptr) continue;  // no members, no values
      if (group->iNamedRows) suffix = RowSuffix(first->string, i);
      if (cJSON_IsObject(first)) row = first;  // the row wrapper
    }
    tag.iInstanceIdx = i;
    tag.iInstanceSuffix = suffix;
    StoreRowSubkeys(commId, tag, group, row, engine);
  }
  return 0;
}

int QZWCOMMUNICATION::StoreReplyGroup(int commId, const char* groupName, const char* commName, const cJSON* json) {
  if (json == nullptr || config == nullptr || groupName == nullptr || commName == nullptr) return -1;
  int32_t c = config->GetCommIdx(commName);
  if (c < 0) return -1;
  int32_t g = config->GetGroupIdx(groupName, c);
  if (g < 0) return -1;
  return StoreReplyGroupAt(commId, c, g, json);
}
