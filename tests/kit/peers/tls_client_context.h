// The TLS context of the stand-ins' own test clients: a client that trusts
// the one CA it is given and checks the server's certificate against it.
// Header-only and engine-free (OpenSSL alone).
#pragma once
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

namespace kit {

// A new client context trusting caPem (PEM) only, peer verification on;
// the caller frees it (SSL_CTX_free). A CA that does not parse leaves the
// context trusting nothing, so every handshake fails.
inline SSL_CTX* NewVerifyingClientContext(const std::string& caPem) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == nullptr) return nullptr;
  BIO* bio = BIO_new_mem_buf(caPem.data(), static_cast<int>(caPem.size()));
  X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (ca != nullptr) X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), ca);
  X509_free(ca);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  return ctx;
}

}  // namespace kit
