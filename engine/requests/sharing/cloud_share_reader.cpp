#include "engine/requests/sharing/cloud_share_reader.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const unsigned kAlways = 0;

// Which form of share a key belongs to.
enum Form { kBoth, kIntimate, kSocial };

struct TextKey {
  const char* key;
  unsigned need;
  Form form;
  char* (*at)(QZWShareInfo_s*);
  size_t size;
};

struct IntKey {
  const char* key;
  unsigned need;
  Form form;
  int32_t* (*at)(QZWShareInfo_s*);
};

#define SHARE_TEXT(field) [](QZWShareInfo_s* s) { return s->field; }, sizeof(QZWShareInfo_s::field)
#define SHARE_INT(field) [](QZWShareInfo_s* s) { return &s->field; }

// Keys at the entry's own level.
const TextKey kTopTexts[] = {
    {"shareId", kAlways, kBoth, SHARE_TEXT(shareId)},
    {"deviceId", kShareKeysDevice, kBoth, SHARE_TEXT(deviceId)},
    {"subDevice", kShareKeysDevice, kBoth, SHARE_TEXT(subDevice)},
    {"ownerUserName", kShareKeysOwner, kBoth, SHARE_TEXT(ownerUserName)},
    {"sharerUserName", kShareKeysSharer, kIntimate, SHARE_TEXT(sharerUserName)},
    {"shareCreatedTime", kAlways, kBoth, SHARE_TEXT(shareCreatedTime)},
    {"category", kAlways, kBoth, SHARE_TEXT(category)},
    {"seqId", kShareKeysPaging, kBoth, SHARE_TEXT(seqId)},
    {"alias", kShareKeysDeviceState, kBoth, SHARE_TEXT(alias)},
    {"deviceType", kShareKeysDeviceState, kBoth, SHARE_TEXT(deviceType)},
};
const IntKey kTopInts[] = {
    {"seqNum", kAlways, kBoth, SHARE_INT(seqNum)},
    {"shareType", kAlways, kIntimate, SHARE_INT(shareType)},
    {"enable", kAlways, kIntimate, SHARE_INT(enable)},
    {"shareExpiresIn", kAlways, kSocial, SHARE_INT(shareExpiresIn)},
    // An intimate share's device tells its state as "isOnline", a social
    // share's as "deviceStatus".
    {"isOnline", kShareKeysDeviceState, kIntimate, SHARE_INT(isOnline)},
    {"deviceStatus", kShareKeysDeviceState, kSocial, SHARE_INT(isOnline)},
};
// Keys of "shareData".
const TextKey kDataTexts[] = {
    {"version", kAlways, kBoth, SHARE_TEXT(version)},
    {"name", kAlways, kBoth, SHARE_TEXT(name)},
    {"groupId", kAlways, kIntimate, SHARE_TEXT(intimate.groupId)},
    {"uploaderKey", kAlways, kSocial, SHARE_TEXT(social.uploaderKey)},
    {"datetime", kAlways, kSocial, SHARE_TEXT(social.datetime)},
    {"password", kAlways, kSocial, SHARE_TEXT(social.password)},
};
const IntKey kDataInts[] = {
    {"type", kAlways, kBoth, SHARE_INT(type)},
};
// Keys of the relay request, the camel-case form first: a snake-case value
// that is present replaces it.
const TextKey kRelayTexts[] = {
    {"uploaderKey", kAlways, kSocial, SHARE_TEXT(social.uploaderKey)},
    {"tokenType", kAlways, kSocial, SHARE_TEXT(social.tokenType)},
    {"relayServer", kAlways, kSocial, SHARE_TEXT(social.relayServer)},
    {"relayRequestUrl", kAlways, kSocial, SHARE_TEXT(social.relayRequestUrl)},
    {"localRequestUrl", kAlways, kSocial, SHARE_TEXT(social.localRequestUrl)},
    {"version", kAlways, kSocial, SHARE_TEXT(social.relayVersion)},
    {"relay_server", kAlways, kSocial, SHARE_TEXT(social.relayServer)},
    {"relay_req_url", kAlways, kSocial, SHARE_TEXT(social.relayRequestUrl)},
    {"local_req_url", kAlways, kSocial, SHARE_TEXT(social.localRequestUrl)},
};
const IntKey kRelayInts[] = {
    {"streamType", kAlways, kSocial, SHARE_INT(social.streamType)},
    {"protocol", kAlways, kSocial, SHARE_INT(social.protocol)},
    {"relayPort", kAlways, kSocial, SHARE_INT(social.relayPort)},
    {"relaysPort", kAlways, kSocial, SHARE_INT(social.relaysPort)},
    {"stream_type", kAlways, kSocial, SHARE_INT(social.streamType)},
    {"relay_port", kAlways, kSocial, SHARE_INT(social.relayPort)},
    {"relays_port", kAlways, kSocial, SHARE_INT(social.relaysPort)},
};

