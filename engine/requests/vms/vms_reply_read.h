// Reading helpers of the VMS family's replies that the core keeps whole as
// JSON text: texts copied into their fields, numbers of any JSON form, and
// the page record of a paged reply.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/requests/vms/vms_records.h"

// The reply entry that holds what a request asked for.
constexpr char kVmsResult[] = "result";

struct cJSON;
class QZWCOMMUNICATION;

// One field of a record that a reply row fills: its key, its kind and
// where it sits in the record (a text with its capacity).
enum VmsFieldKind : int32_t { VMS_FIELD_TEXT = 0, VMS_FIELD_INT, VMS_FIELD_INT64 };
struct VmsField {
  const char* key;
  VmsFieldKind kind;
  size_t offset;
  size_t size;
};
#define VMS_FIELD(type, member, kind) {#member, kind, offsetof(type, member), sizeof(((type*)nullptr)->member)}

// Reads row (-1: a group that is one object) of group into record, field
// by field: the OR of the reads (a missing key leaves its field as it was).
int VmsReadGroupRow(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                    const VmsField* fields, size_t count, void* record);
// The same from a JSON object: texts, numbers and booleans (1 or 0);
// a missing key leaves its field as it was.
void VmsReadJsonFields(const cJSON* object, const VmsField* fields, size_t count, void* record);
// The page record of a paged reply from its "page" object, key by key: a
// key missing (or the object) leaves its value as the caller set it, since
// the requests differ in their defaults.
void VmsReadPageInfo(const cJSON* pageObject, QZWPageInfo_s* page);

// The string value of key in parent cut to size bytes; empty when the key
// is missing or not a string.
void VmsCopyJsonText(char* out, size_t size, const cJSON* parent, const char* key);
// The number of key in parent, or fallback when it is missing or no number.
int32_t VmsJsonInt(const cJSON* parent, const char* key, int32_t fallback);
int64_t VmsJsonInt64(const cJSON* parent, const char* key, int64_t fallback);
// "message" (cut to its field) and "errorCode" of comm's reply into
// status: the OR of the two reads.
int VmsReadStatus(QZWCOMMUNICATION* engine, int commId, const char* comm, QZWVMSResult_s* status);
// True for a session id or token that may go into a header: no control
// characters, no ';' or ',' (which would start another cookie), not empty.
bool VmsHeaderSafe(const char* text);
