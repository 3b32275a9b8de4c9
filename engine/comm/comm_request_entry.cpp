// The request values of one entry into the JSON of a request.
#include "engine/comm/comm_request_entry.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Turns the stored request values of one comm id into JSON nodes, entry by entry, and frees each
// value once it is written. CommGatheredValues locks the request page, lists the matching slots
// sorted by entry and instance, and keeps the lock until it is destroyed. CommWriteEntry looks up
// the schema entry, then either picks, converts, places and releases its values or hands a table
// entry to WriteTable, which comes back to CommWriteEntry for the sub-keys of its rows. They share
// one room, whose picked list, wire value and JSON tree are reused from call to call. A released
// value stays listed, so readers compare the slot's comm id before using it.
const int kMaxTableDepth = 8;  // tables name groups closed earlier, so this is never reached
// A stable sort that needs no room of its own for the few values of one
// entry (they are mostly in order already); larger lists go to the library's.
template <typename T, typename Less>
void StableSortSmall(std::vector<T>* v, Less less) {
  // Up to 32 elements are sorted in place by insertion; std::stable_sort may allocate a buffer for
  // its work.
  if (v->size() > 32) {
    std::stable_sort(v->begin(), v->end(), less);
    return;
  }
  for (size_t i = 1; i < v->size(); ++i) {
    // An element already in order is not copied at all. Since less is strict, equal elements never
    // pass each other, which keeps the sort stable.
    if (!less((*v)[i], (*v)[i - 1])) continue;
    T moving = (*v)[i];
    size_t j = i;
    // Larger elements move up one place until the gap fits: for 1, 3, 2 the 3 moves to the last
    // place and 2 lands between them.
    for (; j > 0 && less(moving, (*v)[j - 1]); --j) (*v)[j] = (*v)[j - 1];
    (*v)[j] = moving;
  }
}

// Every sub-key of the group at one instance into row.
void WriteAllSubkeys(QZWCOMMUNICATION* engine, CommGatheredValues* values, int commIdx, int groupIdx, const CommGroup* group,
                     int instance, int32_t row, int depth) {
  for (int s = 0; s < group->iNumSubkey; ++s) {
    // Only the instance narrows the tag; the trailing -1 values set no limit, as CommPickValues
    // looks at comm, key, sub-key and instance alone.
    Tag t = {commIdx, groupIdx, s, instance, -1, -1, -1};
    // The result is not looked at, so a sub-key that fails does not keep the later ones of the row
    // from being written. The added depth is what ends a chain of tables at kMaxTableDepth.
    CommWriteEntry(engine, values, &t, row, depth + 1);
  }
}

