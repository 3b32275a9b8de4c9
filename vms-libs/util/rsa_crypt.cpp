#include "vms-libs/util/rsa_crypt.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <stdio.h>
#include <string.h>

#include "vms-libs/util/util_result.h"

namespace {

const char kPubBegin[] = "-----BEGIN PUBLIC KEY-----";
const char kPubEnd[] = "-----END PUBLIC KEY-----";
const char kPrivBegin[] = "-----BEGIN PRIVATE KEY-----";
const char kPrivEnd[] = "-----END PRIVATE KEY-----";

constexpr int kBlock = 128;  // bytes of a 1024-bit cipher block

void SayRsa(const char* text) {
  fputs(text, stdout);
  fflush(stdout);
}

// Copies the key text into buf, wrapping a bare Base64 body into PEM. buf
// must hold 2 * (maxText + 64) bytes.
bool PrepareKey(const char* keyText, bool isPublic, char* buf) {
  const char* begin = isPublic ? kPubBegin : kPrivBegin;
  const char* end = isPublic ? kPubEnd : kPrivEnd;
  char beginLine[40];
  snprintf(beginLine, sizeof beginLine, "%s\n", begin);
  if (strstr(keyText, beginLine) == nullptr && strstr(keyText, end) == nullptr)
    return MakeRsaKeyPem(isPublic ? 1 : 0, keyText, buf) == 0;
  strcpy(buf, keyText);  // length checked by the caller
  return true;
}

EVP_PKEY* LoadKey(const char* pem, bool isPublic) {
  BIO* bio = BIO_new_mem_buf(pem, -1);
  if (bio == nullptr) {
    SayRsa("Failed to BIO new memory buffer\n");
    return nullptr;
  }
  EVP_PKEY* key = isPublic ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr)
                           : PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  // Only RSA keys whose block fits the 128-byte buffers are usable here.
  if (key != nullptr && (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_size(key) > kBlock)) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  if (key == nullptr) SayRsa(isPublic ? "Failed to load public key\n" : "Failed to load private key\n");
  return key;
}

EVP_PKEY_CTX* PaddedContext(EVP_PKEY* key, bool encrypt) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
  if (ctx == nullptr) return nullptr;
  int ok = encrypt ? EVP_PKEY_encrypt_init(ctx) : EVP_PKEY_decrypt_init(ctx);
  if (ok != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1) {
    EVP_PKEY_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace

int32_t MakeRsaKeyPem(int32_t isPublic, const char* bareKey, char* out) {
  if (bareKey == nullptr || out == nullptr) return UTIL_ERR_FAILED;
  char* o = out;
  o += sprintf(o, "%s\n", isPublic ? kPubBegin : kPrivBegin);
  size_t len = strlen(bareKey);
  for (size_t pos = 0; pos < len; pos += 64) {
    size_t n = len - pos < 64 ? len - pos : 64;
    memcpy(o, bareKey + pos, n);
    o += n;
    *o++ = '\n';
  }
  strcpy(o, isPublic ? kPubEnd : kPrivEnd);
  return 0;
}

int32_t RsaPublicEncrypt(const char* keyText, const void* data, int32_t length, char* outBase64) {
  if (outBase64 != nullptr) outBase64[0] = '\0';
  if (keyText == nullptr || data == nullptr || outBase64 == nullptr || length < 1 || length > RSA_PLAIN_MAX ||
      strnlen(keyText, RSA_PUBLIC_KEY_TEXT_MAX + 1) > RSA_PUBLIC_KEY_TEXT_MAX) {
    SayRsa("Invalid parameter\n");
    return UTIL_ERR_FAILED;
  }
  char pem[2 * (RSA_PUBLIC_KEY_TEXT_MAX + 64)];
  if (!PrepareKey(keyText, true, pem)) return UTIL_ERR_FAILED;
  EVP_PKEY* key = LoadKey(pem, true);
  if (key == nullptr) return UTIL_ERR_FAILED;

  unsigned char block[kBlock];
  size_t blockLen = sizeof block;
  EVP_PKEY_CTX* ctx = PaddedContext(key, true);
  bool ok = ctx != nullptr &&
            EVP_PKEY_encrypt(ctx, block, &blockLen, static_cast<const unsigned char*>(data),
                             static_cast<size_t>(length)) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) {
    SayRsa("Failed to RSA public encrypt\n");
    return UTIL_ERR_FAILED;
  }
  return EVP_EncodeBlock(reinterpret_cast<unsigned char*>(outBase64), block, static_cast<int>(blockLen));
}

int32_t RsaPrivateDecrypt(const char* keyText, const char* base64Data, int32_t length, void* out) {
  if (keyText == nullptr || base64Data == nullptr || out == nullptr || length < 1 ||
      length > RSA_CIPHER_BASE64_MAX ||
      strnlen(keyText, RSA_PRIVATE_KEY_TEXT_MAX + 1) > RSA_PRIVATE_KEY_TEXT_MAX ||
      strnlen(base64Data, static_cast<size_t>(length)) < static_cast<size_t>(length)) {
    SayRsa("Invalid parameter\n");
    return UTIL_ERR_FAILED;
  }
  unsigned char block[kBlock + 1] = {0};
  // 173 characters decode to at most 129 bytes; EVP wants whole groups.
  if (EVP_DecodeBlock(block, reinterpret_cast<const unsigned char*>(base64Data), length) < 0) {
    SayRsa("Failed to decode block\n");
    return UTIL_ERR_FAILED;
  }
  char pem[2 * (RSA_PRIVATE_KEY_TEXT_MAX + 64)];
  if (!PrepareKey(keyText, false, pem)) return UTIL_ERR_FAILED;
  EVP_PKEY* key = LoadKey(pem, false);
  OPENSSL_cleanse(pem, sizeof pem);
  if (key == nullptr) return UTIL_ERR_FAILED;

  unsigned char plain[kBlock];
  size_t plainLen = sizeof plain;
  EVP_PKEY_CTX* ctx = PaddedContext(key, false);
  bool ok = ctx != nullptr &&
            EVP_PKEY_decrypt(ctx, plain, &plainLen, block, static_cast<size_t>(EVP_PKEY_get_size(key))) == 1 &&
            plainLen <= RSA_PLAIN_MAX;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  if (!ok) {
    OPENSSL_cleanse(plain, sizeof plain);
    SayRsa("Failed private decrypt\n");
    return UTIL_ERR_FAILED;
  }
  memcpy(out, plain, plainLen);
  OPENSSL_cleanse(plain, sizeof plain);
  return static_cast<int32_t>(plainLen);
}
