// Record-by-record comparison of two cJSON trees (the reply scanner's and
// the library's): types, names, texts, both number fields bit for bit and
// the sibling links, including the first child's link to the last. Empty
// when equal, else the path of the first difference.
#pragma once
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

namespace commtest {

inline bool SameText(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return strcmp(a, b) == 0;
}

inline std::string JsonTreeDifference(const cJSON* a, const cJSON* b, const std::string& path = "$") {
  if (a == nullptr || b == nullptr) return a == b ? "" : path + ": one side missing";
  if (a->type != b->type) return path + ": type " + std::to_string(a->type) + " vs " + std::to_string(b->type);
  if (!SameText(a->string, b->string)) return path + ": name";
  if (!SameText(a->valuestring, b->valuestring)) return path + ": text";
  if (a->valueint != b->valueint) return path + ": valueint";
  if (memcmp(&a->valuedouble, &b->valuedouble, sizeof(double)) != 0) return path + ": valuedouble";
  const cJSON* x = a->child;
  const cJSON* y = b->child;
  if ((x == nullptr) != (y == nullptr)) return path + ": children";
  if (x == nullptr) return "";
  const cJSON* lastX = nullptr;
  const cJSON* lastY = nullptr;
  for (int i = 0; x != nullptr || y != nullptr; ++i) {
    std::string at = path + "[" + std::to_string(i) + "]";
    if (x == nullptr || y == nullptr) return at + ": child count";
    if ((x->prev == lastX) != (y->prev == lastY) && i > 0) return at + ": prev link";
    std::string d = JsonTreeDifference(x, y, at);
    if (!d.empty()) return d;
    lastX = x;
    lastY = y;
    x = x->next;
    y = y->next;
  }
  if ((a->child->prev == lastX) != (b->child->prev == lastY)) return path + ": first child's prev";
  return "";
}

}  // namespace commtest
