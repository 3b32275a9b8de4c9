// A fresh RSA key pair as PEM texts, for tests of the device password
// encryption and the key files that carry a device's public key.
#pragma once
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <string>

namespace kit {

struct PemKeyPair {
  std::string publicPem;   // SubjectPublicKeyInfo
  std::string privatePem;  // PKCS#8
};

// Both texts "" when no key could be made.
inline PemKeyPair MakeRsaKeyPair(unsigned bits = 1024) {
  PemKeyPair pair;
  EVP_PKEY* key = EVP_RSA_gen(bits);
  if (key == nullptr) return pair;
  char* data = nullptr;
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  long n = BIO_get_mem_data(bio, &data);
  pair.publicPem.assign(data, static_cast<size_t>(n));
  BIO_free(bio);
  bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  n = BIO_get_mem_data(bio, &data);
  pair.privatePem.assign(data, static_cast<size_t>(n));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pair;
}

}  // namespace kit
