/*
 * Wraps the platform socket calls and converts IPv4, IPv6, MAC, netmask and port values between
 * text and numbers. ParseDotted is the strict dotted-quad reader behind IsIPv4Text, IsNetmaskText
 * and InetPton, which also uses it for the IPv4 tail of an IPv6 text. InetPton and InetNtop work
 * on bytes in network order, while FormatIPv4 takes a number whose top byte is printed first. The
 * code keeps no state of its own, but MakeSocketPair reports failures through the platform's last
 * socket error.
 */
#include "vms-libs/util/net_address.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "vms-libs/util/util_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

bool IsAddressDigit(char c) { return c >= '0' && c <= '9'; }

// The -1 for a non-hex character, the terminating NUL included, lets the parsers use one call both
// as test and as conversion.
int AddressHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "a.b.c.d" (decimal numbers 0..255) from text up to end; no signs,
// blanks or trailing characters. Fills 4 bytes in text order.
bool ParseDotted(const char* text, const char* end, uint8_t out[4]) {
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (p >= end || *p != '.') return false;
      ++p;
    }
    // At least one digit is required, so an empty part as in "1..2.3" fails here.
    if (p >= end || !IsAddressDigit(*p)) return false;
    unsigned v = 0;
    while (p < end && IsAddressDigit(*p)) {
      v = v * 10 + static_cast<unsigned>(*p - '0');
      // Checking after each digit stops a long run of digits before v can overflow. Leading zeros
      // pass and stay decimal: "010" is 10.
      if (v > 255) return false;
      ++p;
    }
    out[i] = static_cast<uint8_t>(v);
  }
  // Text left over after the fourth number, such as the ".5" of "1.2.3.4.5", makes the whole text
  // invalid.
  return p == end;
}

}  // namespace

int InitWinsock(void) { return PlatSocketStartup(); }

int CloseSocket(PlatSocket s) { return PlatSocketClose(s); }

int SetSocketNonBlocking(PlatSocket s, int on) { return PlatSocketSetNonBlocking(s, on); }

int GetSocketError(void) { return PlatSocketLastError(); }

int IsSocketWouldBlock(int error) { return (error == PLAT_WSAEWOULDBLOCK || error == 108) ? 1 : 0; }

// Builds a connected pair from a loopback listener, a client that connects to it and the accepted
// end. PLAT_AF_UNIX is accepted as a family, but the sockets are still PLAT_AF_INET ones. On
// success the caller owns both sockets; on failure out is not written and the last socket error
// tells why.
int MakeSocketPair(int family, int type, int protocol, PlatSocket out[2]) {
  if ((family != PLAT_AF_UNIX && family != PLAT_AF_INET) || protocol != 0) {
    PlatSocketSetLastError(PLAT_WSAEAFNOSUPPORT);
    return UTIL_ERR_FAILED;
  }
  if (!out) {
    PlatSocketSetLastError(PLAT_WSAEINVAL);
    return UTIL_ERR_FAILED;
  }
  PlatSocket listener = PlatSocketOpen(PLAT_AF_INET, type, 0);
  PlatSocket client = PLAT_INVALID_SOCKET;
  PlatSocket accepted = PLAT_INVALID_SOCKET;
  int error = 0;
  PlatSockAddr addr;
  // The zeroed port lets the system pick a free one, which is why the bound address is read back
  // before the client connects.
  memset(&addr, 0, sizeof(addr));
  addr.family = PLAT_AF_INET;
  addr.addr[0] = 127;
  addr.addr[3] = 1;
  PlatSockAddr bound, local, peer;
  if (listener == PLAT_INVALID_SOCKET || PlatSocketBind(listener, &addr) != 0 ||
      PlatSocketListen(listener, 1) != 0 || PlatSocketGetLocalAddr(listener, &bound) != 0) {
    error = PlatSocketLastError();
  } else {
    client = PlatSocketOpen(PLAT_AF_INET, type, 0);
    // Connecting before accepting works on one thread because the listener's backlog completes the
    // connection without waiting for the accept.
    if (client == PLAT_INVALID_SOCKET || PlatSocketConnect(client, &bound) != 0) {
      error = PlatSocketLastError();
    } else {
      accepted = PlatSocketAccept(listener, &peer);
      if (accepted == PLAT_INVALID_SOCKET || PlatSocketGetLocalAddr(client, &local) != 0) {
        error = PlatSocketLastError();
      } else if (local.family != peer.family || local.port != peer.port ||
                 memcmp(local.addr, peer.addr, 4) != 0) {
        // Someone else's connection reached our listener first.
        error = PLAT_WSAECONNABORTED;
      }
    }
  }
  // The listener has served its one connection and is closed on both paths. The error was saved
  // beforehand because closing a socket may change the last error, so it is set again after the
  // clean-up.
  if (listener != PLAT_INVALID_SOCKET) PlatSocketClose(listener);
  if (error != 0) {
    if (client != PLAT_INVALID_SOCKET) PlatSocketClose(client);
    if (accepted != PLAT_INVALID_SOCKET) PlatSocketClose(accepted);
    PlatSocketSetLastError(error);
    return UTIL_ERR_FAILED;
  }
  out[0] = client;
  out[1] = accepted;
  return 0;
}

