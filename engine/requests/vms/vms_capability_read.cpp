// The one reader of the capability section table: a section's text parsed
// whole, each row's key path looked up from the root and its value
// converted by the row's form into its field, never past it.
#include <ctype.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/requests/vms/vms_capability_sections.h"
#include "engine/requests/vms/vms_capability_table.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const cJSON* Lookup(const cJSON* root, const char* const path[VMS_CAP_PATH_KEYS]) {
  const cJSON* item = root;
  for (int i = 0; i < VMS_CAP_PATH_KEYS && path[i] != nullptr; ++i) {
    if (!cJSON_IsObject(item)) return nullptr;
    item = cJSON_GetObjectItemCaseSensitive(item, path[i]);
  }
  return item == root ? nullptr : item;
}

const char* TextOf(const cJSON* item) {
  return cJSON_IsString(item) && item->valuestring != nullptr ? item->valuestring : nullptr;
}

int32_t ClampInt(double value) {
  if (isnan(value)) return 0;
  if (value >= (double)INT32_MAX) return INT32_MAX;
  if (value <= (double)INT32_MIN) return INT32_MIN;
  return (int32_t)value;
}

// An int: a JSON number, a boolean (1 or 0), or a text's leading decimal
// integer (0 when the text does not start with one). False for any other
// item: the field stays as it was.
bool IntOf(const cJSON* item, int32_t* out) {
  if (cJSON_IsNumber(item)) {
    *out = ClampInt(item->valuedouble);
  } else if (cJSON_IsBool(item)) {
    *out = cJSON_IsTrue(item) ? 1 : 0;
  } else if (const char* text = TextOf(item)) {
    long long v = strtoll(text, nullptr, 10);
    *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
  } else {
    return false;
  }
  return true;
}

// A decimal text, or (where the form takes one) a JSON number.
bool DoubleOf(const cJSON* item, bool numberToo, double* out) {
  if (numberToo && cJSON_IsNumber(item)) {
    *out = item->valuedouble;
  } else if (const char* text = TextOf(item)) {
    *out = strtod(text, nullptr);
  } else {
    return false;
  }
  if (isnan(*out) || isinf(*out)) *out = 0;
  return true;
}

// The leading decimal digits of a text as a 64-bit number, kept within it.
int64_t DigitsOf(const char* text) {
  uint64_t v = 0;
  for (const char* p = text; isdigit((unsigned char)*p); ++p) {
    unsigned digit = (unsigned)(*p - '0');
    if (v > ((uint64_t)INT64_MAX - digit) / 10) return INT64_MAX;
    v = v * 10 + digit;
  }
  return (int64_t)v;
}

int32_t IndexOf(const VmsLiterals* literals, const char* text) {
  if (literals == nullptr || text == nullptr) return -1;
  for (int32_t i = 0; i < literals->count; ++i) {
    if (strcmp(literals->names[i], text) == 0) return i;
  }
  return -1;
}

void PutInt(char* base, size_t offset, int32_t value) { memcpy(base + offset, &value, sizeof(value)); }

// The number of children a list holds, cut to the row's cap (logged when
// the row has a line for it).
int32_t ListCount(const cJSON* list, const VmsCapRow& row) {
  int32_t n = (cJSON_IsArray(list) || cJSON_IsObject(list)) ? cJSON_GetArraySize(list) : 0;
  if (n > row.cap) {
    if (row.overLine != nullptr) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "%s", row.overLine);
    n = row.cap;
  }
  return n;
}

// The playback scale table: element i is an object whose first member
// holds the entry ("value" percent-decoded, "change_pts").
void ReadScales(const cJSON* list, const VmsCapRow& row, char* base) {
  int32_t n = ListCount(list, row);
  const cJSON* element = n > 0 ? list->child : nullptr;
  for (int32_t i = 0; i < n && element != nullptr; ++i, element = element->next) {
    QZWScaleCapability_s* entry = reinterpret_cast<QZWScaleCapability_s*>(base + row.offset + (size_t)i * row.size);
    const cJSON* held = cJSON_IsObject(element) ? element->child : nullptr;
    if (!cJSON_IsObject(held)) continue;
    if (const char* text = TextOf(cJSON_GetObjectItemCaseSensitive(held, "value"))) {
      std::string decoded(strlen(text) + 1, '\0');
      if (UrlDecode(text, &decoded[0]) == 0) UtilCopyText(entry->value, sizeof(entry->value), decoded.c_str());
    }
    int32_t pts = 0;
    if (IntOf(cJSON_GetObjectItemCaseSensitive(held, "change_pts"), &pts)) entry->changePts = pts;
  }
  if (row.countOffset != VMS_CAP_NO_COUNT) PutInt(base, row.countOffset, n);
}

