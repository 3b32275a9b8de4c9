// The members of the JSON objects the stand-in programs write (their ready
// files and records of requests), read with cJSON by the tests' starters.
#pragma once
#include <stdio.h>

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

// A scalar as text: a string as it is, a number in decimal ("%.17g", so a
// 64-bit id below 2^53 reads whole), true/false; "" for anything else.
inline std::string JsonScalar(const cJSON* v) {
  if (cJSON_IsString(v)) return v->valuestring;
  if (cJSON_IsBool(v)) return cJSON_IsTrue(v) ? "true" : "false";
  if (!cJSON_IsNumber(v)) return std::string();
  char num[64];
  snprintf(num, sizeof(num), "%.17g", v->valuedouble);
  return num;
}

// The string members of an object (query values, headers) into out.
inline void JsonStringMap(const cJSON* o, std::map<std::string, std::string>* out) {
  const cJSON* v = nullptr;
  cJSON_ArrayForEach(v, o) {
    if (cJSON_IsString(v) && v->string != nullptr) (*out)[v->string] = v->valuestring;
  }
}

// A value of a JSON text by dotted path ("params.cloudUserName"), as
// JsonScalar gives it; "" when the text is no JSON or the path leads
// nowhere.
inline std::string JsonPathScalar(const std::string& json, const std::string& dotted) {
  cJSON* root = cJSON_Parse(json.c_str());
  const cJSON* at = root;
  size_t from = 0;
  while (at != nullptr && from <= dotted.size()) {
    size_t dot = dotted.find('.', from);
    std::string key = dotted.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    at = cJSON_IsObject(at) ? cJSON_GetObjectItemCaseSensitive(at, key.c_str()) : nullptr;
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  const std::string out = JsonScalar(at);
  cJSON_Delete(root);
  return out;
}

}  // namespace kit
