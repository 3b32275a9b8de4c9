#include "vms-libs/util/sha1_hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <string.h>

#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/util_result.h"

int32_t Sha1Hex(char* out, const void* data, int32_t length) {
  if (out == nullptr || length < 0 || (data == nullptr && length > 0)) return UTIL_ERR_FAILED;
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  static const unsigned char kEmpty = 0;
  if (EVP_Digest(length > 0 ? data : &kEmpty, static_cast<size_t>(length), d, &len, EVP_sha1(),
                 nullptr) != 1 ||
      len != 20) {
    out[0] = '\0';
    return UTIL_ERR_FAILED;
  }
  return HexEncode(d, 20, out);
}

int32_t HmacSha1Hex(char* out, const char* key, const char* text) {
  if (out == nullptr) return 0;
  out[0] = '\0';
  if (key == nullptr || text == nullptr) return 0;
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (HMAC(EVP_sha1(), key, static_cast<int>(strlen(key)), reinterpret_cast<const unsigned char*>(text),
           strlen(text), d, &len) == nullptr ||
      len == 0)
    return 0;
  HexEncode(d, static_cast<int32_t>(len), out);
  return static_cast<int32_t>(2 * len);
}
