/*
 * Turns bytes into hexadecimal text and back. HexDigitValue is the one place that knows the
 * digits: the lenient decoders reach it through DigitOrZero, which turns a bad character into 0,
 * while HexDecodeChecked calls it directly and stops at the first bad one.
 */
#include "vms-libs/util/hex_codec.h"

#include "vms-libs/util/util_result.h"

namespace {
const char kLowerDigits[] = "0123456789abcdef";

int DigitOrZero(char c) {
  int v = HexDigitValue(static_cast<unsigned char>(c));
  return v < 0 ? 0 : v;
}

int32_t DecodePairs(const char* text, int32_t length, unsigned char* out) {
  // Halving drops an odd last digit: length 5 gives 2 bytes. Each pair is read before its byte is
  // stored at the lower index i, so out may be the text buffer itself.
  int32_t n = length / 2;
  for (int32_t i = 0; i < n; i++)
    out[i] = static_cast<unsigned char>((DigitOrZero(text[2 * i]) << 4) | DigitOrZero(text[2 * i + 1]));
  // A negative length yields 0, which keeps the terminator of HexDecodeString at index 0.
  return n < 0 ? 0 : n;
}
}  // namespace

int32_t HexDigitValue(int32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Gives upper-case letters, unlike the lower-case table used by HexEncode.
uint8_t HexDigitChar(int32_t value) {
  if (value >= 0 && value <= 9) return static_cast<uint8_t>('0' + value);
  if (value >= 10 && value <= 15) return static_cast<uint8_t>('A' + value - 10);
  return 0xFF;
}

uint8_t HexPairToByte(const char* text) {
  if (text == nullptr) return 0;
  int hi = DigitOrZero(text[0]);
  int lo = text[0] == '\0' ? 0 : DigitOrZero(text[1]);  // never read past the end
  return static_cast<uint8_t>((hi << 4) | lo);
}

int32_t HexEncode(const void* data, int32_t length, char* out) {
  if (data == nullptr || out == nullptr) return UTIL_ERR_FAILED;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  int32_t i = 0;
  for (; i < length; i++) {
    out[2 * i] = kLowerDigits[in[i] >> 4];
    out[2 * i + 1] = kLowerDigits[in[i] & 15];
  }
  // With a length of zero or less the loop is skipped and the result is an empty string.
  out[2 * i] = '\0';
  return 0;
}

int32_t FormatHex(const void* data, int32_t length, char* out) {
  return HexEncode(data, length, out);
}

int32_t HexDecode(const char* text, int32_t length, void* out) {
  if (text == nullptr || out == nullptr) return UTIL_ERR_FAILED;
  DecodePairs(text, length, static_cast<unsigned char*>(out));
  return 0;
}

int32_t HexDecodeString(const char* text, int32_t length, void* out) {
  if (text == nullptr || out == nullptr) return UTIL_ERR_FAILED;
  unsigned char* dst = static_cast<unsigned char*>(out);
  dst[DecodePairs(text, length, dst)] = '\0';
  return 0;
}

int32_t HexDecodeChecked(const char* text, int32_t count, void* out) {
  if (text == nullptr || out == nullptr) return UTIL_ERR_FAILED;
  unsigned char* dst = static_cast<unsigned char*>(out);
  // The step is a whole pair, so count 3 on "a1b2" reads both pairs and stores 2 bytes. Bytes
  // stored before a failure remain in out.
  for (int32_t i = 0; i < count && text[i] != '\0'; i += 2) {
    int hi = HexDigitValue(static_cast<unsigned char>(text[i]));
    if (hi < 0) return UTIL_ERR_FAILED;
    int lo = HexDigitValue(static_cast<unsigned char>(text[i + 1]));  // NUL is no digit
    if (lo < 0) return UTIL_ERR_FAILED;
    dst[i / 2] = static_cast<unsigned char>((hi << 4) | lo);
  }
  return 0;
}
