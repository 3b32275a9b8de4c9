// The rows of the capability section table: per section its keys, the
// blocks it clears and the rows that fill them, per row a key path, a value
// form and a field. The walker (vms_capability_read.cpp) is the only code
// that reads a section; the rows are the only place its keys are named.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/requests/vms/vms_capability_sections.h"

#define VMS_CAP_PATH_KEYS 3
#define VMS_CAP_CLEAR_RANGES 2

// How a row's value is converted (the value forms of the section frame).
enum VmsCapForm : int32_t {
  VMS_CAP_INT = 0,       // a JSON number, or a text's leading decimal integer (0 when none)
  VMS_CAP_INT64_DIGITS,  // a text's leading decimal digits as a 64-bit number (0 when none)
  VMS_CAP_FLOAT,         // a decimal text as float (a JSON number: unchanged)
  VMS_CAP_DOUBLE,        // the same, as double
  VMS_CAP_TEXT,          // a text copied into the field, cut to it; no text: unchanged
  VMS_CAP_TEXT_LIST,     // each child's text into an entry of `size` bytes; count at countOffset
  VMS_CAP_ENUM_LIST,     // each child's text looked up in the literals (-1: none equal)
  VMS_CAP_INT_LIST,      // each child as an int
  VMS_CAP_FLOAT_LIST,    // each child, a decimal text or a JSON number, as a float
  VMS_CAP_FLAGS,         // each child's text, else its member name, ORs bit 1 << position
  VMS_CAP_HOLDS,         // 1 when a child's text, else its member name, is the row's one literal
  VMS_CAP_PRESENT,       // 1 when the path is there
  VMS_CAP_ENUM_CHILDREN, // every child's text looked up in order: the last one decides
  VMS_CAP_ENUM_FIRST,    // the first child's text looked up
  VMS_CAP_SCALES,        // the playback scale table (entries of QZWScaleCapability_s)
  VMS_CAP_FIXED          // the row's value, nothing read
};

// Row flags: whether a row applies to a channel of a recorder.
enum VmsCapRowFlags : uint32_t {
  VMS_CAP_ANY = 0,
  VMS_CAP_STANDALONE_ONLY = 1u << 0,
  VMS_CAP_RECORDER_ONLY = 1u << 1,
  VMS_CAP_HAS_DEFAULT = 1u << 2  // a missing value stores the row's value
};

// A fixed list of literals: an enumeration's names in order, or a flag
// set's names (bit 1 << position).
struct VmsLiterals {
  const char* const* names;
  int32_t count;
};

// No count field.
#define VMS_CAP_NO_COUNT ((size_t)-1)

struct VmsCapRow {
  const char* path[VMS_CAP_PATH_KEYS];  // keys from the section's root, unused ones null
  VmsCapForm form;
  uint32_t flags;
  size_t offset;  // of the field in the section's target
  size_t size;    // the field's bytes (lists: one entry's)
  const VmsLiterals* literals;
  int32_t cap;         // list entries at most (lists)
  size_t countOffset;  // where a list's count goes, or VMS_CAP_NO_COUNT
  int32_t value;       // the default (VMS_CAP_HAS_DEFAULT) or fixed value
  const char* overLine;  // the line logged when a list is over its cap (null: none)
};

// The 20 fish-eye values in the order FillFishEyeCapability takes them:
// the rows fill these, then the model's block is made from them.
struct VmsFishEyeValues {
  int32_t setModes[2];
  int32_t setModeCount;
  int32_t topDisplayModes[FISH_EYE_TOP_MODES];
  int32_t topDisplayModeCount;
  int32_t wallDisplayModes[FISH_EYE_WALL_MODES];
  int32_t wallDisplayModeCount;
  int32_t invalidPixel, osdInVideo, videoType, centerCalibration, circleCenterX, circleCenterY, radius;
};
static_assert(sizeof(VmsFishEyeValues) == FISH_EYE_SOURCE_VALUES * sizeof(int32_t), "the fish-eye values");

// What a section's rows write into: the device record, or the fish-eye
// values (made into the record's block when the rows are done).
enum VmsCapTarget : int32_t { VMS_CAP_TARGET_DEVICE = 0, VMS_CAP_TARGET_FISH_EYE };

struct VmsClearRange {
  size_t offset;
  size_t size;  // 0: unused
};

struct VmsSectionDef {
  const char* key;
  const char* recorderKey;  // the key for a channel of a recorder (null: the same)
  bool inDetailReplies;     // carried by the detail replies
  VmsCapTarget target;
  VmsClearRange clears[VMS_CAP_CLEAR_RANGES];
  const VmsCapRow* rows;
  size_t rowCount;
  // What the section makes of its values after the rows (null: nothing):
  // the values that depend on others, and the block made from the values.
  void (*finish)(void* target, QZWRegionDevice_s* device, bool recorderChannel);
};

// The section's definition (id in range).
const VmsSectionDef& VmsSection(VmsSectionId id);

// The module document's rows (vms_module_spec_rows.cpp) and its finisher.
extern const VmsCapRow kVmsModuleSpecRows[];
extern const size_t kVmsModuleSpecRowCount;
void VmsFinishModuleSpec(void* target, QZWRegionDevice_s* device, bool recorderChannel);

// Row makers: the field of a block of the device record, its bytes, and
// the row forms as the tables use them.
#define VMS_CAP_AT(block, type, member) (offsetof(QZWRegionDevice_s, block) + offsetof(type, member))
#define VMS_CAP_BYTES(type, member) sizeof(((type*)nullptr)->member)
#define VMS_CAP_ROW(k1, k2, form, flags, offset, size, literals, cap, countOffset, value, overLine) \
  { {k1, k2, nullptr}, form, flags, offset, size, literals, cap, countOffset, value, overLine }
#define VMS_CAP_SCALAR(k1, k2, form, offset, size) \
  VMS_CAP_ROW(k1, k2, form, VMS_CAP_ANY, offset, size, nullptr, 0, VMS_CAP_NO_COUNT, 0, nullptr)
// A named list of literals.
#define VMS_CAP_LITERALS(name, ...)                  \
  const char* const name##Names[] = {__VA_ARGS__}; \
  const VmsLiterals name = {name##Names, (int32_t)(sizeof(name##Names) / sizeof(name##Names[0]))}
