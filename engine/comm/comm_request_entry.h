// The request values of one entry into the JSON of a request: the values
// of the entry's comm id are taken out of the request page (in instance
// order) and written by their wire form; a table entry writes the rows of
// its group. Used by the body writer (comm_request_body.cpp).
#pragma once
#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "engine/comm/comm_request_value.h"
#include "engine/comm/comm_schema_types.h"
#include "engine/comm/comm_value_page.h"

class QZWCOMMUNICATION;
struct CommGroup;
struct cJSON;

// The request values of one comm id, gathered in one walk of the request
// page. The page stays locked while the object lives, so the writer reads
// and releases the values without walking the page again; values are kept
// in page order, grouped by entry.
class CommGatheredValues {
 public:
  CommGatheredValues(CommValuePage* page, int commId);
  ~CommGatheredValues();
  CommGatheredValues(const CommGatheredValues&) = delete;
  CommGatheredValues& operator=(const CommGatheredValues&) = delete;

  int CommId() const { return commId_; }
  struct Item {
    CommValuePageBlock* page;
    CommValue* slot;
  };
  // The values of one entry (key, or group and sub-key) in page order; a
  // released value stays listed with a slot that no longer holds the comm id.
  const std::vector<Item>* Of(int commIdx, int keyIdx, int subkeyIdx) const;
  // Frees the value's slot.
  void Release(const Item& item);

 private:
  static uint64_t Key(int commIdx, int keyIdx, int subkeyIdx);
  CommValuePage* page_;
  int commId_;
  std::unordered_map<uint64_t, std::vector<Item>> byEntry_;
};

// The key entry of the tag (sub-key index below 0) or its sub-key entry;
// null when out of range.
const CommEntry* CommRequestEntryOf(const QZWCOMMUNICATION* engine, const Tag* tag);
// Takes the request values of the tag's entry: for a single entry those at
// the tag's instance; for an array entry all elements (tag instance -1) or
// the elements of the tag's row; elements in element order.
std::vector<CommPickedValue> CommTakeValues(CommGatheredValues* values, const Tag* tag, const CommEntry* entry);
// The distinct instance numbers (ascending) of the stored request values of
// one group sub-key; the values stay.
std::vector<int> CommStoredInstances(const CommGatheredValues* values, int commIdx, int groupIdx, int subIdx);
// The rows of an array group: the instances of the first sub-key, in schema
// order, that has stored values.
std::vector<int> CommGroupRows(const QZWCOMMUNICATION* engine, const CommGatheredValues* values, int commIdx,
                               int groupIdx, const CommGroup* group, bool logTries);
// The stored value(s) of the tag into container (an object gets a member,
// an array elements); 0, or -1 when the tag names no entry.
int CommWriteEntry(QZWCOMMUNICATION* engine, CommGatheredValues* values, const Tag* tag, cJSON* container,
                   int depth);
