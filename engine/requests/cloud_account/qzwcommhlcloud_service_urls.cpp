// Service address and platform requests of the cloud request class: one
// "requestUrl" builder that the named members call with their type, the
// address reader over a table of the reply's keys, and the platform keys.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/net_url.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Asks the cloud for service addresses and platform keys and copies the replies into the caller's
// records. The address requests all go through RequestUrl under one comm name, which the address
// readers use again, so only the comm id tells one reply from another. Tables pair each reply key
// with an accessor for its field, and the readers loop over them. SetFallbackCloudHost has to run
// before OnGetAllServiceUrls if its host is to stand in for empty addresses.
const char kSuUrlComm[] = "requestUrl";
const char kSuPlatformComm[] = "requestPlatformInfo";
const int kSuHttpsPort = 443;
const int kSuPushPort = 50553;
const int kSuWifiPort = 8085;

struct SuUrlText {
  const char* key;
  // Returns the start of the field inside the record, so the reader writes in place; the size is
  // not carried along and must be known there.
  char* (*at)(QZWServiceUrls_s*);
};

// The lambda captures nothing, so it converts to the plain function pointer in the table. Each
// field listed must hold QZW_SERVICE_URL_TEXT_SIZE bytes, the size that OnGetAllServiceUrls copies
// with.
#define URL_TEXT(field) [](QZWServiceUrls_s* u) { return u->field; }
const SuUrlText kSuUrlTexts[] = {
    {"stun", URL_TEXT(stun)},
    {"new-ca-relay", URL_TEXT(newCaRelay)},
    {"new-ca-relays", URL_TEXT(newCaRelays)},
    {"relayMaster", URL_TEXT(relayMaster)},
    {"relay", URL_TEXT(relay)},
    {"relays", URL_TEXT(relays)},
    {"storage", URL_TEXT(storage)},
    {"hls", URL_TEXT(hls)},
    {"stat", URL_TEXT(stat)},
};
#undef URL_TEXT

// A service whose address names its host and port: an https address, or
// an "ssl://" one for the push and Wi-Fi channels; an empty address falls
// back to the built-in host with the service's own port.
struct SuUrlService {
  const char* key;
  QZWServiceAddress_s* (*at)(QZWServiceUrls_s*);
  // Chooses the parser: ParseSslUrl when true, ParseHttpUrl when false.
  bool ssl;
  // Used only when the address is empty; an address that has text gets its port from the parser.
  int defaultPort;
};

#define URL_SERVICE(field) [](QZWServiceUrls_s* u) { return &u->field; }
const SuUrlService kSuUrlServices[] = {
    {"deviceManager", URL_SERVICE(deviceManager), false, kSuHttpsPort},
    {"msg", URL_SERVICE(msg), false, kSuHttpsPort},
    {"msgAlarm", URL_SERVICE(msgAlarm), false, kSuHttpsPort},
    {"msgPush", URL_SERVICE(msgPush), true, kSuPushPort},
    {"wifi", URL_SERVICE(wifi), true, kSuWifiPort},
};
#undef URL_SERVICE

// The platform keys: (group, key) -> field.
struct SuPlatformKey {
  // Needed beside the key because "appKey" occurs in four groups and "appSecret" in three.
  const char* group;
  const char* key;
  char* (*at)(QZWPlatformInfo_s*);
};

// Each field listed must hold QZW_PLATFORM_KEY_SIZE bytes, the size that OnRequestPlatformInfo
// copies with.
#define PLATFORM(field) [](QZWPlatformInfo_s* p) { return p->field; }
const SuPlatformKey kSuPlatformKeys[] = {
    {"umeng", "appKey", PLATFORM(umengAppKey)},         {"qq", "appKey", PLATFORM(qqAppKey)},
    {"qq", "appSecret", PLATFORM(qqAppSecret)},         {"weChat", "appKey", PLATFORM(weChatAppKey)},
    {"weChat", "appSecret", PLATFORM(weChatAppSecret)}, {"weibo", "appKey", PLATFORM(weiboAppKey)},
    {"weibo", "appSecret", PLATFORM(weiboAppSecret)},
};
#undef PLATFORM

