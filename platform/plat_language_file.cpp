/*
 * Reads and writes a 16-bit language id as hexadecimal text. Reading fills a fixed buffer and
 * passes it on with its length, so the parser needs no terminating zero; writing formats the id
 * first and then stores the text. The caller's id changes only on success, so it may hold a
 * default beforehand.
 */
#include "platform/plat_language_file.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/plat_result.h"

int PlatLanguageIdParse(const char* text, size_t length, uint16_t* langId) {
  if (text == nullptr || langId == nullptr) return PLAT_ERR_FAILED;
  size_t i = 0;
  // A file saved by an editor may start with the UTF-8 mark.
  if (length >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
      (unsigned char)text[2] == 0xBF)
    i = 3;
  while (i < length && isspace((unsigned char)text[i])) ++i;
  // The prefix counts only when a digit follows it: "0x" alone is the
  // number 0, as strtol reads it.
  if (i + 2 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      isxdigit((unsigned char)text[i + 2]))
    i += 2;
  uint64_t value = 0;
  bool any = false;
  for (; i < length && isxdigit((unsigned char)text[i]); ++i) {
    const char c = (char)tolower((unsigned char)text[i]);
    // "C0A" runs 12, then 12 * 16 + 0 = 192, then 192 * 16 + 10 = 3082, which is 0xC0A.
    value = value * 16 + (uint64_t)(c <= '9' ? c - '0' : c - 'a' + 10);
    // Clamping in each round also keeps the 64-bit value from overflowing, however many digits
    // follow.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;  // saturates, as strtol does
    any = true;
  }
  if (!any) return PLAT_ERR_NOT_FOUND;
  *langId = (uint16_t)(value & 0xFFFF);
  return PLAT_OK;
}

int PlatLanguageFileRead(const char* path, uint16_t* langId) {
  if (path == nullptr || langId == nullptr) return PLAT_ERR_FAILED;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PLAT_ERR_NOT_FOUND;
  char buffer[PLAT_LANGUAGE_FILE_READ_BYTES];
  size_t filled = 0;
  while (filled < sizeof buffer) {
    const ssize_t n = read(fd, buffer + filled, sizeof buffer - filled);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the loop like the end of the file: what was read so far is still parsed.
    if (n <= 0) break;
    filled += (size_t)n;
  }
  close(fd);
  // A parse without digits becomes PLAT_ERR_FAILED here, because PLAT_ERR_NOT_FOUND tells the
  // caller that the file did not open.
  return PlatLanguageIdParse(buffer, filled, langId) == PLAT_OK ? PLAT_OK : PLAT_ERR_FAILED;
}

int PlatLanguageIdText(uint16_t langId, char* out, size_t size) {
  if (out == nullptr) return PLAT_ERR_FAILED;
  const int n = snprintf(out, size, "0x%X", (unsigned)langId);
  // snprintf returns the length it needed without the zero, so n equal to size already means a cut
  // text.
  return n >= 0 && (size_t)n < size ? PLAT_OK : PLAT_ERR_NO_ROOM;
}

int PlatLanguageFileWrite(const char* path, uint16_t langId) {
  if (path == nullptr) return PLAT_ERR_FAILED;
  char text[PLAT_LANGUAGE_TEXT_BYTES];
  if (PlatLanguageIdText(langId, text, sizeof text) != PLAT_OK) return PLAT_ERR_FAILED;
  FILE* f = fopen(path, "we");
  if (f == nullptr) return PLAT_ERR_FAILED;
  const bool written = fputs(text, f) >= 0;
  // fclose comes first so that it runs even after a failed fputs; it also flushes the text, so a
  // full disk may show only here.
  return fclose(f) == 0 && written ? PLAT_OK : PLAT_ERR_FAILED;
}
