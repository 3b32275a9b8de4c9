// The request values of one entry into the JSON of a request.
#include "engine/comm/comm_request_entry.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int kMaxTableDepth = 8;  // tables name groups closed earlier, so this is never reached

// Adds item to container: as an element of an array, else as member name.
void AddTo(cJSON* container, const char* name, cJSON* item) {
  if (cJSON_IsArray(container)) {
    cJSON_AddItemToArray(container, item);
  } else {
    cJSON_AddItemToObject(container, name, item);
  }
}


// Every sub-key of the group at one instance into row.
void WriteAllSubkeys(QZWCOMMUNICATION* engine, CommGatheredValues* values, int commIdx, int groupIdx, const CommGroup* group,
                     int instance, cJSON* row, int depth) {
  for (int s = 0; s < group->iNumSubkey; ++s) {
    Tag t = {commIdx, groupIdx, s, instance, -1, -1, -1};
    CommWriteEntry(engine, values, &t, row, depth + 1);
  }
}

// A table entry: the rows of its group.
int WriteTable(QZWCOMMUNICATION* engine, CommGatheredValues* values, const Tag* tag, const CommEntry* entry, cJSON* container,
               int depth) {
  int g = entry->iTableGroup;
  const CommGroup* group = engine->config->GetGroup(tag->iCommIdx, g);
  if (group == nullptr) {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): [%s] table group missing from the schema\n", (void*)engine, entry->acName);
    return 0;
  }
  if (depth >= kMaxTableDepth) return 0;
  if (group->iIsArray != 0 && group->iNamedRows != 0) {
    std::vector<int> rows = CommGroupRows(engine, values, tag->iCommIdx, g, group, false);
    for (int n : rows) {
      if (n < 0) continue;
      cJSON* row = cJSON_CreateObject();
      if (row == nullptr) return -1;
      WriteAllSubkeys(engine, values, tag->iCommIdx, g, group, n, row, depth);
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
    std::vector<int> rows = CommGroupRows(engine, values, tag->iCommIdx, g, group, false);
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [%s] QZWCOMM_ENTRY_TYPE_T iNumInstance = %d\n", (void*)engine, entry->acName,
                  (int)rows.size());
    cJSON* array = cJSON_CreateArray();
    if (array == nullptr) return -1;
    for (int n : rows) {
      cJSON* row = cJSON_CreateObject();
      if (row == nullptr) break;
      WriteAllSubkeys(engine, values, tag->iCommIdx, g, group, n, row, depth);
      cJSON_AddItemToArray(array, row);
    }
    AddTo(container, group->acName, array);
    return 0;
  }
  CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [%s] QZWCOMM_ENTRY_TYPE_T iNumInstance = %d\n", (void*)engine, entry->acName, 1);
  cJSON* row = cJSON_CreateObject();
  if (row == nullptr) return -1;
  WriteAllSubkeys(engine, values, tag->iCommIdx, g, group, tag->iInstanceIdx, row, depth);
  AddTo(container, CommWireName(entry), row);
  return 0;
}

}  // namespace

const CommEntry* CommRequestEntryOf(const QZWCOMMUNICATION* engine, const Tag* tag) {
  if (engine->config == nullptr || tag == nullptr) return nullptr;
  if (tag->iSubkeyIdx < 0) return engine->config->GetKeyEntry(tag->iCommIdx, tag->iKeyIdx);
  return engine->config->GetSubkeyEntry(tag->iCommIdx, tag->iKeyIdx, tag->iSubkeyIdx);
}

CommGatheredValues::CommGatheredValues(CommValuePage* page, int commId) : page_(page), commId_(commId) {
  page_->Lock();
  CommPageWalk walk;
  walk.PageWalkBegin(page_);
  for (CommValue* s = walk.PageWalkCurrent(); s != nullptr; walk.PageWalkNext(), s = walk.PageWalkCurrent()) {
    if (s->iCommID != commId) continue;
    byEntry_[Key(s->tag.iCommIdx, s->tag.iKeyIdx, s->tag.iSubkeyIdx)].push_back(Item{walk.PageWalkCurrentPage(), s});
  }
}

CommGatheredValues::~CommGatheredValues() { page_->Unlock(); }

uint64_t CommGatheredValues::Key(int commIdx, int keyIdx, int subkeyIdx) {
  return ((uint64_t)(uint16_t)commIdx << 40) | ((uint64_t)(uint32_t)keyIdx << 16 & 0xFFFFFF0000ULL) |
         (uint64_t)(uint16_t)subkeyIdx;
}

