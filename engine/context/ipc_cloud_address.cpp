// Splits and checks of cloud addresses.
#include "engine/context/ipc_cloud_address.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_service_url_table.h"

namespace {

// Turns a cloud address into a host and port, checks that host against an allow-list and derives a
// region from its name. IPCRegionOfServerUrl chains these steps: split, allow, then search for a
// region tag, with the default region as the answer when any of them fails. The functions share no
// changing state.
bool HostCharacter(char c) { return isalnum((unsigned char)c) || c == '-' || c == '.'; }

// The regions in the order a host is tested for their tags.
const int32_t kRegionOrder[] = {IPC_REGION_APS1, IPC_REGION_EUW1, IPC_REGION_USE1};

// Compares the tag with whole parts between dots and hyphens, ignoring case: "api-use1" contains
// "use1", but "cause1" does not.
bool HasWholePart(const std::string& host, const char* tag) {
  size_t n = strlen(tag);
  size_t start = 0;
  while (start <= host.size()) {
    size_t end = host.find_first_of(".-", start);
    if (end == std::string::npos) end = host.size();
    if (end - start == n && strncasecmp(host.c_str() + start, tag, n) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Accepts a bare host or an https address, with port 443 unless one is named; host and port are
// written only on success. One closing slash is dropped, and a longer path fails the character
// checks.
int32_t IPCSplitCloudAddress(const char* address, char* host, size_t hostSize, int32_t* port) {
  if (address == nullptr || host == nullptr || hostSize == 0 || port == nullptr) return IPC_ERR;
  const char* rest = address;
  if (strncasecmp(rest, "https://", 8) == 0) {
    rest += 8;
  } else if (strstr(rest, "://") != nullptr) {
    return IPC_ERR;
  }
  std::string text(rest);
  if (!text.empty() && text.back() == '/') text.pop_back();
  size_t colon = text.find(':');
  std::string name = text.substr(0, colon);
  for (char c : name) {
    if (!HostCharacter(c)) return IPC_ERR;
  }
  if (name.size() >= hostSize) return IPC_ERR;
  int32_t number = 443;
  if (colon != std::string::npos) {
    std::string digits = text.substr(colon + 1);
    // Five digits at most keep the number within 99999, so the conversion cannot overflow before
    // the range test.
    if (digits.empty() || digits.size() > 5) return IPC_ERR;
    for (char c : digits) {
      if (!isdigit((unsigned char)c)) return IPC_ERR;
    }
    number = (int32_t)strtol(digits.c_str(), nullptr, 10);
    if (number < 1 || number > 65535) return IPC_ERR;
  }
  memcpy(host, name.c_str(), name.size() + 1);
  *port = number;
  return 0;
}

// An entry without a port allows the host on any port; "cloud:8443" allows it on 8443 alone. Names
// must match in full, ignoring case.
bool IPCCloudHostAllowed(const char* host, int32_t port, const char* allowList) {
  if (host == nullptr || host[0] == '\0' || allowList == nullptr) return false;
  std::string withPort = std::string(host) + ":" + std::to_string(port);
  const char* p = allowList;
  while (*p != '\0') {
    while (*p == ',' || *p == ' ' || *p == '\t') ++p;
    const char* start = p;
    while (*p != '\0' && *p != ',' && *p != ' ' && *p != '\t') ++p;
    std::string entry(start, (size_t)(p - start));
    // Separators at the end of the list leave an empty entry.
    if (entry.empty()) continue;
    const std::string& against = entry.find(':') != std::string::npos ? withPort : std::string(host);
    if (strcasecmp(entry.c_str(), against.c_str()) == 0) return true;
  }
  return false;
}

// The scheme is required here, although the splitter would take a bare host.
int32_t IPCRegionOfServerUrl(const char* url, const char* allowList) {
  if (url == nullptr || strncasecmp(url, "https://", 8) != 0) return IPC_REGION_DEFAULT;
  char host[IPC_SERVICE_HOST_BYTES];
  int32_t port = 0;
  if (IPCSplitCloudAddress(url, host, sizeof(host), &port) != 0) return IPC_REGION_DEFAULT;
  if (!IPCCloudHostAllowed(host, port, allowList)) return IPC_REGION_DEFAULT;
  // With two tags in one host the order decides: "use1-aps1" gives IPC_REGION_APS1.
  for (int32_t region : kRegionOrder) {
    if (HasWholePart(host, IPCRegionTag(region))) return region;
  }
  return IPC_REGION_DEFAULT;
}

// HasWholePart measures the tag without a null test, so each region in kRegionOrder needs a case
// here.
const char* IPCRegionTag(int32_t region) {
  switch (region) {
    case IPC_REGION_APS1:
      return "aps1";
    case IPC_REGION_EUW1:
      return "euw1";
    case IPC_REGION_USE1:
      return "use1";
    default:
      return nullptr;
  }
}
