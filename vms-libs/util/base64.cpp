// Base64 through OpenSSL's block coder (EVP_EncodeBlock/EVP_DecodeBlock),
// which knows only the standard alphabet: other alphabets are mapped to and
// from it here, in bounded stack blocks.
#include "vms-libs/util/base64.h"

#include <openssl/evp.h>
#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

const char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Input bytes per encode block (a multiple of 3) and characters per decode
// block (a multiple of 4).
constexpr int kEncBlock = 768;
constexpr int kDecBlock = 1024;

int SextetOf(const char* alphabet, unsigned char c) {
  for (int i = 0; i < 64; i++)
    if (static_cast<unsigned char>(alphabet[i]) == c) return i;
  return UTIL_ERR_FAILED;
}

}  // namespace

int32_t Base64EncodeWith(const void* data, int32_t length, char* out, int32_t pad,
                         const char* alphabet) {
  if (out == nullptr || alphabet == nullptr || length < 0 || (data == nullptr && length > 0))
    return UTIL_ERR_FAILED;
  if (strlen(alphabet) < 64) return UTIL_ERR_FAILED;
  const bool standard = memcmp(alphabet, kStd, 64) == 0;
  const unsigned char* in = static_cast<const unsigned char*>(data);
  int32_t written = 0;
  out[0] = '\0';
  for (int32_t pos = 0; pos < length; pos += kEncBlock) {
    int n = (length - pos < kEncBlock) ? (length - pos) : kEncBlock;
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out + written), in + pos, n);
    if (!standard) {
      for (int i = 0; i < len; i++) {
        char& c = out[written + i];
        if (c != '=') c = alphabet[SextetOf(kStd, static_cast<unsigned char>(c))];
      }
    }
    written += len;
  }
  if (!pad)
    while (written > 0 && out[written - 1] == '=') written--;
  out[written] = '\0';
  return written;
}

int32_t Base64Encode(const void* data, int32_t length, char* out) {
  return Base64EncodeWith(data, length, out, 1, kStd);
}

int32_t Base64UrlEncode(const void* data, int32_t length, int32_t pad, char* out) {
  return Base64EncodeWith(data, length, out, pad, kUrl);
}

int32_t Base64DecodeWith(const char* text, int32_t length, int32_t urlSafe, void* out) {
  if (out == nullptr || length < 0 || (text == nullptr && length > 0)) return UTIL_ERR_FAILED;
  const char* alphabet = urlSafe ? kUrl : kStd;
  unsigned char* dst = static_cast<unsigned char*>(out);

  // Padding may only end the text: at most two '=' and only in its last group.
  int32_t body = length;
  while (body > 0 && text[body - 1] == '=' && length - body < 2) body--;
  if (length % 4 != 0 && body != length) return UTIL_ERR_FAILED;  // padded text of a bad length
  if (body % 4 == 1) return UTIL_ERR_FAILED;                      // a lone character is no byte

  char block[kDecBlock];
  int32_t produced = 0;
  for (int32_t pos = 0; pos < body; pos += kDecBlock) {
    int n = (body - pos < kDecBlock) ? (body - pos) : kDecBlock;
    for (int i = 0; i < n; i++) {
      int v = SextetOf(alphabet, static_cast<unsigned char>(text[pos + i]));
      if (v < 0) return UTIL_ERR_FAILED;
      block[i] = kStd[v];
    }
    int missing = (4 - n % 4) % 4;  // only in the last block
    for (int i = 0; i < missing; i++) block[n + i] = '=';
    int len = EVP_DecodeBlock(dst + produced, reinterpret_cast<unsigned char*>(block), n + missing);
    if (len < 0) return UTIL_ERR_FAILED;
    produced += len - missing;  // EVP counts padded positions as zero bytes
  }
  dst[produced] = '\0';
  return produced;
}

int32_t Base64Decode(const char* text, int32_t length, void* out) {
  return Base64DecodeWith(text, length, 0, out);
}

int32_t Base64UrlDecode(const char* text, int32_t length, void* out) {
  return Base64DecodeWith(text, length, 1, out);
}