const std::vector<CommGatheredValues::Item>* CommGatheredValues::Of(int commIdx, int keyIdx, int subkeyIdx) const {
  auto it = byEntry_.find(Key(commIdx, keyIdx, subkeyIdx));
  return it != byEntry_.end() ? &it->second : nullptr;
}

void CommGatheredValues::Release(const Item& item) { page_->ReleaseSlot(item.page, item.slot); }

// Takes the request values of the tag's entry: for a single entry those at
// the tag's instance; for an array entry all elements (tag instance -1) or
// the elements of the tag's row; elements in element order.
std::vector<CommPickedValue> CommTakeValues(CommGatheredValues* values, const Tag* tag, const CommEntry* entry) {
  std::vector<CommPickedValue> out;
  const std::vector<CommGatheredValues::Item>* items = values->Of(tag->iCommIdx, tag->iKeyIdx, tag->iSubkeyIdx);
  if (items == nullptr) return out;
  bool array = entry->iArrayCount != 0;
  bool text = entry->iType == QZWCOMM_ENTRY_TYPE_C;
  for (const CommGatheredValues::Item& item : *items) {
    const CommValue* s = item.slot;
    if (s->iCommID != values->CommId()) continue;  // taken already
    if ((!array || tag->iInstanceIdx >= 0) && s->tag.iInstanceIdx != tag->iInstanceIdx) continue;
    CommPickedValue p;
    p.tag = s->tag;
    p.i = s->value.i;
    p.ll = s->value.ll;
    if (text) p.text = s->iOnHeap ? s->value.pcHeap : s->value.ac;
    out.push_back(p);
    values->Release(item);
  }
  // Slots are reused in any order, so page order is not the order of setting.
  std::stable_sort(out.begin(), out.end(), [](const CommPickedValue& a, const CommPickedValue& b) {
    if (a.tag.iInstanceIdx != b.tag.iInstanceIdx) return a.tag.iInstanceIdx < b.tag.iInstanceIdx;
    return a.tag.iSubInstanceIdx < b.tag.iSubInstanceIdx;
  });
  return out;
}

// The distinct instance numbers (ascending) of the stored request values of
// one group sub-key; the values stay.
std::vector<int> CommStoredInstances(const CommGatheredValues* values, int commIdx, int groupIdx, int subIdx) {
  std::vector<int> out;
  const std::vector<CommGatheredValues::Item>* items = values->Of(commIdx, groupIdx, subIdx);
  if (items == nullptr) return out;
  for (const CommGatheredValues::Item& item : *items) {
    if (item.slot->iCommID == values->CommId()) out.push_back(item.slot->tag.iInstanceIdx);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The rows of an array group: the instances of the first sub-key, in schema
// order, that has stored values.
std::vector<int> CommGroupRows(const QZWCOMMUNICATION* engine, const CommGatheredValues* values, int commIdx,
                               int groupIdx, const CommGroup* group, bool logTries) {
  for (int s = 0; s < group->iNumSubkey; ++s) {
    std::vector<int> rows = CommStoredInstances(values, commIdx, groupIdx, s);
    if (logTries) {
      CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): Create_JSON Group: [%s], Subkey: [%s], NumInstance: [%d]\n", (void*)engine,
                    group->acName, group->pSubkey[s].acName, (int)rows.size());
    }
    if (!rows.empty()) return rows;
  }
  return std::vector<int>();
}

int CommWriteEntry(QZWCOMMUNICATION* engine, CommGatheredValues* values, const Tag* tag, cJSON* container,
                   int depth) {
  const CommEntry* entry = CommRequestEntryOf(engine, tag);
  if (entry == nullptr || container == nullptr) return -1;
  // An array entry written into an object gets its array there.
  if (entry->iArrayCount != 0 && !cJSON_IsArray(container)) {
    container = cJSON_AddArrayToObject(container, CommWireName(entry));
    if (container == nullptr) return -1;
  }
  if (entry->iType == QZWCOMM_ENTRY_TYPE_T) return WriteTable(engine, values, tag, entry, container, depth);
  std::vector<CommPickedValue> taken = CommTakeValues(values, tag, entry);
  if (taken.empty()) return 0;
  if (entry->iArrayCount == 0) {
    // A value set twice is sent once: the later setting wins.
    CommPlaceValue(engine, container, entry, CommConvertValue(engine, entry, taken.back()));
    return 0;
  }
  for (const CommPickedValue& v : taken) CommPlaceValue(engine, container, entry, CommConvertValue(engine, entry, v));
  return 0;
}
