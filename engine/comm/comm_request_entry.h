// The request values of one entry into the JSON of a request: the values
// of the entry's comm id are taken out of the request page (in instance
// order) and written by their wire form; a table entry writes the rows of
// its group. Used by the body writer (comm_request_body.cpp).
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/comm/comm_json_text.h"
#include "engine/comm/comm_request_value.h"
#include "engine/comm/comm_schema_types.h"
#include "engine/comm/comm_value_page.h"

class QZWCOMMUNICATION;
struct CommGroup;

// The request values of one comm id, gathered in one walk of the request
// page. The page stays locked while the object lives, so the writer reads
// and releases the values without walking the page again. Values are kept
// by entry and instance, in page order within each, so that the values of
// one entry or of one row of it are found without looking at the others.
class CommGatheredValues {
 public:
  CommGatheredValues(CommValuePage* page, int commId);
  ~CommGatheredValues();
  CommGatheredValues(const CommGatheredValues&) = delete;
  CommGatheredValues& operator=(const CommGatheredValues&) = delete;

  int CommId() const { return commId_; }
  struct Item {
    uint64_t entry;  // Key(comm, key, subkey)
    int32_t instance;
    CommValuePageBlock* page;
    CommValue* slot;
  };
  struct Range {
    const Item* begin;
    const Item* end;
  };
  // The values of one entry (key, or group and sub-key), by instance and in
  // page order within one; a released value stays listed with a slot that
  // no longer holds the comm id.
  Range Of(int commIdx, int keyIdx, int subkeyIdx) const;
  // The same, of one instance only.
  Range OfInstance(int commIdx, int keyIdx, int subkeyIdx, int instance) const;
  // Frees the value's slot.
  void Release(CommValuePageBlock* page, CommValue* slot);

  // Where the items of each entry lie (sorted by entry): the writer's many
  // lookups search the few entries, then the instances of one entry only.
  struct EntrySpan {
    uint64_t entry;
    uint32_t begin;
    uint32_t end;
  };
  // The lists a gathering fills. Kept by each thread from one request to
  // the next, so that gathering and writing allocate nothing once warm.
  struct Room {
    std::vector<Item> items;
    std::vector<Item> sortRoom;
    std::vector<EntrySpan> entries;
    std::vector<CommPickedValue> picked;
    CommWireValue wire;
    CommJsonTree json;
    bool inUse = false;
  };
  // The writer's room from value to value.
  std::vector<CommPickedValue>& Picked() { return room_->picked; }
  CommWireValue& Wire() { return room_->wire; }
  // The body the values are written into (emptied when the object is made).
  CommJsonTree& Json() { return room_->json; }

 private:
  static uint64_t Key(int commIdx, int keyIdx, int subkeyIdx);
  void SortItems();
  void IndexEntries();
  const EntrySpan* FindEntry(uint64_t entry) const;
  CommValuePage* page_;
  int commId_;
  Room* room_;  // this thread's, or ownRoom_ while that one is in use
  Room ownRoom_;
};

// The key entry of the tag (sub-key index below 0) or its sub-key entry;
// null when out of range.
const CommEntry* CommRequestEntryOf(const QZWCOMMUNICATION* engine, const Tag* tag);
// The request values of the tag's entry into *out (replaced): for a single
// entry those at the tag's instance; for an array entry all elements (tag
// instance -1) or the elements of the tag's row; elements in element order.
// The values stay until CommReleasePicked.
void CommPickValues(CommGatheredValues* values, const Tag* tag, const CommEntry* entry,
                    std::vector<CommPickedValue>* out);
// Takes the picked values out of the request page.
void CommReleasePicked(CommGatheredValues* values, const std::vector<CommPickedValue>& picked);
// The distinct instance numbers (ascending) of the stored request values of
// one group sub-key; the values stay.
std::vector<int> CommStoredInstances(const CommGatheredValues* values, int commIdx, int groupIdx, int subIdx);
// The rows of an array group: the instances of the first sub-key, in schema
// order, that has stored values.
std::vector<int> CommGroupRows(const QZWCOMMUNICATION* engine, const CommGatheredValues* values, int commIdx,
                               int groupIdx, const CommGroup* group, bool logTries);
// The stored value(s) of the tag into container, a node of values->Json()
// (an object gets a member, an array elements); 0, or -1 when the tag names
// no entry.
int CommWriteEntry(QZWCOMMUNICATION* engine, CommGatheredValues* values, const Tag* tag, int32_t container,
                   int depth);
