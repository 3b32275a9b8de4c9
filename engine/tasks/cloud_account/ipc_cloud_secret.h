// Wiping of secrets held in working buffers (passwords, tokens): a plain
// memset before a buffer dies may be dropped by the compiler.
#pragma once
#include <stddef.h>

inline void IPCWipeSecret(void* buffer, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
  while (size-- > 0) *p++ = 0;
}

// A text buffer of a secret that is wiped when it goes out of scope.
template <size_t N>
struct IPCSecretText {
  char text[N] = {};
  IPCSecretText() = default;
  IPCSecretText(const IPCSecretText&) = delete;
  IPCSecretText& operator=(const IPCSecretText&) = delete;
  ~IPCSecretText() { IPCWipeSecret(text, sizeof(text)); }
};
