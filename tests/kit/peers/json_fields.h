// The members of the JSON objects the stand-in programs write (their ready
// files and records of requests), read with cJSON by the tests' starters.
#pragma once
#include <map>
#include <string>

#include <cjson/cJSON.h>

namespace kit {

// A string member, "" when it is missing or not a string.
inline std::string JsonText(const cJSON* o, const char* name) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, name);
  return cJSON_IsString(v) ? v->valuestring : "";
}

// A number member, 0 when it is missing or not a number.
inline int JsonInt(const cJSON* o, const char* name) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, name);
  return cJSON_IsNumber(v) ? v->valueint : 0;
}

// The string members of an object (query values, headers) into out.
inline void JsonStringMap(const cJSON* o, std::map<std::string, std::string>* out) {
  const cJSON* v = nullptr;
  cJSON_ArrayForEach(v, o) {
    if (cJSON_IsString(v) && v->string != nullptr) (*out)[v->string] = v->valuestring;
  }
}

}  // namespace kit
