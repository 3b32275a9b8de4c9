// The device request families as data: each request is a DevRequestSpec
// (method, module, section, spec and the fields it may carry), each reply a
// list of DevReplyField (where a value lies in the reply and where it goes
// in the caller's record). One builder (QZWCOMMHLIPC::SendTableRequest)
// walks a request's fields and one reader (DevReadReply) a reply's, so a
// member of a family is a thin named entry that checks its arguments and
// hands over its values.
//
// Neither walker logs a value: requests carry passwords, cipher texts and
// keys, replies root passwords and Wi-Fi keys. A refused value is logged by
// its request's name and its key.
#pragma once
#include <stddef.h>
#include <stdint.h>

class QZWCOMMUNICATION;

enum DevFieldKind {
  DEV_FIELD_TEXT = 0,
  DEV_FIELD_INT = 1,   // 32-bit numbers, booleans, enumerations and IPv4 addresses
  DEV_FIELD_LONG = 2,  // 64-bit numbers and MAC addresses
};

struct DevRequestField {
  const char* key;
  DevFieldKind kind;
};

// How a row's request is taken, named in the row (DEV_REQ_UNCHECKED alone
// when neither applies).
enum DevRequestFlag : unsigned {
  DEV_REQ_UNCHECKED = 0u,
  DEV_REQ_CHECKED = 1u,        // a refused value refuses the request, nothing sent
  DEV_REQ_ALT_DEVICE_ID = 2u,  // the passthrough names the alternate device id (when it has one)
  DEV_REQ_CPE = 4u,            // wrapped as a forward to a bridge's far unit
};

struct DevRequestSpec {
  const char* name;       // the member, for log lines
  int method;             // QZWCOMM_METHOD_*
  const char* module;
  const char* section;    // the group of the fields; null: module-level fields
  const char* fieldSpec;  // as given, or null: the section and the fields that carry a value
  int timeout;            // ms
  const DevRequestField* fields;
  int fieldCount;
  unsigned flags;  // DevRequestFlag
};

// A row's fields and their count, counted from the array itself.
template <size_t N>
constexpr int DevFieldCount(const DevRequestField (&)[N]) {
  return (int)N;
}
#define DEV_FIELDS(array) array, DevFieldCount(array)
#define DEV_NO_FIELDS nullptr, 0

// One field's value; a field not given is neither set nor named in a
// generated spec.
struct DevFieldValue {
  int given;
  const char* text;
  int64_t number;
};

inline DevFieldValue DevText(const char* text) { return DevFieldValue{text != nullptr ? 1 : 0, text, 0}; }
inline DevFieldValue DevNumber(int64_t number) { return DevFieldValue{1, nullptr, number}; }
inline DevFieldValue DevNone() { return DevFieldValue{0, nullptr, 0}; }

// Where one reply value goes: (key, group) of the reply (group null: the
// module level) into the record at offset, a text of size bytes or a number
// of the kind (int32_t for DEV_FIELD_INT, int64_t for DEV_FIELD_LONG).
struct DevReplyField {
  const char* key;
  const char* group;
  DevFieldKind kind;
  size_t offset;
  size_t size;
};

// One row of a reply table: key (of group) into type's member field; a text
// row carries the member's size, a number row none.
#define DEV_REPLY(key, group, kind, type, field) \
  { key, group, kind, offsetof(type, field), (kind) == DEV_FIELD_TEXT ? sizeof(type::field) : 0 }
#define DEV_REPLY_INT(key, group, type, field) DEV_REPLY(key, group, DEV_FIELD_INT, type, field)
#define DEV_REPLY_LONG(key, group, type, field) DEV_REPLY(key, group, DEV_FIELD_LONG, type, field)
#define DEV_REPLY_TEXT(key, group, type, field) DEV_REPLY(key, group, DEV_FIELD_TEXT, type, field)

// Reads the fields of row instance (-1: not a row) into record; an absent
// value leaves its field as it was. The OR of the reads (0 all found, -1
// some missing); -1 for a null engine or record.
int DevReadReply(QZWCOMMUNICATION* engine, int commId, const char* comm, const DevReplyField* fields, int count,
                 void* record, int instance = -1);
// The highest element of an integer list (key, group), starting from floor;
// a missing or empty list gives floor.
int DevReadHighest(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* key, const char* group,
                   int floor);
// A text value into out (size bytes): 0, or -1 (out unchanged) when absent.
// whole: a text that does not fit counts as absent (a cut key or nonce
// would only make a wrong login answer).
int DevReadText(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* key, const char* group,
                int instance, char* out, size_t size, bool whole = false);
