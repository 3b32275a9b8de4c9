// The cloud request class frame: construction and re-pointing of the owned
// engine, the reply-address check, and the small JSON and list helpers that
// the family parsers share.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <ctype.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/qzwlog.h"

QZWCOMMHLCLOUD::QZWCOMMHLCLOUD(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's secrets and pins no key, so
  // its servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "cloud request object: engine init failed\n");
  }
  pComm->SetProtocol(QZWCOMMHLCLOUD_PROTOCOL, 0);
}

// The base deletes the owned engine.
QZWCOMMHLCLOUD::~QZWCOMMHLCLOUD() = default;

int QZWCOMMHLCLOUD::Reinit(CommConfig* schema, const char* host, int port) {
  if (pComm == nullptr) return -1;
  int r = pComm->Init(schema, host, port, "");
  pComm->SetProtocol(QZWCOMMHLCLOUD_PROTOCOL, 0);
  return r == 0 ? 0 : -1;
}

int QZWCOMMHLCLOUD::SetHost(const char* host) { return pComm != nullptr ? pComm->SetHost(host) : -1; }

const char* QZWCOMMHLCLOUD::GetHostName() { return pComm != nullptr ? pComm->GetHostBuffer() : ""; }

int QZWCOMMHLCLOUD::ResetLogin() {
  if (pComm != nullptr) pComm->ClearLogin();
  return 0;
}

namespace {

// "host" or "host:port" of an https URL without path, query or user part;
// false for anything else.
bool AuthorityOf(const char* url, std::string* authority) {
  if (url == nullptr || strncasecmp(url, "https://", 8) != 0) return false;
  std::string rest(url + 8);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.empty() || rest.size() >= QZW_SERVER_URL_SIZE) return false;
  size_t colon = rest.find(':');
  std::string host = rest.substr(0, colon);
  if (host.empty()) return false;
  for (char c : host) {
    if (!isalnum((unsigned char)c) && c != '-' && c != '.') return false;
  }
  if (colon != std::string::npos) {
    std::string port = rest.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port) {
      if (!isdigit((unsigned char)c)) return false;
    }
    long n = strtol(port.c_str(), nullptr, 10);
    if (n < 1 || n > 65535) return false;
  }
  *authority = rest;
  return true;
}

bool Listed(const std::string& authority, const char* allowList) {
  std::string host = authority.substr(0, authority.find(':'));
  const char* p = allowList;
  while (p != nullptr && *p != '\0') {
    while (*p == ',' || *p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ',' && *p != ' ' && *p != '\t') ++p;
    std::string entry(start, (size_t)(p - start));
    if (entry.empty()) continue;
    bool withPort = entry.find(':') != std::string::npos;
    if (strcasecmp(entry.c_str(), withPort ? authority.c_str() : host.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace

int QZWCOMMHLCLOUD::SetHostFromReply(const char* url, const char* allowList) {
  std::string authority;
  if (!AuthorityOf(url, &authority) || !Listed(authority, allowList)) {
    // The address itself is outside input: the line names only the refusal.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "cloud request object: service address refused, not an allowed https host\n");
    return -1;
  }
  // The engine keeps the plain host and the port apart; an https address
  // without a port means 443.
  size_t colon = authority.find(':');
  std::string host = authority.substr(0, colon);
  int port = colon != std::string::npos ? atoi(authority.c_str() + colon + 1) : 443;
  if (pComm == nullptr) return -1;
  // The address in use already: its pooled connections stay good.
  if (pComm->GetPort() == port && strcasecmp(pComm->GetHostBuffer(), host.c_str()) == 0) return 0;
  return pComm->SetServer(host.c_str(), port, "") == 0 ? 0 : -1;
}

double QZWCOMMHLCLOUD::JsonNumberAsDouble(const cJSON* item) {
  if (item == nullptr) return 0.0;
  if (cJSON_IsString(item) && item->valuestring != nullptr) return strtod(item->valuestring, nullptr);
  return item->valuedouble;
}

int QZWCOMMHLCLOUD::JsonNumberAsInt(const cJSON* item) {
  if (item == nullptr) return 0;
  if (cJSON_IsString(item) && item->valuestring != nullptr) return (int)strtol(item->valuestring, nullptr, 10);
  return item->valueint;
}

int64_t QZWCOMMHLCLOUD::JsonNumberAsInt64(const cJSON* item) {
  if (item == nullptr) return 0;
  if (cJSON_IsString(item) && item->valuestring != nullptr) return (int64_t)strtoll(item->valuestring, nullptr, 10);
  // The double truncated toward zero, kept within the 64-bit range.
  double d = item->valuedouble;
  if (isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)d;
}

int QZWCOMMHLCLOUD::IndexOfString(std::vector<std::string> list, const char* text) {
  if (text == nullptr) return -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == text) return (int)i;
  }
  return -1;
}

int QZWCOMMHLCLOUD::SplitStringList(char out[][QZWCOMMHL_LIST_ENTRY_SIZE], int* count, const char* text,
                                    int capacity) {
  if (out == nullptr || count == nullptr || text == nullptr) return -1;
  int n = 0;
  const char* p = text;
  while (*p != '\0' && n < capacity) {
    const char* end = strchr(p, '|');
    size_t len = end != nullptr ? (size_t)(end - p) : strlen(p);
    if (len > 0) {
      size_t keep = len < QZWCOMMHL_LIST_ENTRY_SIZE - 1 ? len : QZWCOMMHL_LIST_ENTRY_SIZE - 1;
      memcpy(out[n], p, keep);
      out[n][keep] = '\0';
      ++n;
    }
    if (end == nullptr) break;
    p = end + 1;
  }
  *count = n;
  return 0;
}

int QZWCOMMHLCLOUD::PickLatestVersion(const cJSON* array, int evenOnly) {
  if (!cJSON_IsArray(array)) return -1;
  int best = -1;
  int index = -1;
  int i = 0;
  for (const cJSON* entry = array->child; entry != nullptr; entry = entry->next, ++i) {
    const cJSON* code = cJSON_GetObjectItemCaseSensitive(entry, "versionCode");
    int v = code != nullptr && !cJSON_IsNull(code) ? JsonNumberAsInt(code) : 0;
    bool even = v % 2 == 0;
    bool qualifies = evenOnly ? even : (!even && v > 0);
    if (qualifies && v > best) {
      best = v;
      index = i;
    }
  }
  return index;
}

bool QZWCOMMHLCLOUD::CheckText(const char* text, const char* name) {
  if (text != nullptr && text[0] != '\0') return true;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** %s should not be null or empty! ********\n", name);
  return false;
}

int QZWCOMMHLCLOUD::ReadJsonEntry(const char* key, int commId, const char* comm, cJSON** out) {
  return CloudReadJsonEntry(pComm, key, commId, comm, out);
}
