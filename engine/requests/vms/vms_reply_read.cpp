// Reading helpers of the VMS family's replies.
#include "engine/requests/vms/vms_reply_read.h"

#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"

#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/util_text_copy.h"

// Copies reply values into plain records, either from a cJSON object or through the engine's
// getters for a given commId and comm. The single-value JSON helpers give an empty text or the
// caller's fallback when a value is missing or of the wrong type. The table-driven readers write
// through field offsets and leave such a field untouched, so their records need defaults set
// beforehand.
void VmsCopyJsonText(char* out, size_t size, const cJSON* parent, const char* key) {
  if (out == nullptr || size == 0) return;
  const cJSON* item = parent != nullptr ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
  // A missing key has to empty the buffer: ReadDeviceName tests for that before it tries
  // "deviceName".
  UtilCopyText(out, size, cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : "");
}

int32_t VmsJsonInt(const cJSON* parent, const char* key, int32_t fallback) {
  const cJSON* item = parent != nullptr ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
  // This also covers a missing key, as cJSON_IsNumber is false for null. A JSON true or false
  // gives the fallback here, while VmsReadJsonFields accepts it.
  if (!cJSON_IsNumber(item)) return fallback;
  return QZWCOMMHLCLOUD::JsonNumberAsInt(item);
}

int64_t VmsJsonInt64(const cJSON* parent, const char* key, int64_t fallback) {
  const cJSON* item = parent != nullptr ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
  if (!cJSON_IsNumber(item)) return fallback;
  return QZWCOMMHLCLOUD::JsonNumberAsInt64(item);
}

int VmsReadStatus(QZWCOMMUNICATION* engine, int commId, const char* comm, QZWVMSResult_s* status) {
  if (engine == nullptr || status == nullptr) return -1;
  std::string message;
  int r = engine->GetValueString(&message, "message", commId, comm);
  if (r == 0) UtilCopyText(status->message, sizeof(status->message), message.c_str());
  // The plain | still reads the code when the message failed; the combined result only tells 0
  // from not 0.
  return r | engine->GetValueInt(&status->errorCode, "errorCode", commId, comm);
}

bool VmsHeaderSafe(const char* text) {
  if (text == nullptr || text[0] == '\0') return false;
  // Unsigned bytes let UTF-8 text through: as a signed char, 0xC3 would be -61 and fall below
  // 0x20.
  for (const unsigned char* p = (const unsigned char*)text; *p != '\0'; ++p) {
    // Control characters such as CR and LF would break a header line, and ; or , would split its
    // value. A space passes.
    if (*p < 0x20 || *p == 0x7f || *p == ';' || *p == ',') return false;
  }
  return true;
}

// Goes on after a failed field, so one missing value does not cost the rest of the row. The codes
// are OR-ed together, and 0 means that every field was read.
int VmsReadGroupRow(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                    const VmsField* fields, size_t count, void* record) {
  if (engine == nullptr || record == nullptr) return -1;
  char* base = static_cast<char*>(record);
  int r = 0;
  for (size_t i = 0; i < count; ++i) {
    const VmsField& f = fields[i];
    char* at = base + f.offset;
    if (f.kind == VMS_FIELD_TEXT) {
      std::string text;
      int got = engine->GetGroupValueStringAt(&text, row, f.key, group, commId, comm);
      if (got == 0) UtilCopyText(at, f.size, text.c_str());
      r |= got;
    } else if (f.kind == VMS_FIELD_INT) {
      int32_t value = 0;
      int got = engine->GetGroupValueIntAt(&value, row, f.key, group, commId, comm);
      if (got == 0) memcpy(at, &value, sizeof(value));
      r |= got;
    } else {
      int64_t value = 0;
      int got = engine->GetGroupValueLongAt(&value, row, f.key, group, commId, comm);
      if (got == 0) memcpy(at, &value, sizeof(value));
      r |= got;
    }
  }
  return r;
}

void VmsReadJsonFields(const cJSON* object, const VmsField* fields, size_t count, void* record) {
  if (!cJSON_IsObject(object) || record == nullptr) return;
  char* base = static_cast<char*>(record);
  for (size_t i = 0; i < count; ++i) {
    const VmsField& f = fields[i];
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, f.key);
    char* at = base + f.offset;
    if (f.kind == VMS_FIELD_TEXT) {
      if (cJSON_IsString(item) && item->valuestring != nullptr) UtilCopyText(at, f.size, item->valuestring);
    } else if (cJSON_IsNumber(item) || cJSON_IsBool(item)) {
      // JSON true becomes 1 and false 0, so a field such as success can arrive as a boolean or a
      // number.
      int64_t value = cJSON_IsBool(item) ? (cJSON_IsTrue(item) ? 1 : 0) : QZWCOMMHLCLOUD::JsonNumberAsInt64(item);
      if (f.kind == VMS_FIELD_INT) {
        // Keeps the low 32 bits without a range check: 4294967301 is stored as 5.
        int32_t narrow = (int32_t)value;
        memcpy(at, &narrow, sizeof(narrow));
      } else {
        memcpy(at, &value, sizeof(value));
      }
    }
  }
}

namespace {

const VmsField kPageInfoFields[] = {
    VMS_FIELD(QZWPageInfo_s, first, VMS_FIELD_INT),         VMS_FIELD(QZWPageInfo_s, last, VMS_FIELD_INT),
    VMS_FIELD(QZWPageInfo_s, number, VMS_FIELD_INT),        VMS_FIELD(QZWPageInfo_s, numberOfElements, VMS_FIELD_INT),
    VMS_FIELD(QZWPageInfo_s, size, VMS_FIELD_INT),          VMS_FIELD(QZWPageInfo_s, totalElements, VMS_FIELD_INT),
    VMS_FIELD(QZWPageInfo_s, totalPages, VMS_FIELD_INT),
};

}  // namespace

void VmsReadPageInfo(const cJSON* pageObject, QZWPageInfo_s* page) {
  if (page == nullptr) return;
  // A null or non-object pageObject leaves the page as the caller set it.
  VmsReadJsonFields(pageObject, kPageInfoFields, sizeof(kPageInfoFields) / sizeof(kPageInfoFields[0]), page);
}
