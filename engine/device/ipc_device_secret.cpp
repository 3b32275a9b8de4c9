// IPCDeviceSecrets: AES-256-GCM seals of the stored device credentials and
// the key file they are sealed under.
#include "engine/device/ipc_device_secret.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/plat_file.h"
#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The key file: the key's hexadecimal digits and a line end.
const size_t kKeyTextBytes = IPC_SECRET_KEY_BYTES * 2;
const size_t kPrefixBytes = sizeof(IPC_SECRET_PREFIX) - 1;
const size_t kSealOverhead = IPC_SECRET_NONCE_BYTES + IPC_SECRET_TAG_BYTES;
// mkstemp's six characters, from letters and digits.
const char kTempSuffix[] = ".XXXXXX";
const size_t kTempSuffixBytes = sizeof(kTempSuffix) - 1;
// A key made while another tool swept its temporary file away is made again.
const int32_t kCreateAttempts = 3;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
typedef std::unique_ptr<EVP_CIPHER_CTX, CipherFree> Cipher;

// Exactly 2n hexadecimal digits into n bytes; false for anything else.
bool DecodeHexExact(const char* text, size_t length, std::vector<unsigned char>* out) {
  if (length % 2 != 0) return false;
  out->assign(length / 2, 0);
  for (size_t i = 0; i < length; i += 2) {
    int32_t high = HexDigitValue(static_cast<unsigned char>(text[i]));
    int32_t low = HexDigitValue(static_cast<unsigned char>(text[i + 1]));
    if (high < 0 || low < 0) return false;
    (*out)[i / 2] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

}  // namespace

IPCDeviceSecrets::IPCDeviceSecrets() : loaded(false) { memset(key, 0, sizeof(key)); }

IPCDeviceSecrets::~IPCDeviceSecrets() { Forget(); }

void IPCDeviceSecrets::SetKeyPath(const std::string& path) {
  Forget();
  keyPath = path;
}

std::string IPCDeviceSecrets::KeyPathBeside(const char* dbPath) {
  std::string path = dbPath != nullptr ? dbPath : "";
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(IPC_SECRET_KEY_FILE)
                                    : path.substr(0, slash + 1) + IPC_SECRET_KEY_FILE;
}

void IPCDeviceSecrets::Forget() {
  OPENSSL_cleanse(key, sizeof(key));
  loaded = false;
}

int32_t IPCDeviceSecrets::ReadKeyFile() {
  int fd = open(keyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 1 : -1;
  struct stat st;
  char text[kKeyTextBytes + 2];
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // A key another user could read is no secret any more: the owner's
    // file is narrowed back to 0600 (the key is still the one that opens
    // the stored rows).
    if ((st.st_mode & 077) != 0 && st.st_uid == geteuid()) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: %s was readable by others: narrowed to 0600\n",
             keyPath.c_str());
      (void)fchmod(fd, 0600);
    }
    n = read(fd, text, sizeof(text));
  }
  close(fd);
  std::vector<unsigned char> bytes;
  size_t length = n > 0 ? static_cast<size_t>(n) : 0;
  if (length == kKeyTextBytes + 1 && text[kKeyTextBytes] == '\n') length = kKeyTextBytes;
  bool ok = length == kKeyTextBytes && DecodeHexExact(text, length, &bytes);
  OPENSSL_cleanse(text, sizeof(text));
  if (!ok) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: %s is not a key file: stored passwords cannot be read\n",
           keyPath.c_str());
    return -1;
  }
  memcpy(key, bytes.data(), sizeof(key));
  OPENSSL_cleanse(bytes.data(), bytes.size());
  loaded = true;
  return 0;
}

