/*
 * Builds store keys from outside text and refuses any key that would be cut short.
 * AppConfigFormatPartKey escapes its part through AppConfigEscapeKeyPart before formatting, while
 * AppConfigFormatKey inserts its arguments as they are, so its callers must pass text that is
 * already escaped.
 */
#include "engine/context/app_config_keys.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "engine/context/ipc_result.h"

namespace {

// The unsigned type matters: as negative chars, UTF-8 bytes from 0x80 up would pass the test below
// 0x20 and be escaped.
bool NeedsEscape(unsigned char c) { return c == '%' || c == '/' || c < 0x20 || c == 0x7f; }

}  // namespace

int32_t AppConfigEscapeKeyPart(const char* text, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return IPC_ERR;
  out[0] = '\0';
  if (text == nullptr) return IPC_ERR;
  static const char kHex[] = "0123456789ABCDEF";
  size_t used = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; p++) {
    size_t need = NeedsEscape(*p) ? 3 : 1;
    // The extra 1 keeps room for the terminator: "a/b" becomes "a%2Fb" and needs outSize 6.
    if (used + need + 1 > outSize) {
      out[0] = '\0';
      return IPC_ERR;
    }
    if (need == 3) {
      out[used++] = '%';
      out[used++] = kHex[*p >> 4];
      out[used++] = kHex[*p & 0x0f];
    } else {
      out[used++] = static_cast<char>(*p);
    }
  }
  out[used] = '\0';
  return 0;
}

int32_t AppConfigFormatPartKey(char* out, size_t outSize, const char* pattern, const char* part) {
  if (out == nullptr || outSize == 0) return IPC_ERR;
  out[0] = '\0';
  if (pattern == nullptr) return IPC_ERR;
  char escaped[APP_CONFIG_ACCOUNT_KEY_BYTES];
  if (AppConfigEscapeKeyPart(part != nullptr ? part : "", escaped, sizeof(escaped)) != 0) return IPC_ERR;
  // pattern is one of this library's literals with a single "%s".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = snprintf(out, outSize, pattern, escaped);
#pragma GCC diagnostic pop
  // snprintf returns the full length wanted, so n equal to outSize already means a lost last
  // character.
  if (n < 0 || static_cast<size_t>(n) >= outSize) {
    out[0] = '\0';
    return IPC_ERR;
  }
  return 0;
}

int32_t AppConfigFormatKey(char* out, size_t outSize, const char* format, ...) {
  if (out == nullptr || outSize == 0) return IPC_ERR;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(out, outSize, format, args);
  va_end(args);
  if (n < 0 || static_cast<size_t>(n) >= outSize) {
    out[0] = '\0';
    return IPC_ERR;
  }
  return 0;
}
