// MD5 (RFC 1321) through OpenSSL's EVP digest interface.
//
// Md5Context carries an OpenSSL digest context: MD5Init makes it and
// MD5Final releases it; a context abandoned after MD5Init must be released
// with MD5Abandon.
#pragma once
#include <stdint.h>

struct evp_md_ctx_st;

struct Md5Context {
  evp_md_ctx_st* evp;          // the running digest; null before MD5Init and after MD5Final
  unsigned char digest[16];    // filled by MD5Final
};

// 0, or -1 for a null context or when OpenSSL cannot make the digest.
[[nodiscard]] int32_t MD5Init(Md5Context* context);
int32_t MD5Update(Md5Context* context, const void* data, uint32_t length);
// Stores the digest in the context and copies it to out16 (when not null).
int32_t MD5Final(unsigned char out16[16], Md5Context* context);
void MD5Abandon(Md5Context* context);

// MD5 of a buffer into 16 bytes; 0, -1 on failure.
int32_t Md5Digest(const void* data, int32_t length, unsigned char out16[16]);
// MD5 as 32 lower-case hex digits and NUL; 0, -1 on failure.
int32_t Md5Hex(const void* data, int32_t length, char* out);
// MD5 of a file's bytes as 32 hex digits; -1 (out untouched) when the file
// cannot be opened or read, else 0.
int32_t Md5FileHex(const char* path, char* out);
