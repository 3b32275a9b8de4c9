// The reply reader of the visitor, face-album, visit-history, ring-history
// and custom-voice replies of the cloud-service class: a record is said as
// a list of its reply keys and where they go, and one row reader walks it,
// at the top of a reply or in a row of a listed group. Every list reader
// takes the caller's room and writes no more than it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/cloud_service_records.h"

enum BizValueKind {
  BIZ_VALUE_WHOLE_TEXT,  // an id, key or address: whole, or left empty and failed
  BIZ_VALUE_CUT_TEXT,    // a name or comment: cut to its field
  BIZ_VALUE_INT,
  BIZ_VALUE_LONG,
  BIZ_VALUE_DECIMAL_TEXT  // a 64-bit number sent as decimal text ("" is 0)
};

struct BizReplyField {
  const char* key;
  BizValueKind kind;
  size_t offset;
  size_t size;  // texts only
  bool counts;  // a failed read fails the record
};

// A field of record type that counts.
#define BIZ_FIELD(key, kind, type, member) \
  { key, kind, offsetof(type, member), sizeof(static_cast<type*>(nullptr)->member), true }

template <size_t N>
constexpr int BizCountOf(const BizReplyField (&)[N]) {
  return static_cast<int>(N);
}

// Where a record's values stand: at the top of the reply (group null) or
// in row row of group.
struct BizReplyPlace {
  QZWCOMMUNICATION* engine;
  int commId;
  const char* comm;
  const char* group;
  int row;
};

int BizReadLong(const BizReplyPlace& p, const char* key, int64_t* out);
// A whole text that does not fit is left empty and fails.
int BizReadText(const BizReplyPlace& p, const char* key, bool whole, char* out, size_t size);
// One record: the OR of the reads that count.
int BizReadRecord(const BizReplyPlace& p, const BizReplyField* fields, int n, void* record);
bool BizListArgsOk(const void* records, int capacity, const int* count);
int BizTaken(int listed, int capacity);
// The visitor's reply keys (a visitor page's rows, one visitor's reply).
extern const BizReplyField kBizVisitorFields[];
extern const int kBizVisitorFieldCount;
// A visitor page: "nextSequenceId" (empty when unreadable) and its rows.
int BizReadVisitorPage(QZWCOMMUNICATION* engine, int commId, const char* comm, char* nextSequenceId,
                       QZWVisitor_s* records, int capacity, int* count);

// The rows of a listed group (counted by the first field's key), each
// record emptied first, at most capacity of them.
template <typename Record>
int BizReadRows(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, const BizReplyField* fields,
                int n, Record* records, int capacity, int* count) {
  const int taken = BizTaken(engine->GetGroupValueCount(fields[0].key, group, commId, comm), capacity);
  int r = 0;
  for (int i = 0; i < taken; ++i) {
    records[i] = Record{};
    r |= BizReadRecord(BizReplyPlace{engine, commId, comm, group, i}, fields, n, &records[i]);
  }
  *count = taken;
  return r;
}

// The whole texts of a top-level list.
template <size_t N>
int BizReadIdList(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* key, char (*out)[N], int capacity,
                  int* count) {
  const int taken = BizTaken(engine->GetValueCount(key, commId, comm), capacity);
  int r = 0;
  for (int i = 0; i < taken; ++i) {
    std::string text;
    out[i][0] = '\0';
    r |= engine->GetValueStringAt(&text, i, key, commId, comm) == 0 && CloudCopyWhole(out[i], N, text) ? 0 : -1;
  }
  *count = taken;
  return r;
}
