// Reply value store: the values of a parsed reply go into the engine's reply
// page, walked by the comm's schema. Only entries and groups with the reply
// bit are taken; each item is converted to the stored kind of its entry
// (texts as texts; booleans, enumeration indexes, integers and IPv4
// addresses as 32-bit numbers; MAC addresses and 64-bit integers as 64-bit
// numbers). A JSON number read as a 64-bit integer is its double value
// truncated toward zero; read as a 32-bit one it is also clamped to the
// 32-bit range.
//
// Member names are looked up without regard to case. Reply values are not
// checked against the entry's limits. All three return -1 for a null item,
// a tag without an entry or names that do not resolve; an item that cannot
// be converted stores nothing (-1) and the other values are still stored.
#pragma once
#include <stdint.h>

#include "engine/comm/comm_value_page.h"

class QZWCOMMUNICATION;
struct cJSON;

// Decoded device-protocol texts are cut to this size with the terminator.
#define COMM_REPLY_TEXT_SIZE 1024

// The values of one group from the item under the group's name: an object,
// or the rows of an array group.
int32_t CommStoreReplyGroup(int32_t commId, const char* groupName, const char* commName, const cJSON* json,
                            QZWCOMMUNICATION* engine);
// One entry's item, an array spread over instances.
int32_t CommStoreReplyItem(int32_t commId, const Tag* tag, const cJSON* json, QZWCOMMUNICATION* engine);
// One item converted for the entry of the tag.
int32_t CommStoreReplyValue(int32_t commId, const Tag* tag, const cJSON* json, QZWCOMMUNICATION* engine);

// By index, for the reply parser (the names are already resolved).
int32_t CommStoreReplyGroupAt(int32_t commId, int32_t commIdx, int32_t groupIdx, const cJSON* json,
                              QZWCOMMUNICATION* engine);

// JSON number reads of the engine: the double truncated toward zero,
// clamped to the target range; true 1; anything else 0.
int64_t CommJsonToInt64(const cJSON* item);
int32_t CommJsonToInt32(const cJSON* item);
