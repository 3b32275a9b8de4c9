// Records of a comm schema: one comm (a request kind), its groups (tables of
// values) and its entries (keys and subkeys), with their wire types, limits
// and value names. They are plain records owned by CommConfig.
#pragma once
#include <stdint.h>

#include "engine/comm/comm_entry_text.h"

// Field sizes, terminator included (the texts' sizes: comm_entry_text.h).
#define COMM_NAME_SIZE 48

// Direction bits of an entry or a group.
enum {
  QZWCOMM_FLAG_REQUEST = 1,
  QZWCOMM_FLAG_REPLY = 2,
};

// Entry types (CommEntry::iType).
enum {
  QZWCOMM_ENTRY_TYPE_C = 0,  // text
  QZWCOMM_ENTRY_TYPE_B = 1,  // boolean 0/1
  QZWCOMM_ENTRY_TYPE_E = 2,  // enumeration: index of a value name
  QZWCOMM_ENTRY_TYPE_I = 3,  // 32-bit integer
  QZWCOMM_ENTRY_TYPE_P = 4,  // IPv4 address, first octet in the top byte
  QZWCOMM_ENTRY_TYPE_M = 5,  // MAC address, 48 bits, first octet on top
  QZWCOMM_ENTRY_TYPE_L = 6,  // 64-bit integer
  QZWCOMM_ENTRY_TYPE_T = 7,  // table: the rows of another group
};

// The extra rule of the value checks (CommEntry::iSubtype).
enum CommEntrySubtype {
  COMM_SUBTYPE_NONE = 0,
  COMM_SUBTYPE_PASSWORD1 = 1,
  COMM_SUBTYPE_PASSWORD2 = 2,
  COMM_SUBTYPE_PASSWORD3 = 3,
  COMM_SUBTYPE_PASSWORD4 = 4,
  COMM_SUBTYPE_NAME1 = 5,
  COMM_SUBTYPE_NAME2 = 6,
  COMM_SUBTYPE_NAME3 = 7,
  COMM_SUBTYPE_NAME4 = 8,
  COMM_SUBTYPE_NAME5 = 9,
  COMM_SUBTYPE_NAME6 = 10,
  COMM_SUBTYPE_NAME7 = 11,
  COMM_SUBTYPE_NAME8 = 12,
  COMM_SUBTYPE_NAME9 = 13,
  COMM_SUBTYPE_DIGITS = 14,
  COMM_SUBTYPE_HOST = 16,
  COMM_SUBTYPE_HOST_OR_ZERO = 17,
  COMM_SUBTYPE_NETMASK = 18,
  COMM_SUBTYPE_SERVER_ADDRESS = 19,
  COMM_SUBTYPE_SERVER_DOMAIN = 20,
};

// How the body writer puts a value into a request (CommEntry::iOutFormat).
enum CommEntryOutFormat {
  COMM_OUT_DEFAULT = 0,
  COMM_OUT_PASSWORD_ENCODED = 1,  // through the keyed password encoder
  COMM_OUT_JSON_NUMBER = 2,       // integer as a JSON number on every protocol
  COMM_OUT_EMBEDDED_JSON = 3,     // the text is JSON, embedded parsed
  COMM_OUT_JSON_BOOL = 4,         // boolean as JSON true/false
  COMM_OUT_DECIMAL_TEXT = 5,      // 64-bit integer as decimal text
};

// How a reply item is read (CommEntry::iInFormat).
enum CommEntryInFormat {
  COMM_IN_DEFAULT = 0,
  COMM_IN_JSON_TEXT = 1,  // the whole item kept as unformatted JSON text
  COMM_IN_UNESCAPED = 2,  // read as the default
  COMM_IN_JSON_BOOL = 3,  // boolean arrives as JSON true/false or a number
};

// One key or subkey.
struct CommEntry {
  char acName[COMM_NAME_SIZE];
  int32_t iFlag;        // QZWCOMM_FLAG_* bits, stored as the table gives them
  int32_t iType;        // QZWCOMM_ENTRY_TYPE_*
  int32_t iSubtype;     // CommEntrySubtype
  int32_t iOutFormat;   // CommEntryOutFormat
  int32_t iInFormat;    // CommEntryInFormat
  int32_t iTableGroup;  // type 7: index of the group holding the rows
  int32_t iArrayCount;  // non-zero: the value travels as a JSON array
  int64_t llMin;        // text: shortest length; numbers: lowest value
  int64_t llMax;        // text: longest; numbers: highest; enum: name count
  // The entry's texts, read in place from its block of texts (held by the
  // schema; the empty block when it has none): never null.
  const char (*aacValueName)[COMM_VALUE_NAME_SIZE] = kCommEntryNoText.aacValueName;
  const char (*aacValueDisplayName)[COMM_VALUE_DISPLAY_NAME_SIZE] = kCommEntryNoText.aacValueDisplayName;
  const char* acDisplayName = kCommEntryNoText.acDisplayName;
};

// One table of a comm.
struct CommGroup {
  char acName[COMM_NAME_SIZE];
  int32_t iFlag;       // QZWCOMM_FLAG_* bits
  int32_t iIsArray;    // non-zero: a JSON array of rows, else one object
  int32_t iNamedRows;  // non-zero: rows wrapped in "<group>_<n>" members
  int32_t iReserved;   // kept and copied, used by nothing
  int32_t iNumSubkey;
  // Non-zero: pSubkey is the array of the group this one replicates, owned
  // by that group. Replicated tables (one per channel) are the bulk of a
  // device schema, and the schema is read-only once loaded.
  int32_t iSharedSubkey;
  CommEntry* pSubkey;  // owned unless shared: iNumSubkey records once closed, null for none
};

// Frees a group's subkey array when the group owns it, and clears it.
inline void CommGroupFreeSubkeys(CommGroup* group) {
  if (group->iSharedSubkey == 0) delete[] group->pSubkey;
  group->pSubkey = nullptr;
  group->iSharedSubkey = 0;
}

// One comm (request kind).
struct CommInfo {
  char acName[COMM_NAME_SIZE];
  int32_t iMsgId;         // comm types 0 and 1 only
  int32_t iCommType;      // body envelope
  int32_t iResponseType;  // which part of a reply holds the values
  int32_t iNumKey;
  CommEntry* pKey;        // owned, iMaxKey records
  int32_t iNumGroup;
  CommGroup* pGroup;      // owned, iMaxGroup records
  int32_t iMaxKey;
  int32_t iMaxGroup;
  int32_t iMaxSubkey;
};
