/*
 * Turns the cloud's JSON share entries into QZWShareInfo_s records, driven by tables that tie each
 * JSON key to a record field, the key bits it needs and the form of share it belongs to.
 * CloudReadShareList hands each array element to CloudReadShareEntry, which reads the entry's own
 * level, then "shareData" and, for a social share, the "requestRelay" inside it. The caller's keys
 * bits choose both the optional keys and the form, intimate or social; the JSON itself is not
 * asked which form it is. CloudReadShareCheck stands apart: it reads a share check result from the
 * engine's stored reply instead of a JSON tree.
 */
#include "engine/requests/sharing/cloud_share_reader.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// No bits needed: (keys & 0) == 0 holds for any keys, so such a row depends on its form alone.
const unsigned kShareAlways = 0;

// Which form of share a key belongs to.
enum ShareForm { kShareFormBoth, kShareFormIntimate, kShareFormSocial };

// One text key. at finds the field in a given record and size is that field's room; the copy
// relies on the two belonging together.
struct ShareTextKey {
  const char* key;
  unsigned need;
  ShareForm form;
  char* (*at)(QZWShareInfo_s*);
  size_t size;
};

// One integer key. The field has to be an int32_t, which is why the 64-bit deviceMac is read by
// hand in CloudReadShareEntry.
struct ShareIntKey {
  const char* key;
  unsigned need;
  ShareForm form;
  int32_t* (*at)(QZWShareInfo_s*);
};

// Fills the last two members of a ShareTextKey, at and size, from one field name, so the size
// cannot drift from the field. The lambda captures nothing and therefore converts to the plain
// function pointer.
#define SHARE_TEXT(field) [](QZWShareInfo_s* s) { return s->field; }, sizeof(QZWShareInfo_s::field)
#define SHARE_INT(field) [](QZWShareInfo_s* s) { return &s->field; }

// Keys at the entry's own level.
const ShareTextKey kShareTopTexts[] = {
    {"shareId", kShareAlways, kShareFormBoth, SHARE_TEXT(shareId)},
    {"deviceId", kShareKeysDevice, kShareFormBoth, SHARE_TEXT(deviceId)},
    {"subDevice", kShareKeysDevice, kShareFormBoth, SHARE_TEXT(subDevice)},
    {"ownerUserName", kShareKeysOwner, kShareFormBoth, SHARE_TEXT(ownerUserName)},
    {"sharerUserName", kShareKeysSharer, kShareFormIntimate, SHARE_TEXT(sharerUserName)},
    {"shareCreatedTime", kShareAlways, kShareFormBoth, SHARE_TEXT(shareCreatedTime)},
    {"category", kShareAlways, kShareFormBoth, SHARE_TEXT(category)},
    {"seqId", kShareKeysPaging, kShareFormBoth, SHARE_TEXT(seqId)},
    {"alias", kShareKeysDeviceState, kShareFormBoth, SHARE_TEXT(alias)},
    {"deviceType", kShareKeysDeviceState, kShareFormBoth, SHARE_TEXT(deviceType)},
};
// "isOnline" and "deviceStatus" write the same field, but their forms exclude each other, so at
// most one of them is read for an entry.
const ShareIntKey kShareTopInts[] = {
    {"seqNum", kShareAlways, kShareFormBoth, SHARE_INT(seqNum)},
    {"shareType", kShareAlways, kShareFormIntimate, SHARE_INT(shareType)},
    {"enable", kShareAlways, kShareFormIntimate, SHARE_INT(enable)},
    {"shareExpiresIn", kShareAlways, kShareFormSocial, SHARE_INT(shareExpiresIn)},
    // An intimate share's device tells its state as "isOnline", a social
    // share's as "deviceStatus".
    {"isOnline", kShareKeysDeviceState, kShareFormIntimate, SHARE_INT(isOnline)},
    {"deviceStatus", kShareKeysDeviceState, kShareFormSocial, SHARE_INT(isOnline)},
};
// Keys of "shareData".
const ShareTextKey kShareDataTexts[] = {
    {"version", kShareAlways, kShareFormBoth, SHARE_TEXT(version)},
    {"name", kShareAlways, kShareFormBoth, SHARE_TEXT(name)},
    {"groupId", kShareAlways, kShareFormIntimate, SHARE_TEXT(intimate.groupId)},
    {"uploaderKey", kShareAlways, kShareFormSocial, SHARE_TEXT(social.uploaderKey)},
    {"datetime", kShareAlways, kShareFormSocial, SHARE_TEXT(social.datetime)},
    {"password", kShareAlways, kShareFormSocial, SHARE_TEXT(social.password)},
};
const ShareIntKey kShareDataInts[] = {
    {"type", kShareAlways, kShareFormBoth, SHARE_INT(type)},
};
// Keys of the relay request, the camel-case form first: a snake-case value
// that is present replaces it.
const ShareTextKey kShareRelayTexts[] = {
    {"uploaderKey", kShareAlways, kShareFormSocial, SHARE_TEXT(social.uploaderKey)},
    {"tokenType", kShareAlways, kShareFormSocial, SHARE_TEXT(social.tokenType)},
    {"relayServer", kShareAlways, kShareFormSocial, SHARE_TEXT(social.relayServer)},
    {"relayRequestUrl", kShareAlways, kShareFormSocial, SHARE_TEXT(social.relayRequestUrl)},
    {"localRequestUrl", kShareAlways, kShareFormSocial, SHARE_TEXT(social.localRequestUrl)},
    {"version", kShareAlways, kShareFormSocial, SHARE_TEXT(social.relayVersion)},
    {"relay_server", kShareAlways, kShareFormSocial, SHARE_TEXT(social.relayServer)},
    {"relay_req_url", kShareAlways, kShareFormSocial, SHARE_TEXT(social.relayRequestUrl)},
    {"local_req_url", kShareAlways, kShareFormSocial, SHARE_TEXT(social.localRequestUrl)},
};
// Row order matters here as well: with "relayPort" 80 and "relay_port" 8080 both present, the
// later row wins and 8080 stays.
const ShareIntKey kShareRelayInts[] = {
    {"streamType", kShareAlways, kShareFormSocial, SHARE_INT(social.streamType)},
    {"protocol", kShareAlways, kShareFormSocial, SHARE_INT(social.protocol)},
    {"relayPort", kShareAlways, kShareFormSocial, SHARE_INT(social.relayPort)},
    {"relaysPort", kShareAlways, kShareFormSocial, SHARE_INT(social.relaysPort)},
    {"stream_type", kShareAlways, kShareFormSocial, SHARE_INT(social.streamType)},
    {"relay_port", kShareAlways, kShareFormSocial, SHARE_INT(social.relayPort)},
    {"relays_port", kShareAlways, kShareFormSocial, SHARE_INT(social.relaysPort)},
};

