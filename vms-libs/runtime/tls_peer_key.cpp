/*
 * Hashes a TLS peer's public key, going from certificate to DER encoding to digest, and frees both
 * temporaries whether or not the steps succeed.
 */
#include "vms-libs/runtime/tls_peer_key.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

int TlsPeerKeyHash(SSL* ssl, unsigned char* out) {
  if (ssl == nullptr || out == nullptr) return -1;
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (cert == nullptr) return -1;
  // A null start makes i2d_X509_PUBKEY allocate the buffer, which OPENSSL_free then releases.
  unsigned char* der = nullptr;
  int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
  unsigned int hashLength = 0;
  int ok = length > 0 && EVP_Digest(der, static_cast<size_t>(length), out, &hashLength, EVP_sha256(), nullptr) == 1 &&
           hashLength == TLS_PEER_KEY_HASH_BYTES;
  OPENSSL_free(der);
  X509_free(cert);
  ERR_clear_error();
  return ok ? 0 : -1;
}
