// Digests a test peer computes on its own, with OpenSSL directly, to check
// the signatures our clients send without trusting our own encoders.
#pragma once
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdio.h>

#include <string>

namespace kit {

// Base64 of the MD5 digest of text.
inline std::string PeerBase64Md5(const std::string& text) {
  unsigned char digest[16];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
  unsigned char out[32];
  EVP_EncodeBlock(out, digest, 16);
  return reinterpret_cast<char*>(out);
}

// Lower-case hex of HMAC-SHA1(key, text).
inline std::string PeerHmacSha1Hex(const std::string& key, const std::string& text) {
  unsigned char md[20];
  unsigned int n = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), md, &n);
  char hex[41];
  for (int i = 0; i < 20; ++i) snprintf(hex + 2 * i, 3, "%02x", md[i]);
  return hex;
}

// Lower-case hex of SHA-256(text): what the stand-in cloud records in place
// of a secret a VMS request carried ("sha256:<hex>").
inline std::string PeerSha256Hex(const std::string& text) {
  unsigned char md[32];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr);
  char hex[65];
  for (unsigned int i = 0; i < n && i < 32; ++i) snprintf(hex + 2 * i, 3, "%02x", md[i]);
  return std::string(hex, 2 * (n < 32 ? n : 32));
}

}  // namespace kit