#undef SHARE_TEXT
#undef SHARE_INT

// The form is tested first, then every bit of need must be in keys. "sharerUserName", for example,
// is skipped when kShareKeysSocial is set, even if kShareKeysSharer is set too.
bool ShareWanted(unsigned need, ShareForm form, unsigned keys) {
  const bool social = (keys & kShareKeysSocial) != 0;
  if (form == kShareFormIntimate && social) return false;
  if (form == kShareFormSocial && !social) return false;
  return (keys & need) == need;
}

// A text as the cloud sends it, or a number in decimal; null otherwise.
const char* ShareTextOf(const cJSON* item, char* number, size_t size) {
  // The result points into the JSON item or into number, so it must be used while both still
  // exist.
  if (cJSON_IsString(item) && item->valuestring != nullptr) return item->valuestring;
  if (cJSON_IsNumber(item)) {
    snprintf(number, size, "%lld", (long long)QZWCOMMHLCLOUD::JsonNumberAsInt64(item));
    return number;
  }
  return nullptr;
}

// A key that is absent or of another type leaves the field as it was. That keeps the zeroed
// default, and in the relay table it keeps the value of the earlier spelling.
template <size_t N>
void ShareReadTexts(const cJSON* from, const ShareTextKey (&table)[N], unsigned keys, QZWShareInfo_s* share) {
  for (const ShareTextKey& k : table) {
    if (!ShareWanted(k.need, k.form, keys)) continue;
    // Enough for any 64-bit decimal, which takes at most 20 characters with its sign, plus the
    // terminator.
    char number[32];
    const char* text = ShareTextOf(cJSON_GetObjectItemCaseSensitive(from, k.key), number, sizeof(number));
    if (text != nullptr) UtilCopyText(k.at(share), k.size, text);
  }
}

template <size_t N>
void ShareReadInts(const cJSON* from, const ShareIntKey (&table)[N], unsigned keys, QZWShareInfo_s* share) {
  for (const ShareIntKey& k : table) {
    if (!ShareWanted(k.need, k.form, keys)) continue;
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(from, k.key);
    // Strings are accepted because a number may arrive quoted. A boolean is handled below as 1 or
    // 0; null, objects and arrays change nothing.
    if (cJSON_IsNumber(item) || cJSON_IsString(item)) *k.at(share) = QZWCOMMHLCLOUD::JsonNumberAsInt(item);
    if (cJSON_IsBool(item)) *k.at(share) = cJSON_IsTrue(item) ? 1 : 0;
  }
}