// Stores the address text first and then derives host and port from it, or from the fallback when
// there is no text.
void SuReadService(QZWCOMMUNICATION* engine, int commId, const SuUrlService& s, const char* fallback,
                   QZWServiceUrls_s* urls) {
  QZWServiceAddress_s* out = s.at(urls);
  std::string text;
  // A failed read is treated like an empty address, so both lead to the fallback.
  if (engine->GetValueString(&text, s.key, commId, kSuUrlComm) != 0) text.clear();
  UtilCopyText(out->address, sizeof(out->address), text.c_str());
  // For msgPush without an address, the record gets the fallback host and port 50553, while
  // address stays empty.
  if (text.empty()) {
    UtilCopyText(out->host, sizeof(out->host), fallback);
    out->port = s.defaultPort;
    return;
  }
  char host[QZW_SERVICE_URL_TEXT_SIZE] = {};
  // Starts from the port already in the record, so a parser that leaves it alone does not alter
  // the stored one.
  int port = out->port;
  char path[NET_URL_PATH_MAX] = {};
  int r = s.ssl ? ParseSslUrl(host, &port, path, text.c_str(), sizeof(host), sizeof(path))
                : ParseHttpUrl(host, &port, path, text.c_str(), sizeof(host), sizeof(path));
  // An address that does not split names no host: the record keeps none
  // rather than a part of it.
  if (r != 0) return;
  UtilCopyText(out->host, sizeof(out->host), host);
  out->port = port;
}

}  // namespace

// Queues one address request; a null type is sent as an empty text, not refused.
int QZWCOMMHLCLOUD::RequestUrl(const char* type, RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  int r = pComm->SetValueChar(id, type != nullptr ? type : "", "type", kSuUrlComm);
  if (r < 0) return r;
  return pComm->CallMethodPlain("type", QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kSuUrlComm, id);
}

// These wrappers differ only in the type they send. "all" asks for the whole set that
// OnGetAllServiceUrls looks up.
int QZWCOMMHLCLOUD::GetAllServiceUrls(RecordQueue* outQueue) { return RequestUrl("all", outQueue); }
int QZWCOMMHLCLOUD::GetHlsUrl(RecordQueue* outQueue) { return RequestUrl("hls", outQueue); }
int QZWCOMMHLCLOUD::GetNewCloudUrl(RecordQueue* outQueue) { return RequestUrl("newCloud", outQueue); }
int QZWCOMMHLCLOUD::GetRelayMasterUrl(RecordQueue* outQueue) { return RequestUrl("relayMaster", outQueue); }
int QZWCOMMHLCLOUD::GetRelaysUrl(RecordQueue* outQueue) { return RequestUrl("relays", outQueue); }
int QZWCOMMHLCLOUD::GetRelayUrl(RecordQueue* outQueue) { return RequestUrl("relay", outQueue); }
int QZWCOMMHLCLOUD::GetStatUrl(RecordQueue* outQueue) { return RequestUrl("stat", outQueue); }
int QZWCOMMHLCLOUD::GetStorageUrl(RecordQueue* outQueue) { return RequestUrl("storage", outQueue); }
int QZWCOMMHLCLOUD::GetStunUrl(RecordQueue* outQueue) { return RequestUrl("stun", outQueue); }
int QZWCOMMHLCLOUD::GetNewCaRelaysUrl(RecordQueue* outQueue) { return RequestUrl("new-ca-relays", outQueue); }
int QZWCOMMHLCLOUD::GetNewCaRelayUrl(RecordQueue* outQueue) { return RequestUrl("new-ca-relay", outQueue); }