namespace {

// name is base, a dot and six letters or digits.
bool IsTemporaryKeyName(const char* name, const std::string& base) {
  if (strlen(name) != base.size() + kTempSuffixBytes || strncmp(name, base.c_str(), base.size()) != 0) return false;
  const char* tail = name + base.size();
  if (tail[0] != '.') return false;
  for (size_t i = 1; i < kTempSuffixBytes; i++) {
    const char c = tail[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

void IPCDeviceSecrets::RemoveStaleTemporaryKeys() {
  const size_t slash = keyPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : keyPath.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? keyPath : keyPath.substr(slash + 1);
  int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return;
  }
  const uid_t me = geteuid();
  for (struct dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
    if (!IsTemporaryKeyName(e->d_name, base)) continue;
    struct stat st;
    // Looked at and removed by name inside the folder: a symlink is never
    // followed, and unlinkat removes the name, whatever it points at.
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me) {
      continue;
    }
    if (unlinkat(dirFd, e->d_name, 0) == 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCSqlite:: removed the stale temporary key file %s%s\n",
             folder.c_str(), e->d_name);
    }
  }
  closedir(dir);  // closes dirFd
}

// The key is written whole to a file of its own and only then linked under
// its name, so a second tool starting at the same moment either finds the
// whole key or makes the link first and this one reads that key. When the
// second tool's sweep took the file away before the link, it is made again.
int32_t IPCDeviceSecrets::CreateKeyFile() {
  int32_t rc = -1;
  for (int32_t attempt = 0; attempt < kCreateAttempts; attempt++) {
    rc = CreateKeyFileOnce();
    if (rc != 1) break;
  }
  return rc < 0 || rc == 1 ? -1 : rc;
}

// 0 made (or another tool's read), -1 failed, 1 the temporary file went
// before it was linked.
int32_t IPCDeviceSecrets::CreateKeyFileOnce() {
  unsigned char fresh[IPC_SECRET_KEY_BYTES];
  if (RAND_bytes(fresh, sizeof(fresh)) != 1) return -1;
  char text[kKeyTextBytes + 2];
  HexEncode(fresh, sizeof(fresh), text);
  text[kKeyTextBytes] = '\n';
  std::string temp = keyPath + kTempSuffix;
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());  // 0600
  bool written = fd >= 0 && fchmod(fd, 0600) == 0 && PlatFileWriteAll(fd, text, kKeyTextBytes + 1) == 0 &&
                 fsync(fd) == 0;
  OPENSSL_cleanse(text, sizeof(text));
  if (fd >= 0) close(fd);
  int linked = written ? link(name.data(), keyPath.c_str()) : -1;
  int linkError = errno;
  if (fd >= 0) unlink(name.data());
  if (linked == 0) {
    memcpy(key, fresh, sizeof(key));
    OPENSSL_cleanse(fresh, sizeof(fresh));
    loaded = true;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCSqlite:: made the key file %s\n", keyPath.c_str());
    return 0;
  }
  OPENSSL_cleanse(fresh, sizeof(fresh));
  if (written && linkError == EEXIST) return ReadKeyFile();
  if (written && linkError == ENOENT) return 1;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: cannot make the key file %s: %s\n", keyPath.c_str(),
         strerror(written ? linkError : errno));
  return -1;
}

int32_t IPCDeviceSecrets::LoadKey(bool create) {
  if (loaded) return 0;
  if (keyPath.empty()) return -1;
  RemoveStaleTemporaryKeys();
  int32_t rc = ReadKeyFile();
  if (rc == 1) return create ? CreateKeyFile() : -1;
  return rc;
}

