// Helpers for the dev.db tests: a database in a temporary folder, raw SQL on
// a second connection, and column and row reads by plain SQLite.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/device/ipc_sqlite.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"

namespace dbkit {

// Raw SQL against a file, outside IPCSqlite: fixtures and checks.
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "open " << path;
  }
  ~RawDb() { sqlite3_close(db_); }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
  }
  // The rows of a query, each column as text ("NULL" for NULL).
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
      return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(st); c++) {
        const unsigned char* t = sqlite3_column_text(st, c);
        row.push_back(t != nullptr ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, c))
                                   : std::string("NULL"));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    return rows;
  }
  std::string One(const std::string& sql) {
    auto rows = Rows(sql);
    return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
  }
  std::vector<std::string> Columns(const std::string& table) {
    std::vector<std::string> names;
    for (auto& row : Rows("PRAGMA table_info(" + table + ")")) names.push_back(row[1]);
    return names;
  }
  bool HasTable(const std::string& table) {
    return One("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'") == "1";
  }

 private:
  sqlite3* db_ = nullptr;
};

// An opened IPCSqlite on dev.db in a fresh folder, closed at the end.
struct OpenDb {
  kit::TempDir dir{"orvex-devdb-"};
  std::string path = dir.Path() + "/dev.db";
  IPCSqlite sql;
  OpenDb() { EXPECT_EQ(0, sql.Open(path.c_str())); }
  ~OpenDb() { EXPECT_EQ(0, sql.Close()); }
};

// Opens path (a new file gets the current layout), runs body on it and
// closes it again: a file the test then changes by hand or opens anew.
// Callers wrap it in ASSERT_NO_FATAL_FAILURE.
inline void WithDb(const std::string& path, const std::function<void(IPCSqlite&)>& body = nullptr) {
  IPCSqlite sql;
  ASSERT_EQ(0, sql.Open(path.c_str()));
  if (body) body(sql);
  ASSERT_EQ(0, sql.Close());
}

}  // namespace dbkit
