#include "engine/device/field_codec.h"

#include <string.h>

#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/qzwlog.h"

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
  // Every digit is checked before the first byte is written, so a bad
  // digit leaves the block untouched.
  for (size_t i = 0; i < textLength; i++) {
    if (HexDigitValue(static_cast<unsigned char>(text[i])) < 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: stored %s is not hexadecimal text, refused\n",
             what != nullptr ? what : "block");
      return -1;
    }
  }
  return HexDecode(text, static_cast<int32_t>(textLength), block) == 0 ? 0 : -1;
}
