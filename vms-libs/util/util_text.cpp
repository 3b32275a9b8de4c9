// Text helpers.
#include "vms-libs/util/util_text.h"

#include <cjson/cJSON.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <string>

#include "vms-libs/util/util_result.h"

namespace {

// These four tests and mappings know ASCII only. They do not depend on the locale, and bytes of
// 128 and above, such as UTF-8 sequences, count as neither space nor digit and keep their value.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

// Writes text through map into out (which may be text itself), NUL and all.
int32_t MapCase(char (*map)(char), const char* text, char* out, size_t outSize) {
  if (!text || !out) return UTIL_ERR_FAILED;
  size_t len = strlen(text);
  // Checked before the first write, so out is untouched on failure. The in-place callers pass
  // SIZE_MAX, which lets any text through, because the result is as long as the text.
  if (len + 1 > outSize) return UTIL_ERR_FAILED;
  for (size_t i = 0; i <= len; i++) out[i] = map(text[i]);
  return 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Finds the word after blanks: its start offset and length; false when none.
bool LocateWord(const char* text, size_t* start, size_t* len) {
  size_t i = 0;
  // Blanks first; other white space is skipped as the word reader does.
  while (IsSpace(text[i])) i++;
  // Only white space was left, or nothing; start and len are not set in this case.
  if (!text[i]) return false;
  size_t j = i;
  while (text[j] && !IsSpace(text[j])) j++;
  *start = i;
  *len = j - i;
  return true;
}

int32_t CopyBounded(const char* src, size_t len, char* out, size_t outSize) {
  // The extra byte is for the NUL. src needs no terminator of its own, which lets callers copy a
  // word out of the middle of a text.
  if (len + 1 > outSize) return UTIL_ERR_FAILED;
  memcpy(out, src, len);
  out[len] = '\0';
  return 0;
}

}  // namespace

int32_t ParseIntText(const char* text) {
  if (!text) return 0;
  // The prefix counts only at the very start; after a blank or a sign the text is read as decimal
  // and stops at the "x", giving 0.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint32_t v = 0;
    for (const char* p = text + 2; *p; p++) {
      int h = HexValue(*p);
      // One bad character spoils the whole number, unlike decimal text, where "12ab" still gives
      // 12.
      if (h < 0) return 0;
      // Only the last eight hex digits survive the shifts, and the top bit becomes the sign:
      // "0xFFFFFFFF" gives -1.
      v = (v << 4) | (uint32_t)h;
    }
    return (int32_t)v;
  }
  errno = 0;
  long v = strtol(text, nullptr, 10);
  // Where long is wider than 32 bits, a large value is held at the nearest limit and not cut to
  // its low bits: "3000000000" gives 2147483647.
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return (int32_t)v;
}

int32_t ReadToken(const char** cursor, char* out, size_t outSize) {
  if (!cursor || !*cursor || !out) return UTIL_ERR_FAILED;
  size_t start, len;
  if (!LocateWord(*cursor, &start, &len)) return UTIL_ERR_FAILED;
  // The cursor moves only after a successful copy, so a word that does not fit can be read again
  // with a larger buffer. From "  ab cd" the first call takes "ab" and leaves the cursor at " cd";
  // failure for lack of words ends a reading loop.
  if (CopyBounded(*cursor + start, len, out, outSize) != 0) return UTIL_ERR_FAILED;
  *cursor += start + len;
  return 0;
}

int32_t ReadToken(char** cursor, char* out, size_t outSize) {
  // The cast only adds const to the characters, which the other overload reads and does not write.
  return ReadToken(const_cast<const char**>(cursor), out, outSize);
}

int32_t FindToken(const char* text, char* out, size_t outSize) {
  if (!text || !out) return UTIL_ERR_FAILED;
  size_t start, len;
  if (!LocateWord(text, &start, &len)) return UTIL_ERR_FAILED;
  if (CopyBounded(text + start, len, out, outSize) != 0) return UTIL_ERR_FAILED;
  // The offset of the word, 2 for "  ab". A word at the very start gives 0, so test for failure
  // with a negative result.
  return (int32_t)start;
}

