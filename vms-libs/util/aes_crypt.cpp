/*
 * Encrypts and decrypts with AES-128, either a whole buffer at a time or as a decryption stream.
 * Both ways pick the cipher by mode and set it up in OpenCipher, so key, vector and padding are
 * treated alike. The one-call functions check their parameters and share CryptAll, which frees its
 * cipher context before returning. A stream keeps its context between calls: Init, any number of
 * Updates, Final, then Free.
 */
#include "vms-libs/util/aes_crypt.h"

#include <openssl/evp.h>
#include <stdio.h>

#include "vms-libs/util/util_result.h"

namespace {

void SayAes(const char* text) {
  fputs(text, stdout);
  // Flushed so that the line appears at once even when standard output is buffered.
  fflush(stdout);
}

bool IsInertPadding(int32_t padding) { return padding >= 2 && padding <= 4; }

}  // namespace

const evp_cipher_st* AesCipherForMode(int32_t mode) {
  switch (mode) {
    case AES_MODE_ECB: return EVP_aes_128_ecb();
    case AES_MODE_CBC: return EVP_aes_128_cbc();
    case AES_MODE_CFB128: return EVP_aes_128_cfb128();
    case AES_MODE_OFB: return EVP_aes_128_ofb();
    case AES_MODE_CTR: return EVP_aes_128_ctr();
    default:
      SayAes("AES invalid mode\n");
      return nullptr;
  }
}

// Looks only at the length and the kind, not at the data: 32 bytes pass with any kind, 20 bytes
// only with 2 to 4.
int32_t AesEncryptCheckPadding(int32_t padding, const void* /*input*/, int32_t length) {
  if (length % 16 == 0 || IsInertPadding(padding)) return length;
  SayAes("AES encrypt unknown padding\n");
  return UTIL_ERR_FAILED;
}

int32_t AesDecryptCheckPadding(int32_t padding, const void* /*data*/, int32_t length) {
  if (IsInertPadding(padding)) return length;
  SayAes("AES decrypt unknown padding\n");
  return UTIL_ERR_FAILED;
}

