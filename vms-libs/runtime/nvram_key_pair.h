// The RSA key pair that protects the NVRAM store's values.
//
// The pair is a setting of the engine: configured texts are used as they
// are. Where none is configured, each installation makes its own 1024-bit
// pair on first start (the size keeps stored cipher texts at 172 Base64
// characters) and keeps it in the data folder as NVRAM_KEY_FILE_NAME,
// readable and writable by the user only (mode 0600). Public key as
// SubjectPublicKeyInfo PEM, private key as PKCS#8 PEM, both in that file.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define NVRAM_KEY_FILE_NAME "nvram_key.pem"
#define NVRAM_KEY_BITS 1024
#define NVRAM_PUBLIC_KEY_SIZE 640    // bytes of the public key text buffer
#define NVRAM_PRIVATE_KEY_SIZE 1280  // bytes of the private key text buffer

// A fresh 1024-bit pair as PEM texts. 0, or -1 when OpenSSL fails or a text
// does not fit.
int32_t NvramKeyPairGenerate(char* publicOut, size_t publicSize, char* privateOut,
                             size_t privateSize);

// Reads the pair from folder/NVRAM_KEY_FILE_NAME, or makes and stores one
// when the file is missing. The file must be a regular file of this user;
// looser permissions are narrowed to 0600. A file that holds no usable pair
// is left alone (its values could not be read with another pair): -1.
// When two processes create at once, both end with the same pair.
int32_t NvramKeyPairLoadOrCreate(const char* folder, char* publicOut, size_t publicSize,
                                 char* privateOut, size_t privateSize);

// The configured pair when both texts are non-empty, else
// NvramKeyPairLoadOrCreate(folder, ...). 0 or -1.
int32_t NvramKeyPairResolve(const char* configuredPublic, const char* configuredPrivate,
                            const char* folder, char* publicOut, size_t publicSize,
                            char* privateOut, size_t privateSize);

// 1 when a value encrypted under publicText decrypts under privateText.
int32_t NvramKeyPairMatches(const char* publicText, const char* privateText);
