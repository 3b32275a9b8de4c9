// IPCSqlite: opening and closing dev.db, and what a file must be before
// anything is written into it.
//
// A file is looked at before the first write: one that SQLite cannot read
// (not a database, locked), one of another application (tables, none of
// them ours, or a table of one of our names without its key columns) or
// one of a newer layout is refused and left as it is, with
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
// The key columns each of those tables has had in every layout. A file that
// holds a table of one of our names without them is another application's
// (a name alone is easily shared), and every write would go to a table we
// do not know: ALTER TABLE on it, new tables beside it, a new layout number.
struct OwnTableKeys {
  const char* table;
  int32_t keyCount;
  const char* keys[5];
};
const OwnTableKeys kOwnTableKeys[] = {
    {"IPCSERVICEMESSAGE", 1, {"ID"}},
    {"IPCMESSAGE", 1, {"ID"}},
    {"IPCMESSAGEOPERATE", 1, {"ID"}},
    {"IPCSHAREDID", 2, {"OwnerKorvatID", "SharerKorvatID"}},
    {"IPCDEVICE", 1, {"DeviceID"}},
    {"IPCDEVICEGROUP", 5, {"ListType", "DeviceID", "ChannelID", "GroupID", "ParentGroupID"}},
    {"IPCLOCALALBUM", 1, {"Name"}},
    {"IPCUSERACCOUNT", 1, {"Account"}},
    {"SYSTEMUSERACCOUNT", 1, {"SystemUsername"}},
    {"IPCDOWNLOADLIST", 1, {"FilePath"}},
    {"IPCDeviceCapability", 1, {"DeviceID"}},
    {"IPCChannelInfo", 2, {"DeviceID", "ChannelID"}},
    {"IPCSharerInfo", 1, {"ShareID"}},
    {"ServiceURL", 1, {"Service"}},
    {"IPCDOWNLOADEDFILEINFO", 1, {"ID"}},
    {"IPCDOWNLOADTASKINFO", 1, {"ID"}},
    {"IPCEVIDENCEDOWNLOADTASKINFO", 1, {"ID"}},
    {"IPCVIDEODOWNLOADTASKINFO", 1, {"ID"}},
    {"IPCPRESETORDER", 3, {"DeviceID", "ChannelID", "PresetID"}},
    {"IPCPRESET", 3, {"DeviceID", "ChannelID", "PresetID"}},
    {"IPCDEVICEORDER", 2, {"DeviceID", "GroupID"}},
    {"QZNVRAM", 1, {"QZKEY"}},
};
const int32_t kOwnTableKeysCount = static_cast<int32_t>(sizeof(kOwnTableKeys) / sizeof(kOwnTableKeys[0]));
const char kTableExistsSql[] =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE";
const char kColumnExistsSql[] = "SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE";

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

// 0 when every table of ours the file holds has its key columns; else -1
// with the first table that lacks one, or SQLite's failure, in *table.
int32_t IPCSqlite::CheckOwnTableKeys(const char** table) {
  *table = nullptr;
  IPCSqliteStatement exists(this, kTableExistsSql);
  IPCSqliteStatement column(this, kColumnExistsSql);
  if (!exists.Ok() || !column.Ok()) return -1;
  for (int32_t i = 0; i < kOwnTableKeysCount; i++) {
    const OwnTableKeys& t = kOwnTableKeys[i];
    int32_t present = 0;
    if (exists.Run({IPCSqliteArg::Text(t.table)}, ReadCount, &present) != 0) return -1;
    if (present == 0) continue;
    for (int32_t k = 0; k < t.keyCount; k++) {
      int32_t found = 0;
      if (column.Run({IPCSqliteArg::Text(t.table), IPCSqliteArg::Text(t.keys[k])}, ReadCount, &found) != 0) return -1;
      if (found == 0) {
        *table = t.table;
        return -1;
      }
    }
  }
  return 0;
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
  // A newer version's layout may have changed the key columns it keeps: it
  // is judged by its layout number alone, and left as it is either way.
  if (version > IPCSQLITE_LAYOUT_VERSION) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "IPCSqlite:: %s has layout %d, newer than this version's %d: left as it is\n", path, version,
           IPCSQLITE_LAYOUT_VERSION);
    return IPCSQLITE_OPEN_NEWER;
  }
  const char* foreign = nullptr;
  if (CheckOwnTableKeys(&foreign) != 0) {
    if (foreign == nullptr) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: cannot read %s: %s\n", path, sqlite3_errmsg(db));
      return IPCSQLITE_OPEN_FAILED;
    }
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "IPCSqlite:: %s holds another application's tables (%s without its key columns), not the device store: "
           "left as it is\n",
           path, foreign);
    return IPCSQLITE_OPEN_FOREIGN;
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
    statements.Clear();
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
    statements.Clear();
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