int QZWCOMMHLCLOUD::RequestPlatformInfo(RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  int r = pComm->SetValueChar(id, "all", "type", kSuPlatformComm);
  if (r < 0) return r;
  return pComm->CallMethodPlain("type", QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kSuPlatformComm, id);
}

// Keeps its own copy of the host; null clears it, and empty addresses then yield an empty host
// with the default port.
void QZWCOMMHLCLOUD::SetFallbackCloudHost(const char* host) {
  UtilCopyText(acFallbackHost, sizeof(acFallbackHost), host != nullptr ? host : "");
}

// Returns 0 even when no key was found, so success does not mean that any address arrived.
int QZWCOMMHLCLOUD::OnGetAllServiceUrls(int commId, QZWServiceUrls_s* urls) {
  if (urls == nullptr || pComm == nullptr) return -1;
  for (const SuUrlText& t : kSuUrlTexts) {
    std::string text;
    // A key that cannot be read leaves its field as the caller passed it, so a record should be
    // cleared before its first use.
    if (pComm->GetValueString(&text, t.key, commId, kSuUrlComm) == 0) {
      UtilCopyText(t.at(urls), QZW_SERVICE_URL_TEXT_SIZE, text.c_str());
    }
  }
  for (const SuUrlService& s : kSuUrlServices) SuReadService(pComm, commId, s, acFallbackHost, urls);
  return 0;
}

int QZWCOMMHLCLOUD::OnGetServiceUrlsWithModels(int commId, QZWServiceUrls_s* urls) {
  if (urls == nullptr || pComm == nullptr) return -1;
  (void)OnGetAllServiceUrls(commId, urls);
  int n = pComm->GetValueCount("models", commId, kSuUrlComm);
  // A count of zero or less is stored as 0, and the loop then reads nothing.
  urls->modelCount = n > 0 ? n : 0;
  for (int i = 0; i < urls->modelCount && i < QZW_SERVICE_MODELS_MAX; ++i) {
    std::string text;
    if (pComm->GetValueStringAt(&text, i, "models", commId, kSuUrlComm) == 0) {
      UtilCopyText(urls->models[i], sizeof(urls->models[i]), text.c_str());
    }
  }
  return 0;
}

// Returns 0 even when the reply has no url, and the buffer is then untouched; a caller that
// presets it to an empty string can tell the difference.
int QZWCOMMHLCLOUD::OnGetServiceUrl(int commId, char* url, size_t size) {
  if (url == nullptr || size == 0 || pComm == nullptr) return -1;
  std::string text;
  if (CloudGetReplyText(pComm, commId, kSuUrlComm, nullptr, -1, "url", &text) == 0) {
    UtilCopyText(url, size, text.c_str());
  }
  return 0;
}

// Works like OnGetServiceUrl but reads "ip", with the same untouched buffer when the key is
// missing.
int QZWCOMMHLCLOUD::OnGetServiceIp(int commId, char* ip, size_t size) {
  if (ip == nullptr || size == 0 || pComm == nullptr) return -1;
  std::string text;
  if (CloudGetReplyText(pComm, commId, kSuUrlComm, nullptr, -1, "ip", &text) == 0) {
    UtilCopyText(ip, size, text.c_str());
  }
  return 0;
}

// Takes the record before the comm id, the reverse of the address readers. Keys not found keep
// their old field contents, and the result is still 0.
int QZWCOMMHLCLOUD::OnRequestPlatformInfo(QZWPlatformInfo_s* info, int commId) {
  if (info == nullptr || pComm == nullptr) return -1;
  for (const SuPlatformKey& k : kSuPlatformKeys) {
    std::string text;
    if (pComm->GetGroupValueStringAt(&text, -1, k.key, k.group, commId, kSuPlatformComm) == 0) {
      UtilCopyText(k.at(info), QZW_PLATFORM_KEY_SIZE, text.c_str());
    }
  }
  return 0;
}
