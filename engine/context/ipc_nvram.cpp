// The store files of the engine: key pair, protection tables, strict reads
// of protected values and the climb to the current layout version.
#include "engine/context/ipc_nvram.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "platform/plat_paths.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/rsa_crypt.h"

namespace {

// Each protected key stands here twice, once with ON_WRITE and once with ON_READ: eight keys,
// sixteen rows. GetStringLocked takes its strict decrypting path only when the key matches an
// ON_READ row, so a key added for writing alone would skip that path. Add or remove the rows in
// pairs.
const NvramCryptPattern kProtection[] = {
    {"Offline/Dev", "Username", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"Offline/Dev", "Password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"Offline/Dev", "Username", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
    {"Offline/Dev", "Password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
    {"Online/Dev", "Username", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"Online/Dev", "Password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"Online/Dev", "Username", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
    {"Online/Dev", "Password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
    {"login", "username", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"login", "password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"login", "username", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
    {"login", "password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
    {"bssid", "password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"bssid", "password", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
    {"korvatID", "bizToken", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_WRITE},
    {"korvatID", "bizToken", NVRAM_CRYPT_SINGLE, NVRAM_CRYPT_ON_READ},
};
// The row count comes from the array itself (16 now), so a new row takes effect without a second
// edit.
const NvramCryptPatternSet kProtectionSet = {static_cast<int32_t>(sizeof(kProtection) / sizeof(kProtection[0])),
                                             kProtection};

// Used by layout step 0 alone. It names only the device rows and has no ON_WRITE entry, so it must
// not stay in force once the store is open; OpenWithDatabase replaces it with kProtectionSet.
const NvramCryptPattern kMigration[] = {
    {"Offline/Dev", "Username", NVRAM_CRYPT_LIST, NVRAM_CRYPT_ON_READ},
    {"Offline/Dev", "Password", NVRAM_CRYPT_LIST, NVRAM_CRYPT_ON_READ},
    {"Online/Dev", "Username", NVRAM_CRYPT_LIST, NVRAM_CRYPT_ON_READ},
    {"Online/Dev", "Password", NVRAM_CRYPT_LIST, NVRAM_CRYPT_ON_READ},
};
const NvramCryptPatternSet kMigrationSet = {static_cast<int32_t>(sizeof(kMigration) / sizeof(kMigration[0])),
                                            kMigration};

// The deployment's pair; empty texts mean "the data folder's own pair".
std::mutex gKeyPairMutex;
// Shared by every IPCNVRAM in the process, hence a mutex apart from the per-store lock_.
// LoadKeyPair takes gKeyPairMutex while lock_ is held, so code holding gKeyPairMutex must not wait
// for a store's lock_.
char gPublicKey[NVRAM_PUBLIC_KEY_SIZE];
char gPrivateKey[NVRAM_PRIVATE_KEY_SIZE];

// Narrows store results to the three values callers know: 0 and 1 (text cut) pass through,
// anything else becomes -1. It does not suit counts, where 2 would turn into -1.
int32_t Status(int32_t storeResult) { return storeResult == 0 || storeResult == 1 ? storeResult : -1; }

// The file-name part holds name: the row and window steps belong to one
// file each. The folder names are not looked at, so a data folder called
// "dev.db.d" cannot send appconfig.db through the device-row step.
bool FileNameHas(const char* path, const char* name) { return strstr(PlatPathFileName(path), name) != nullptr; }

}  // namespace

// A zero first byte marks "no private key", so a protected read before a successful key load is
// refused instead of decrypting with leftover memory.
IPCNVRAM::IPCNVRAM() { memset(privateKey_, 0, sizeof(privateKey_)); }

// Close takes lock_, so no other thread may still be using the store here. A failed close is only
// logged, as a destructor has no result to give.
IPCNVRAM::~IPCNVRAM() { Close(); }

const NvramCryptPatternSet* IPCNVRAM::ProtectionTable() { return &kProtectionSet; }

const NvramCryptPatternSet* IPCNVRAM::MigrationTable() { return &kMigrationSet; }

// Both lengths are checked before either text is copied, so the pair changes as a whole or not at
// all. The >= leaves room for the terminator. Stores that are already open keep the pair they
// loaded.
int32_t IPCNVRAM::SetKeyPair(const char* publicKey, const char* privateKey) {
  if (publicKey == nullptr) publicKey = "";
  if (privateKey == nullptr) privateKey = "";
  if (strlen(publicKey) >= sizeof(gPublicKey) || strlen(privateKey) >= sizeof(gPrivateKey)) return IPC_ERR;
  std::lock_guard<std::mutex> hold(gKeyPairMutex);
  strcpy(gPublicKey, publicKey);
  strcpy(gPrivateKey, privateKey);
  return 0;
}

// Derives the data folder from the store's path: "/data/x/dev.db" gives "/data/x", "dev.db" gives
// "." and "/dev.db" gives "/". Called with lock_ held.
int32_t IPCNVRAM::LoadKeyPair(const char* path) {
  char folder[1024];
  const char* separator = PlatPathLastSeparator(path);
  size_t length = separator != nullptr ? static_cast<size_t>(separator - path) : 0;
  if (length >= sizeof(folder)) return IPC_ERR;
  if (separator == nullptr) {
    strcpy(folder, ".");
  } else if (length == 0) {
    strcpy(folder, "/");
  } else {
    memcpy(folder, path, length);
    folder[length] = '\0';
  }
  char publicKey[NVRAM_PUBLIC_KEY_SIZE];
  char privateKey[NVRAM_PRIVATE_KEY_SIZE];
  int32_t rc;
  {
    // Held across the resolve so that SetKeyPair cannot swap the texts halfway and leave a public
    // key from one pair beside a private key from another.
    std::lock_guard<std::mutex> hold(gKeyPairMutex);
    rc = NvramKeyPairResolve(gPublicKey, gPrivateKey, folder, publicKey, sizeof(publicKey), privateKey,
                             sizeof(privateKey));
  }
  // If the second key is refused, the base already holds the first; the caller answers any failure
  // with ForgetKeys, which resets both.
  if (rc == 0 && (NvramStore::SetPublicKey(publicKey) != 0 || NvramStore::SetPrivateKey(privateKey) != 0)) rc = IPC_ERR;
  if (rc == 0) memcpy(privateKey_, privateKey, sizeof(privateKey_));
  // The stack copy is wiped on success and failure alike; only privateKey_ and the base keep the
  // key.
  explicit_bzero(privateKey, sizeof(privateKey));
  return rc;
}

void IPCNVRAM::ForgetKeys() {
  explicit_bzero(privateKey_, sizeof(privateKey_));
  NvramStore::SetPublicKey("");
  NvramStore::SetPrivateKey("");
  keysLoaded_ = false;
}

// The database pointer is used during this call only and is not kept by the store.
int32_t IPCNVRAM::Open(const char* path, IPCAPPCONTEXT* context) {
  return OpenWithDatabase(path, context != nullptr ? context->GetSqlContext() : nullptr);
}

// lock_ is held to the end, including the layout steps. It is not recursive, so everything called
// from here must use the NvramStore methods or the Locked variants; a public method of this class
// would deadlock.
int32_t IPCNVRAM::OpenWithDatabase(const char* path, IPCSqlite* database) {
  std::lock_guard<std::mutex> hold(lock_);
  // A start that failed after opening left the store open; the next start
  // opens it again.
  if (open_ && CloseLocked() != 0) return IPC_ERR;
  if (path == nullptr || NvramStore::Open(path) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCNVRAM:: Failed to open the store %s\n", path ? path : "(null)");
    return IPC_ERR;
  }
  open_ = true;
  // Loaded before Upgrade, because steps 0 and 1 ask keysLoaded_ whether they may run.
  keysLoaded_ = LoadKeyPair(path) == 0;
  if (!keysLoaded_) {
    // Protected values can be neither written nor read until the pair is
    // mended; everything else works.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCNVRAM:: No usable key pair for %s\n", path);
    ForgetKeys();
  }
  int32_t version = 0;
  if (NvramStore::GetInt(&version, IPCNVRAM_VERSION_KEY) != 0) version = 0;
  // Upgrade's result is not passed on: a store that stays at a lower version is still open and
  // usable, and the next open tries again. A file with a version above the current one is left as
  // it is.
  if (version < IPCNVRAM_LAYOUT_VERSION) Upgrade(path, database);
  // Must follow Upgrade, since step 0 leaves the migration table in force. With that table, new
  // passwords would match no write entry and the login keys no entry at all.
  NvramStore::SetCryptPatterns(&kProtectionSet);
  return 0;
}

// Runs the steps from the stored version up. A file at version 2 runs step 2, stores 3, runs step
// 3 and stores 4. If a step succeeds but its number cannot be stored, the step runs again at the
// next open, so every step must bear being repeated.
int32_t IPCNVRAM::Upgrade(const char* path, IPCSqlite* database) {
  int32_t version = 0;
  if (NvramStore::GetInt(&version, IPCNVRAM_VERSION_KEY) != 0 || version < 0) version = 0;
  for (int32_t step = version; step < IPCNVRAM_LAYOUT_VERSION; step++) {
    if (RunStep(step, path, database) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "IPCNVRAM:: Layout step %d not done, the store stays at version %d\n",
             step, step);
      return IPC_ERR;
    }
    if (NvramStore::SetInt(step + 1, IPCNVRAM_VERSION_KEY) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCNVRAM:: Failed to record layout version %d\n", step + 1);
      return IPC_ERR;
    }
  }
  return 0;
}

// Step n takes the file from version n to n + 1. A new step needs its case here and a higher
// IPCNVRAM_LAYOUT_VERSION, because Upgrade's loop stops at that number.
int32_t IPCNVRAM::RunStep(int32_t step, const char* path, IPCSqlite* database) {
  switch (step) {
    case 0:
      // Without the pair the old values would stay in clear under a
      // version that says they were encrypted.
      if (!keysLoaded_) return IPC_ERR;
      NvramStore::SetCryptPatterns(&kMigrationSet);
      NvramStore::MigrateEncryptedValues(&kMigrationSet);
      return 0;
    case 1:
      if (!FileNameHas(path, "dev.db")) return 0;
      // The rows hold user names and passwords, which GetStringLocked refuses without the key
      // pair, so the step waits for an open that has one.
      if (database == nullptr || !keysLoaded_) return IPC_ERR;
      return MigrateDeviceRows(database);
    case 2:
      if (!FileNameHas(path, "appconfig.db")) return 0;
      // The key pair is not asked for: this step reads only device and channel numbers from the
      // store.
      if (database == nullptr) return IPC_ERR;
      return CleanPreviewWindows(2, database);
    default:
      return 0;
  }
}

int32_t IPCNVRAM::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  return CloseLocked();
}

int32_t IPCNVRAM::CloseLocked() {
  if (!open_) return 0;
  ForgetKeys();
  int32_t rc = NvramStore::Close();
  // open_ stays true after a failed close, so a later Close or Open tries to close the file again.
  if (rc != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCNVRAM:: Failed to close the store\n");
    return IPC_ERR;
  }
  open_ = false;
  return 0;
}

bool IPCNVRAM::IsOpen() {
  std::lock_guard<std::mutex> hold(lock_);
  return open_;
}

int32_t IPCNVRAM::GetInt(int32_t* out, const char* key) {
  if (out == nullptr) return IPC_ERR;
  std::lock_guard<std::mutex> hold(lock_);
  return Status(NvramStore::GetInt(out, key));
}

int32_t IPCNVRAM::GetInt64(int64_t* out, const char* key) {
  if (out == nullptr) return IPC_ERR;
  std::lock_guard<std::mutex> hold(lock_);
  return Status(NvramStore::GetInt64(out, key));
}

int32_t IPCNVRAM::SetInt(int32_t value, const char* key) {
  std::lock_guard<std::mutex> hold(lock_);
  return Status(NvramStore::SetInt(value, key));
}

int32_t IPCNVRAM::SetInt64(int64_t value, const char* key) {
  std::lock_guard<std::mutex> hold(lock_);
  return Status(NvramStore::SetInt64(value, key));
}

int32_t IPCNVRAM::GetString(char* buffer, int32_t size, const char* key) {
  std::lock_guard<std::mutex> hold(lock_);
  return GetStringLocked(buffer, size, key);
}

// Expects lock_ to be held, as the composed key is state of the base. An unprotected key goes to
// the base's read; a protected one is fetched as stored and decrypted here, so that a failure
// gives -1 instead of the stored text. The caller's buffer is written only after a successful
// decrypt.
int32_t IPCNVRAM::GetStringLocked(char* buffer, int32_t size, const char* key) {
  if (buffer == nullptr || size <= 0 || NvramStore::ComposeKey(key) != 0) return IPC_ERR;
  const char* composed = NvramStore::GetComposedKey();
  if (!NvramStore::KeyMatches(composed, NVRAM_CRYPT_ON_READ)) return Status(NvramStore::GetString(buffer, size, key));
  char stored[QZSQLITE_TEXT_SIZE];
  // A cipher text always fits: a cut one could not decrypt anyway.
  if (QZSqlite::GetString(stored, sizeof(stored), composed, NvramStore::GetBackend()) != 0) return IPC_ERR;
  // One byte more than the largest plain text, for the terminator set below; n can equal
  // RSA_PLAIN_MAX.
  unsigned char plain[RSA_PLAIN_MAX + 1];
  int32_t n = -1;
  if (privateKey_[0] != '\0' && stored[0] != '\0') {
    n = RsaPrivateDecrypt(privateKey_, stored, static_cast<int32_t>(strlen(stored)), plain);
  }
  if (n <= 0 || n > RSA_PLAIN_MAX) {
    // Neither the key nor the value goes to the log: both can name the user.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCNVRAM:: A protected value does not decrypt; refused\n");
    explicit_bzero(plain, sizeof(plain));
    return IPC_ERR;
  }
  plain[n] = '\0';  // the terminator was encrypted too, but do not rely on it
  size_t length = strlen(reinterpret_cast<const char*>(plain));
  int32_t cut = 0;
  // With size 65, a text of 64 characters fits whole and returns 0; one of 70 is cut to 64
  // characters and returns 1.
  if (length + 1 > static_cast<size_t>(size)) {
    length = static_cast<size_t>(size) - 1;
    cut = 1;
  }
  memcpy(buffer, plain, length);
  buffer[length] = '\0';
  explicit_bzero(plain, sizeof(plain));
  return cut;
}

int32_t IPCNVRAM::SetString(const char* value, const char* key) {
  std::lock_guard<std::mutex> hold(lock_);
  return Status(NvramStore::SetString(value, key));
}

int32_t IPCNVRAM::DeleteByPrefix(const char* key) {
  std::lock_guard<std::mutex> hold(lock_);
  return Status(NvramStore::DeleteByPrefix(key));
}

int32_t IPCNVRAM::CountKeysWithPrefix(const char* key) {
  std::lock_guard<std::mutex> hold(lock_);
  // Returned without Status, since this is a count and not a result code.
  return NvramStore::CountKeysWithPrefix(key);
}

int32_t IPCNVRAM::CountKeysMatching(const char* key, const char* part) {
  std::lock_guard<std::mutex> hold(lock_);
  return NvramStore::CountKeysMatching(key, part);
}

// Goes through the public GetInt, which takes lock_; code that already holds the lock must read
// the key through NvramStore, as Upgrade does. A failed read also gives 0.
int32_t IPCNVRAM::GetLayoutVersion() {
  int32_t version = 0;
  return GetInt(&version, IPCNVRAM_VERSION_KEY) == 0 ? version : 0;
}
