#include "vms-libs/runtime/nvram_store.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "vms-libs/util/rsa_crypt.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

int32_t Status(int32_t backendResult) {
  if (backendResult == 0) return 0;
  if (backendResult == -2) return 1;
  return -1;
}

// Copies text into a fixed field; -1 (field unchanged) when it does not fit.
int32_t CopyField(char* field, size_t size, const char* text) {
  if (text == nullptr) text = "";
  size_t length = strlen(text);
  if (length + 1 > size) return -1;
  memcpy(field, text, length + 1);
  return 0;
}

bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

}  // namespace

void NvramStore::Init() {
  prefix[0] = '\0';
  composedKey[0] = '\0';
  publicKeyPem[0] = '\0';
  privateKeyPem[0] = '\0';
  cryptPatterns = nullptr;
  backend = QZSqlite();
}

void NvramStore::Destroy() {
  // The owner closes the store; a store dropped while open still releases
  // its pattern copy and its connection.
  if (backend.database != nullptr || cryptPatterns != nullptr) Close();
}

int32_t NvramStore::Open(const char* path) {
  prefix[0] = '\0';
  return Status(QZSqlite::Open(path, &backend));
}

int32_t NvramStore::Close() {
  delete cryptPatterns;
  cryptPatterns = nullptr;
  return Status(QZSqlite::Close(&backend));
}

int32_t NvramStore::SetPublicKey(const char* text) {
  return CopyField(publicKeyPem, sizeof(publicKeyPem), text);
}

int32_t NvramStore::SetPrivateKey(const char* text) {
  return CopyField(privateKeyPem, sizeof(privateKeyPem), text);
}

int32_t NvramStore::SetCryptPatterns(const NvramCryptPatternSet* set) {
  delete cryptPatterns;
  cryptPatterns = nullptr;
  if (set != nullptr && set->count > 0 && set->entries != nullptr) {
    cryptPatterns = new NvramCryptPatternSet(*set);
  }
  return 0;
}

int32_t NvramStore::SetPrefix(const char* text) { return CopyField(prefix, sizeof(prefix), text); }

int32_t NvramStore::AppendPrefix(const char* part) {
  if (part == nullptr) return -1;
  size_t used = strlen(prefix);
  if (used + 1 + strlen(part) + 1 > sizeof(prefix)) return -1;
  prefix[used] = '/';
  strcpy(prefix + used + 1, part);
  return 0;
}

int32_t NvramStore::ClearPrefix() {
  prefix[0] = '\0';
  return 0;
}

int32_t NvramStore::ComposeKey(const char* key) {
  composedKey[0] = '\0';
  if (key == nullptr) return -1;
  int n;
  if (key[0] == '/') {
    n = snprintf(composedKey, sizeof(composedKey), "%s", key + 1);
  } else if (prefix[0] == '\0') {
    n = snprintf(composedKey, sizeof(composedKey), "%s", key);
  } else {
    n = snprintf(composedKey, sizeof(composedKey), "%s/%s", prefix, key);
  }
  if (n < 0 || n > NVRAM_KEY_MAX) {
    composedKey[0] = '\0';
    return -1;
  }
  return 0;
}

bool NvramStore::KeyMatches(const char* key, int32_t mode) const {
  if (cryptPatterns == nullptr || key == nullptr) return false;
  for (int32_t i = 0; i < cryptPatterns->count; i++) {
    const NvramCryptPattern& p = cryptPatterns->entries[i];
    if (p.mode == mode && StartsWith(key, p.keyPrefix) && strstr(key, p.keyPart) != nullptr) {
      return true;
    }
  }
  return false;
}

bool NvramStore::ListMatches(const char* listPrefix, const char* listPart, int32_t mode) const {
  if (cryptPatterns == nullptr || listPrefix == nullptr || listPart == nullptr) return false;
  for (int32_t i = 0; i < cryptPatterns->count; i++) {
    const NvramCryptPattern& p = cryptPatterns->entries[i];
    if (p.mode == mode && StartsWith(listPrefix, p.keyPrefix) &&
        strstr(listPart, p.keyPart) != nullptr) {
      return true;
    }
  }
  return false;
}