int GetLocalIPv4Addresses(char ips[][48], char names[][64], int max) {
  if (!ips || max <= 0) return 0;
  std::vector<PlatAdapterAddress> list(256);
  int n = PlatGetAdapterIPv4(list.data(), static_cast<int>(list.size()));
  int count = 0;
  for (int i = 0; i < n && count < max; ++i) {
    if (!list[i].up || list[i].address == 0x7F000001u) continue;
    FormatIPv4(list[i].address, ips[count]);
    if (names) UtilCopyText(names[count], 64, list[i].name);
    ++count;
  }
  return count;
}

uint32_t IpTextToHostOrder(const char* text) {
  return PlatSocketInetAddr(text);
}

int FormatIPv4(uint32_t address, char* out) {
  if (!out) return UTIL_ERR_FAILED;
  out[0] = '\0';
  if (address == 0) return UTIL_ERR_FAILED;
  snprintf(out, 48, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
           (address >> 8) & 0xFF, address & 0xFF);
  return 0;
}

int IsIPv4Text(const char* text) {
  uint8_t b[4];
  if (!text) return 0;
  return ParseDotted(text, text + strlen(text), b) ? 1 : 0;
}

int IsValidIPv4Address(const char* text) {
  if (!text || !*text) return 0;
  int dots = 0;
  int digits = 0;
  unsigned part = 0;
  for (const char* p = text;; ++p) {
    if (*p == '.' || *p == '\0') {
      if (*p == '.') {
        if (part > 255 || ++dots > 3) return 0;
      } else {
        return (dots == 3 && part >= 1 && part <= 255) ? 1 : 0;
      }
      part = 0;
      digits = 0;
    } else if (IsAddressDigit(*p)) {
      if (++digits > 3) return 0;
      part = part * 10 + static_cast<unsigned>(*p - '0');
    } else {
      return 0;
    }
  }
}

// Tests for exactly 1, since InetPton has a separate failure code beside its 0 for bad text.
int IsIPv6Text(const char* text) {
  uint8_t b[16];
  return InetPton(PLAT_AF_INET6, text, b) == 1 ? 1 : 0;
}

// The result written is 1 for IPv4 and 2 for IPv6, not 4 and 6. When the text is neither, 0 is
// returned and version keeps its old value.
int GetIpVersion(const char* text, int* version) {
  int v = 0;
  if (IsIPv4Text(text))
    v = 1;
  else if (IsIPv6Text(text))
    v = 2;
  if (v == 0) return 0;
  if (version) *version = v;
  return 1;
}

int IsNetmaskText(const char* text) {
  uint8_t b[4];
  if (!text || !ParseDotted(text, text + strlen(text), b)) return 0;
  uint32_t m = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
               (static_cast<uint32_t>(b[2]) << 8) | b[3];
  // Contiguous from the top: the inverted mask plus one is a power of two.
  uint32_t inv = ~m;
  return ((inv & (inv + 1)) == 0) ? 1 : 0;
}

