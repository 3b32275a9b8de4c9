#include "engine/device/field_codec.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Digit values by byte; kNoDigit for a byte that is no hexadecimal digit.
// A load of the device list decodes every stored block of every device and
// channel, so the decode is a table walk rather than a call per digit.
const uint8_t kNoDigit = 0x10;
struct HexDigitTable {
  uint8_t value[256];
  constexpr HexDigitTable() : value() {
    for (int i = 0; i < 256; i++) value[i] = kNoDigit;
    for (int c = '0'; c <= '9'; c++) value[c] = (uint8_t)(c - '0');
    for (int c = 'a'; c <= 'f'; c++) value[c] = (uint8_t)(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; c++) value[c] = (uint8_t)(c - 'A' + 10);
  }
};
constexpr HexDigitTable kDigits;

// Decodes size bytes of digit pairs into out; false when a byte of the text
// is no digit (out then holds garbage).
bool DecodeDigits(const unsigned char* digits, size_t size, uint8_t* out) {
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen digits at a time: the stored blocks of a device list are many
  // megabytes of text, read at every start.
  const __m128i zero = _mm_set1_epi8('0' - 1), nine = _mm_set1_epi8('9' + 1);
  const __m128i a = _mm_set1_epi8('a' - 1), f = _mm_set1_epi8('f' + 1), lower = _mm_set1_epi8(0x20);
  const __m128i digitBase = _mm_set1_epi8('0'), letterBase = _mm_set1_epi8('a' - 10);
  const __m128i lowByte = _mm_set1_epi16(0x00FF);
  __m128i bad = _mm_setzero_si128();
  for (; i + 8 <= size; i += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 2 * i));
    // Bytes from 0x80 compare as negative, so they are neither.
    const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(c, zero), _mm_cmplt_epi8(c, nine));
    // Only 'A'-'F' and 'a'-'f' fall in 'a'-'f' with the case bit set.
    const __m128i folded = _mm_or_si128(c, lower);
    const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(folded, a), _mm_cmplt_epi8(folded, f));
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(isDigit, isLetter), _mm_set1_epi8(-1)));
    const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, _mm_sub_epi8(c, digitBase)),
                                       _mm_and_si128(isLetter, _mm_sub_epi8(folded, letterBase)));
    // Each 16-bit lane holds a pair, its first digit in the low byte.
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, lowByte), 4), _mm_srli_epi16(value, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(pairs, pairs));
  }
  if (_mm_movemask_epi8(bad) != 0) return false;
#endif
  uint8_t seen = 0;
  for (; i < size; i++) {
    const uint8_t high = kDigits.value[digits[2 * i]];
    const uint8_t low = kDigits.value[digits[2 * i + 1]];
    seen |= (uint8_t)(high | low);
    out[i] = (uint8_t)((high << 4) | (low & 0x0F));
  }
  return (seen & kNoDigit) == 0;
}

}  // namespace

std::string StoredBlockToHex(const void* block, size_t size) {
  std::string text(size * 2 + 1, '\0');
  if (block == nullptr || HexEncode(block, static_cast<int32_t>(size), &text[0]) != 0) return std::string();
  text.resize(size * 2);
  return text;
}

int32_t StoredBlockFromHex(const char* text, size_t textLength, void* block, size_t size, const char* what) {
  if (text == nullptr || textLength == 0) return STORED_BLOCK_EMPTY;
  if (block == nullptr) return -1;
  if (textLength != size * 2) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: stored %s of %zu bytes refused, this layout has %zu\n",
           what != nullptr ? what : "block", textLength / 2, size);
    return -1;
  }
  // The text is decoded aside in one pass and copied in only when every
  // digit was one, so a bad digit leaves the block untouched.
  thread_local std::vector<uint8_t> decoded;
  if (decoded.size() < size) decoded.resize(size);
  if (!DecodeDigits(reinterpret_cast<const unsigned char*>(text), size, decoded.data())) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: stored %s is not hexadecimal text, refused\n",
           what != nullptr ? what : "block");
    return -1;
  }
  memcpy(block, decoded.data(), size);
  return 0;
}
