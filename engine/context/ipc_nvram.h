// IPCNVRAM: the engine's key-value store files over NvramStore: the app
// configuration (appconfig.db) and the device rows that earlier versions
// kept in the store table of dev.db.
//
// Open hands the store the installation's RSA key pair and the table of
// keys whose values are kept encrypted (device user names and passwords,
// the cloud login, Wi-Fi passwords, the biz token), then brings the file to
// layout version 4 through one-time steps:
//   0  re-encrypts the user names and passwords of the old device rows;
//   1  (dev.db) moves the old rows "Online/Dev%d" and "Offline/Dev%d" into
//      the app database;
//   2  (appconfig.db) removes recorder preview windows saved without a
//      channel;
//   3  nothing.
// "/APPNVRAMVersion" holds the number of steps done and is written after
// each step that succeeded. A step that cannot be done now (no key pair, no
// app database to move rows to, a failed database write) stops the climb:
// the version stays below it and the step runs again at the next open, so
// nothing it would move is dropped. A step meant for the other file counts
// as done. Old rows leave the store only after the app database has taken
// them.
//
// Protected values: written as the Base64 RSA cipher text of the value; a
// stored value that does not decrypt with the private key is refused with
// -1, never handed out as stored (it is cipher text under another key, or
// text that should never have been kept in clear).
//
// Every operation holds the store's lock, so the shell's thread and the
// tasks' threads may share one store (the composed key inside NvramStore
// is shared state). Results: 0 done, -1 failure or key not stored; reads
// that had to cut a text return 1.
#pragma once
#include <stdint.h>

#include <mutex>
#include <vector>

#include "vms-libs/runtime/nvram_key_pair.h"
#include "vms-libs/runtime/nvram_store.h"

class IPCAPPCONTEXT;
class IPCDEVICE;
class IPCDEVICELIST;
class IPCSqlite;

#define IPCNVRAM_LAYOUT_VERSION 4
#define IPCNVRAM_VERSION_KEY "/APPNVRAMVersion"
#define IPCNVRAM_PREVIEW_WINDOWS 64

class IPCNVRAM : protected NvramStore {
 public:
  IPCNVRAM();
  ~IPCNVRAM();
  IPCNVRAM(const IPCNVRAM&) = delete;
  IPCNVRAM& operator=(const IPCNVRAM&) = delete;

  // The deployment's key pair (PEM texts or bare Base64 bodies) for every
  // store the process opens from then on. With both texts empty (the
  // default) each data folder keeps its own pair (NvramKeyPairResolve).
  // -1 (nothing changes) when a text does not fit.
  static int32_t SetKeyPair(const char* publicKey, const char* privateKey);

  // Opens the file (again, when it is open) and runs the steps it still
  // needs. The steps that read or write the app database use the context's
  // (GetSqlContext, open before this); a null context leaves them for a
  // later open. 0, or -1 when the file cannot be opened.
  [[nodiscard]] int32_t Open(const char* path, IPCAPPCONTEXT* context);
  // The same with the app database itself (null: none).
  [[nodiscard]] int32_t OpenWithDatabase(const char* path, IPCSqlite* database);
  int32_t Close();
  bool IsOpen();

  // Single keys; a key starting with "/" is absolute.
  int32_t GetInt(int32_t* out, const char* key);
  int32_t GetInt64(int64_t* out, const char* key);
  int32_t SetInt(int32_t value, const char* key);
  int32_t SetInt64(int64_t value, const char* key);
  int32_t GetString(char* buffer, int32_t size, const char* key);
  int32_t SetString(const char* value, const char* key);
  // The key and every key below it ("key/..."), never a sibling that only
  // continues its text.
  int32_t DeleteByPrefix(const char* key);
  int32_t CountKeysWithPrefix(const char* key);
  int32_t CountKeysMatching(const char* key, const char* part);
  // The stored layout version (0 when none is stored).
  int32_t GetLayoutVersion();

  // ---- Migration steps ----
  // Open runs them holding the lock; called on their own they must not
  // overlap other calls on the store.
  // Step 1: the old rows of both lists into the app database. 0 when the
  // database took them (or there were none), else -1.
  int32_t MigrateDeviceRows(IPCSqlite* database);
  // Reads the rows of one list (online 1: "Online/Dev%d", list type 0;
  // online 0: "Offline/Dev%d", list type 1) into list; the indexes of rows
  // read whole go to moved. -1 when a row failed, else 0.
  int32_t ReadDeviceRows(IPCDEVICELIST* list, int32_t online, std::vector<int32_t>* moved);
  // One row into device; the ORed read results (0 when all were read).
  int32_t ReadDeviceRow(IPCDEVICE* device, int32_t online, int32_t row);
  // Step 2: drops recorder preview windows without a usable channel. 0, or
  // -1 when the devices cannot be loaded.
  int32_t CleanPreviewWindows(int32_t step, IPCSqlite* database);
  int32_t Reserved() { return 0; }

  // The tables: the protection table in force after opening (16 entries)
  // and the table of step 0 (4 list entries).
  static const NvramCryptPatternSet* ProtectionTable();
  static const NvramCryptPatternSet* MigrationTable();

 private:
  int32_t GetStringLocked(char* buffer, int32_t size, const char* key);
  int32_t CloseLocked();
  int32_t LoadKeyPair(const char* path);
  int32_t RunStep(int32_t step, const char* path, IPCSqlite* database);
  int32_t Upgrade(const char* path, IPCSqlite* database);
  void ForgetKeys();

  std::mutex lock_;
  bool open_ = false;
  bool keysLoaded_ = false;
  // The private key, kept for the strict reads of protected values (the
  // base keeps its own copy private).
  char privateKey_[NVRAM_PRIVATE_KEY_SIZE];
};