int32_t IsDigitString(const char* text) {
  // Empty text is not a number here, and a sign, blank or point also gives 0.
  if (!text || !*text) return 0;
  for (const char* p = text; *p; p++)
    if (!IsDigit(*p)) return 0;
  return 1;
}

int32_t IsNonEmptyText(const char* text) { return (text && *text) ? 1 : 0; }

// Compares the braces outside strings and stops at the first point where they balance, so it can
// be called again as more text arrives. It does not check the syntax, and text after the object is
// ignored. In {"a":"}"} the brace inside the string is skipped and the last one completes the
// object.
int32_t IsJsonObjectComplete(const char* text, int32_t length) {
  if (!text || length <= 0) return 0;
  int64_t opens = 0, closes = 0;
  bool inString = false;
  for (int32_t i = 0; i < length; i++) {
    char c = text[i];
    if (inString) {
      if (c == '\\') i++;  // the escaped character cannot end the string
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{') opens++;
    else if (c == '}') {
      closes++;
      if (opens > 0 && closes == opens) return 1;
    }
  }
  return 0;
}

// The low byte of type holds the kind; cJSON keeps flags such as cJSON_IsReference above it, so
// they are masked off before the comparison.
int32_t IsJsonItemPresent(const cJSON* item) { return (item && (item->type & 0xFF) != cJSON_NULL) ? 1 : 0; }

// Compares field by field as numbers, so "1.10" is above "1.9". The loop goes on only while the
// fields are equal and both texts have another one. When the shared fields are equal, "1.2"
// against "1.2.3" gives -1, and equal texts give 1; 0 is not a possible result.
int32_t CompareVersionText(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;;) {
    // Every character counts as a digit, unchecked; unsigned arithmetic
    // keeps absurdly long fields from overflowing.
    uint64_t ua = 0, ub = 0;
    while (*a && *a != '.') ua = ua * 10 + (uint64_t)(int64_t)(*a++ - '0');
    while (*b && *b != '.') ub = ub * 10 + (uint64_t)(int64_t)(*b++ - '0');
    int64_t va = (int64_t)ua, vb = (int64_t)ub;
    bool aDot = *a == '.', bDot = *b == '.';
    if (va == vb && aDot && bDot) {
      a++;
      b++;
      continue;
    }
    if (va > vb) return 1;
    if (va < vb) return UTIL_ERR_FAILED;
    return bDot ? -1 : 1;
  }
}

int64_t ParseSizeText(const char* text) {
  if (!text) return UTIL_ERR_FAILED;
  std::string copy(text);
  float scale = 1.0f;
  for (size_t i = 0; i < copy.size(); i++) {
    char u = Upper(copy[i]);
    // The first unit letter sets the scale and cuts the text there, so "KB" counts as K. "1.5MB"
    // becomes 1.5 * 1048576 = 1572864, and text without a letter is taken as bytes.
    if (u == 'G' || u == 'M' || u == 'K' || u == 'B') {
      scale = u == 'G' ? 1073741824.0f : u == 'M' ? 1048576.0f : u == 'K' ? 1024.0f : 1.0f;
      copy.resize(i);
      break;
    }
  }
  float value = 0.0f;
  // Text with no number in front counts as 0, not as an error.
  if (sscanf(copy.c_str(), "%f", &value) != 1) value = 0.0f;
  float bytes = value * scale;
  // Out of range (or not a number) cannot be a byte count.
  if (!(bytes > -9.2e18f && bytes < 9.2e18f)) return UTIL_ERR_FAILED;
  return (int64_t)bytes;
}

const void* MemFind(const void* buffer, size_t length, const void* pattern, size_t patternLength) {
  // With patternLength no larger than length, the sum in the loop condition cannot wrap.
  if (!buffer || !pattern || patternLength == 0 || patternLength > length) return nullptr;
  const uint8_t* b = (const uint8_t*)buffer;
  const uint8_t* p = (const uint8_t*)pattern;
  for (size_t i = 0; i + patternLength <= length; i++)
    if (b[i] == p[0] && memcmp(b + i, p, patternLength) == 0) return b + i;
  return nullptr;
}

// Built byte by byte, so the address needs no alignment and the host's byte order does not matter:
// 78 56 34 12 gives 0x12345678.
uint32_t ReadU32LE(const void* bytes) {
  const uint8_t* b = (const uint8_t*)bytes;
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

// Both sides must have 4 readable bytes; a NUL among them does not end the comparison.
int32_t Equal4Bytes(const void* a, const void* b) { return memcmp(a, b, 4) == 0 ? 1 : 0; }

void PrintFourCC(uint32_t tag) {
  char text[5] = {0};
  // The lowest byte is printed first, so 0x34363248 prints "H264". A zero byte ends the text
  // early.
  for (int i = 0; i < 4; i++) text[i] = (char)((tag >> (8 * i)) & 0xFF);
  fputs(text, stdout);
}

// Takes what stands before the first dot, or the whole text when there is none: "a.b.c" gives "a".
int32_t CopyUntilDot(char* out, const char* text, size_t outSize) {
  if (!out || !text) return UTIL_ERR_FAILED;
  const char* dot = strchr(text, '.');
  size_t len = dot ? (size_t)(dot - text) : strlen(text);
  return CopyBounded(text, len, out, outSize);
}

int32_t ToLowerInPlace(char* text) { return MapCase(Lower, text, text, SIZE_MAX); }

int32_t ToUpperInPlace(char* text) { return MapCase(Upper, text, text, SIZE_MAX); }

int32_t ToLowerCopy(const char* text, char* out, size_t outSize) {
  return MapCase(Lower, text, out, outSize);
}

int32_t ToUpperCopy(const char* text, char* out, size_t outSize) {
  return MapCase(Upper, text, out, outSize);
}

int32_t ReplaceAll(const char* text, char* out, const char* pattern, const char* replacement, size_t outSize) {
  // An empty pattern would match everywhere without moving p, and the loop would not end.
  if (!text || !out || !pattern || !replacement || !*pattern) return UTIL_ERR_FAILED;
  size_t patLen = strlen(pattern);
  std::string result;
  for (const char* p = text; *p;) {
    if (strncmp(p, pattern, patLen) == 0) {
      result += replacement;
      // Goes on behind the match, so matches do not overlap and the replacement is not searched
      // again: "aaa" with "aa" replaced by "b" gives "ba".
      p += patLen;
    } else {
      result += *p++;
    }
  }
  // The result is complete before out is written, so out may be the same buffer as text, and it
  // stays as it was when the result does not fit.
  return CopyBounded(result.data(), result.size(), out, outSize);
}

int32_t InsertSeparatorEvery(const char* text, const char* separator, int32_t every, char* out, size_t outSize) {
  if (!text || !out || outSize == 0) return UTIL_ERR_FAILED;
  if (!separator) separator = "";
  std::string result;
  size_t len = strlen(text);
  for (size_t i = 0; i < len; i++) {
    result += text[i];
    // The last test keeps a separator off the end: "abcdef" with ":" every 2 gives "ab:cd:ef".
    // With every at 0 or below the text is copied unchanged.
    if (every > 0 && (i + 1) % (size_t)every == 0 && i + 1 < len) result += separator;
  }
  return CopyBounded(result.data(), result.size(), out, outSize);
}

int32_t FormatSizeText(int64_t bytes, char* out, size_t outSize) {
  if (!out || outSize == 0) return UTIL_ERR_FAILED;
  int n;
  // Negative values also take this branch and print as bytes. Above it the unit follows from the
  // byte count before rounding: 1536 gives "1.50KB", and 1048575 gives "1024.00KB", not "1.00MB".
  if (bytes < 1024) n = snprintf(out, outSize, "%lldB", (long long)bytes);
  else if (bytes < 1048576) n = snprintf(out, outSize, "%0.2fKB", (double)((float)bytes / 1024.0f));
  else if (bytes >= 1073741824LL) n = snprintf(out, outSize, "%0.2fGB", (double)((float)bytes / 1073741824.0f));
  else n = snprintf(out, outSize, "%0.2fMB", (double)((float)bytes / 1048576.0f));
  // When the text does not fit, out still holds its cut beginning, ended by a NUL.
  return (n < 0 || (size_t)n >= outSize) ? -1 : 0;
}
