// Owned lists of the cloud-service context: finding a record by its key
// field, a record taking the place of the listed one with the same key or
// joining the end, copies going in at a position, and removing the records a
// test picks. The list owns its records; what goes in is always a heap copy.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include "vms-libs/util/qzarraylist.h"

// The position of the first record whose key field equals key, or -1.
template <typename Record, size_t N>
int32_t CloudFindByKey(const QZArrayList<Record>& list, char (Record::*field)[N], const char* key) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (strncmp(list.Get(i)->*field, key, N) == 0) return i;
  }
  return -1;
}

// Overwrites the record of the same key in place, else appends a copy: 0,
// or -1 when the copy cannot be listed.
template <typename Record, size_t N>
int32_t CloudUpsertByKey(QZArrayList<Record>* list, char (Record::*field)[N], const Record& record) {
  const int32_t at = CloudFindByKey(*list, field, record.*field);
  if (at < 0) return list->AppendCopy(record);
  *list->Get(at) = record;
  return 0;
}

// Lists a heap copy at the position (the count or beyond appends): 0, or -1
// when no copy can be made or the list refuses it (the copy is then freed).
template <typename Record>
int32_t CloudInsertCopy(QZArrayList<Record>* list, int32_t position, const Record& record) {
  Record* copy = new (std::nothrow) Record(record);
  if (copy == nullptr) return -1;
  const int32_t rc = list->Add(position, copy);
  if (rc != 0) delete copy;
  return rc;
}

// Appends a heap copy of each of the count records: 0, or -1 at the first
// that cannot be listed (those before it stay). Null records add nothing.
template <typename Record>
int32_t CloudAppendCopies(QZArrayList<Record>* list, const Record* records, int32_t count) {
  if (records == nullptr) return 0;
  for (int32_t i = 0; i < count; ++i) {
    if (list->AppendCopy(records[i]) != 0) return -1;
  }
  return 0;
}

// Deletes every listed record for which gone(record) holds; the rest keep
// their order. How many went.
template <typename Record, typename Gone>
int32_t CloudRemoveWhere(QZArrayList<Record>* list, Gone gone) {
  int32_t removed = 0;
  for (int32_t i = 0; i < list->Count();) {
    if (gone(*list->Get(i))) {
      list->RemoveAt(i);
      ++removed;
    } else {
      ++i;
    }
  }
  return removed;
}
