// Moving records between a context's owned list and the value lists of
// replies and callers: a reply's records go into the list as heap copies
// the list owns, and a caller's copy-out takes values, so nothing it holds
// points into the context.
#pragma once
#include <stdint.h>

#include <vector>

#include "vms-libs/util/qzarraylist.h"

// Appends a heap copy of every record of from to list: 0, or -1 when a copy
// cannot be made (the records before it stay listed).
template <class T>
int32_t IPCListAppendCopies(QZArrayList<T>* list, const std::vector<T>& from) {
  for (const T& record : from) {
    if (list->AppendCopy(record) != 0) return -1;
  }
  return 0;
}

// Appends a copy of every listed record for which keep(record) holds to
// out: out's new size.
template <class T, class Keep>
int32_t IPCListCopyOut(const QZArrayList<T>& list, std::vector<T>* out, Keep keep) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    const T* record = list.Get(i);
    if (keep(*record)) out->push_back(*record);
  }
  return (int32_t)out->size();
}
template <class T>
int32_t IPCListCopyOut(const QZArrayList<T>& list, std::vector<T>* out) {
  return IPCListCopyOut(list, out, [](const T&) { return true; });
}
