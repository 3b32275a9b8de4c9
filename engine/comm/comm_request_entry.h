// The request values of one entry into the JSON of a request: the values
// of the entry's comm id are taken out of the request page (in instance
// order) and written by their wire form; a table entry writes the rows of
// its group. Used by the body writer (comm_request_body.cpp).
#pragma once
#include <vector>

#include "engine/comm/comm_request_value.h"
#include "engine/comm/comm_schema_types.h"
#include "engine/comm/comm_value_page.h"

class QZWCOMMUNICATION;
struct CommGroup;
struct cJSON;

// The key entry of the tag (sub-key index below 0) or its sub-key entry;
// null when out of range.
const CommEntry* CommRequestEntryOf(const QZWCOMMUNICATION* engine, const Tag* tag);
// Takes the request values of the tag's entry: for a single entry those at
// the tag's instance; for an array entry all elements (tag instance -1) or
// the elements of the tag's row; elements in element order.
std::vector<CommPickedValue> CommTakeValues(QZWCOMMUNICATION* engine, int commId, const Tag* tag,
                                            const CommEntry* entry);
// The distinct instance numbers (ascending) of the stored request values of
// one group sub-key; the values stay.
std::vector<int> CommStoredInstances(QZWCOMMUNICATION* engine, int commId, int commIdx, int groupIdx, int subIdx);
// The rows of an array group: the instances of the first sub-key, in schema
// order, that has stored values.
std::vector<int> CommGroupRows(QZWCOMMUNICATION* engine, int commId, int commIdx, int groupIdx,
                               const CommGroup* group, bool logTries);
// The stored value(s) of the tag into container (an object gets a member,
// an array elements); 0, or -1 when the tag names no entry.
int CommWriteEntry(QZWCOMMUNICATION* engine, int commId, const Tag* tag, cJSON* container, int depth);
