#include "engine/device/field_codec.h"

#include <stdint.h>
#include <string.h>

#include <vector>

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
  const unsigned char* digits = reinterpret_cast<const unsigned char*>(text);
  uint8_t seen = 0;
  for (size_t i = 0; i < size; i++) {
    const uint8_t high = kDigits.value[digits[2 * i]];
    const uint8_t low = kDigits.value[digits[2 * i + 1]];
    seen |= (uint8_t)(high | low);
    decoded[i] = (uint8_t)((high << 4) | (low & 0x0F));
  }
  if ((seen & kNoDigit) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: stored %s is not hexadecimal text, refused\n",
           what != nullptr ? what : "block");
    return -1;
  }
  memcpy(block, decoded.data(), size);
  return 0;
}
