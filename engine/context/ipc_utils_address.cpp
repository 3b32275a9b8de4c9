/*
 * Converts IPv4, MAC and decimal texts to numbers and back, builds file paths and channel names,
 * and probes whether a local TCP port is taken. The text parsers report bad input as 0, while the
 * builders return an error code and write into buffers whose sizes are fixed by the header's
 * constants, so callers must provide at least that much room. The functions share no state.
 */
#include "engine/context/ipc_utils_address.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "platform/plat_socket.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Writes what snprintf made, or empties out when it did not fit.
int32_t Fitted(char* out, int n) {
  // snprintf returns the length the whole text needs, without its terminator: 511 characters just
  // fit the 512 bytes, and 512 count as cut.
  if (n < 0 || n >= IPC_PATH_TEXT_BYTES) {
    out[0] = '\0';
    return IPC_ERR;
  }
  return 0;
}

}  // namespace

namespace IPCUtils {

uint32_t Ipv4TextToInt(const char* text) {
  if (text == nullptr) return 0;
  uint32_t value = 0;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != '.') return 0;
    uint32_t number = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      // Three digits at most keep number at 999 or below, so it cannot overflow before the range
      // check.
      if (++digits > 3) return 0;
      number = number * 10 + static_cast<uint32_t>(*p - '0');
    }
    if (digits == 0 || number > 255) return 0;
    value = (value << 8) | number;
  }
  return *p == '\0' ? value : 0;
}

int32_t Ipv4IntToText(uint32_t value, char* out) {
  if (out == nullptr) return IPC_ERR;
  snprintf(out, IPC_IPV4_TEXT_BYTES, "%u.%u.%u.%u", (value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF,
           value & 0xFF);
  return 0;
}

int32_t MacToText(char* out, int64_t value) {
  if (out == nullptr) return IPC_ERR;
  // Only bits 0 to 47 are formatted; the mask drops the sign bits of a negative value.
  FormatMac(static_cast<uint64_t>(value) & 0xFFFFFFFFFFFFULL, '-', out);
  return 0;
}

int64_t MacTextToInt(const char* text) { return static_cast<int64_t>(ParseMac(text)); }

int32_t TextToInt(const char* text) {
  if (text == nullptr) return 0;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  // ERANGE catches overflow where long has 32 bits, the INT_MAX and INT_MIN tests where it has 64.
  // Text after the number is ignored, so "12ab" gives 12.
  if (end == text || errno == ERANGE || v > INT_MAX || v < INT_MIN) return 0;
  return static_cast<int32_t>(v);
}

int32_t JoinPath(char* out, const char* folder, const char* name) {
  if (out == nullptr) return IPC_ERR;
  out[0] = '\0';
  if (folder == nullptr || name == nullptr) return IPC_ERR;
  return Fitted(out, snprintf(out, IPC_PATH_TEXT_BYTES, "%s/%s", folder, name));
}

int32_t MessageFileName(int64_t id, const char* name, char* out) {
  if (out == nullptr) return IPC_ERR;
  out[0] = '\0';
  // The name comes with a cloud message; it becomes part of a file name.
  if (name == nullptr || strchr(name, '/') != nullptr || strchr(name, '\\') != nullptr ||
      strstr(name, "..") != nullptr)
    return IPC_ERR;
  return Fitted(out, snprintf(out, IPC_PATH_TEXT_BYTES, "message_%lld_%s", static_cast<long long>(id), name));
}

int32_t FormatChannelName(char* out, int32_t index, const char* name, int32_t withName) {
  if (out == nullptr) return IPC_ERR;
  char format[ENGINE_TEXT_BYTES];
  GetEngineMessage(format, ENGINE_TEXT_CHANNEL_FORMAT);
  // The table text is put together by hand rather than used as a printf
  // format: only its first "%d" is a conversion.
  char number[16];
  // The addition is done in 64 bits, since index + 1 would overflow int32_t at 2147483647.
  snprintf(number, sizeof number, "%lld", static_cast<long long>(index) + 1);
  std::string text;
  const char* mark = strstr(format, "%d");
  if (mark != nullptr) {
    text.assign(format, static_cast<size_t>(mark - format));
    text += number;
    text += mark + 2;
  } else {
    text = format;
  }
  // With the format "Channel %d", index 0 and the name "Gate", the result is "Channel 1-Gate".
  if (withName != 0 && name != nullptr && name[0] != '\0') {
    text += '-';
    text += name;
  }
  UtilCopyText(out, IPC_CHANNEL_DISPLAY_NAME_SIZE, text.c_str());
  return 0;
}

int32_t IsLocalPortInUse(int32_t port) {
  if (port < 1 || port > 65535) return 0;
  PlatSocketStartup();
  PlatSocket s = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
  if (s == PLAT_INVALID_SOCKET) return 0;
  PlatSockAddr address = {};
  address.family = PLAT_AF_INET;
  address.port = static_cast<uint16_t>(port);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  memcpy(address.addr, loopback, sizeof loopback);
  int32_t inUse = 0;
  // Non-blocking with a bound: a listener whose accept queue is full lets a
  // blocking connect hang for minutes.
  if (PlatSocketSetNonBlocking(s, 1) == 0) {
    if (PlatSocketConnect(s, &address) == 0) {
      inUse = 1;
    } else if (PlatSocketLastError() == PLAT_WSAEWOULDBLOCK) {
      // A poll result of 0 means the connection is still undecided when the time is up, which
      // counts as in use. A positive result only says that the attempt has ended; the pending
      // error then separates a connection (0) from a refusal.
      int ready = PlatSocketPoll(s, PLAT_POLL_WRITE, IPC_LOCAL_PORT_PROBE_MS);
      if (ready == 0) inUse = 1;
      else if (ready > 0) inUse = PlatSocketPendingError(s) == 0 ? 1 : 0;
    }
  }
  PlatSocketClose(s);
  return inUse;
}

}  // namespace IPCUtils
