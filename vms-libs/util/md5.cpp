/*
 * Computes MD5 digests through OpenSSL, in steps or in one call. A stepwise digest runs MD5Init,
 * then updates, then MD5Final, and the non-null evp pointer marks a context as running. Md5FileHex
 * drives those steps over a file, while Md5Hex goes through the one-call Md5Digest.
 */
#include "vms-libs/util/md5.h"

#include <openssl/evp.h>
#include <stdio.h>
#include <string.h>

#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/util_result.h"

int32_t MD5Init(Md5Context* context) {
  if (context == nullptr) return UTIL_ERR_FAILED;
  // Whatever evp held is overwritten, so a fresh context needs no clearing, but a running one must
  // be finished or abandoned first.
  context->evp = EVP_MD_CTX_new();
  if (context->evp == nullptr) return UTIL_ERR_FAILED;
  if (EVP_DigestInit_ex(context->evp, EVP_md5(), nullptr) != 1) {
    MD5Abandon(context);
    return UTIL_ERR_FAILED;
  }
  return 0;
}

int32_t MD5Update(Md5Context* context, const void* data, uint32_t length) {
  if (context == nullptr || context->evp == nullptr) return UTIL_ERR_FAILED;
  // Tested before data, so a null pointer with length 0 succeeds.
  if (length == 0) return 0;
  if (data == nullptr) return UTIL_ERR_FAILED;
  return EVP_DigestUpdate(context->evp, data, length) == 1 ? 0 : -1;
}

int32_t MD5Final(unsigned char out16[16], Md5Context* context) {
  if (context == nullptr || context->evp == nullptr) return UTIL_ERR_FAILED;
  unsigned int len = 0;
  int ok = EVP_DigestFinal_ex(context->evp, context->digest, &len);
  // Released on success and failure alike; evp is then null, and further updates fail until the
  // next MD5Init.
  MD5Abandon(context);
  if (ok != 1 || len != 16) return UTIL_ERR_FAILED;
  if (out16 != nullptr) memcpy(out16, context->digest, 16);
  return 0;
}

void MD5Abandon(Md5Context* context) {
  if (context == nullptr) return;
  // OpenSSL ignores a null pointer here, so abandoning twice does no harm.
  EVP_MD_CTX_free(context->evp);
  context->evp = nullptr;
}

int32_t Md5Digest(const void* data, int32_t length, unsigned char out16[16]) {
  if (out16 == nullptr || length < 0 || (data == nullptr && length > 0)) return UTIL_ERR_FAILED;
  unsigned int len = 0;
  static const unsigned char kEmpty = 0;
  // Empty input may come with a null pointer, so OpenSSL is handed a valid address and length 0.
  if (EVP_Digest(length > 0 ? data : &kEmpty, static_cast<size_t>(length), out16, &len, EVP_md5(),
                 nullptr) != 1)
    return UTIL_ERR_FAILED;
  return len == 16 ? 0 : -1;
}

// out needs 33 bytes: 32 digits and the NUL.
int32_t Md5Hex(const void* data, int32_t length, char* out) {
  if (out == nullptr) return UTIL_ERR_FAILED;
  unsigned char d[16];
  if (Md5Digest(data, length, d) != 0) return UTIL_ERR_FAILED;
  return HexEncode(d, 16, out);
}

int32_t Md5FileHex(const char* path, char* out) {
  if (path == nullptr || out == nullptr) return UTIL_ERR_FAILED;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return UTIL_ERR_FAILED;
  Md5Context ctx;
  if (MD5Init(&ctx) != 0) {
    fclose(f);
    return UTIL_ERR_FAILED;
  }
  unsigned char block[1024];
  size_t n;
  int32_t rc = 0;
  // An empty file skips the loop and yields the digest of no bytes.
  while ((n = fread(block, 1, sizeof block, f)) > 0) {
    if (MD5Update(&ctx, block, static_cast<uint32_t>(n)) != 0) {
      rc = -1;
      break;
    }
  }
  if (ferror(f)) rc = -1;  // a read error must not pass for the digest of a shorter file
  fclose(f);
  unsigned char d[16];
  if (rc != 0) {
    // MD5Final is not reached on this path, so the context has to be released here.
    MD5Abandon(&ctx);
    return UTIL_ERR_FAILED;
  }
  if (MD5Final(d, &ctx) != 0) return UTIL_ERR_FAILED;
  return HexEncode(d, 16, out);
}
