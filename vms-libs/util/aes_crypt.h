// AES-128 in ECB, CBC, CFB-128, OFB or CTR through OpenSSL's EVP interface,
// in one call or as a decryption stream fed piece by piece.
//
// The caller fills AesContext; the unit keeps no copy of the key. Failures
// print one line to standard output and return -1.
#pragma once
#include <stdint.h>

struct evp_cipher_ctx_st;
struct evp_cipher_st;

enum AesMode { AES_MODE_ECB = 0, AES_MODE_CBC = 1, AES_MODE_CFB128 = 2, AES_MODE_OFB = 3, AES_MODE_CTR = 4 };
// 0: PKCS#7 block padding; 1: none; 2..4: accepted, nothing added or removed.
enum AesPadding { AES_PADDING_PKCS7 = 0, AES_PADDING_NONE = 1 };

struct AesContext {
  unsigned char key[17];  // 16 key bytes and a terminator; key[0] == 0 counts as no key
  unsigned char iv[17];   // 16 vector bytes and a terminator (ECB ignores it)
  int32_t mode;           // AesMode
  int32_t padding;        // AesPadding or 2..4
};

struct AesDecryptStream {
  int32_t padding;
  evp_cipher_ctx_st* cipherContext;
  const evp_cipher_st* cipher;
};

// The AES-128 cipher of the mode; null (and "AES invalid mode") otherwise.
const evp_cipher_st* AesCipherForMode(int32_t mode);

// Output must hold inputLength + 16 bytes. Return the bytes written, or -1.
int32_t AesEncrypt(const AesContext* context, const void* input, int32_t inputLength, void* output);
int32_t AesDecrypt(const AesContext* context, const void* input, int32_t inputLength, void* output);

// length when it is a multiple of 16 or the kind is 2, 3 or 4; else -1.
int32_t AesEncryptCheckPadding(int32_t padding, const void* input, int32_t length);
// length for kinds 2, 3 and 4; else -1.
int32_t AesDecryptCheckPadding(int32_t padding, const void* data, int32_t length);

// Decryption stream. Update output must hold length + 16 bytes, Final's 16.
[[nodiscard]] int32_t AesDecryptStreamInit(const AesContext* context, AesDecryptStream* stream);
int32_t AesDecryptStreamUpdate(const void* input, int32_t length, void* output, AesDecryptStream* stream);
int32_t AesDecryptStreamFinal(void* output, AesDecryptStream* stream);
int32_t AesDecryptStreamFree(AesDecryptStream* stream);
