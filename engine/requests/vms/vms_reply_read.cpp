// Reading helpers of the VMS family's replies.
#include "engine/requests/vms/vms_reply_read.h"

#include <cjson/cJSON.h>

#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/util_text_copy.h"

void VmsCopyJsonText(char* out, size_t size, const cJSON* parent, const char* key) {
  if (out == nullptr || size == 0) return;
  const cJSON* item = parent != nullptr ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
  UtilCopyText(out, size, cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : "");
}

int32_t VmsJsonInt(const cJSON* parent, const char* key, int32_t fallback) {
  const cJSON* item = parent != nullptr ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
  if (!cJSON_IsNumber(item)) return fallback;
  return QZWCOMMHLCLOUD::JsonNumberAsInt(item);
}

int64_t VmsJsonInt64(const cJSON* parent, const char* key, int64_t fallback) {
  const cJSON* item = parent != nullptr ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
  if (!cJSON_IsNumber(item)) return fallback;
  return QZWCOMMHLCLOUD::JsonNumberAsInt64(item);
}

void VmsReadPage(const cJSON* pageObject, QZWPageInfo_s* page) {
  if (page == nullptr || !cJSON_IsObject(pageObject)) return;
  struct {
    const char* key;
    int32_t* field;
  } const keys[] = {
      {"first", &page->first}, {"last", &page->last}, {"number", &page->number},
      {"numberOfElements", &page->numberOfElements}, {"size", &page->size},
      {"totalElements", &page->totalElements}, {"totalPages", &page->totalPages},
  };
  for (const auto& k : keys) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(pageObject, k.key);
    // "first" and "last" are JSON booleans in the server's page object.
    if (cJSON_IsBool(item)) {
      *k.field = cJSON_IsTrue(item) ? 1 : 0;
    } else if (cJSON_IsNumber(item)) {
      *k.field = QZWCOMMHLCLOUD::JsonNumberAsInt(item);
    }
  }
}

QZWPageInfo_s VmsPageOf(int32_t value) { return QZWPageInfo_s{value, value, value, value, value, value, value}; }

bool VmsHeaderSafe(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; ++p) {
    if (*p < 0x20 || *p == 0x7f || *p == ';' || *p == ',') return false;
  }
  return true;
}