#undef SHARE_TEXT
#undef SHARE_INT

bool Wanted(unsigned need, Form form, unsigned keys) {
  const bool social = (keys & kShareKeysSocial) != 0;
  if (form == kIntimate && social) return false;
  if (form == kSocial && !social) return false;
  return (keys & need) == need;
}

// A text as the cloud sends it, or a number in decimal; null otherwise.
const char* TextOf(const cJSON* item, char* number, size_t size) {
  if (cJSON_IsString(item) && item->valuestring != nullptr) return item->valuestring;
  if (cJSON_IsNumber(item)) {
    snprintf(number, size, "%lld", (long long)QZWCOMMHLCLOUD::JsonNumberAsInt64(item));
    return number;
  }
  return nullptr;
}

template <size_t N>
void ReadTexts(const cJSON* from, const TextKey (&table)[N], unsigned keys, QZWShareInfo_s* share) {
  for (const TextKey& k : table) {
    if (!Wanted(k.need, k.form, keys)) continue;
    char number[32];
    const char* text = TextOf(cJSON_GetObjectItemCaseSensitive(from, k.key), number, sizeof(number));
    if (text != nullptr) UtilCopyText(k.at(share), k.size, text);
  }
}

template <size_t N>
void ReadInts(const cJSON* from, const IntKey (&table)[N], unsigned keys, QZWShareInfo_s* share) {
  for (const IntKey& k : table) {
    if (!Wanted(k.need, k.form, keys)) continue;
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(from, k.key);
    if (cJSON_IsNumber(item) || cJSON_IsString(item)) *k.at(share) = QZWCOMMHLCLOUD::JsonNumberAsInt(item);
    if (cJSON_IsBool(item)) *k.at(share) = cJSON_IsTrue(item) ? 1 : 0;
  }
}

void Split(const cJSON* data, const char* key, char (*out)[QZW_SHARE_TEXT_BYTES], int32_t* count) {
  const char* text = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(data, key));
  int n = 0;
  if (text != nullptr) (void)QZWCOMMHLCLOUD::SplitStringList(out, &n, text, QZW_SHARE_LIST_ITEMS);
  *count = n;
}

}  // namespace

void CloudReadShareEntry(const cJSON* entry, unsigned keys, QZWShareInfo_s* share) {
  memset(share, 0, sizeof(*share));
  if (!cJSON_IsObject(entry)) return;
  ReadTexts(entry, kTopTexts, keys, share);
  ReadInts(entry, kTopInts, keys, share);
  if ((keys & kShareKeysDeviceState) != 0 && (keys & kShareKeysSocial) == 0) {
    const cJSON* mac = cJSON_GetObjectItemCaseSensitive(entry, "deviceMac");
    if (cJSON_IsNumber(mac) || cJSON_IsString(mac)) share->deviceMac = QZWCOMMHLCLOUD::JsonNumberAsInt64(mac);
  }
  const cJSON* data = cJSON_GetObjectItemCaseSensitive(entry, "shareData");
  if (!cJSON_IsObject(data)) return;
  ReadTexts(data, kDataTexts, keys, share);
  ReadInts(data, kDataInts, keys, share);
  if ((keys & kShareKeysSocial) == 0) {
    Split(data, "permission", share->intimate.permissions, &share->intimate.permissionCount);
    Split(data, "period", share->intimate.periods, &share->intimate.periodCount);
    return;
  }
  Split(data, "platform", share->social.platforms, &share->social.platformCount);
  // The relay request stands inside "shareData", as the share request
  // itself nests it.
  const cJSON* relay = cJSON_GetObjectItemCaseSensitive(data, "requestRelay");
  if (!cJSON_IsObject(relay)) return;
  ReadTexts(relay, kRelayTexts, keys, share);
  ReadInts(relay, kRelayInts, keys, share);
}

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