void ReadList(const cJSON* list, const VmsCapRow& row, char* base) {
  int32_t n = ListCount(list, row);
  const cJSON* element = n > 0 ? list->child : nullptr;
  for (int32_t i = 0; i < n && element != nullptr; ++i, element = element->next) {
    char* at = base + row.offset + (size_t)i * row.size;
    if (row.form == VMS_CAP_TEXT_LIST) {
      if (const char* text = TextOf(element)) UtilCopyText(at, row.size, text);
    } else if (row.form == VMS_CAP_ENUM_LIST) {
      PutInt(at, 0, IndexOf(row.literals, TextOf(element)));
    } else if (row.form == VMS_CAP_INT_LIST) {
      int32_t v = 0;
      if (IntOf(element, &v)) PutInt(at, 0, v);
    } else {
      double v = 0;
      if (DoubleOf(element, true, &v)) {
        float f = (float)v;
        memcpy(at, &f, sizeof(f));
      }
    }
  }
  if (row.countOffset != VMS_CAP_NO_COUNT) PutInt(base, row.countOffset, n);
}

// The bits of a flag set: each child counts by its text, else by its
// member name (an object whose member names are the flags).
int32_t FlagsOf(const cJSON* list, const VmsLiterals* literals) {
  int32_t bits = 0;
  if (!cJSON_IsArray(list) && !cJSON_IsObject(list)) return 0;
  for (const cJSON* child = list->child; child != nullptr; child = child->next) {
    const char* name = TextOf(child);
    if (name == nullptr) name = child->string;
    int32_t at = IndexOf(literals, name);
    if (at >= 0 && at < 31) bits |= 1 << at;
  }
  return bits;
}

// Whether a list holds the literal, as a flag set would count it.
bool Holds(const cJSON* list, const char* literal) {
  const VmsLiterals one = {&literal, 1};
  return FlagsOf(list, &one) != 0;
}

void ReadRow(const cJSON* root, const VmsCapRow& row, bool recorderChannel, char* base) {
  if ((row.flags & VMS_CAP_STANDALONE_ONLY) != 0 && recorderChannel) return;
  if ((row.flags & VMS_CAP_RECORDER_ONLY) != 0 && !recorderChannel) return;
  if (row.form == VMS_CAP_FIXED) {
    PutInt(base, row.offset, row.value);
    return;
  }
  const cJSON* item = Lookup(root, row.path);
  char* at = base + row.offset;
  switch (row.form) {
    case VMS_CAP_INT: {
      int32_t v = 0;
      if (IntOf(item, &v)) {
        PutInt(base, row.offset, v);
      } else if (item == nullptr && (row.flags & VMS_CAP_HAS_DEFAULT) != 0) {
        PutInt(base, row.offset, row.value);
      }
      break;
    }
    case VMS_CAP_INT64_DIGITS: {
      const char* text = TextOf(item);
      if (text != nullptr) {
        int64_t v = DigitsOf(text);
        memcpy(at, &v, sizeof(v));
      }
      break;
    }
    case VMS_CAP_FLOAT:
    case VMS_CAP_DOUBLE: {
      // Only a text is converted: the device's own answers send these as
      // texts, and a number leaves the field cleared.
      double v = 0;
      if (!DoubleOf(item, false, &v)) break;
      if (row.form == VMS_CAP_DOUBLE) {
        memcpy(at, &v, sizeof(v));
      } else {
        float f = (float)v;
        memcpy(at, &f, sizeof(f));
      }
      break;
    }
    case VMS_CAP_TEXT:
      if (const char* text = TextOf(item)) UtilCopyText(at, row.size, text);
      break;
    case VMS_CAP_TEXT_LIST:
    case VMS_CAP_ENUM_LIST:
    case VMS_CAP_INT_LIST:
    case VMS_CAP_FLOAT_LIST:
      ReadList(item, row, base);
      break;
    case VMS_CAP_FLAGS:
      PutInt(base, row.offset, FlagsOf(item, row.literals));
      break;
    case VMS_CAP_HOLDS:
      if (row.literals != nullptr && row.literals->count > 0 && Holds(item, row.literals->names[0])) {
        PutInt(base, row.offset, 1);
      }
      break;
    case VMS_CAP_PRESENT:
      PutInt(base, row.offset, item != nullptr ? 1 : 0);
      break;
    case VMS_CAP_ENUM_CHILDREN:
    case VMS_CAP_ENUM_FIRST:
      // A missing object, or one without members, leaves the field.
      if (!cJSON_IsObject(item)) break;
      for (const cJSON* child = item->child; child != nullptr; child = child->next) {
        PutInt(base, row.offset, IndexOf(row.literals, TextOf(child)));
        if (row.form == VMS_CAP_ENUM_FIRST) break;
      }
      break;
    case VMS_CAP_SCALES:
      ReadScales(item, row, base);
      break;
    case VMS_CAP_FIXED:
      break;
  }
}

}  // namespace

