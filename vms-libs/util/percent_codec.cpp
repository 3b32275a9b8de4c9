/*
 * Converts text to and from percent escapes, either into a separate buffer or over the input
 * itself. The two styles are not exact counterparts: the in-place encoder keeps '/' but escapes
 * '-', '_' and '~', and only the buffer decoder turns '+' into a blank. In-place encoding can
 * lengthen the text, so it goes through a stack buffer. No state is kept between calls.
 */
#include "vms-libs/util/percent_codec.h"

#include <string.h>

#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/util_result.h"

namespace {

bool IsUrlAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

const char kLower[] = "0123456789abcdef";
const char kUpper[] = "0123456789ABCDEF";
constexpr int kInPlaceMax = 2047;  // characters of an in-place result

}  // namespace

int32_t UrlEncode(const char* text, char* out) {
  if (text == nullptr || out == nullptr) return UTIL_ERR_FAILED;
  char* o = out;
  // Bytes are read unsigned so that 0xE9 indexes the digits with 14 and 9, giving %e9; a negative
  // char would index before the table.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    unsigned char c = *p;
    if (IsUrlAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      *o++ = static_cast<char>(c);
    } else {
      *o++ = '%';
      *o++ = kLower[c >> 4];
      *o++ = kLower[c & 15];
    }
  }
  *o = '\0';
  return 0;
}

int32_t UrlEncodeUpper(const char* text, char* out, size_t size) {
  if (out == nullptr || size == 0) return UTIL_ERR_FAILED;
  // Cleared before the text check, so a null text still leaves an empty string.
  out[0] = '\0';
  if (text == nullptr) return UTIL_ERR_FAILED;
  size_t at = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    unsigned char c = *p;
    bool plain = IsUrlAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
    // Using >= reserves the NUL's byte: a single escape needs size 4, as 0 + 3 >= 3 refuses size
    // 3.
    if (at + (plain ? 1 : 3) >= size) {
      out[0] = '\0';
      return UTIL_ERR_FAILED;
    }
    if (plain) {
      out[at++] = static_cast<char>(c);
    } else {
      out[at++] = '%';
      out[at++] = kUpper[c >> 4];
      out[at++] = kUpper[c & 15];
    }
  }
  out[at] = '\0';
  return 0;
}

int32_t UrlDecode(const char* text, char* out) {
  if (text == nullptr || out == nullptr) return UTIL_ERR_FAILED;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  char* o = out;
  while (*p) {
    // p[1] is tested before p[2], so the look-ahead never passes the NUL; a trailing "%4" is
    // copied unchanged.
    if (*p == '%' && p[1] != '\0' && p[2] != '\0') {
      *o++ = static_cast<char>(HexPairToByte(reinterpret_cast<const char*>(p + 1)));
      p += 3;
    } else if (*p == '+') {
      *o++ = ' ';
      p++;
    } else {
      *o++ = static_cast<char>(*p++);
    }
  }
  *o = '\0';
  return 0;
}

int32_t UrlEncodeInPlace(char* text) {
  if (text == nullptr) return UTIL_ERR_FAILED;
  char buf[kInPlaceMax + 1];
  int n = 0;
  int32_t rc = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    unsigned char c = *p;
    if (IsUrlAlnum(c) || c == '.' || c == '/') {
      if (n + 1 > kInPlaceMax) { rc = -1; break; }
      buf[n++] = static_cast<char>(c);
    } else {
      // The whole escape is checked before its first character is written, so a cut never splits
      // one: at n = 2045, 2048 exceeds 2047 and the loop ends.
      if (n + 3 > kInPlaceMax) { rc = -1; break; }
      buf[n++] = '%';
      buf[n++] = kUpper[c >> 4];
      buf[n++] = kUpper[c & 15];
    }
  }
  buf[n] = '\0';
  // Runs after a cut too, so the caller's text is replaced by the shortened encoding even when -1
  // is returned.
  memcpy(text, buf, static_cast<size_t>(n) + 1);
  return rc;
}

int32_t UrlDecodeInPlace(char* text) {
  if (text == nullptr) return UTIL_ERR_FAILED;
  // The result is never longer than the input, so it is written over it
  // directly, behind the read position.
  unsigned char* r = reinterpret_cast<unsigned char*>(text);
  unsigned char* w = r;
  while (*r) {
    int hi, lo;
    if (*r == '%' && (hi = HexDigitValue(r[1])) >= 0 && (lo = HexDigitValue(r[2])) >= 0) {
      *w++ = static_cast<unsigned char>((hi << 4) | lo);
      r += 3;
    } else {
      *w++ = *r++;
    }
  }
  *w = '\0';
  return 0;
}
