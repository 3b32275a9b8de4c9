// Installer bytes and their MD5 (OpenSSL).
#include "tests/peers/update_cloud/update_cloud_installer.h"

#include <string.h>

#include <mutex>
#include <vector>

#include <openssl/evp.h>

namespace updatecloud {

namespace {

// Makes the installer's bytes from their offset and hashes them. InstallerBytes copies from the
// one block BaseBlock builds and mixes in the block number; InstallerContent and InstallerMd5 both
// draw on it, so file, download and hash agree for a given size.
const size_t kBlock = 65536;

// One pseudo-random block; every block of the file is this one with its
// block number in its first eight bytes, so no two blocks are alike.
const std::vector<unsigned char>& BaseBlock() {
  static const std::vector<unsigned char> block = [] {
    std::vector<unsigned char> b(kBlock);
    // The seed is fixed, so every run yields the same bytes. It must not be zero, because these
    // shifts and xors would then give only zeros.
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (size_t i = 0; i < kBlock; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      b[i] = (unsigned char)(x >> 24);
    }
    return b;
  }();
  return block;
}

}  // namespace

void InstallerBytes(int64_t offset, char* out, size_t n) {
  const std::vector<unsigned char>& base = BaseBlock();
  while (n > 0) {
    uint64_t block = (uint64_t)offset / kBlock;
    size_t at = (size_t)((uint64_t)offset % kBlock);
    size_t take = kBlock - at < n ? kBlock - at : n;
    memcpy(out, base.data() + at, take);
    // i counts within the block, out from the piece's start, so a piece may begin inside the first
    // eight bytes. At offset 65536 the block is 1 and only byte 0 changes, xored with 1.
    for (size_t i = at; i < 8 && i < at + take; ++i) out[i - at] = (char)(base[i] ^ (unsigned char)(block >> (8 * i)));
    out += take;
    offset += (int64_t)take;
    n -= take;
  }
}

std::string InstallerContent(int64_t size) {
  std::string s((size_t)size, '\0');
  if (size > 0) InstallerBytes(0, &s[0], (size_t)size);
  return s;
}

std::string InstallerMd5(int64_t size) {
  static std::mutex mu;
  static int64_t lastSize = -1;
  static std::string last;
  // Held while hashing, so a second caller waits and then finds the result. Only the last size is
  // remembered.
  std::lock_guard<std::mutex> hold(mu);
  if (size == lastSize) return last;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  std::vector<char> buf(kBlock);
  for (int64_t at = 0; at < size;) {
    size_t n = (size_t)(size - at < (int64_t)kBlock ? size - at : (int64_t)kBlock);
    InstallerBytes(at, buf.data(), n);
    EVP_DigestUpdate(ctx, buf.data(), n);
    at += (int64_t)n;
  }
  unsigned char digest[16];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  lastSize = size;
  last = hex;
  return hex;
}

std::string WrongMd5(const std::string& md5) {
  std::string w = md5;
  for (char& c : w) c = c == '0' ? '1' : '0';
  return w;
}

}  // namespace updatecloud