int32_t NvramStore::Encrypt(const char* plain, char* out) const {
  out[0] = '\0';
  size_t length = strlen(plain);
  if (publicKeyPem[0] == '\0' || length > NVRAM_PROTECTED_TEXT_MAX) return -1;
  // The terminator is encrypted too, so the plain text carries its own end.
  int32_t n = RsaPublicEncrypt(publicKeyPem, plain, static_cast<int32_t>(length) + 1, out);
  if (n <= 0 || n > NVRAM_TEXT_MAX) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

int32_t NvramStore::DeliverProtected(const char* stored, char* out, int32_t size) const {
  unsigned char plain[RSA_PLAIN_MAX + 1];
  int32_t length = static_cast<int32_t>(strlen(stored));
  int32_t n = -1;
  if (privateKeyPem[0] != '\0' && length > 0) {
    n = RsaPrivateDecrypt(privateKeyPem, stored, length, plain);
  }
  if (n <= 0 || n > RSA_PLAIN_MAX) return UtilCopyText(out, static_cast<size_t>(size), stored);
  plain[n] = '\0';  // the decrypted bytes may lack their terminator
  return UtilCopyText(out, static_cast<size_t>(size), reinterpret_cast<const char*>(plain));
}

template <class Insert, class Update>
int32_t NvramStore::Upsert(const char* key, Insert insert, Update update) {
  int32_t rc = insert(key);
  if (rc == QZSQLITE_KEY_EXISTS) rc = update(key);
  return rc == 0 ? 0 : -1;
}

int32_t NvramStore::UpsertText(const char* value, const char* key) {
  QZSqlite* b = &backend;
  return Upsert(
      key, [value, b](const char* k) { return QZSqlite::InsertString(value, k, b); },
      [value, b](const char* k) { return QZSqlite::UpdateString(value, k, b); });
}

int32_t NvramStore::GetInt(int32_t* out, const char* key) {
  if (ComposeKey(key) != 0) return -1;
  return Status(QZSqlite::GetInt(out, composedKey, &backend));
}

int32_t NvramStore::GetInt64(int64_t* out, const char* key) {
  if (ComposeKey(key) != 0) return -1;
  return Status(QZSqlite::GetInt64(out, composedKey, &backend));
}

int32_t NvramStore::GetUInt64(uint64_t* out, const char* key) {
  if (ComposeKey(key) != 0) return -1;
  return Status(QZSqlite::GetUInt64(out, composedKey, &backend));
}

int32_t NvramStore::SetInt(int32_t value, const char* key) {
  if (ComposeKey(key) != 0) return -1;
  QZSqlite* b = &backend;
  return Upsert(
      composedKey, [value, b](const char* k) { return QZSqlite::InsertInt(value, k, b); },
      [value, b](const char* k) { return QZSqlite::UpdateInt(value, k, b); });
}

int32_t NvramStore::SetInt64(int64_t value, const char* key) {
  if (ComposeKey(key) != 0) return -1;
  QZSqlite* b = &backend;
  return Upsert(
      composedKey, [value, b](const char* k) { return QZSqlite::InsertInt64(value, k, b); },
      [value, b](const char* k) { return QZSqlite::UpdateInt64(value, k, b); });
}

int32_t NvramStore::SetUInt64(uint64_t value, const char* key) {
  if (ComposeKey(key) != 0) return -1;
  QZSqlite* b = &backend;
  return Upsert(
      composedKey, [value, b](const char* k) { return QZSqlite::InsertUInt64(value, k, b); },
      [value, b](const char* k) { return QZSqlite::UpdateUInt64(value, k, b); });
}

int32_t NvramStore::GetString(char* buffer, int32_t size, const char* key) {
  if (buffer == nullptr || size <= 0 || ComposeKey(key) != 0) return -1;
  if (!KeyMatches(composedKey, NVRAM_CRYPT_ON_READ)) {
    return Status(QZSqlite::GetString(buffer, size, composedKey, &backend));
  }
  char stored[QZSQLITE_TEXT_SIZE];
  int32_t read = Status(QZSqlite::GetString(stored, sizeof(stored), composedKey, &backend));
  if (read < 0) return -1;
  int32_t cut = DeliverProtected(stored, buffer, size);
  return (read == 1 || cut == 1) ? 1 : 0;
}

int32_t NvramStore::SetString(const char* value, const char* key) {
  if (value == nullptr || strlen(value) > NVRAM_TEXT_MAX || ComposeKey(key) != 0) return -1;
  char work[QZSQLITE_TEXT_SIZE];
  strcpy(work, value);
  if (KeyMatches(composedKey, NVRAM_CRYPT_ON_WRITE) && Encrypt(value, work) != 0) return -1;
  return UpsertText(work, composedKey);
}

int32_t NvramStore::GetBlob(void* buffer, int32_t length, const char* key) {
  if (ComposeKey(key) != 0) return -1;
  return Status(QZSqlite::GetBlob(buffer, length, composedKey, &backend));
}

int32_t NvramStore::SetBlob(const void* data, int32_t length, const char* key) {
  if (ComposeKey(key) != 0) return -1;
  return Status(QZSqlite::SetBlob(data, length, composedKey, &backend));
}

int32_t NvramStore::CountKeysWithPrefix(const char* key) {
  int32_t count = 0;
  if (ComposeKey(key) != 0) return 0;
  if (QZSqlite::CountKeysWithPrefix(&count, composedKey, &backend) != 0) return 0;
  return count;
}

int32_t NvramStore::CountKeysMatching(const char* key, const char* part) {
  int32_t count = 0;
  if (part == nullptr || ComposeKey(key) != 0) return 0;
  if (QZSqlite::CountKeysMatching(&count, composedKey, part, &backend) != 0) return 0;
  return count;
}

int32_t NvramStore::DeleteByPrefix(const char* key) {
  if (ComposeKey(key) != 0) return -1;
  return Status(QZSqlite::DeleteByPrefix(composedKey, &backend));
}

int32_t NvramStore::GetIntBatch(int32_t* values, int32_t* found, const char* const* keys,
                                int32_t count) {
  return QZSqlite::GetIntBatch(values, found, keys, count, &backend);
}

int32_t NvramStore::GetInt64Batch(int64_t* values, int32_t* found, const char* const* keys,
                                  int32_t count) {
  return QZSqlite::GetInt64Batch(values, found, keys, count, &backend);
}

int32_t NvramStore::GetIntList(int32_t* values, int32_t* found, const char* listPrefix,
                               const char* listPart, int32_t count) {
  return QZSqlite::GetIntList(values, found, listPrefix, listPart, count, &backend);
}

int32_t NvramStore::GetInt64List(int64_t* values, int32_t* found, const char* listPrefix,
                                 const char* listPart, int32_t count) {
  return QZSqlite::GetInt64List(values, found, listPrefix, listPart, count, &backend);
}

int32_t NvramStore::GetStringBatch(QZSqliteText* buffers, int32_t* found, const char* const* keys,
                                   int32_t count) {
  int32_t n = QZSqlite::GetStringBatch(buffers, found, keys, count, &backend);
  for (int32_t i = 0; i < n; i++) {
    if (!KeyMatches(keys[found[i]], NVRAM_CRYPT_ON_READ)) continue;
    char stored[QZSQLITE_TEXT_SIZE];
    memcpy(stored, buffers[i], sizeof(stored));
    DeliverProtected(stored, buffers[i], QZSQLITE_TEXT_SIZE);
  }
  return n;
}

int32_t NvramStore::GetStringList(QZSqliteText* buffers, int32_t* found, const char* listPrefix,
                                  const char* listPart, int32_t count) {
  int32_t n = QZSqlite::GetStringList(buffers, found, listPrefix, listPart, count, &backend);
  if (n > 0 && ListMatches(listPrefix, listPart, NVRAM_CRYPT_ON_READ)) DecryptFound(buffers, n);
  return n;
}

int32_t NvramStore::DecryptFound(QZSqliteText* buffers, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    char stored[QZSQLITE_TEXT_SIZE];
    memcpy(stored, buffers[i], sizeof(stored));
    DeliverProtected(stored, buffers[i], QZSQLITE_TEXT_SIZE);
  }
  return 0;
}