// A table entry: the rows of its group.
int WriteTable(QZWCOMMUNICATION* engine, CommGatheredValues* values, const Tag* tag, const CommEntry* entry,
               int32_t container, int depth) {
  CommJsonTree& json = values->Json();
  int g = entry->iTableGroup;
  const CommGroup* group = engine->config->GetGroup(tag->iCommIdx, g);
  if (group == nullptr) {
    CommEngineLog(engine, QZWLOG_ERROR, "(0x%p): [%s] table group missing from the schema\n", (void*)engine, entry->acName);
    // The caller sees success, so the rest of the body is still written without this table.
    return 0;
  }
  if (depth >= kMaxTableDepth) return 0;
  if (group->iIsArray != 0 && group->iNamedRows != 0) {
    // The row numbers are copied out before the first row is written, because writing releases the
    // values they are read from.
    std::vector<int> rows = CommGroupRows(engine, values, tag->iCommIdx, g, group, false);
    for (int n : rows) {
      // Instance -1 marks a value stored outside rows, which gives no number to name a row by.
      if (n < 0) continue;
      int32_t row = json.NewObject();
      if (row == kCommJsonNone) return -1;
      WriteAllSubkeys(engine, values, tag->iCommIdx, g, group, n, row, depth);
      // The 16 extra bytes hold the underscore, an int of up to 11 characters and the NUL. Entry
      // "port" with row 2 gives "port_2".
      char name[COMM_NAME_SIZE + 16];
      snprintf(name, sizeof(name), "%s_%d", entry->acName, n);
      if (json.IsArray(container)) {
        // In an array each named row is an object of its own.
        int32_t wrapper = json.NewObject();
        if (wrapper == kCommJsonNone) return -1;
        json.Add(wrapper, name, row);
        json.Add(container, nullptr, wrapper);
      } else {
        json.Add(container, name, row);
      }
    }
    return 0;
  }
  if (group->iIsArray != 0) {
    std::vector<int> rows = CommGroupRows(engine, values, tag->iCommIdx, g, group, false);
    CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [%s] QZWCOMM_ENTRY_TYPE_T iNumInstance = %d\n", (void*)engine, entry->acName,
                  (int)rows.size());
    int32_t array = json.NewArray();
    if (array == kCommJsonNone) return -1;
    for (int n : rows) {
      int32_t row = json.NewObject();
      if (row == kCommJsonNone) break;
      WriteAllSubkeys(engine, values, tag->iCommIdx, g, group, n, row, depth);
      json.Add(array, nullptr, row);
    }
    // The list goes under the group's name, while the named rows above and the single object below
    // take theirs from the table entry.
    json.Add(container, group->acName, array);
    return 0;
  }
  CommEngineLog(engine, QZWLOG_DEBUG, "(0x%p): [%s] QZWCOMM_ENTRY_TYPE_T iNumInstance = %d\n", (void*)engine, entry->acName, 1);
  int32_t row = json.NewObject();
  if (row == kCommJsonNone) return -1;
  // A group that is no array has no rows of its own, so the instance of the enclosing tag is
  // passed down and the nested object reads the values of the same outer row.
  WriteAllSubkeys(engine, values, tag->iCommIdx, g, group, tag->iInstanceIdx, row, depth);
  json.Add(container, CommWireName(entry), row);
  return 0;
}

}  // namespace

const CommEntry* CommRequestEntryOf(const QZWCOMMUNICATION* engine, const Tag* tag) {
  if (engine->config == nullptr || tag == nullptr) return nullptr;
  // The sub-key index decides how iKeyIdx is read: below 0 it counts the comm's keys, otherwise
  // the comm's groups.
  if (tag->iSubkeyIdx < 0) return engine->config->GetKeyEntry(tag->iCommIdx, tag->iKeyIdx);
  return engine->config->GetSubkeyEntry(tag->iCommIdx, tag->iKeyIdx, tag->iSubkeyIdx);
}

namespace {

// Clearing the lists keeps their capacity, so later gatherings on the thread reuse the memory.
// Only one living gathering may hold this room, which inUse guards.
thread_local CommGatheredValues::Room t_room;

}  // namespace

CommGatheredValues::CommGatheredValues(CommValuePage* page, int commId) : page_(page), commId_(commId) {
  // A gathering inside another one on this thread makes its own room.
  room_ = t_room.inUse ? &ownRoom_ : &t_room;
  room_->inUse = true;
  room_->json.Clear();
  room_->items.clear();
  room_->entries.clear();
  // Taken before the walk and given back only by the destructor: the items point straight into
  // page slots, which must not be reused by other threads meanwhile.
  page_->Lock();
  std::vector<Item>& items = room_->items;
  CommPageWalk walk;
  walk.PageWalkBegin(page_);
  for (CommValue* s = walk.PageWalkCurrent(); s != nullptr; walk.PageWalkNext(), s = walk.PageWalkCurrent()) {
    if (s->iCommID != commId) continue;
    items.push_back(Item{Key(s->tag.iCommIdx, s->tag.iKeyIdx, s->tag.iSubkeyIdx), s->tag.iInstanceIdx,
                         walk.PageWalkCurrentPage(), s});
  }
  SortItems();
  IndexEntries();
}

// Ends the use of the room as well as the lock. The JSON tree lives in that room and is cleared by
// the next gathering that takes it, so the text has to be read out while this object lives.
CommGatheredValues::~CommGatheredValues() {
  page_->Unlock();
  room_->inUse = false;
}

uint64_t CommGatheredValues::Key(int commIdx, int keyIdx, int subkeyIdx) {
  // Packs the comm into bits 40 to 55, the key or group into bits 16 to 39 and the sub-key into
  // the low 16. Sub-key -1 becomes 0xFFFF, which keeps a plain key apart from the sub-keys of the
  // group with the same index: comm 1, key 2, sub-key -1 gives 0x1000002FFFF.
  return ((uint64_t)(uint16_t)commIdx << 40) | ((uint64_t)(uint32_t)keyIdx << 16 & 0xFFFFFF0000ULL) |
         (uint64_t)(uint16_t)subkeyIdx;
}

