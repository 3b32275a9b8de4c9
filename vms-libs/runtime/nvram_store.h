// NvramStore: the engine's persistent key-value store over QZSqlite.
//
// Typed values under hierarchical keys ("/win/tray_on_close"). Single-key
// operations compose their key from the prefix: a key that starts with "/"
// is absolute (taken without the "/"), any other is prefix + "/" + key (or
// the key alone when the prefix is empty). Batch and list operations take
// their keys unchanged; list keys are "%s%d/%s" (list prefix, index, part).
//
// Values of keys that match a protection pattern are RSA-encrypted (PKCS#1
// v1.5 under the public key, stored as the 172-character Base64 text) when
// written (mode 1) and decrypted when read (mode 2). A protected value is
// never written in clear: when it cannot be encrypted nothing is written.
//
// Status of every operation: 0 done; 1 the value was read but cut to fit
// the caller's buffer; -1 any failure, a key that is not stored included.
// Getters leave their outputs unchanged when the key is not stored.
//
// Limits: the prefix and composed keys hold 127 characters, list keys 172,
// text values 172 (116 for protected values). Longer input is refused with
// -1 rather than cut, so nothing is ever stored under a shortened key.
//
// No lock of its own: calls on one store must not overlap (the prefix and
// the composed key are shared state). Every statement runs under the
// backend's mutex.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/qz_sqlite.h"

#define NVRAM_KEY_MAX 127
#define NVRAM_TEXT_MAX 172
#define NVRAM_PROTECTED_TEXT_MAX 116
#define NVRAM_LIST_SCAN_MAX 1280  // list indices a migration looks at

enum NvramCryptKind { NVRAM_CRYPT_SINGLE = 2, NVRAM_CRYPT_LIST = 3 };
enum NvramCryptMode { NVRAM_CRYPT_ON_WRITE = 1, NVRAM_CRYPT_ON_READ = 2 };

struct NvramCryptPattern {
  char keyPrefix[128];
  char keyPart[128];
  int32_t kind;  // NvramCryptKind
  int32_t mode;  // NvramCryptMode
};

// The store copies the pair; the entries stay the caller's and must outlive
// their use by the store.
struct NvramCryptPatternSet {
  int32_t count;
  const NvramCryptPattern* entries;
};

class NvramStore {
 public:
  NvramStore() { Init(); }
  ~NvramStore() { Destroy(); }
  NvramStore(const NvramStore&) = delete;
  NvramStore& operator=(const NvramStore&) = delete;

  // Set-up.
  void Init();
  void Destroy();
  [[nodiscard]] int32_t Open(const char* path);
  int32_t Close();
  int32_t SetPublicKey(const char* text);
  int32_t SetPrivateKey(const char* text);
  int32_t SetCryptPatterns(const NvramCryptPatternSet* set);
  int32_t SetPrefix(const char* text);
  int32_t AppendPrefix(const char* part);
  int32_t ClearPrefix();
  int32_t ComposeKey(const char* key);
  const char* GetPrefix() const { return prefix; }
  const char* GetComposedKey() const { return composedKey; }
  QZSqlite* GetBackend() { return &backend; }

  // Single keys (composed).
  int32_t GetInt(int32_t* out, const char* key);
  int32_t GetInt64(int64_t* out, const char* key);
  int32_t GetUInt64(uint64_t* out, const char* key);
  int32_t SetInt(int32_t value, const char* key);
  int32_t SetInt64(int64_t value, const char* key);
  int32_t SetUInt64(uint64_t value, const char* key);
  int32_t GetString(char* buffer, int32_t size, const char* key);
  int32_t SetString(const char* value, const char* key);
  int32_t GetBlob(void* buffer, int32_t length, const char* key);
  int32_t SetBlob(const void* data, int32_t length, const char* key);
  // Counts are 0 also on a failure.
  int32_t CountKeysWithPrefix(const char* key);
  int32_t CountKeysMatching(const char* key, const char* part);
  // The composed key and its sub-tree; never a sibling such as "Dev12" for
  // "Dev1".
  int32_t DeleteByPrefix(const char* key);

  // Batches and lists (keys unchanged). Reads return how many were found.
  int32_t GetIntBatch(int32_t* values, int32_t* found, const char* const* keys, int32_t count);
  int32_t GetInt64Batch(int64_t* values, int32_t* found, const char* const* keys, int32_t count);
  int32_t GetIntList(int32_t* values, int32_t* found, const char* listPrefix, const char* listPart,
                     int32_t count);
  int32_t GetInt64List(int64_t* values, int32_t* found, const char* listPrefix,
                       const char* listPart, int32_t count);
  int32_t GetStringBatch(QZSqliteText* buffers, int32_t* found, const char* const* keys,
                         int32_t count);
  int32_t GetStringList(QZSqliteText* buffers, int32_t* found, const char* listPrefix,
                        const char* listPart, int32_t count);
  // Writes: one transaction, all or nothing; 0 or -1. A protected value that
  // cannot be encrypted fails the whole batch before anything is written.
  int32_t SetIntBatch(const int32_t* values, const char* const* keys, int32_t count);
  int32_t SetInt64Batch(const int64_t* values, const char* const* keys, int32_t count);
  int32_t SetBlobBatch(const void* const* datas, const int32_t* lengths, const char* const* keys,
                       int32_t count);
  int32_t SetStringBatch(const char* const* values, const char* const* keys, int32_t count);
  int32_t SetStringList(const char* const* values, const char* listPrefix, const char* listPart,
                        int32_t count);

  // Re-encrypts the values named by the mode-2 entries of set; each list
  // value goes back under the index it was read from. 0.
  int32_t MigrateEncryptedValues(const NvramCryptPatternSet* set);

  // Pattern tests, first matching entry of the mode decides.
  bool KeyMatches(const char* key, int32_t mode) const;
  bool ListMatches(const char* listPrefix, const char* listPart, int32_t mode) const;

 private:
  int32_t Encrypt(const char* plain, char* out) const;
  // Decrypts stored (a Base64 cipher text) into out (buffer of size); when
  // it does not decrypt, stored itself goes out. 1 when cut, else 0.
  int32_t DeliverProtected(const char* stored, char* out, int32_t size) const;
  template <class Insert, class Update>
  int32_t Upsert(const char* key, Insert insert, Update update);
  int32_t UpsertText(const char* value, const char* key);
  int32_t DecryptFound(QZSqliteText* buffers, int32_t n);
  int32_t MigrateSingle(const NvramCryptPattern& entry);
  int32_t MigrateList(const NvramCryptPattern& entry);

  char prefix[128];
  char composedKey[128];
  char publicKeyPem[640];
  char privateKeyPem[1280];
  NvramCryptPatternSet* cryptPatterns;
  QZSqlite backend;
};
