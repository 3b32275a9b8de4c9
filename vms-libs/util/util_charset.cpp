// UTF-8 <-> UTF-16 conversions; the ANSI code page is UTF-8 here, so the
// ANSI conversions are UTF-8 round trips through UTF-16 that clean up
// invalid input.
#include "vms-libs/util/util_charset.h"

#include <string.h>

#include <string>
#include <vector>

#include "vms-libs/util/util_result.h"

namespace {

const uint32_t kReplacement = 0xFFFD;

// Decodes one well-formed UTF-8 scalar value at s; a byte that does not start
// one gives U+FFFD and is consumed alone.
uint32_t DecodeUtf8(const unsigned char*& s) {
  // s now stands after the lead byte, and it moves further only once the whole form has proved
  // valid.
  unsigned char c = *s++;
  if (c < 0x80) return c;
  int extra;
  uint32_t cp, min;
  // C0 and C1 could only start overlong forms, and F5 and above would exceed U+10FFFF, so they are
  // not accepted as lead bytes. min is the smallest value that needs the given length.
  if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; min = 0x10000; }
  else return kReplacement;
  const unsigned char* p = s;
  for (int i = 0; i < extra; i++, p++) {
    // The terminator fails this test too, so a cut-off form never reads past the end. For E2 82 41
    // the result is U+FFFD for E2, U+FFFD for 82 and then "A".
    if ((*p & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (*p & 0x3F);
  }
  // This turns down overlong forms such as E0 80 80 (value 0, below 0x800) and encoded surrogates
  // such as ED A0 80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  s = p;
  return cp;
}

std::u16string Utf8To16(const char* text) {
  std::u16string out;
  for (const unsigned char* s = (const unsigned char*)text; *s;) {
    uint32_t cp = DecodeUtf8(s);
    if (cp >= 0x10000) {
      // For U+1F600 the remainder is 0xF600: its upper ten bits 0x3D give D83D and its lower ten
      // bits 0x200 give DE00.
      cp -= 0x10000;
      out += (char16_t)(0xD800 + (cp >> 10));
      out += (char16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      out += (char16_t)cp;
    }
  }
  return out;
}

std::string Utf16To8(const uint16_t* text) {
  std::string out;
  for (const uint16_t* p = text; *p; p++) {
    uint32_t cp = *p;
    // Looking at p[1] is within the text because *p is not the terminator; at worst p[1] is.
    if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
      p++;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out += (char)cp;
    } else if (cp < 0x800) {
      out += (char)(0xC0 | (cp >> 6));
      out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      // U+20AC, for example, becomes E2 82 AC.
      out += (char)(0xE0 | (cp >> 12));
      out += (char)(0x80 | ((cp >> 6) & 0x3F));
      out += (char)(0x80 | (cp & 0x3F));
    } else {
      out += (char)(0xF0 | (cp >> 18));
      out += (char)(0x80 | ((cp >> 12) & 0x3F));
      out += (char)(0x80 | ((cp >> 6) & 0x3F));
      out += (char)(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

int32_t Put8(const std::string& s, char* out, size_t outSize) {
  // The result is stored whole or not at all, so out keeps its contents on failure. An empty text
  // returns 1 for its terminator.
  if (!out || s.size() + 1 > outSize) return 0;
  memcpy(out, s.c_str(), s.size() + 1);
  return (int32_t)(s.size() + 1);
}

// outSize counts UTF-16 units, not bytes.
int32_t Put16(const std::u16string& s, uint16_t* out, size_t outSize) {
  if (!out || s.size() + 1 > outSize) return 0;
  for (size_t i = 0; i < s.size(); i++) out[i] = s[i];
  out[s.size()] = 0;
  return (int32_t)(s.size() + 1);
}

// UTF-8 through UTF-16 and back: the cleaned-up text.
int32_t Utf8RoundTrip(const char* text, char* out, size_t outSize) {
  if (!text) return 0;
  std::u16string wide = Utf8To16(text);
  // Utf16To8 takes uint16_t units and stops at a zero, so the char16_t string is copied into that
  // type and a terminator is added.
  std::vector<uint16_t> units(wide.begin(), wide.end());
  units.push_back(0);
  return Put8(Utf16To8(units.data()), out, outSize);
}

}  // namespace

int32_t AnsiToWide(const char* text, uint16_t* out, size_t outSize) { return Utf8ToWide(text, out, outSize); }

int32_t AnsiToUtf8(const char* text, char* out, size_t outSize) { return Utf8RoundTrip(text, out, outSize); }

// Cleaning can lengthen the text, since one invalid byte becomes the three bytes EF BF BD. If the
// result no longer fits in size, the call returns 0 and the buffer stays as it was.
int32_t AnsiToUtf8InPlace(char* text, size_t size) {
  if (!text) return 0;
  std::string copy(text);
  return Utf8RoundTrip(copy.c_str(), text, size);
}

int32_t FileApiTextToUtf8(const char* text, char* out, size_t outSize) { return AnsiToUtf8(text, out, outSize); }

int32_t WideToAnsi(const uint16_t* text, char* out, size_t outSize) { return WideToUtf8(text, out, outSize); }

int32_t WideToUtf8(const uint16_t* text, char* out, size_t outSize) {
  if (!text) return 0;
  return Put8(Utf16To8(text), out, outSize);
}

int32_t Utf8ToAnsi(const char* text, char* out, size_t outSize) { return Utf8RoundTrip(text, out, outSize); }

int32_t Utf8ToAnsiInPlace(char* text, size_t size) { return AnsiToUtf8InPlace(text, size); }

int32_t Utf8ToWide(const char* text, uint16_t* out, size_t outSize) {
  if (!text) return 0;
  return Put16(Utf8To16(text), out, outSize);
}

// Counts by lead byte and continuation pattern without checking values, so it is looser than
// DecodeUtf8: C0 80 counts as one character here but converts to two U+FFFD. *count is written
// only on success.
int32_t CountUtf8Chars(const char* text, int32_t* count) {
  if (!text || !count) return 0;
  int32_t n = 0;
  const unsigned char* p = (const unsigned char*)text;
  while (*p) {
    unsigned char c = *p++;
    int extra;
    if (c < 0x80) extra = 0;
    else if (c >= 0xC0 && c <= 0xDF) extra = 1;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2;
    else if (c >= 0xF0 && c <= 0xF7) extra = 3;
    else if (c >= 0xF8 && c <= 0xFB) extra = 4;
    else if (c >= 0xFC && c <= 0xFD) extra = 5;
    else return 0;
    for (int i = 0; i < extra && *p; i++, p++)
      if ((*p & 0xC0) != 0x80) return 0;
    n++;
  }
  *count = n;
  return 1;
}

int32_t Utf8ToCodePoints(const char* text, uint32_t* out, size_t outCount) {
  if (!text || !out) return UTIL_ERR_FAILED;
  const unsigned char* p = (const unsigned char*)text;
  size_t n = 0;
  // The body runs before the test so that an empty text still stores its single 0.
  do {
    unsigned char c = *p;
    int extra;
    uint32_t cp;
    // Bytes are sorted by range alone: a stray continuation byte such as 85 yields its low seven
    // bits, 5.
    if (c >= 0xF0) { extra = 3; cp = c & 0x07; }
    else if (c >= 0xE0) { extra = 2; cp = c & 0x0F; }
    else if (c < 0xC0) { extra = 0; cp = c & 0x7F; }
    else { extra = 1; cp = c & 0x1F; }
    // Staying on the terminator of an empty text lets the loop condition see it and stop.
    if (c) p++;
    // Continuation bytes are taken without a check, but never past the end.
    for (int i = 0; i < extra && *p; i++) cp = (cp << 6) | (*p++ & 0x3F);
    // On this failure the first outCount values have already been stored.
    if (n >= outCount) return UTIL_ERR_FAILED;
    out[n++] = cp;
  } while (*p);
  return (int32_t)n;
}
