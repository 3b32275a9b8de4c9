// IPCSqlite: opening and closing dev.db, and what a file must be before
// anything is written into it.
//
// A file is looked at before the first write: one that SQLite cannot read
// (not a database, locked), one of another application (tables, none of
// them ours) or one of a newer layout is refused and left as it is, with
// the reason and the file's path in the shipped log. A file that can only
// be read is opened for reading and reported: the stored devices still
// show, and every save fails (and is logged).
#include <sqlite3.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_charset.h"

namespace {

// Every table any layout of dev.db has held, the old ones of the upgrade
// steps and the key-value store's (older versions kept device rows there)
// too: a file holding one of them is ours.
const char kOwnTablesSql[] =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name COLLATE NOCASE IN ("
    "'IPCSERVICEMESSAGE', 'IPCMESSAGE', 'IPCMESSAGEOPERATE', 'IPCSHAREDID', 'IPCDEVICE', 'IPCDEVICEGROUP', "
    "'IPCLOCALALBUM', 'IPCUSERACCOUNT', 'SYSTEMUSERACCOUNT', 'IPCDOWNLOADLIST', 'IPCDeviceCapability', "
    "'IPCChannelInfo', 'IPCSharerInfo', 'ServiceURL', 'IPCDOWNLOADEDFILEINFO', 'IPCDOWNLOADTASKINFO', "
    "'IPCEVIDENCEDOWNLOADTASKINFO', 'IPCVIDEODOWNLOADTASKINFO', 'IPCPRESETORDER', 'IPCPRESET', 'IPCDEVICEORDER', "
    "'QZNVRAM')";
// SQLite's own tables (sqlite_sequence, sqlite_stat1) say nothing of the owner.
const char kAllTablesSql[] =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";

}  // namespace

// One count or the layout version of the file; SQLite's reason on failure.
int32_t IPCSqlite::ReadFileNumber(const char* sql, IPCSqliteRowReader reader, int32_t* out) {
  *out = 0;
  IPCSqliteStatement st(this, sql);
  if (!st.Ok()) return -1;
  return st.Run({}, reader, out);
}

int32_t IPCSqlite::CheckFile(const char* path) {
  int32_t all = 0, own = 0, version = 0;
  // The first read of the file: where SQLite finds it is no database or
  // another process holds it locked.
  if (ReadFileNumber(kAllTablesSql, ReadCount, &all) != 0 || ReadFileNumber(kOwnTablesSql, ReadCount, &own) != 0 ||
      ReadFileNumber("PRAGMA user_version", ReadUserVersion, &version) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: cannot read %s: %s\n", path, sqlite3_errmsg(db));
    return IPCSQLITE_OPEN_FAILED;
  }
  if (all > 0 && own == 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "IPCSqlite:: %s holds another application's tables, not the device store: left as it is\n", path);
    return IPCSQLITE_OPEN_FOREIGN;
  }
  if (version > IPCSQLITE_LAYOUT_VERSION) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "IPCSqlite:: %s has layout %d, newer than this version's %d: left as it is\n", path, version,
           IPCSQLITE_LAYOUT_VERSION);
    return IPCSQLITE_OPEN_NEWER;
  }
  return 0;
}

int32_t IPCSqlite::Open(const char* path) {
  if (path == nullptr) return IPCSQLITE_OPEN_FAILED;
  if (db != nullptr) Close();  // an earlier open that failed half-way
  readOnly = false;
  // A home folder can be long: the UTF-8 path gets the room it needs
  // (a code-page text grows at most three times).
  std::vector<char> utf8(strlen(path) * 3 + 1, '\0');
  if (FileApiTextToUtf8(path, utf8.data(), utf8.size()) == 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "can't open database: %s\n", "the path cannot be converted");
    return IPCSQLITE_OPEN_FAILED;
  }
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(utf8.data(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "can't open database: %s: %s\n", utf8.data(),
           handle != nullptr ? sqlite3_errmsg(handle) : "out of memory");
    sqlite3_close(handle);
    return IPCSQLITE_OPEN_FAILED;
  }
  db = handle;
  // The key of the sealed device credentials lives beside the file.
  secrets.SetKeyPath(IPCDeviceSecrets::KeyPathBeside(utf8.data()));
  pins->SetPath(DevicePinStore::PathBeside(utf8.data()));
  int32_t rc = CheckFile(utf8.data());
  if (rc != 0) {
    sqlite3_close(db);
    db = nullptr;
    return rc;
  }
  // SQLite opens a file it may not write for reading, without a word.
  readOnly = sqlite3_db_readonly(db, "main") == 1;
  if (readOnly) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "IPCSqlite:: %s can only be read: the stored devices are read, nothing will be saved\n", utf8.data());
  } else if (CreateTables() != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: cannot make the tables of %s: %s\n", utf8.data(),
           sqlite3_errmsg(db));
    return IPCSQLITE_OPEN_FAILED;
  }
  mutex = sqlite3_mutex_alloc(SQLITE_MUTEX_FAST);
  if (mutex == nullptr) return IPCSQLITE_OPEN_FAILED;
  if (!readOnly) UpgradeSchema();
  return readOnly ? IPCSQLITE_OPENED_READ_ONLY : 0;
}

int32_t IPCSqlite::Close() {
  if (db != nullptr) {
    if (sqlite3_close(db) != SQLITE_OK) return -1;
    db = nullptr;
  }
  if (mutex != nullptr) {
    sqlite3_mutex_free(mutex);
    mutex = nullptr;
  }
  readOnly = false;
  secrets.Forget();
  return 0;
}