void CommGatheredValues::SortItems() {
  // By entry and instance; page order stays within each (a stable merge
  // through the room's second list, which stays allocated).
  std::vector<Item>& items = room_->items;
  auto less = [](const Item& a, const Item& b) {
    return a.entry != b.entry ? a.entry < b.entry : a.instance < b.instance;
  };
  size_t n = items.size();
  if (n <= 32) {
    StableSortSmall(&items, less);
    return;
  }
  std::vector<Item>& other = room_->sortRoom;
  other.resize(n);
  Item* from = items.data();
  Item* to = other.data();
  // Each pass merges neighbouring sorted runs of width items from one list into the other, then
  // the lists change roles. The clamps to n allow a short or empty last run, and std::merge takes
  // equal items from the left run first, so page order is kept.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      size_t mid = std::min(lo + width, n);
      size_t hi = std::min(lo + 2 * width, n);
      std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, less);
    }
    std::swap(from, to);
  }
  // After an odd number of passes the result lies in the second list: 100 items take 7 passes
  // (widths 1 to 64) and need the swap, 40 items take 6 and do not.
  if (from != items.data()) items.swap(other);
}

void CommGatheredValues::IndexEntries() {
  const std::vector<Item>& items = room_->items;
  std::vector<EntrySpan>& entries = room_->entries;
  uint32_t n = (uint32_t)items.size();
  for (uint32_t i = 0; i < n; ++i) {
    // Relies on the sorted items: a changed key opens a new span and each item pushes the end of
    // the current one. Keys A, A, B give A from 0 to 2 and B from 2 to 3, the end being exclusive.
    if (i == 0 || items[i].entry != items[i - 1].entry) entries.push_back(EntrySpan{items[i].entry, i, i});
    entries.back().end = i + 1;
  }
}

const CommGatheredValues::EntrySpan* CommGatheredValues::FindEntry(uint64_t entry) const {
  const EntrySpan* first = room_->entries.data();
  const EntrySpan* last = first + room_->entries.size();
  const EntrySpan* e = std::lower_bound(first, last, entry, [](const EntrySpan& s, uint64_t k) { return s.entry < k; });
  return e != last && e->entry == entry ? e : nullptr;
}

CommGatheredValues::Range CommGatheredValues::Of(int commIdx, int keyIdx, int subkeyIdx) const {
  const EntrySpan* e = FindEntry(Key(commIdx, keyIdx, subkeyIdx));
  // An entry without values gives an empty range, which callers can loop over or search without a
  // check.
  if (e == nullptr) return Range{nullptr, nullptr};
  return Range{room_->items.data() + e->begin, room_->items.data() + e->end};
}

// Narrows the entry's range by two binary searches, which holds only while its items are sorted by
// instance. For instances 0, 0, 1, 2 and instance 1 the range covers just the third item.
CommGatheredValues::Range CommGatheredValues::OfInstance(int commIdx, int keyIdx, int subkeyIdx, int instance) const {
  Range all = Of(commIdx, keyIdx, subkeyIdx);
  const Item* b =
      std::lower_bound(all.begin, all.end, instance, [](const Item& i, int32_t n) { return i.instance < n; });
  const Item* e = std::upper_bound(b, all.end, instance, [](int32_t n, const Item& i) { return n < i.instance; });
  return Range{b, e};
}

void CommGatheredValues::Release(CommValuePageBlock* page, CommValue* slot) { page_->ReleaseSlot(page, slot); }

