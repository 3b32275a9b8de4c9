#include "vms-libs/runtime/nvram_key_pair.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/plat_file.h"
#include "platform/plat_paths.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/rsa_crypt.h"
#include "vms-libs/util/util_file.h"

namespace {

const char kPubBegin[] = "-----BEGIN PUBLIC KEY-----";
const char kPubEnd[] = "-----END PUBLIC KEY-----";
const char kPrivBegin[] = "-----BEGIN PRIVATE KEY-----";
const char kPrivEnd[] = "-----END PRIVATE KEY-----";
const size_t kFileMax = 8192;

int32_t CopyOut(const std::string& text, char* out, size_t size) {
  if (out == nullptr || text.size() + 1 > size) return -1;
  memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

// The PEM block from begin to end (with a line feed after it).
bool Block(const std::string& text, const char* begin, const char* end, std::string* out) {
  size_t from = text.find(begin);
  if (from == std::string::npos) return false;
  size_t to = text.find(end, from);
  if (to == std::string::npos) return false;
  *out = text.substr(from, to + strlen(end) - from) + "\n";
  return true;
}

std::string KeyPath(const char* folder) {
  char native[512];
  if (PlatPathToNative(folder, native, sizeof(native)) != 0) return std::string();
  std::string path = native;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + NVRAM_KEY_FILE_NAME;
}

// 0 with the pair, -2 when the file is missing, -1 when it is unusable.
int32_t ReadPair(const std::string& path, std::string* pub, std::string* priv) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? -2 : -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      st.st_size > static_cast<off_t>(kFileMax)) {
    close(fd);
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "NvramKeyPair: refusing key file %s\n", path.c_str());
    return -1;
  }
  if ((st.st_mode & 077) != 0) fchmod(fd, 0600);
  std::string text(static_cast<size_t>(st.st_size), '\0');
  ssize_t got = text.empty() ? 0 : read(fd, &text[0], text.size());
  close(fd);
  if (got != static_cast<ssize_t>(text.size())) return -1;
  if (!Block(text, kPubBegin, kPubEnd, pub) || !Block(text, kPrivBegin, kPrivEnd, priv)) return -1;
  return NvramKeyPairMatches(pub->c_str(), priv->c_str()) ? 0 : -1;
}

// Publishes the pair as a user-only file in one step (PlatFilePublishPrivate),
// so a reader never sees half a file and a pair made at the same time by
// another process is never replaced. 0, 1 when the other process won, -1 on
// failure.
int32_t StorePair(const std::string& path, const std::string& pub, const std::string& priv) {
  std::string text = pub + priv;
  int rc = PlatFilePublishPrivate(path.c_str(), text.data(), text.size());
  OPENSSL_cleanse(&text[0], text.size());
  if (rc == PLAT_ERR_EXISTS) return 1;
  return rc == PLAT_OK ? 0 : -1;
}

}  // namespace

int32_t NvramKeyPairMatches(const char* publicText, const char* privateText) {
  if (publicText == nullptr || privateText == nullptr) return 0;
  const char probe[] = "probe";
  char cipher[RSA_CIPHER_BASE64_MAX + 8];
  unsigned char plain[RSA_PLAIN_MAX + 1];
  int32_t n = RsaPublicEncrypt(publicText, probe, sizeof(probe), cipher);
  if (n <= 0) return 0;
  int32_t m = RsaPrivateDecrypt(privateText, cipher, n, plain);
  return m == static_cast<int32_t>(sizeof(probe)) && memcmp(plain, probe, sizeof(probe)) == 0;
}

int32_t NvramKeyPairGenerate(char* publicOut, size_t publicSize, char* privateOut,
                             size_t privateSize) {
  if (publicOut == nullptr || privateOut == nullptr) return -1;
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(NVRAM_KEY_BITS));
  if (key == nullptr) return -1;
  int32_t result = -1;
  BIO* pubBio = BIO_new(BIO_s_mem());
  BIO* privBio = BIO_new(BIO_s_mem());
  if (pubBio != nullptr && privBio != nullptr && PEM_write_bio_PUBKEY(pubBio, key) == 1 &&
      PEM_write_bio_PrivateKey(privBio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    long pubLength = BIO_get_mem_data(pubBio, &data);
    std::string pub(data, static_cast<size_t>(pubLength));
    long privLength = BIO_get_mem_data(privBio, &data);
    std::string priv(data, static_cast<size_t>(privLength));
    if (CopyOut(pub, publicOut, publicSize) == 0 && CopyOut(priv, privateOut, privateSize) == 0) {
      result = 0;
    }
    OPENSSL_cleanse(data, static_cast<size_t>(privLength));
  }
  BIO_free(pubBio);
  BIO_free(privBio);
  EVP_PKEY_free(key);
  return result;
}

int32_t NvramKeyPairLoadOrCreate(const char* folder, char* publicOut, size_t publicSize,
                                 char* privateOut, size_t privateSize) {
  if (folder == nullptr || publicOut == nullptr || privateOut == nullptr) return -1;
  std::string path = KeyPath(folder);
  if (path.empty() || MakeDirs(folder) != 0) return -1;
  std::string pub;
  std::string priv;
  int32_t read = ReadPair(path, &pub, &priv);
  if (read == -2) {
    char newPub[NVRAM_PUBLIC_KEY_SIZE];
    char newPriv[NVRAM_PRIVATE_KEY_SIZE];
    if (NvramKeyPairGenerate(newPub, sizeof(newPub), newPriv, sizeof(newPriv)) != 0) return -1;
    int32_t stored = StorePair(path, newPub, newPriv);
    OPENSSL_cleanse(newPriv, sizeof(newPriv));
    if (stored < 0) return -1;
    // Read back in both cases: the file, not memory, is the pair in force.
    read = ReadPair(path, &pub, &priv);
  }
  if (read != 0) {
    QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, "NvramKeyPair: no usable key pair in %s\n", path.c_str());
    return -1;
  }
  if (CopyOut(pub, publicOut, publicSize) != 0 || CopyOut(priv, privateOut, privateSize) != 0) {
    return -1;
  }
  return 0;
}

int32_t NvramKeyPairResolve(const char* configuredPublic, const char* configuredPrivate,
                            const char* folder, char* publicOut, size_t publicSize,
                            char* privateOut, size_t privateSize) {
  if (configuredPublic != nullptr && configuredPrivate != nullptr && configuredPublic[0] != '\0' &&
      configuredPrivate[0] != '\0') {
    if (CopyOut(configuredPublic, publicOut, publicSize) != 0) return -1;
    return CopyOut(configuredPrivate, privateOut, privateSize);
  }
  return NvramKeyPairLoadOrCreate(folder, publicOut, publicSize, privateOut, privateSize);
}