int32_t IPCDeviceSecrets::Seal(const char* clear, const std::string& context, std::string* out) {
  if (out == nullptr) return -1;
  out->clear();
  if (clear == nullptr || clear[0] == '\0') return 0;
  size_t length = strnlen(clear, IPC_SECRET_MAX_CLEAR + 1);
  if (length > IPC_SECRET_MAX_CLEAR || LoadKey(true) != 0) return -1;
  unsigned char sealed[kSealOverhead + IPC_SECRET_MAX_CLEAR];
  unsigned char* nonce = sealed;
  unsigned char* body = sealed + IPC_SECRET_NONCE_BYTES;
  unsigned char* tag = body + length;
  if (RAND_bytes(nonce, IPC_SECRET_NONCE_BYTES) != 1) return -1;
  Cipher c(EVP_CIPHER_CTX_new());
  int n = 0, tail = 0;
  bool ok = c && EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, IPC_SECRET_NONCE_BYTES, nullptr) == 1 &&
            EVP_EncryptInit_ex(c.get(), nullptr, nullptr, key, nonce) == 1 &&
            EVP_EncryptUpdate(c.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(context.data()),
                              static_cast<int>(context.size())) == 1 &&
            EVP_EncryptUpdate(c.get(), body, &n, reinterpret_cast<const unsigned char*>(clear),
                              static_cast<int>(length)) == 1 &&
            EVP_EncryptFinal_ex(c.get(), body + n, &tail) == 1 && static_cast<size_t>(n + tail) == length &&
            EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, IPC_SECRET_TAG_BYTES, tag) == 1;
  if (ok) {
    const size_t total = kSealOverhead + length;
    std::vector<char> hex(total * 2 + 1);
    HexEncode(sealed, static_cast<int32_t>(total), hex.data());
    *out = IPC_SECRET_PREFIX;
    out->append(hex.data(), total * 2);
  }
  OPENSSL_cleanse(sealed, sizeof(sealed));
  return ok ? 0 : -1;
}

int32_t IPCDeviceSecrets::Open(const char* stored, size_t length, const std::string& context, char* out,
                               size_t outSize) {
  if (out == nullptr || outSize == 0) return IPC_SECRET_UNREADABLE;
  out[0] = '\0';
  if (stored == nullptr || length == 0) return IPC_SECRET_NONE;
  std::vector<unsigned char> sealed;
  if (length < kPrefixBytes || memcmp(stored, IPC_SECRET_PREFIX, kPrefixBytes) != 0 ||
      !DecodeHexExact(stored + kPrefixBytes, length - kPrefixBytes, &sealed) || sealed.size() < kSealOverhead ||
      sealed.size() - kSealOverhead > IPC_SECRET_MAX_CLEAR || LoadKey(false) != 0) {
    return IPC_SECRET_UNREADABLE;
  }
  const size_t bodyLength = sealed.size() - kSealOverhead;
  // Only a clear text that fits whole (with its terminator) is taken.
  if (bodyLength + 1 > outSize) return IPC_SECRET_UNREADABLE;
  unsigned char* nonce = sealed.data();
  unsigned char* body = nonce + IPC_SECRET_NONCE_BYTES;
  unsigned char* tag = body + bodyLength;
  unsigned char clear[IPC_SECRET_MAX_CLEAR + 1];
  Cipher c(EVP_CIPHER_CTX_new());
  int n = 0, tail = 0;
  bool ok = c && EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, IPC_SECRET_NONCE_BYTES, nullptr) == 1 &&
            EVP_DecryptInit_ex(c.get(), nullptr, nullptr, key, nonce) == 1 &&
            EVP_DecryptUpdate(c.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(context.data()),
                              static_cast<int>(context.size())) == 1 &&
            EVP_DecryptUpdate(c.get(), clear, &n, body, static_cast<int>(bodyLength)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, IPC_SECRET_TAG_BYTES, tag) == 1 &&
            EVP_DecryptFinal_ex(c.get(), clear + n, &tail) == 1 && static_cast<size_t>(n + tail) == bodyLength &&
            memchr(clear, '\0', bodyLength) == nullptr;
  if (ok) {
    memcpy(out, clear, bodyLength);
    out[bodyLength] = '\0';
  }
  OPENSSL_cleanse(clear, sizeof(clear));
  OPENSSL_cleanse(sealed.data(), sealed.size());
  return ok ? IPC_SECRET_OPENED : IPC_SECRET_UNREADABLE;
}
