// Masking of secrets in log lines.
#include "engine/comm/comm_secret_mask.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

namespace {

const char* const kSecretWords[] = {"password", "passwd", "pwd",    "token",         "secret",
                                    "signature", "key",   "cookie", "authorization", "csrf"};

bool ContainsNoCase(const char* text, const char* word) {
  size_t n = strlen(word);
  for (const char* p = text; *p != '\0'; ++p) {
    size_t i = 0;
    while (i < n && p[i] != '\0' && tolower((unsigned char)p[i]) == word[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

void MaskTree(cJSON* item) {
  cJSON* child = item != nullptr ? item->child : nullptr;
  while (child != nullptr) {
    cJSON* next = child->next;
    if (child->string != nullptr && CommIsSecretName(child->string) != 0 && !cJSON_IsObject(child) &&
        !cJSON_IsArray(child)) {
      cJSON* mark = cJSON_CreateString(COMM_SECRET_MARK);
      if (mark != nullptr) {
        mark->string = child->string;  // the member keeps its name
        child->string = nullptr;
        cJSON_ReplaceItemViaPointer(item, child, mark);
      }
    } else {
      MaskTree(child);
    }
    child = next;
  }
}

}  // namespace

int CommIsSecretName(const char* name) {
  if (name == nullptr) return 0;
  for (const char* word : kSecretWords) {
    if (ContainsNoCase(name, word)) return 1;
  }
  return 0;
}

const char* CommLogValue(const char* name, const char* value) {
  if (CommIsSecretName(name) != 0) return COMM_SECRET_MARK;
  return value != nullptr ? value : "";
}

int CommMaskUrl(const char* url, char* out, size_t size) {
  if (url == nullptr || out == nullptr || size == 0) return -1;
  std::string masked;
  const char* p = url;
  while (*p != '\0') {
    if (strncmp(p, "/stok=", 6) == 0) {
      masked += "/stok=" COMM_SECRET_MARK;
      p += 6;
      while (*p != '\0' && *p != '/') ++p;
      continue;
    }
    if (*p == '?' || *p == '&') {
      masked += *p++;
      const char* eq = p;
      while (*eq != '\0' && *eq != '=' && *eq != '&') ++eq;
      std::string name(p, (size_t)(eq - p));
      masked += name;
      p = eq;
      if (*p == '=') {
        masked += *p++;
        const char* end = p;
        while (*end != '\0' && *end != '&') ++end;
        if (CommIsSecretName(name.c_str()) != 0) {
          masked += COMM_SECRET_MARK;
        } else {
          masked.append(p, (size_t)(end - p));
        }
        p = end;
      }
      continue;
    }
    masked += *p++;
  }
  snprintf(out, size, "%s", masked.c_str());
  return 0;
}

int CommMaskJsonText(const char* json, std::string* out) {
  if (json == nullptr || out == nullptr) return -1;
  cJSON* root = cJSON_Parse(json);
  if (root == nullptr) {
    char t[48];
    snprintf(t, sizeof(t), "<%zu bytes, not JSON>", strlen(json));
    *out = t;
    return 0;
  }
  MaskTree(root);
  char* text = cJSON_PrintUnformatted(root);
  *out = text != nullptr ? text : "";
  cJSON_free(text);
  cJSON_Delete(root);
  return 0;
}
