// Lists of the cloud-service context keyed by a text field: a record takes
// the place of the listed one with the same key, or joins the end.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

// The position of the first record whose key field equals key, or -1.
template <typename Record, size_t N>
int32_t CloudFindByKey(const std::vector<Record>& list, char (Record::*field)[N], const char* key) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (strncmp(list[i].*field, key, N) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Overwrites the record of the same key in place, else appends a copy.
template <typename Record, size_t N>
void CloudUpsertByKey(std::vector<Record>* list, char (Record::*field)[N], const Record& record) {
  const int32_t at = CloudFindByKey(*list, field, record.*field);
  if (at >= 0) {
    (*list)[static_cast<size_t>(at)] = record;
  } else {
    list->push_back(record);
  }
}
