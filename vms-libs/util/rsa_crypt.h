// RSA helpers for short secrets: PKCS#1 v1.5 public-key encryption with a
// Base64 result and private-key decryption of a Base64 input, over 1024-bit
// keys given as PEM text or as the bare Base64 body of the PEM.
//
// Public keys are SubjectPublicKeyInfo ("BEGIN PUBLIC KEY"), private keys
// PKCS#8 ("BEGIN PRIVATE KEY"). Failures print one line to standard output
// and return -1; no state survives a call, any thread may call.
#pragma once
#include <stdint.h>

#define RSA_PUBLIC_KEY_TEXT_MAX 511    // characters of a public key text
#define RSA_PRIVATE_KEY_TEXT_MAX 1023  // characters of a private key text
#define RSA_PLAIN_MAX 117              // bytes one 1024-bit block can carry
#define RSA_CIPHER_BASE64_MAX 173      // characters accepted for decryption

// Writes the PEM form of a bare Base64 key: begin line, the body in lines of
// 64 characters, end line (no line feed after it). out needs
// strlen(bareKey) + strlen(bareKey) / 64 + 60. -1 for null, else 0.
int32_t MakeRsaKeyPem(int32_t isPublic, const char* bareKey, char* out);

// Encrypts 1..117 bytes; writes the 128-byte block as one line of Base64
// (172 characters) and a NUL into outBase64 (at least 173 bytes). Returns
// the Base64 length, or -1 with outBase64 empty. Keys above 1024 bits are
// refused.
int32_t RsaPublicEncrypt(const char* keyText, const void* data, int32_t length, char* outBase64);

// Decodes 1..173 Base64 characters and decrypts the block; writes the plain
// bytes (at most 117, no terminator) into out. Returns their number, or -1.
int32_t RsaPrivateDecrypt(const char* keyText, const char* base64Data, int32_t length, void* out);