namespace {

// "EVP_<Encrypt|Decrypt><step> AES failed", step "Init_ex", "Update" or "Final_ex".
void SayFailed(int encrypt, const char* step) {
  printf("EVP_%s%s AES failed\n", encrypt ? "Encrypt" : "Decrypt", step);
  fflush(stdout);
}

// A cipher context set up with the context's key, iv and padding; null (the
// init failure said) when OpenSSL refuses.
EVP_CIPHER_CTX* OpenCipher(const EVP_CIPHER* cipher, const AesContext* context, int encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // Key and vector are read as 16 bytes each by the AES-128 ciphers, so the terminators in the
  // context are not used.
  if (ctx == nullptr || EVP_CipherInit_ex(ctx, cipher, nullptr, context->key, context->iv, encrypt) != 1) {
    SayFailed(encrypt, "Init_ex");
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  // Only PKCS#7 turns OpenSSL's padding on. It matters for ECB and CBC; the other three modes work
  // bytewise and never pad.
  EVP_CIPHER_CTX_set_padding(ctx, context->padding == AES_PADDING_PKCS7 ? 1 : 0);
  return ctx;
}

// One whole-buffer pass of either direction: bytes written, or -1.
int32_t CryptAll(const AesContext* context, int encrypt, const void* input, int32_t inputLength, void* output) {
  const EVP_CIPHER* cipher = AesCipherForMode(context->mode);
  if (cipher == nullptr) return UTIL_ERR_FAILED;
  EVP_CIPHER_CTX* ctx = OpenCipher(cipher, context, encrypt);
  if (ctx == nullptr) return UTIL_ERR_FAILED;
  int32_t result = -1;
  int n1 = 0, n2 = 0;
  unsigned char* out = static_cast<unsigned char*>(output);
  // Kinds 2 to 4 pass this check at any length, but in ECB or CBC they add no padding, so 20 bytes
  // still fail at Final_ex for the incomplete block. Kind 1 skips the check and meets the same
  // end.
  if (encrypt && context->padding != AES_PADDING_PKCS7 && context->padding != AES_PADDING_NONE &&
      AesEncryptCheckPadding(context->padding, input, inputLength) < 0) {
    // refused, message printed
  } else if (EVP_CipherUpdate(ctx, out, &n1, static_cast<const unsigned char*>(input), inputLength) != 1) {
    SayFailed(encrypt, "Update");
  } else if (EVP_CipherFinal_ex(ctx, out + n1, &n2) != 1) {
    SayFailed(encrypt, "Final_ex");
  } else if (!encrypt && (context->padding > 4 || context->padding < 0)) {
    // An unknown kind is refused only after the decryption has run, so output has been written to
    // although the result is -1.
    SayAes("AES decrypt unknown padding\n");
  } else {
    // With PKCS#7 in CBC, 20 bytes encrypt to 16 from Update and 16 from Final, 32 in all. An
    // input of 32 gains a whole padding block and gives 48, hence the 16 spare bytes the output
    // needs.
    result = n1 + n2;
  }
  EVP_CIPHER_CTX_free(ctx);
  return result;
}

}  // namespace

int32_t AesEncrypt(const AesContext* context, const void* input, int32_t inputLength, void* output) {
  if (context == nullptr || context->key[0] == 0 || input == nullptr || output == nullptr || inputLength <= 0) {
    SayAes("AES encrypt invalid parameter\n");
    return UTIL_ERR_FAILED;
  }
  return CryptAll(context, 1, input, inputLength, output);
}

int32_t AesDecrypt(const AesContext* context, const void* input, int32_t inputLength, void* output) {
  if (context == nullptr || input == nullptr || output == nullptr || inputLength <= 0) {
    SayAes("AES decrypt Invalid data parameter\n");
    return UTIL_ERR_FAILED;
  }
  return CryptAll(context, 0, input, inputLength, output);
}

int32_t AesDecryptStreamInit(const AesContext* context, AesDecryptStream* stream) {
  if (stream == nullptr || context == nullptr) {
    SayAes("AES decrypt Invalid parameter\n");
    return UTIL_ERR_FAILED;
  }
  // Overwrites the pointer without freeing it, so a stream already in use must go through
  // AesDecryptStreamFree before it is set up again.
  stream->cipherContext = nullptr;
  stream->cipher = AesCipherForMode(context->mode);
  if (stream->cipher == nullptr) return UTIL_ERR_FAILED;
  stream->cipherContext = OpenCipher(stream->cipher, context, 0);
  if (stream->cipherContext == nullptr) {
    AesDecryptStreamFree(stream);
    return UTIL_ERR_FAILED;
  }
  // Kept because Final checks the kind after the AesContext may be gone.
  stream->padding = context->padding;
  return 0;
}

// The count can lag behind the input: with PKCS#7 in CBC the last full block is held back, so a
// first piece of 16 bytes returns 0 and the next 16 return 16. Write each piece's output after the
// bytes returned so far.
int32_t AesDecryptStreamUpdate(const void* input, int32_t length, void* output, AesDecryptStream* stream) {
  int n = 0;
  if (stream == nullptr || stream->cipherContext == nullptr || output == nullptr || length < 0 ||
      (input == nullptr && length > 0) ||
      EVP_DecryptUpdate(stream->cipherContext, static_cast<unsigned char*>(output), &n,
                        static_cast<const unsigned char*>(input), length) != 1) {
    SayFailed(0, "Update");
    return UTIL_ERR_FAILED;
  }
  return n;
}

// Releases the held-back block without its padding; wrong padding bytes make it fail. The context
// stays allocated either way, so Free is still needed.
int32_t AesDecryptStreamFinal(void* output, AesDecryptStream* stream) {
  int n = 0;
  if (stream == nullptr || stream->cipherContext == nullptr || output == nullptr ||
      EVP_DecryptFinal_ex(stream->cipherContext, static_cast<unsigned char*>(output), &n) != 1) {
    SayFailed(0, "Final_ex");
    return UTIL_ERR_FAILED;
  }
  if (stream->padding > 4 || stream->padding < 0) {
    SayAes("AES decrypt unknown padding\n");
    return UTIL_ERR_FAILED;
  }
  return n;
}

int32_t AesDecryptStreamFree(AesDecryptStream* stream) {
  if (stream == nullptr) return 0;
  // Freeing null does nothing, so a second call is harmless, and with the pointer cleared Update
  // and Final refuse the stream.
  EVP_CIPHER_CTX_free(stream->cipherContext);
  stream->cipherContext = nullptr;
  stream->cipher = nullptr;
  return 0;
}
