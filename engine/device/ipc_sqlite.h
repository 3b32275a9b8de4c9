// IPCSqlite: the engine's handle on the app database dev.db.
//
// One SQLite file in the data folder, brought to layout 15 (user_version)
// by numbered upgrade steps when opened. Every statement runs under one
// fast (non-recursive) SQLite mutex, and every value reaches SQLite as a
// bound parameter: no outside text ever becomes SQL.
//
// Writes of several rows run in one transaction that is all or nothing: a
// failing statement rolls the whole write back and the operation returns
// -1, so a caller is never told that a list was saved when part of it was
// not. Account passwords and tokens are never written (their columns are
// written empty and ignored on reading); a device's user name and password
// are written sealed under the key file beside dev.db (ipc_device_secret.h),
// never in clear. The devices' pinned TLS keys live in a file of their own
// beside it too (device_pin_store.h): a device's pin goes when its rows do.
//
// Results: 0 done, -1 failure, unless an operation says otherwise.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/device/device_pin_store.h"
#include "engine/device/ipc_device_secret.h"
#include "engine/device/ipc_sqlite_records.h"
#include "engine/device/ipc_sqlite_statement_cache.h"

struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;
class IPCAPPCONTEXT;
class IPCDEVICE;
class IPCDEVICELIST;
class IPCGroupTreeNode;
struct IPCPRESET_s;

#define IPCSQLITE_LAYOUT_VERSION 15

// Results of IPCSqlite::Open. A refused file is left as it is (not one byte
// written) and the reason, with the file's path, is in the shipped log.
enum IPCSqliteOpenResult : int32_t {
  IPCSQLITE_OPENED_READ_ONLY = 1,  // opened for reading: every save will fail
  IPCSQLITE_OPENED = 0,
  IPCSQLITE_OPEN_FAILED = -1,      // cannot be opened or read (not a database, locked)
  IPCSQLITE_OPEN_FOREIGN = -2,     // another application's tables: none of ours, or ours without their keys
  IPCSQLITE_OPEN_NEWER = -3,       // a layout above IPCSQLITE_LAYOUT_VERSION
};

// One result row: column names and values as texts (NULL is a null text).
struct IPCSqliteRow {
  int32_t count;
  const char* const* names;
  const char* const* values;
  const int32_t* lengths;  // bytes of each value
  // The value of the named column, null when absent or NULL.
  const char* Get(const char* name, int32_t* length = nullptr) const;
  bool Has(const char* name) const;
  // The named column read as a decimal number, 0 when absent or NULL.
  int64_t Number(const char* name) const;
};
// A row reader returns 0 to go on.
typedef int32_t (*IPCSqliteRowReader)(void* context, const IPCSqliteRow& row);

// A value bound to a statement parameter.
struct IPCSqliteArg {
  enum Kind { kNull, kInt, kReal, kText, kBlob } kind;
  int64_t i;
  double d;
  const void* p;
  int32_t n;
  static IPCSqliteArg Int(int64_t v) { return {kInt, v, 0, nullptr, 0}; }
  static IPCSqliteArg Real(double v) { return {kReal, 0, v, nullptr, 0}; }
  static IPCSqliteArg Text(const char* v) { return {v != nullptr ? kText : kNull, 0, 0, v, -1}; }
  static IPCSqliteArg Text(const std::string& v) { return {kText, 0, 0, v.data(), static_cast<int32_t>(v.size())}; }
  static IPCSqliteArg Blob(const void* v, int32_t n) { return {kBlob, 0, 0, v, n}; }
  static IPCSqliteArg Null() { return {kNull, 0, 0, nullptr, 0}; }
};
typedef std::initializer_list<IPCSqliteArg> IPCSqliteArgs;

class IPCSqlite {
 public:
  IPCSqlite()
      : db(nullptr), mutex(nullptr), context(nullptr), upgradeFlag(0), readOnly(false),
        pins(std::make_shared<DevicePinStore>()) {}
  // Closing is the owner's call (Close); destruction changes nothing.
  ~IPCSqlite() {}
  IPCSqlite(const IPCSqlite&) = delete;
  IPCSqlite& operator=(const IPCSqlite&) = delete;

