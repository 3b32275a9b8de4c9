#include "engine/comm/comm_log_mask.h"

#include <ctype.h>
#include <string.h>

#include "engine/comm/comm_secret_mask.h"

namespace {

const size_t kMarkLength = sizeof(COMM_SECRET_MARK) - 1;

bool NameChar(char c) { return isalnum((unsigned char)c) || c == '_' || c == '-'; }

struct Writer {
  char* out;
  int32_t size;
  int32_t n;
  void Put(const char* s, size_t len) {
    for (size_t i = 0; i < len && n < size - 1; ++i) out[n++] = s[i];
  }
};

// End of a JSON value starting at p: a string with its escapes, or a bare
// literal up to the next delimiter.
const char* JsonValueEnd(const char* p, bool* quoted) {
  if (*p == '"') {
    *quoted = true;
    const char* q = p + 1;
    while (*q != '\0' && *q != '"') q += (*q == '\\' && q[1] != '\0') ? 2 : 1;
    return q;  // at the closing quote (or the end)
  }
  *quoted = false;
  const char* q = p;
  while (*q != '\0' && *q != ',' && *q != '}' && *q != ']' && !isspace((unsigned char)*q)) ++q;
  return q;
}

}  // namespace

int32_t CommMaskSecrets(const char* text, char* out, int32_t size) {
  if (text == nullptr || out == nullptr || size < 1) return -1;
  Writer w{out, size, 0};
  const char* p = text;
  bool lineStart = true;
  while (*p != '\0') {
    if (!NameChar(*p)) {
      lineStart = (*p == '\n' || *p == '\r');
      w.Put(p, 1);
      ++p;
      continue;
    }
    const char* name = p;
    while (NameChar(*p)) ++p;
    size_t len = (size_t)(p - name);
    w.Put(name, len);
    bool quotedName = name > text && name[-1] == '"' && *p == '"';
    bool headerName = lineStart;
    lineStart = false;
    bool carrier = false;
    if (CommIsSecretNameSpan(name, len) == 0) {
      if (!quotedName || CommIsCarrierName(name, len) == 0) continue;  // a carried text goes whole
      carrier = true;
    }
    const char* q = p;
    if (quotedName) ++q;
    while (*q == ' ' || *q == '\t') ++q;
    if (carrier) {
      if (*q != ':') continue;
      const char* v = q + 1;
      while (*v == ' ' || *v == '\t') ++v;
      if (*v != '"') continue;  // an object or list is walked name by name
      bool quoted = false;
      const char* end = JsonValueEnd(v, &quoted);
      w.Put(p, (size_t)(v - p));
      w.Put("\"" COMM_SECRET_MARK, kMarkLength + 1);
      p = end;
    } else if (*q == '=' && !quotedName) {
      // Query or path form: the value runs to the next separator.
      w.Put(p, (size_t)(q - p) + 1);
      const char* v = q + 1;
      while (*v != '\0' && strchr("&/ \"'\r\n;,#", *v) == nullptr) ++v;
      w.Put(COMM_SECRET_MARK, kMarkLength);
      p = v;
    } else if (*q == ':' && quotedName) {
      const char* v = q + 1;
      while (*v == ' ' || *v == '\t') ++v;
      w.Put(p, (size_t)(v - p));
      bool quoted = false;
      const char* end = JsonValueEnd(v, &quoted);
      if (quoted) {
        w.Put("\"" COMM_SECRET_MARK, kMarkLength + 1);
        p = end;  // the closing quote is copied next
      } else {
        w.Put(COMM_SECRET_MARK, kMarkLength);
        p = end;
      }
    } else if (*q == ':' && headerName) {
      const char* v = q + 1;
      while (*v == ' ' || *v == '\t') ++v;
      w.Put(p, (size_t)(v - p));
      while (*v != '\0' && *v != '\r' && *v != '\n') ++v;
      w.Put(COMM_SECRET_MARK, kMarkLength);
      p = v;
    }
  }
  out[w.n] = '\0';
  return w.n;
}