int32_t NvramStore::SetIntBatch(const int32_t* values, const char* const* keys, int32_t count) {
  return Status(QZSqlite::SetIntBatch(values, keys, count, &backend));
}

int32_t NvramStore::SetInt64Batch(const int64_t* values, const char* const* keys, int32_t count) {
  return Status(QZSqlite::SetInt64Batch(values, keys, count, &backend));
}

int32_t NvramStore::SetBlobBatch(const void* const* datas, const int32_t* lengths,
                                 const char* const* keys, int32_t count) {
  return Status(QZSqlite::SetBlobBatch(datas, lengths, keys, count, &backend));
}

int32_t NvramStore::SetStringBatch(const char* const* values, const char* const* keys,
                                   int32_t count) {
  if (values == nullptr || keys == nullptr || count <= 0) return -1;
  std::unique_ptr<QZSqliteText[]> cipher(new QZSqliteText[count]);
  std::vector<const char*> out(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    if (values[i] == nullptr || keys[i] == nullptr || strlen(values[i]) > NVRAM_TEXT_MAX) return -1;
    out[i] = values[i];
    if (KeyMatches(keys[i], NVRAM_CRYPT_ON_WRITE)) {
      if (Encrypt(values[i], cipher[i]) != 0) return -1;
      out[i] = cipher[i];
    }
  }
  return Status(QZSqlite::SetStringBatch(out.data(), keys, count, &backend));
}

