#include "engine/device/field_codec.h"

#include <string.h>

#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/qzwlog.h"

size_t DeviceUtf8Prefix(const char* text, size_t n) {
  if (text == nullptr || n == 0) return 0;
  // Walk back over continuation bytes to the lead byte of the character that
  // the cut falls in, then keep that character only when it ends before n.
  size_t lead = n;
  size_t back = 0;
  while (lead > 0 && back < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
    lead--;
    back++;
  }
  if (lead == 0) return n;  // no lead byte at all: not UTF-8, cut bytewise
  unsigned char c = static_cast<unsigned char>(text[lead - 1]);
  size_t need = 1;
  if (c >= 0xF0) {
    need = 4;
  } else if (c >= 0xE0) {
    need = 3;
  } else if (c >= 0xC0) {
    need = 2;
  }
  if (need == 1) return n;  // an ASCII byte (or a stray continuation run)
  // The lead byte at lead - 1 starts a character of `need` bytes, of which
  // `back` follow it inside the prefix.
  return back + 1 >= need ? n : lead - 1;
}

int32_t DeviceCopyTextN(char* field, size_t width, const char* text, size_t length) {
  if (field == nullptr || width == 0) return -1;
  if (text == nullptr) {
    field[0] = '\0';
    return 0;
  }
  const void* nul = memchr(text, '\0', length);
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  int32_t rc = 0;
  if (length > width - 1) {
    length = DeviceUtf8Prefix(text, width - 1);
    rc = DEVICE_TEXT_CUT;
  }
  memmove(field, text, length);
  field[length] = '\0';
  return rc;
}

int32_t DeviceCopyText(char* field, size_t width, const char* text) {
  if (field == nullptr || width == 0) return -1;
  if (text == nullptr) {
    field[0] = '\0';
    return 0;
  }
  return DeviceCopyTextN(field, width, text, strnlen(text, width));
}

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
