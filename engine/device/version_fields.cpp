#include "engine/device/version_fields.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "vms-libs/util/util_text_copy.h"

namespace {

// The longest version text a reply slot holds, with room for its end.
const size_t kVersionTextSize = 257;

// One dot-separated field: its leading number, and the text after it.
const char* ReadVersionField(const char* p, uint64_t* number, const char** tail, size_t* tailLength) {
  uint64_t n = 0;
  while (isdigit(static_cast<unsigned char>(*p))) {
    // A field past 19 digits is as large as any version gets.
    n = n < UINT64_MAX / 10 ? n * 10 + static_cast<uint64_t>(*p - '0') : UINT64_MAX;
    p++;
  }
  *number = n;
  *tail = p;
  while (*p != '\0' && *p != '.') p++;
  *tailLength = static_cast<size_t>(p - *tail);
  return *p == '.' ? p + 1 : p;
}

}  // namespace

int32_t CompareVersionFields(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  while (*a != '\0' || *b != '\0') {
    uint64_t na, nb;
    const char *ta, *tb;
    size_t la, lb;
    a = ReadVersionField(a, &na, &ta, &la);
    b = ReadVersionField(b, &nb, &tb, &lb);
    if (na != nb) return na > nb ? 1 : -1;
    int c = strncasecmp(ta, tb, std::min(la, lb));
    if (c == 0 && la != lb) c = la > lb ? 1 : -1;
    if (c != 0) return c > 0 ? 1 : -1;
  }
  return 0;
}

int32_t CompareVersionSlot(const char* slot, size_t slotSize, const char* b) {
  char text[kVersionTextSize];
  UtilCopyTextN(text, sizeof(text), slot != nullptr ? slot : "", std::min(slotSize, sizeof(text) - 1));
  return CompareVersionFields(text, b);
}

int32_t VersionSlotAtLeast(const char* slot, size_t slotSize, const char* floor) {
  return CompareVersionSlot(slot, slotSize, floor) >= 0 ? 1 : 0;
}
