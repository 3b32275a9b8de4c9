#include "vms-libs/util/util_text_copy.h"

#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where to cut text, of which more than limit bytes are at hand: at limit,
// unless the byte there continues a character begun before it; then before
// that character's lead byte. A UTF-8 character has at most three
// continuation bytes: a longer run is not UTF-8 and is cut at limit.
size_t CutLength(const char* text, size_t limit) {
  if (!IsContinuation(text[limit])) return limit;
  size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && IsContinuation(text[lead - 1])) --lead;
  if (lead == 0 || IsContinuation(text[lead - 1])) return limit;
  unsigned char c = static_cast<unsigned char>(text[lead - 1]);
  return c >= 0xC0 ? lead - 1 : limit;
}

}  // namespace

size_t UtilTextFitLength(const char* text, size_t limit) {
  if (text == nullptr) return 0;
  size_t n = strnlen(text, limit);
  if (n < limit || text[n] == '\0') return n;
  return CutLength(text, limit);
}

int32_t UtilCopyTextN(char* out, size_t size, const char* text, size_t length) {
  if (out == nullptr || size == 0) return UTIL_ERR_FAILED;
  if (text == nullptr) length = 0;
  const void* nul = length > 0 ? memchr(text, '\0', length) : nullptr;
  if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
  int32_t rc = 0;
  if (length > size - 1) {
    length = CutLength(text, size - 1);
    rc = UTIL_TEXT_CUT;
  }
  if (length > 0) memmove(out, text, length);
  out[length] = '\0';
  return rc;
}

int32_t UtilCopyText(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return UTIL_ERR_FAILED;
  // size bytes are enough to tell: a text of size bytes or more is cut, and
  // the cut looks at the byte at size - 1 at most.
  return UtilCopyTextN(out, size, text, text != nullptr ? strnlen(text, size) : 0);
}

int32_t UtilCopyWholeText(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return UTIL_ERR_FAILED;
  if (text != nullptr && strnlen(text, size) == size) {
    out[0] = '\0';
    return UTIL_ERR_NO_FIT;
  }
  return UtilCopyText(out, size, text);
}