int IsPortText(const char* text) {
  if (!text || !*text) return 0;
  unsigned v = 0;
  for (const char* p = text; *p; ++p) {
    if (!IsAddressDigit(*p)) return 0;
    v = v * 10 + static_cast<unsigned>(*p - '0');
    // Stopping at the first value above 65535 also keeps v from overflowing on long input. Port
    // "0" and leading zeros are accepted.
    if (v > 65535) return 0;
  }
  return 1;
}

int IsPortNumber(uint32_t value) { return value < 65536 ? 1 : 0; }

// Formats into a local buffer first and copies only when text and terminator fit in size, so out
// is untouched whenever nullptr is returned.
const char* InetNtop(int family, const void* address, char* out, size_t size) {
  if (!address || !out) return nullptr;
  const uint8_t* b = static_cast<const uint8_t*>(address);
  char text[64];
  if (family == PLAT_AF_INET) {
    snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  } else if (family == PLAT_AF_INET6) {
    unsigned g[8];
    for (int i = 0; i < 8; ++i) g[i] = (static_cast<unsigned>(b[2 * i]) << 8) | b[2 * i + 1];
    bool zero0to4 = g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0;
    if (zero0to4 && g[5] == 0xFFFF) {
      snprintf(text, sizeof(text), "::%x:%u.%u.%u.%u", g[5], b[12], b[13], b[14], b[15]);
    } else if (zero0to4 && g[5] == 0 && g[6] != 0 && g[7] != 0) {
      snprintf(text, sizeof(text), "::%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
    } else {
      // Longest run of zero groups (the first on a tie), shortened when >= 2.
      int runStart = -1, runLen = 0;
      for (int i = 0; i < 8;) {
        if (g[i] != 0) {
          ++i;
          continue;
        }
        int j = i;
        while (j < 8 && g[j] == 0) ++j;
        // The strict comparison keeps the first of two equal runs: 2001:db8:0:0:1:0:0:1 becomes
        // "2001:db8::1:0:0:1".
        if (j - i > runLen) {
          runStart = i;
          runLen = j - i;
        }
        i = j;
      }
      if (runLen < 2) runStart = -1;
      size_t n = 0;
      text[0] = '\0';
      for (int i = 0; i < 8;) {
        if (i == runStart) {
          n += static_cast<size_t>(snprintf(text + n, sizeof(text) - n, "::"));
          i += runLen;
          continue;
        }
        // The "::" already ends in a colon, so the group right after the run is printed without
        // one.
        bool afterRun = runStart >= 0 && i == runStart + runLen;
        n += static_cast<size_t>(
            snprintf(text + n, sizeof(text) - n, (i > 0 && !afterRun) ? ":%x" : "%x", g[i]));
        ++i;
      }
    }
  } else {
    return nullptr;
  }
  size_t len = strlen(text);
  if (len + 1 > size) return nullptr;
  memcpy(out, text, len + 1);
  return out;
}

// Returns 1 when parsed, 0 for text that is not an address and UTIL_ERR_FAILED for another family.
// The output, 4 or 16 bytes, is written only on success.
int InetPton(int family, const char* text, void* out) {
  if (family != PLAT_AF_INET && family != PLAT_AF_INET6) return UTIL_ERR_FAILED;
  if (!text || !out) return 0;
  size_t length = strlen(text);
  const char* end = text + length;
  if (family == PLAT_AF_INET) {
    uint8_t b[4];
    if (!ParseDotted(text, end, b)) return 0;
    memcpy(out, b, 4);
    return 1;
  }
  // IPv6: an optional dotted IPv4 tail takes the last two groups.
  unsigned groups[8];
  int count = 0;
  int gap = -1;
  uint8_t tail[4];
  bool hasTail = false;
  const char* groupEnd = end;
  const char* dot = strchr(text, '.');
  if (dot) {
    if (dot == text) return 0;
    // Steps back from the first dot to the start of the tail's first number, which then marks the
    // end of the hex groups.
    const char* start = dot;
    while (start > text && IsAddressDigit(start[-1])) --start;
    if (!ParseDotted(start, end, tail)) return 0;
    hasTail = true;
    groupEnd = start;
  }
  const char* p = text;
  if (groupEnd - p >= 2 && p[0] == ':' && p[1] == ':') {
    // gap is the number of groups in front of the "::", or -1 while none was seen; a leading "::"
    // has none in front.
    gap = 0;
    p += 2;
  }
  bool endsWithSeparator = false;
  while (p < groupEnd) {
    if (AddressHexValue(*p) < 0) return 0;
    unsigned v = 0;
    int digits = 0;
    while (p < groupEnd && AddressHexValue(*p) >= 0) {
      if (++digits > 4) return 0;
      v = (v << 4) | static_cast<unsigned>(AddressHexValue(*p));
      ++p;
    }
    // Checked before the store so that a ninth group cannot run past the array.
    if (count >= 8) return 0;
    groups[count++] = v;
    endsWithSeparator = false;
    if (p == groupEnd) break;
    if (*p != ':') return 0;
    ++p;
    endsWithSeparator = true;
    if (p < groupEnd && *p == ':') {
      // A second "::" would make the number of omitted groups ambiguous.
      if (gap >= 0) return 0;
      gap = count;
      ++p;
      endsWithSeparator = false;
    }
  }
  // A lone ':' may only end the group part in front of an IPv4 tail; a tail
  // must be separated from the groups.
  if (endsWithSeparator && !hasTail) return 0;
  if (hasTail && count > 0 && !endsWithSeparator && gap != count) return 0;
  int total = count + (hasTail ? 2 : 0);
  if (total > 8) return 0;
  // A "::" has to stand for at least one group, and without it all eight must be present.
  if (total == 8 && gap >= 0) return 0;
  if (total < 8 && gap < 0) return 0;
  unsigned full[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int fill = 8 - total;
  int k = 0;
  for (int i = 0; i < count; ++i) {
    if (i == gap) k += fill;
    full[k++] = groups[i];
  }
  if (hasTail) {
    full[6] = (static_cast<unsigned>(tail[0]) << 8) | tail[1];
    full[7] = (static_cast<unsigned>(tail[2]) << 8) | tail[3];
  }
  uint8_t* o = static_cast<uint8_t*>(out);
  for (int i = 0; i < 8; ++i) {
    o[2 * i] = static_cast<uint8_t>(full[i] >> 8);
    o[2 * i + 1] = static_cast<uint8_t>(full[i] & 0xFF);
  }
  return 1;
}

// Writes 17 characters and a terminator, so out needs 18 bytes. Bits 40 to 47 come first, bits
// above 47 are ignored, and any separator other than '-' gives colons.
int FormatMac(uint64_t mac, char separator, char* out) {
  if (!out) return UTIL_ERR_FAILED;
  const char* f = separator == '-' ? "%.2X-%.2X-%.2X-%.2X-%.2X-%.2X" : "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X";
  snprintf(out, 18, f, static_cast<unsigned>((mac >> 40) & 0xFF),
           static_cast<unsigned>((mac >> 32) & 0xFF), static_cast<unsigned>((mac >> 24) & 0xFF),
           static_cast<unsigned>((mac >> 16) & 0xFF), static_cast<unsigned>((mac >> 8) & 0xFF),
           static_cast<unsigned>(mac & 0xFF));
  return 0;
}

// Needs exactly six two-digit groups; '-' and ':' may be mixed. "00-1A-2B-3C-4D-5E" gives
// 0x001A2B3C4D5E. Bad text gives 0, the same result as an all-zero MAC.
uint64_t ParseMac(const char* text) {
  if (!text) return 0;
  uint64_t v = 0;
  for (int i = 0; i < 6; ++i) {
    const char* p = text + 3 * i;
    int hi = AddressHexValue(p[0]);
    // The second digit is read only after a valid first one, and each group returns on failure, so
    // a short text is never read past its terminator.
    int lo = hi < 0 ? -1 : AddressHexValue(p[1]);
    if (lo < 0) return 0;
    char next = p[2];
    if (i < 5 ? (next != '-' && next != ':') : next != '\0') return 0;
    v = (v << 8) | static_cast<uint64_t>(hi * 16 + lo);
  }
  return v;
}

uint64_t ParseMacText(const char* text) { return ParseMac(text); }
