// Helpers shared by the cloud request families.
#include "engine/requests/cloud_account/cloud_request_util.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/app_update/cloud_version_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// Turns the texts of cloud replies into JSON trees, numbers and bounded strings for the request
// families, and builds their request paths. A reply value is fetched by key, parsed into a tree
// the caller then owns, and read through small accessors that give a null or a default for a
// missing item. The path builder and the whole-text copy refuse what does not fit instead of
// cutting it.
bool CloudFormatPath(char* out, size_t size, const char* format, const char* a, const char* b, const char* comm) {
  int n = snprintf(out, size, format, a, b);
  // snprintf returns the length the full text needs without its terminator, so n equal to size is
  // already too long: 8 characters do not fit in 8 bytes.
  if (n < 0 || (size_t)n >= size) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** Failed to send request to %s, path too long ********\n", comm);
    return false;
  }
  return true;
}

bool CloudJsonPresent(const cJSON* item) { return item != nullptr && !cJSON_IsNull(item); }

// The text belongs to the item, so it must be copied before the tree is deleted.
const char* CloudJsonText(const cJSON* item) {
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : nullptr;
}

int64_t CloudIntegerText(const cJSON* item) {
  if (cJSON_IsNumber(item)) return QZWCOMMHLCLOUD::JsonNumberAsInt64(item);
  const char* text = cJSON_GetStringValue(item);
  if (text == nullptr) return 0;
  // Hexadecimal is read unsigned, so a value with the top bit set keeps its bits: "0x1F" gives 31
  // and sixteen F digits give -1.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return (int64_t)strtoull(text + 2, nullptr, 16);
  return (int64_t)strtoll(text, nullptr, 10);
}

// An item that is no string leaves out as it was, so the caller must give it a start value.
void CloudCopyJsonText(char* out, size_t size, const cJSON* item) {
  const char* text = cJSON_GetStringValue(item);
  if (text != nullptr) UtilCopyText(out, size, text);
}

bool CloudIsMd5Text(const char* text) {
  if (text == nullptr || strlen(text) != 32) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (!isxdigit((unsigned char)*p)) return false;
  }
  return true;
}

// Returns 1 with a tree the caller must delete, 0 when the value is missing or does not parse, and
// -1 when it is a JSON null. In the last two cases out is null.
int CloudReadJsonEntry(QZWCOMMUNICATION* engine, const char* key, int commId, const char* comm, cJSON** out) {
  *out = nullptr;
  std::string text;
  if (engine == nullptr || engine->GetValueString(&text, key, commId, comm) != 0) return 0;
  cJSON* root = cJSON_Parse(text.c_str());
  if (root == nullptr) return 0;
  if (cJSON_IsNull(root)) {
    cJSON_Delete(root);
    return -1;
  }
  *out = root;
  return 1;
}

cJSON* CloudGatherWholeKeys(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* const* keys, int n) {
  cJSON* all = cJSON_CreateObject();
  for (int i = 0; all != nullptr && keys != nullptr && i < n; ++i) {
    cJSON* value = nullptr;
    // Adding the value hands it over to all, so deleting the returned object frees the values too.
    // Keys without a usable value are left out.
    if (CloudReadJsonEntry(engine, keys[i], commId, comm, &value) == 1) cJSON_AddItemToObject(all, keys[i], value);
  }
  return all;
}

void CloudFillAppVersion(const cJSON* entry, QZWAppVersionInfo_s* info) {
  const cJSON* size = cJSON_GetObjectItemCaseSensitive(entry, "size");
  info->size = CloudJsonPresent(size) ? QZWCOMMHLCLOUD::JsonNumberAsInt(size) : 0;
  const cJSON* code = cJSON_GetObjectItemCaseSensitive(entry, "versionCode");
  info->versionCode = CloudJsonPresent(code) ? QZWCOMMHLCLOUD::JsonNumberAsInt(code) : 0;
  UtilCopyText(info->versionName, QZW_VERSION_TEXT_SIZE,
               CloudJsonText(cJSON_GetObjectItemCaseSensitive(entry, "versionName")));
  UtilCopyText(info->appUrl, QZW_VERSION_TEXT_SIZE, CloudJsonText(cJSON_GetObjectItemCaseSensitive(entry, "appUrl")));
  // The JSON-walking readers keep at most 256 characters of the log.
  UtilCopyText(info->versionLog, QZW_VERSION_TEXT_SIZE,
               CloudJsonText(cJSON_GetObjectItemCaseSensitive(entry, "versionLog")));
  // "appUpdateType" 1 or 2 is the normal level; a missing one is optional
  // too, never forced.
  const cJSON* type = cJSON_GetObjectItemCaseSensitive(entry, "appUpdateType");
  int t = CloudJsonPresent(type) ? QZWCOMMHLCLOUD::JsonNumberAsInt(type) : 1;
  info->upgradeLevel = t == 1 || t == 2 ? QZW_UPGRADE_LEVEL_NORMAL : QZW_UPGRADE_LEVEL_OTHER;
}

// With a group the value comes from the given row of that group; without one, row is ignored.
int CloudGetReplyInt(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                     const char* key, int32_t* out) {
  return group != nullptr ? engine->GetGroupValueIntAt(out, row, key, group, commId, comm)
                          : engine->GetValueInt(out, key, commId, comm);
}

int CloudGetReplyText(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                      const char* key, std::string* out) {
  return group != nullptr ? engine->GetGroupValueStringAt(out, row, key, group, commId, comm)
                          : engine->GetValueString(out, key, commId, comm);
}

// Copies all or nothing: a size of 16 takes up to 15 characters, and a longer text leaves out
// untouched.
bool CloudCopyWhole(char* out, size_t size, const std::string& text) {
  if (text.size() >= size) return false;
  memcpy(out, text.c_str(), text.size() + 1);
  return true;
}
