// The row reader of the visitor, history and voice replies (see
// qzwcommhlcloudservice_biz_reader.h) and the visitor page they share.
#include "engine/requests/cloud_services/qzwcommhlcloudservice_biz_reader.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/util_text_copy.h"

// Copies reply values into plain records by following tables of key, kind, offset and size.
// BizReadRecord walks a table and BizReadValue writes each value at its offset, while BizReadRows
// in the header repeats this for the rows of a group. Zero means success throughout, so results
// are joined with OR and one failure marks the whole read. The first key of a table is also the
// one its rows are counted by, so visitorId must stay first here.
const BizReplyField kBizVisitorFields[] = {
    BIZ_FIELD("visitorId", BIZ_VALUE_WHOLE_TEXT, QZWVisitor_s, visitorId),
    BIZ_FIELD("comment", BIZ_VALUE_CUT_TEXT, QZWVisitor_s, comment),
    BIZ_FIELD("faceUrl", BIZ_VALUE_WHOLE_TEXT, QZWVisitor_s, faceUrl),
    BIZ_FIELD("secretKeyId", BIZ_VALUE_WHOLE_TEXT, QZWVisitor_s, secretKeyId),
    BIZ_FIELD("isWatched", BIZ_VALUE_INT, QZWVisitor_s, isWatched),
    // Informative only: a visitor on no list is still read.
    {"comparisonList", BIZ_VALUE_CUT_TEXT, offsetof(QZWVisitor_s, comparisonList), QZW_VISITOR_COMPARISON_BYTES, false},
};

// Taken here because other files see the array without its length, which BizCountOf needs.
const int kBizVisitorFieldCount = BizCountOf(kBizVisitorFields);

int BizReadLong(const BizReplyPlace& p, const char* key, int64_t* out) {
  return p.group != nullptr ? p.engine->GetGroupValueLongAt(out, p.row, key, p.group, p.commId, p.comm)
                            : p.engine->GetValueLong(out, key, p.commId, p.comm);
}

// When the reply text cannot be read, out is left untouched; only a text that is too long empties
// it. Callers clear the field themselves if they need it empty.
int BizReadText(const BizReplyPlace& p, const char* key, bool whole, char* out, size_t size) {
  std::string text;
  if (CloudGetReplyText(p.engine, p.commId, p.comm, p.group, p.row, key, &text) != 0) return -1;
  if (!whole) {
    UtilCopyText(out, size, text.c_str());
    return 0;
  }
  if (CloudCopyWhole(out, size, text)) return 0;
  // No part of an id or key may remain, since a shortened one could be taken for a real one.
  out[0] = '\0';
  return -1;
}

// The record arrives untyped, so the table must be the one written for its type; the offset is
// applied without a check.
static int BizReadValue(const BizReplyPlace& p, const BizReplyField& f, unsigned char* base) {
  unsigned char* at = base + f.offset;
  switch (f.kind) {
    case BIZ_VALUE_WHOLE_TEXT:
    case BIZ_VALUE_CUT_TEXT:
      return BizReadText(p, f.key, f.kind == BIZ_VALUE_WHOLE_TEXT, reinterpret_cast<char*>(at), f.size);
    case BIZ_VALUE_INT: {
      int32_t v = 0;
      if (CloudGetReplyInt(p.engine, p.commId, p.comm, p.group, p.row, f.key, &v) != 0) return -1;
      // Copies four bytes whatever size the table gives, so the target must be a 32-bit field. A
      // failed read leaves it unchanged.
      memcpy(at, &v, sizeof(v));
      return 0;
    }
    case BIZ_VALUE_LONG: {
      int64_t v = 0;
      if (BizReadLong(p, f.key, &v) != 0) return -1;
      memcpy(at, &v, sizeof(v));
      return 0;
    }
    case BIZ_VALUE_DECIMAL_TEXT: {
      std::string text;
      if (CloudGetReplyText(p.engine, p.commId, p.comm, p.group, p.row, f.key, &text) != 0) return -1;
      // Reading stops at the first character that is not a digit: "12ab" gives 12, and a text
      // without a leading number gives 0 and still succeeds.
      const int64_t v = strtoll(text.c_str(), nullptr, 10);
      memcpy(at, &v, sizeof(v));
      return 0;
    }
  }
  return -1;
}

// One record: the OR of the reads that count.
int BizReadRecord(const BizReplyPlace& p, const BizReplyField* fields, int n, void* record) {
  int r = 0;
  for (int i = 0; i < n; ++i) {
    const int one = BizReadValue(p, fields[i], static_cast<unsigned char*>(record));
    // The walk goes on after a failure, so one bad key does not cost the fields behind it.
    if (fields[i].counts) r |= one;
  }
  return r;
}

// Null records are allowed with capacity 0, as nothing is then written.
bool BizListArgsOk(const void* records, int capacity, const int* count) {
  return count != nullptr && capacity >= 0 && (capacity == 0 || records != nullptr);
}

// With room for 20, a count of 30 gives 20, 5 gives 5 and -1 gives 0, so a negative count reads as
// an empty list.
int BizTaken(int listed, int capacity) {
  if (listed < 0) listed = 0;
  return listed < capacity ? listed : capacity;
}

int BizReadVisitorPage(QZWCOMMUNICATION* engine, int commId, const char* comm, char* nextSequenceId,
                       QZWVisitor_s* records, int capacity, int* count) {
  if (engine == nullptr || nextSequenceId == nullptr || !BizListArgsOk(records, capacity, count)) return -1;
  *count = 0;
  // Without a readable cursor the page names no next page.
  int r = BizReadText(BizReplyPlace{engine, commId, comm, nullptr, -1}, "nextSequenceId", true, nextSequenceId,
                      QZW_VISITOR_SEQUENCE_ID_BYTES);
  // Needed because BizReadText may fail without touching the buffer, which would leave an old
  // cursor in it.
  if (r != 0) nextSequenceId[0] = '\0';
  // The rows are read even if the cursor failed, so a nonzero result can still come with filled
  // records and a valid count.
  return r | BizReadRows(engine, commId, comm, "visitorList", kBizVisitorFields, kBizVisitorFieldCount, records,
                         capacity, count);
}