  // ---- Connection and layout ----
  int32_t SetContext(IPCAPPCONTEXT* owner);
  // The preset folder ("%s/preset/" of the data folder) that upgrade step 1
  // renames preset pictures in; set by the owning context before Open.
  void SetPresetFolder(const char* folder);
  // Opens or creates the file (a path of any length), creates the missing
  // tables, makes the mutex and upgrades the layout: an IPCSqliteOpenResult.
  // A file that can only be read is opened as it is (no table made, no
  // upgrade) and gives IPCSQLITE_OPENED_READ_ONLY.
  [[nodiscard]] int32_t Open(const char* path);
  // -1 when SQLite refuses (a statement left open); the object stays open.
  int32_t Close();
  bool IsReadOnly() const { return readOnly; }
  // The file a connection is on, for log lines ("" when unknown).
  static const char* FileNameOf(sqlite3* handle);
  int32_t TakeUpgradeFlag(int32_t* out);
  int32_t UpgradeSchema();
  static int32_t ReadUserVersion(void* context, const IPCSqliteRow& row);
  bool IsOpen() const { return db != nullptr && mutex != nullptr; }

  // ---- Devices, capabilities, channels ----
  // Each save is one transaction. SaveDeviceListWhole writes the three
  // tables of a list save together, SaveDeviceDetails the capability and
  // channel tables together: all of it or, on any failure, none.
  int32_t SaveDeviceListWhole(IPCDEVICELIST* list);
  int32_t SaveDeviceDetails(IPCDEVICELIST* list);
  // The rows of devices (some records of a list) with the capability and
  // channel rows of the whole list, in one transaction.
  int32_t SaveDevicesWithDetails(IPCDEVICELIST* devices, IPCDEVICELIST* list);
  int32_t SaveDeviceList(IPCDEVICELIST* list);
  int32_t LoadDeviceList(IPCDEVICELIST* list);
  int32_t SaveDeviceCapability(IPCDEVICELIST* list);
  int32_t LoadDeviceCapability(IPCDEVICELIST* list);
  int32_t SaveChannelInfo(IPCDEVICELIST* list);
  int32_t LoadChannelInfo(IPCDEVICELIST* list);
  // The device's rows in the three tables, in one transaction
  // (ipc_sqlite_device_delete.cpp). 0 or the failed statement's code.
  int32_t DeleteDeviceRows(int64_t deviceId);
  // context: a DeviceRowContext (the list and the database's seals).
  static int32_t ReadDeviceRow(void* context, const IPCSqliteRow& row);
  struct DeviceRowContext {
    IPCDEVICELIST* list;
    IPCDeviceSecrets* secrets;
  };
  // The seals of the device credentials; their key file is the one beside
  // the file Open was given, until SetKeyPath names another.
  IPCDeviceSecrets* Secrets() { return &secrets; }
  // The pinned keys of the devices, in the file beside the one Open was
  // given; shared with the request objects that check the keys, so it
  // outlives a closed database while a connection still uses it.
  std::shared_ptr<DevicePinStore> DevicePins() const { return pins; }
  static int32_t ReadDeviceCapabilityRow(void* context, const IPCSqliteRow& row);
  static int32_t ReadChannelInfoRow(void* context, const IPCSqliteRow& row);

  // ---- Group trees ----
  int32_t LoadGroupTree(IPCGroupTreeNode* root, int32_t listType);
  int32_t SaveGroupTree(IPCGroupTreeNode* root, int32_t listType, int32_t merge);
  int32_t RenameGroup(IPCGroupTreeNode* node, int32_t listType);
  int32_t MergeGroupTree(IPCGroupTreeNode* node, IPCGroupTreeNode* stored, int32_t listType);
  int32_t LoadGroupChildren(IPCGroupTreeNode* node, int32_t listType);
  // Inside the caller's lock and transaction.
  int32_t DeleteGroupChildren(const char* parentId, int32_t listType);
  int32_t InsertGroupChildren(IPCGroupTreeNode* node, int32_t listType);
  static int32_t ReadGroupRow(void* context, const IPCSqliteRow& row);
  static int32_t ReadGroupRowForDelete(void* context, const IPCSqliteRow& row);

