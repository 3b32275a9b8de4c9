// Helpers shared by the source files of QZ_HTTPCLIENT (not an interface).
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "vms-libs/runtime/http_client.h"
#include "vms-libs/util/util_text_copy.h"

namespace qzhttp {

const int kRespMax = QZ_HTTP_RESPONSE_SIZE - 1;  // one byte stays for the NUL
const int kChunkLineMax = 1024;
const int kNameMax = 127;

inline const char* MethodWord(int method) {
  switch (method) {
    case QZ_HTTP_POST: return "POST";
    case QZ_HTTP_GET: return "GET";
    case QZ_HTTP_PUT: return "PUT";
    case QZ_HTTP_HEAD: return "HEAD";
    default: return "";
  }
}

// Appends formatted text at *len of buf (capacity cap); -1 when it does not fit.
int Append(char* buf, int cap, int* len, const char* fmt, ...) __attribute__((format(printf, 4, 5)));

// Strict decimal, no sign; -1 when not a number or too large.
int ParseDecimal(const char* s, int64_t* out);

inline const char* FindBytes(const char* hay, int64_t hayLen, const char* needle) {
  size_t n = strlen(needle);
  if (hayLen < static_cast<int64_t>(n)) return nullptr;
  return static_cast<const char*>(memmem(hay, static_cast<size_t>(hayLen), needle, n));
}

inline int IsChunked(const char* te) { return strcasecmp(te, "chunked") == 0 ? 1 : 0; }

// Empties every header slot of a table. A slot already empty is only read:
// the table's pages that no header was ever written to stay unwritten and
// take no memory (a client uses a few of its 44 slots).
template <size_t Rows, size_t Size>
inline void EmptyHeaderSlots(char (&slots)[Rows][Size]) {
  for (auto& h : slots) {
    if (h[0] != '\0') h[0] = '\0';
  }
}

}  // namespace qzhttp