void CommPickValues(CommGatheredValues* values, const Tag* tag, const CommEntry* entry,
                    std::vector<CommPickedValue>* out) {
  out->clear();
  bool array = entry->iArrayCount != 0;
  bool text = entry->iType == QZWCOMM_ENTRY_TYPE_C;
  // Only an array entry outside rows takes every instance. A single entry is matched exactly, also
  // at instance -1, and an array entry in row 3 gets the elements of row 3 alone.
  CommGatheredValues::Range items = (!array || tag->iInstanceIdx >= 0)
                                        ? values->OfInstance(tag->iCommIdx, tag->iKeyIdx, tag->iSubkeyIdx, tag->iInstanceIdx)
                                        : values->Of(tag->iCommIdx, tag->iKeyIdx, tag->iSubkeyIdx);
  for (const CommGatheredValues::Item* item = items.begin; item != items.end; ++item) {
    CommValue* s = item->slot;
    if (s->iCommID != values->CommId()) continue;  // taken already
    CommPickedValue p;
    p.tag = s->tag;
    p.i = s->value.i;
    p.ll = s->value.ll;
    // Points at the text inside the slot or at its heap block, without a copy, so a picked text
    // may be used only until the value is released.
    p.text = text ? (s->iOnHeap ? s->value.pcHeap : s->value.ac) : nullptr;
    p.page = item->page;
    p.slot = s;
    out->push_back(p);
  }
  if (out->size() < 2) return;
  // Slots are reused in any order, so page order is not the order of
  // setting: elements go by instance, then by element.
  StableSortSmall(out, [](const CommPickedValue& a, const CommPickedValue& b) {
    if (a.tag.iInstanceIdx != b.tag.iInstanceIdx) return a.tag.iInstanceIdx < b.tag.iInstanceIdx;
    return a.tag.iSubInstanceIdx < b.tag.iSubInstanceIdx;
  });
}

void CommReleasePicked(CommGatheredValues* values, const std::vector<CommPickedValue>& picked) {
  for (const CommPickedValue& p : picked) values->Release(p.page, p.slot);
}

// The distinct instance numbers (ascending) of the stored request values of
// one group sub-key; the values stay.
std::vector<int> CommStoredInstances(const CommGatheredValues* values, int commIdx, int groupIdx, int subIdx) {
  std::vector<int> out;
  CommGatheredValues::Range items = values->Of(commIdx, groupIdx, subIdx);
  // The items go by instance already.
  for (const CommGatheredValues::Item* item = items.begin; item != items.end; ++item) {
    // Values already released no longer count, so the rows found shrink as the body is written.
    if (item->slot->iCommID != values->CommId()) continue;
    // Comparing with the last number is enough because equal instances are neighbours: 0, 0, 2
    // gives 0 and 2.
    if (out.empty() || out.back() != item->instance) out.push_back(item->instance);
  }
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
    // The search stops at the first sub-key with values; a row number that only a later sub-key
    // has is not in the list.
    if (!rows.empty()) return rows;
  }
  return std::vector<int>();
}

int CommWriteEntry(QZWCOMMUNICATION* engine, CommGatheredValues* values, const Tag* tag, int32_t container,
                   int depth) {
  const CommEntry* entry = CommRequestEntryOf(engine, tag);
  CommJsonTree& json = values->Json();
  if (entry == nullptr || container == kCommJsonNone) return -1;
  // An array entry written into an object gets its array there.
  if (entry->iArrayCount != 0 && !json.IsArray(container)) {
    // The array is attached before any value is looked up, so the member is there, empty, even
    // when nothing is stored for the entry.
    int32_t array = json.NewArray();
    if (json.Add(container, CommWireName(entry), array) != 0) return -1;
    container = array;
  }
  // Tables leave before the shared picked list is touched. The nested calls they make refill that
  // list and the wire value, so neither may be in use across WriteTable.
  if (entry->iType == QZWCOMM_ENTRY_TYPE_T) return WriteTable(engine, values, tag, entry, container, depth);
  std::vector<CommPickedValue>& taken = values->Picked();
  CommPickValues(values, tag, entry, &taken);
  // A single entry without a stored value adds no member, and this counts as success.
  if (taken.empty()) return 0;
  if (entry->iArrayCount == 0) {
    // A value set twice is sent once: the later setting wins.
    CommConvertValue(engine, entry, taken.back(), &values->Wire());
    CommPlaceValue(engine, &json, container, entry, values->Wire());
  } else {
    for (const CommPickedValue& v : taken) {
      CommConvertValue(engine, entry, v, &values->Wire());
      CommPlaceValue(engine, &json, container, entry, values->Wire());
    }
  }
  // Comes after the conversion, which may still read text inside the slots. The whole picked list
  // is released, including the values of a single entry that were not sent, so none of them turns
  // up in a later request.
  CommReleasePicked(values, taken);
  return 0;
}
