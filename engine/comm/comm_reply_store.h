// Reply value store: the values of a parsed reply go into the engine's reply
// page, walked by the comm's schema (QZWCOMMUNICATION::StoreReplyGroup,
// StoreReplyGroupAt, StoreReplyItem and StoreReplyValue). Only entries and groups with the reply
// bit are taken; each item is converted to the stored kind of its entry
// (texts as texts; booleans, enumeration indexes, integers and IPv4
// addresses as 32-bit numbers; MAC addresses and 64-bit integers as 64-bit
// numbers). A JSON number read as a 64-bit integer is its double value
// truncated toward zero; read as a 32-bit one it is also clamped to the
// 32-bit range.
//
// Member names are looked up without regard to case. Reply values are not
// checked against the entry's limits. They return -1 for a null item,
// a tag without an entry or names that do not resolve; an item that cannot
// be converted stores nothing (-1) and the other values are still stored.
#pragma once
#include <stdint.h>

struct cJSON;

// Decoded device-protocol texts are cut to this size with the terminator.
#define COMM_REPLY_TEXT_SIZE 1024

// Rows or elements of one reply array that are stored: an entry's array
// count (a group's array flag) when it is larger, else this many. A reply
// comes from outside; the rest of a longer array is left out (logged).
#define COMM_REPLY_MAX_ARRAY 1024

// JSON number reads of the engine: the double truncated toward zero,
// clamped to the target range; true 1; anything else 0.
int64_t CommJsonToInt64(const cJSON* item);
int32_t CommJsonToInt32(const cJSON* item);
