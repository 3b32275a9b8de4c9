// The local work a cloud login cannot skip, for the login benchmark's second
// floor: the two durable commits of dev.db that the account's device-list
// load makes (the listed cloud devices with their capability and channel
// rows; then the devices whose authority came in, with their channels),
// made with raw SQLite on a copy of the engine's own dev.db, so the same rows
// go through the same journal and the same syncs (the library's defaults,
// which the engine keeps: a rollback journal and full syncs).
//
//   benchcloud::DurableCommits commits;
//   commits.Open(engineFolder + "/dev.db");   // after the engine's logins
//   int64_t ns = commits.Run();               // both commits; -1 on failure
#pragma once
#include <sqlite3.h>
#include <stdint.h>

#include <string>

#include "bench/bench_engine.h"
#include "bench/bench_latency.h"
#include "tests/kit/peers/whole_file.h"

namespace benchcloud {

class DurableCommits {
 public:
  DurableCommits() = default;
  DurableCommits(const DurableCommits&) = delete;
  DurableCommits& operator=(const DurableCommits&) = delete;
  ~DurableCommits() {
    if (db_ != nullptr) sqlite3_close(db_);
  }

  // A copy of the engine's dev.db (taken while no save of the engine runs)
  // in a folder of its own on the same file system. false when it cannot be
  // copied or opened, or holds no cloud device.
  bool Open(const std::string& engineDb) {
    std::string bytes;
    if (folder_.Path().empty() || !kit::ReadWholeFile(engineDb, &bytes) || bytes.empty()) return false;
    const std::string path = folder_.Path() + "/dev.db";
    if (!kit::WriteWholeFile(path, bytes)) return false;
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    return Rows("SELECT COUNT(*) FROM IPCDEVICE WHERE CloudDeviceID <> ''") > 0;
  }

  // Both commits, each one transaction rewriting its rows as they are; the
  // time in ns, -1 when a statement failed.
  int64_t Run() {
    static const char kListSave[] =
        "BEGIN;"
        "INSERT OR REPLACE INTO IPCDEVICE SELECT * FROM IPCDEVICE WHERE CloudDeviceID <> '';"
        "INSERT OR REPLACE INTO IPCDeviceCapability SELECT * FROM IPCDeviceCapability;"
        "INSERT OR REPLACE INTO IPCChannelInfo SELECT * FROM IPCChannelInfo;"
        "COMMIT;";
    static const char kAuthoritySave[] =
        "BEGIN;"
        "INSERT OR REPLACE INTO IPCDEVICE SELECT * FROM IPCDEVICE WHERE CloudDeviceID <> '';"
        "INSERT OR REPLACE INTO IPCChannelInfo SELECT * FROM IPCChannelInfo;"
        "COMMIT;";
    int64_t t0 = benchlat::NowNs();
    if (sqlite3_exec(db_, kListSave, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, kAuthoritySave, nullptr, nullptr, nullptr) != SQLITE_OK) {
      return -1;
    }
    return benchlat::NowNs() - t0;
  }

 private:
  int64_t Rows(const char* sql) {
    sqlite3_stmt* st = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return n;
  }

  benchkit::Folder folder_{"orvex-login-floor"};
  sqlite3* db_ = nullptr;
};

}  // namespace benchcloud