const char* VmsSectionKey(VmsSectionId id, bool recorderChannel) {
  if (id < 0 || id >= VMS_SECTION_COUNT) return nullptr;
  const VmsSectionDef& def = VmsSection(id);
  return recorderChannel && def.recorderKey != nullptr ? def.recorderKey : def.key;
}

int VmsReadCapabilitySection(VmsSectionId id, const char* text, bool recorderChannel, QZWRegionDevice_s* device) {
  if (device == nullptr || id < 0 || id >= VMS_SECTION_COUNT) return -1;
  const VmsSectionDef& def = VmsSection(id);
  char* record = reinterpret_cast<char*>(device);
  for (const VmsClearRange& range : def.clears) {
    if (range.size > 0) memset(record + range.offset, 0, range.size);
  }
  // An over-long text is skipped rather than cut: a cut JSON text would
  // not parse anyway, and the blocks stay cleared either way.
  cJSON* root = nullptr;
  if (text != nullptr && strnlen(text, VMS_SECTION_TEXT_MAX + 1) <= VMS_SECTION_TEXT_MAX) root = cJSON_Parse(text);
  VmsFishEyeValues fishEye;
  memset(&fishEye, 0, sizeof(fishEye));
  void* target = def.target == VMS_CAP_TARGET_FISH_EYE ? static_cast<void*>(&fishEye) : static_cast<void*>(device);
  // Without a tree every lookup finds nothing: the rows still give their
  // defaults and fixed values.
  for (size_t i = 0; i < def.rowCount; ++i) ReadRow(root, def.rows[i], recorderChannel, static_cast<char*>(target));
  if (def.finish != nullptr) def.finish(target, device, recorderChannel);
  // The device conversion tells a spec the server holds from one it lacks.
  if (id == VMS_SECTION_MODULE_SPEC) device->moduleSpecPresent = cJSON_IsObject(root) ? 1 : 0;
  cJSON_Delete(root);
  return text != nullptr ? 0 : -1;
}

void VmsReadDeviceSections(const cJSON* deviceObject, bool recorderChannel, QZWRegionDevice_s* device) {
  if (device == nullptr) return;
  for (int32_t i = 0; i < VMS_SECTION_COUNT; ++i) {
    VmsSectionId id = static_cast<VmsSectionId>(i);
    const char* text = nullptr;
    if (VmsSection(id).inDetailReplies && cJSON_IsObject(deviceObject)) {
      const cJSON* member = cJSON_GetObjectItemCaseSensitive(deviceObject, VmsSectionKey(id, recorderChannel));
      // A section is a JSON text; any other value is read as an empty one.
      if (member != nullptr) text = TextOf(member) != nullptr ? member->valuestring : "";
    }
    VmsReadCapabilitySection(id, text, recorderChannel, device);
  }
}