  // ---- Accounts ----
  int32_t AddUserAccount(const UserAccountRecord* record);
  int32_t UpdateUserAccount(const UserAccountRecord* record);
  int32_t SaveUserAccount(const QZArrayList<UserAccountRecord>* added, const std::vector<std::string>* deleted,
                          const QZArrayList<UserAccountRecord>* updated);
  int32_t SetUserAccountVms(const UserAccountRecord* record);
  int32_t DeleteUserAccount(const char* account);
  int32_t LoadUserAccounts(QZArrayList<UserAccountRecord>* list);
  int32_t LoadLastCloudAccount(QZArrayList<UserAccountRecord>* list);
  int32_t LoadLastLocalAccount(QZArrayList<UserAccountRecord>* list);
  int32_t CountUserAccounts(int32_t* count);
  int32_t AddSystemUserAccount(const char* name);
  int32_t UpdateSystemUserPassword(const char* name);
  int32_t DeleteSystemUserAccount(const char* name);
  int32_t LoadSystemUserAccounts(SystemUserAccountRecord* record);
  static int32_t ReadUserAccountRow(void* context, const IPCSqliteRow& row);
  static int32_t ReadSystemUserAccountRow(void* context, const IPCSqliteRow& row);

  // ---- Friends and shares ----
  int32_t CountSharedIds(int32_t* count, const char* owner);
  // Reads at most capacity rows into entries.
  int32_t LoadSharedIds(SharedIdEntry* entries, int32_t capacity, int32_t* count, const char* owner);
  int32_t DeleteSharedId(const SharedIdEntry* entries, int32_t count, const char* owner);
  int32_t SaveSharerInfo(const QZArrayList<IPCShareInfo>* list);
  int32_t LoadSharerInfo(QZArrayList<IPCShareInfo>* list);
  // Inside the caller's lock: 1 for an empty user, else 0 or -1.
  int32_t DeleteSharerInfo(const char* user);
  static int32_t ReadSharedIdRow(void* context, const IPCSqliteRow& row);
  static int32_t ReadSharerInfoRow(void* context, const IPCSqliteRow& row);

  // ---- Presets and service addresses ----
  int32_t SavePresetOrder(const QZArrayList<IPCPRESET_s>* list, int64_t deviceId, int32_t channelId);
  int32_t LoadPresetOrder(QZArrayList<IPCPRESET_s>* list, int64_t deviceId, int32_t channelId);
  int32_t DeletePreset(int32_t presetId, int64_t deviceId, int32_t channelId);
  int32_t CountPresetOrders(int32_t* count);
  // Reads at most capacity rows.
  int32_t LoadPresetOrderRows(PresetOrderRow* rows, int32_t capacity, int32_t* count);
  static int32_t ReadPresetRow(void* context, const IPCSqliteRow& row);
  int32_t SaveServiceURLs(const ServiceUrlTable* table);
  int32_t LoadServiceURLs(ServiceUrlTable* table);
  static int32_t ReadServiceURLRow(void* context, const IPCSqliteRow& row);

  // ---- Downloads, local album, messages ----
  int32_t AddEvidenceDownloadTask(EvidenceDownloadTaskInfo* record);
  int32_t AddVideoDownloadTask(VideoDownloadTaskInfo* record);
  int32_t AddDownloadedFile(DownloadTaskRecord* record);
  int32_t DeleteDownloadTask(int32_t id);
  int32_t DeleteDownloadedFile(int32_t id);
  int32_t DeleteDownloadedFilesOfAccount(const char* account);
  int32_t LoadDownloadTasks(std::vector<IPCDownloadTaskInfo>* list, const char* account);
  int32_t LoadEvidenceDownloadTask(int32_t id, EvidenceDownloadTaskInfo* record);
  int32_t LoadVideoDownloadTask(int32_t id, VideoDownloadTaskInfo* record);
  int32_t LoadDownloadedFiles(std::vector<DownloadTaskRecord>* list, const char* account, int32_t page,
                              int32_t pageSize, int32_t descending);
  int32_t CountDownloadedFiles(int32_t* count, const char* account);
  int32_t DeleteLocalAlbumEntries(const QZArrayList<IPCLocalAlbumEntry>* entries);
  int32_t LoadLocalAlbum(void* readerContext);
  int32_t SetMessageImagePath(int64_t messageId, const char* imagePath);
  static int32_t ReadMessageRow(void* context, const IPCSqliteRow& row);
  static int32_t ReadLocalAlbumRow(void* context, const IPCSqliteRow& row);

  // ---- Generic ----
  // The caller's own query under the mutex; the reader's context is the
  // block of the three words. Values belong in args, never in the text.
  int32_t ExecWithReader(void* word0, void* word1, const char* sql, IPCSqliteRowReader reader, void* word2,
                         IPCSqliteArgs args = {});
  static int32_t ReadCount(void* context, const IPCSqliteRow& row);
  static int32_t ReadLastInsertRowId(void* context, const IPCSqliteRow& row);