int32_t NvramStore::SetStringList(const char* const* values, const char* listPrefix,
                                  const char* listPart, int32_t count) {
  if (values == nullptr || count <= 0) return -1;
  bool protect = ListMatches(listPrefix, listPart, NVRAM_CRYPT_ON_WRITE);
  std::unique_ptr<QZSqliteText[]> cipher(new QZSqliteText[count]);
  std::vector<const char*> out(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; i++) {
    if (values[i] == nullptr || strlen(values[i]) > NVRAM_TEXT_MAX) return -1;
    out[i] = values[i];
    if (protect) {
      if (Encrypt(values[i], cipher[i]) != 0) return -1;
      out[i] = cipher[i];
    }
  }
  return Status(QZSqlite::SetStringList(out.data(), listPrefix, listPart, count, &backend));
}

// The migration entries are decrypt-on-read entries by definition: values
// are decrypted whatever set is installed, and written back as they stand,
// so a mode-1 pattern in force does not encrypt them twice.
int32_t NvramStore::MigrateSingle(const NvramCryptPattern& entry) {
  if (ComposeKey(entry.keyPrefix) != 0) return 0;
  char stored[QZSQLITE_TEXT_SIZE];
  if (QZSqlite::GetString(stored, sizeof(stored), composedKey, &backend) != 0) return 0;
  char plain[QZSQLITE_TEXT_SIZE];
  DeliverProtected(stored, plain, sizeof(plain));
  char cipher[QZSQLITE_TEXT_SIZE];
  if (Encrypt(plain, cipher) != 0) return 0;
  UpsertText(cipher, composedKey);
  return 0;
}

int32_t NvramStore::MigrateList(const NvramCryptPattern& entry) {
  if (CountKeysMatching(entry.keyPrefix, entry.keyPart) <= 0) return 0;
  std::unique_ptr<QZSqliteText[]> values(new QZSqliteText[NVRAM_LIST_SCAN_MAX]);
  std::vector<int32_t> found(NVRAM_LIST_SCAN_MAX);
  int32_t n = QZSqlite::GetStringList(values.get(), found.data(), entry.keyPrefix, entry.keyPart,
                                      NVRAM_LIST_SCAN_MAX, &backend);
  DecryptFound(values.get(), n);
  // Each value goes back to the index it came from, gaps or not.
  std::unique_ptr<QZSqliteText[]> keys(new QZSqliteText[n > 0 ? n : 1]);
  std::unique_ptr<QZSqliteText[]> cipher(new QZSqliteText[n > 0 ? n : 1]);
  std::vector<const char*> keyPtrs;
  std::vector<const char*> valuePtrs;
  for (int32_t i = 0; i < n; i++) {
    if (Encrypt(values[i], cipher[i]) != 0) continue;  // stays as it was
    if (QZSqliteListKey(entry.keyPrefix, found[i], entry.keyPart, keys[i]) != 0) continue;
    keyPtrs.push_back(keys[i]);
    valuePtrs.push_back(cipher[i]);
  }
  if (!keyPtrs.empty()) {
    QZSqlite::UpsertStringBatch(valuePtrs.data(), keyPtrs.data(),
                                static_cast<int32_t>(keyPtrs.size()), &backend);
  }
  return 0;
}

int32_t NvramStore::MigrateEncryptedValues(const NvramCryptPatternSet* set) {
  if (set == nullptr || set->entries == nullptr) return 0;
  for (int32_t i = 0; i < set->count; i++) {
    const NvramCryptPattern& entry = set->entries[i];
    if (entry.mode != NVRAM_CRYPT_ON_READ) continue;
    if (entry.kind == NVRAM_CRYPT_SINGLE) {
      MigrateSingle(entry);
    } else if (entry.kind == NVRAM_CRYPT_LIST) {
      MigrateList(entry);
    }
  }
  return 0;
}
