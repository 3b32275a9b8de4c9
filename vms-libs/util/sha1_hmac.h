// SHA-1 and HMAC-SHA1 as lower-case hex text, through OpenSSL.
#pragma once
#include <stdint.h>

// SHA-1 of length bytes as 40 hex digits and NUL; 0, -1 on failure.
int32_t Sha1Hex(char* out, const void* data, int32_t length);
// HMAC-SHA1 of the NUL-terminated text under the NUL-terminated key as 40
// hex digits and NUL; returns the hex length (40), or 0 when no digest came
// back (out then holds an empty text).
int32_t HmacSha1Hex(char* out, const char* key, const char* text);
