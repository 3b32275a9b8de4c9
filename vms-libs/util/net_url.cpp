#include "vms-libs/util/net_url.h"

#include <string.h>
#include <strings.h>

#include "vms-libs/util/net_address.h"
#include "vms-libs/util/util_result.h"

namespace {

// Copies [from, to) into out (size bytes with terminator); false when it
// does not fit.
bool CopyPart(const char* from, const char* to, char* out, size_t size) {
  size_t n = static_cast<size_t>(to - from);
  if (n + 1 > size) return false;
  memcpy(out, from, n);
  out[n] = '\0';
  return true;
}

// Leading decimal digits as a port; false when there are none.
bool ReadPort(const char* p, int* out) {
  long v = 0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    if (++digits > 9) return false;
    v = v * 10 + (*p - '0');
    ++p;
  }
  if (digits == 0) return false;
  *out = static_cast<int>(v);
  return true;
}

// Steps shared by the three splits over the text at p. hostFrom is where a
// host that is not IPv4 text starts (the url itself for HTTP, else p).
// Only a ':' in front of the path separates a port: a ':' inside the path
// (a query such as ?t=1:2) belongs to the path.
// An IPv6 literal stands in brackets ("[::1]:8080"), as its own ':' would
// otherwise be read as the port separator; it is given without brackets and,
// being an address like IPv4 text, without the scheme.
int SplitBracketed(const char* p, char* host, int* port, char* path, size_t hostSize,
                   size_t pathSize) {
  const char* close = strchr(p, ']');
  if (!close) return UTIL_ERR_FAILED;
  char literal[64];
  unsigned char address[16];
  if (!CopyPart(p + 1, close, literal, sizeof(literal)) || InetPton(23, literal, address) != 1) {
    return UTIL_ERR_FAILED;
  }
  const char* rest = close + 1;
  if (*rest != '\0' && *rest != ':' && *rest != '/') return UTIL_ERR_FAILED;
  const char* slash = strchr(rest, '/');
  int newPort = 0;
  bool havePort = *rest == ':' && ReadPort(rest + 1, &newPort);
  if (host && !CopyPart(literal, literal + strlen(literal), host, hostSize)) return UTIL_ERR_FAILED;
  if (path && slash && !CopyPart(slash, slash + strlen(slash), path, pathSize)) return UTIL_ERR_FAILED;
  if (port && havePort) *port = newPort;
  return 0;
}

int Split(const char* url, const char* p, bool hostKeepsScheme, char* host, int* port, char* path,
          size_t hostSize, size_t pathSize) {
  if (*p == '[') return SplitBracketed(p, host, port, path, hostSize, pathSize);
  const char* slash = strchr(p, '/');
  const char* colon = strchr(p, ':');
  if (colon && slash && colon > slash) colon = nullptr;
  const char* hostEnd = colon ? colon : (slash ? slash : p + strlen(p));
  int newPort = 0;
  bool havePort = colon && ReadPort(colon + 1, &newPort);
  if (host) {
    const char* from = p;
    if (hostKeepsScheme) {
      char literal[64];
      bool isIPv4 = CopyPart(p, hostEnd, literal, sizeof(literal)) && IsIPv4Text(literal);
      if (!isIPv4) from = url;
    }
    if (!CopyPart(from, hostEnd, host, hostSize)) return UTIL_ERR_FAILED;
  }
  if (path && slash) {
    if (!CopyPart(slash, slash + strlen(slash), path, pathSize)) return UTIL_ERR_FAILED;
  }
  if (port && havePort) *port = newPort;
  return 0;
}

bool IsBareScheme(const char* url) {
  if (strncasecmp(url, "http", 4) != 0) return false;
  const char* after = url + 4;
  if (*after == 's' || *after == 'S') ++after;
  return *after == '\0' || *after == '/';
}

const char* SkipPrefix(const char* url, const char* prefix) {
  size_t n = strlen(prefix);
  return strncasecmp(url, prefix, n) == 0 ? url + n : url;
}

}  // namespace

const char* SkipUrlScheme(const char* url, int* outPort) {
  int port = -1;
  const char* rest = url;
  if (url) {
    if (strncasecmp(url, "http://", 7) == 0) {
      rest = url + 7;
      port = 80;
    } else if (strncasecmp(url, "https://", 8) == 0) {
      rest = url + 8;
      port = 443;
    }
  }
  if (outPort) *outPort = port;
  return rest;
}

int ParseHttpUrl(char* host, int* port, char* path, const char* url, size_t hostSize,
                 size_t pathSize) {
  if (!url) return UTIL_ERR_FAILED;
  // A scheme word with no ':' behind it ("http", "https/x") names no host.
  if (IsBareScheme(url)) return UTIL_ERR_FAILED;
  // Only a real "http://" or "https://" scheme is skipped, so a host name
  // that merely starts with "http" stays whole.
  const char* p = SkipUrlScheme(url, nullptr);
  return Split(url, p, true, host, port, path, hostSize, pathSize);
}

int ParseSslUrl(char* host, int* port, char* path, const char* url, size_t hostSize,
                size_t pathSize) {
  if (!url) return UTIL_ERR_FAILED;
  return Split(url, SkipPrefix(url, "ssl://"), false, host, port, path, hostSize, pathSize);
}

int ParseRtspUrl(char* host, int* port, char* path, const char* url, size_t hostSize,
                 size_t pathSize) {
  if (!url) return UTIL_ERR_FAILED;
  return Split(url, SkipPrefix(url, "rtsp://"), false, host, port, path, hostSize, pathSize);
}
