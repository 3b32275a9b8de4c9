// Helpers shared by the cloud request families.
#include "engine/requests/cloud_request_util.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include "vms-libs/util/qzwlog.h"

// Path formatting and the text copies treat overflow differently: the first fails, the others cut.
// CloudCopyText only measures its text and leaves the bounds to CloudCopyTextN. Nothing here keeps
// state between calls.
bool CloudFormatPath(char* out, size_t size, const char* format, const char* a, const char* b, const char* comm) {
  int n = snprintf(out, size, format, a, b);
  // snprintf returns the full length without the terminator, so n equal to size is already a cut.
  if (n < 0 || (size_t)n >= size) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** Failed to send request to %s, path too long ********\n", comm);
    return false;
  }
  return true;
}

void CloudCopyTextN(char* out, size_t size, const char* text, size_t len) {
  if (out == nullptr || size == 0) return;
  if (text == nullptr) len = 0;
  // Size 0 has returned above, so size - 1 cannot wrap; size 4 keeps "abc" of "abcdef".
  if (len > size - 1) len = size - 1;
  if (len > 0) memcpy(out, text, len);
  out[len] = '\0';
}

void CloudCopyText(char* out, size_t size, const char* text) {
  CloudCopyTextN(out, size, text, text != nullptr ? strlen(text) : 0);
}

bool CloudJsonPresent(const cJSON* item) { return item != nullptr && !cJSON_IsNull(item); }

const char* CloudJsonText(const cJSON* item) {
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : nullptr;
}

bool CloudIsMd5Text(const char* text) {
  if (text == nullptr || strlen(text) != 32) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!isxdigit((unsigned char)*p)) return false;
  }
  return true;
}