  // ---- Statement helpers (the caller holds the mutex where it must) ----
  int32_t Exec(const char* sql, IPCSqliteArgs args = {});
  int32_t Query(const char* sql, IPCSqliteArgs args, IPCSqliteRowReader reader, void* readerContext);
  // Query under the mutex; -1 while the database is not open.
  int32_t LockedQuery(const char* sql, IPCSqliteArgs args, IPCSqliteRowReader reader, void* readerContext);
  void Lock();
  void Unlock();
  // Runs body between "begin" and "commit" under the mutex; any failure
  // (body non-zero, or the commit) rolls back and gives -1. Inside a
  // transaction already open (a new file's set-up, one transaction for all
  // its tables and layout steps) the body is a savepoint of it, so a
  // failure still undoes the body's writes only.
  template <class Body>
  int32_t Transaction(Body body) {
    if (!IsOpen()) return -1;
    Lock();
    const bool nested = InTransaction();
    int32_t rc = Exec(nested ? "savepoint body" : "begin");
    if (rc == 0) rc = body() == 0 ? 0 : -1;
    rc = nested ? FinishSavepoint(rc) : Finish(rc);
    Unlock();
    return rc;
  }
  sqlite3* Handle() const { return db; }

 private:
  int32_t Finish(int32_t rc);
  int32_t CheckFile(const char* path);
  int32_t CheckOwnTableKeys(const char** table);
  // The rows of one table for a list, inside the caller's transaction.
  // removed gets the ids whose device row went (the device is in no stored
  // list any more).
  int32_t WriteDeviceRows(IPCDEVICELIST* list, std::vector<int64_t>* removed);
  // After the rows went for good: the devices' pins go too.
  void DropPins(const std::vector<int64_t>& deviceIds);
  int32_t WriteCapabilityRows(IPCDEVICELIST* list);
  int32_t WriteChannelRows(IPCDEVICELIST* list);
  int32_t ReadFileNumber(const char* sql, IPCSqliteRowReader reader, int32_t* out);
  bool InTransaction() const;
  int32_t FinishSavepoint(int32_t rc);
  // No table and layout 0: a file made by this open.
  bool IsNewFile();
  int32_t CreateTables();
  int32_t CreateTableSet();
  void RunUpgradeStep(int32_t step);
  int32_t MigratePresets();
  int32_t RenamePresetFiles();
  int32_t RelayChannelsHidden(int32_t half);
  int32_t MergeDeviceOrder();
  int32_t RebuildDeviceGroup();
  int32_t InsertGroupRows(IPCGroupTreeNode* node, int32_t listType, bool withUser);
  int32_t DeleteGroupRows(const char* parentId, int32_t listType, bool withUser);
  bool GroupTableHasUser();
  int32_t AddDownloadTask(IPCDownloadTaskInfo* record, const char* detailSql, IPCSqliteArgs detailArgs);

  sqlite3* db;
  sqlite3_mutex* mutex;
  IPCAPPCONTEXT* context;
  int32_t upgradeFlag;
  bool readOnly;
  std::string presetFolder;
  IPCDeviceSecrets secrets;
  std::shared_ptr<DevicePinStore> pins;
  // The connection's prepared statements between uses; emptied before the
  // connection closes.
  IPCSqliteStatementCache statements;
  friend class IPCSqliteStatement;
};

// A prepared statement reused across rows: bind, step, reset. It comes from
// the connection's cache of statements of the same text when one is idle,
// and goes back to it when done.
class IPCSqliteStatement {
 public:
  IPCSqliteStatement(IPCSqlite* sql, const char* text);
  ~IPCSqliteStatement();
  IPCSqliteStatement(const IPCSqliteStatement&) = delete;
  IPCSqliteStatement& operator=(const IPCSqliteStatement&) = delete;
  bool Ok() const { return stmt_ != nullptr; }
  // Binds the values from parameter 1, runs the statement to its end
  // (handing each row to the reader when given) and resets it. 0 or -1.
  int32_t Run(IPCSqliteArgs args, IPCSqliteRowReader reader = nullptr, void* readerContext = nullptr);
  int32_t Run(const std::vector<IPCSqliteArg>& args, IPCSqliteRowReader reader = nullptr, void* readerContext = nullptr);

 private:
  int32_t RunArray(const IPCSqliteArg* args, size_t n, IPCSqliteRowReader reader, void* readerContext);
  IPCSqlite* sql_;
  const char* text_;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};