// Splits a joined list into at most QZW_SHARE_LIST_ITEMS items. A missing key or a non-string
// gives count 0. The splitter's status is dropped, so the count it reports is all the caller sees.
void ShareSplit(const cJSON* data, const char* key, char (*out)[QZW_SHARE_TEXT_BYTES], int32_t* count) {
  const char* text = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(data, key));
  int n = 0;
  if (text != nullptr) (void)QZWCOMMHLCLOUD::SplitStringList(out, &n, text, QZW_SHARE_LIST_ITEMS);
  *count = n;
}

}  // namespace

// Clears the record before anything else, so a non-object entry gives an all-zero record rather
// than old data. Nothing is reported: a missing part ends the reading early, and what was read
// before it stays.
void CloudReadShareEntry(const cJSON* entry, unsigned keys, QZWShareInfo_s* share) {
  memset(share, 0, sizeof(*share));
  if (!cJSON_IsObject(entry)) return;
  ShareReadTexts(entry, kShareTopTexts, keys, share);
  ShareReadInts(entry, kShareTopInts, keys, share);
  // Read only for an intimate share with the device state asked for, the same condition as the
  // table's "isOnline" row.
  if ((keys & kShareKeysDeviceState) != 0 && (keys & kShareKeysSocial) == 0) {
    const cJSON* mac = cJSON_GetObjectItemCaseSensitive(entry, "deviceMac");
    if (cJSON_IsNumber(mac) || cJSON_IsString(mac)) share->deviceMac = QZWCOMMHLCLOUD::JsonNumberAsInt64(mac);
  }
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(entry, "shareData");
  if (!cJSON_IsObject(data)) return;
  ShareReadTexts(data, kShareDataTexts, keys, share);
  ShareReadInts(data, kShareDataInts, keys, share);
  // The two forms part here: an intimate share has permissions and periods and ends, a social one
  // goes on to its platforms and relay request.
  if ((keys & kShareKeysSocial) == 0) {
    ShareSplit(data, "permission", share->intimate.permissions, &share->intimate.permissionCount);
    ShareSplit(data, "period", share->intimate.periods, &share->intimate.periodCount);
    return;
  }
  ShareSplit(data, "platform", share->social.platforms, &share->social.platformCount);
  // The relay request stands inside "shareData", as the share request
  // itself nests it.
  const cJSON* relay = cJSON_GetObjectItemCaseSensitive(data, "requestRelay");
  if (!cJSON_IsObject(relay)) return;
  ShareReadTexts(relay, kShareRelayTexts, keys, share);
  ShareReadInts(relay, kShareRelayInts, keys, share);
}

// Returns how many records were filled. An element that is no object still takes its slot, so
// shares[i] always matches element i. With 5 elements and a capacity of 3 the result is 3, and
// nothing tells the caller that 2 were left out.
int CloudReadShareList(const cJSON* list, unsigned keys, QZWShareInfo_s* shares, int capacity) {
  if (!cJSON_IsArray(list) || shares == nullptr) return 0;
  int n = 0;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, list) {
    if (n >= capacity) break;
    CloudReadShareEntry(entry, keys, &shares[n++]);
  }
  return n;
}

// Reads row index of the check result. The record is cleared before the other arguments are
// tested, so it is empty when -1 comes back; a null check returns 0 with nothing read.
int CloudReadShareCheck(QZWCOMMUNICATION* engine, int commId, int index, QZWShareItem_s* check) {
  if (check == nullptr) return 0;
  memset(check, 0, sizeof(*check));
  if (engine == nullptr || index < 0) return -1;
  static const char kComm[] = "passthroughForShare";
  static const char kGroup[] = "shareIdCheckResult";
  std::string shareId;
  std::string subDevice;
  // Read into a string first, then copied with the size of the record's field, so the reply's
  // length does not matter to the engine call.
  int r = engine->GetGroupValueStringAt(&shareId, index, "shareId", kGroup, commId, kComm);
  if (r == 0) UtilCopyText(check->shareId, sizeof(check->shareId), shareId.c_str());
  int s = engine->GetGroupValueStringAt(&subDevice, index, "subDevice", kGroup, commId, kComm);
  if (s == 0) UtilCopyText(check->subDevice, sizeof(check->subDevice), subDevice.c_str());
  int c = engine->GetGroupValueIntAt(&check->errorCode, index, "error_code", kGroup, commId, kComm);
  // Zero only when all three values were read. On a non-zero result the values that did arrive are
  // still in check.
  return r | s | c;
}
