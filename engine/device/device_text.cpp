#include "engine/device/device_text.h"

#include <string.h>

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
