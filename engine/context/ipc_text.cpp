#include "engine/context/ipc_text.h"

#include <string.h>

#include "engine/context/ipc_result.h"

size_t IPCTextFitLength(const char* text, size_t limit) {
  if (text == nullptr) return 0;
  size_t n = strnlen(text, limit);
  if (n < limit || text[n] == '\0') return n;
  // Cut: step back over continuation bytes (10xxxxxx) to a lead byte, and
  // drop that character too, since its tail would not fit.
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

int32_t IPCCopyText(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return IPC_ERR;
  if (text == nullptr) text = "";
  size_t n = IPCTextFitLength(text, size - 1);
  memcpy(out, text, n);
  out[n] = '\0';
  return text[n] == '\0' ? 0 : 1;
}
