// The dev.db connection's kept statements: a text run again reuses its
// statement instead of preparing a new one, the cache stays within its
// bound, a nested user of the same text gets a statement of its own, a kept
// statement follows a changed table and recovers from a failed step, and
// the connection still closes with statements kept.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/device/ipc_sqlite.h"
#include "engine/device/ipc_sqlite_statement_cache.h"
#include "tests/engine/device/ipc_sqlite_kit.h"

namespace {

// Statements that exist on the connection (kept or in use).
int32_t StatementsOn(sqlite3* db) {
  int32_t n = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr; s = sqlite3_next_stmt(db, s)) ++n;
  return n;
}

int32_t CountRows(void* context, const IPCSqliteRow& row) {
  *static_cast<int64_t*>(context) = row.Number("n");
  return 0;
}

int32_t CountColumns(void* context, const IPCSqliteRow& row) {
  *static_cast<int32_t*>(context) = row.count;
  return 0;
}

TEST(IPCSqliteStatementCacheTest, ARepeatedTextReusesItsStatement) {
  dbkit::OpenDb db;
  const char* text = "SELECT COUNT(*) AS n FROM IPCDEVICE WHERE DeviceID > ?1";
  int64_t n = -1;
  ASSERT_EQ(0, db.sql.LockedQuery(text, {IPCSqliteArg::Int(0)}, CountRows, &n));
  EXPECT_EQ(0, n);
  const int32_t after = StatementsOn(db.sql.Handle());
  for (int i = 0; i < 100; ++i) {
    n = -1;
    ASSERT_EQ(0, db.sql.LockedQuery(text, {IPCSqliteArg::Int(i)}, CountRows, &n));
    EXPECT_EQ(0, n);
  }
  EXPECT_EQ(after, StatementsOn(db.sql.Handle()));
  // The same text in a buffer of its own is the same statement too.
  std::string copy = text;
  ASSERT_EQ(0, db.sql.LockedQuery(copy.c_str(), {IPCSqliteArg::Int(0)}, CountRows, &n));
  EXPECT_EQ(after, StatementsOn(db.sql.Handle()));
}

TEST(IPCSqliteStatementCacheTest, KeepsAtMostItsBound) {
  dbkit::OpenDb db;
  for (int i = 0; i < 2 * IPCSQLITE_CACHED_STATEMENTS; ++i) {
    std::string text = "SELECT " + std::to_string(i) + " AS n";
    int64_t n = -1;
    ASSERT_EQ(0, db.sql.LockedQuery(text.c_str(), {}, CountRows, &n));
    EXPECT_EQ(i, n);
  }
  EXPECT_LE(StatementsOn(db.sql.Handle()), IPCSQLITE_CACHED_STATEMENTS);
}

TEST(IPCSqliteStatementCacheTest, NestedUsersOfOneTextEachGetAStatement) {
  dbkit::OpenDb db;
  ASSERT_EQ(0, db.sql.Exec("CREATE TABLE pairs (a INTEGER)"));
  ASSERT_EQ(0, db.sql.Exec("INSERT INTO pairs VALUES (1), (2)"));
  const char* text = "SELECT a AS n FROM pairs ORDER BY a";
  struct Outer {
    IPCSqlite* sql;
    const char* text;
    std::vector<int64_t> seen;
  } outer{&db.sql, "SELECT a AS n FROM pairs ORDER BY a", {}};
  auto read = [](void* context, const IPCSqliteRow& row) -> int32_t {
    Outer* o = static_cast<Outer*>(context);
    o->seen.push_back(row.Number("n"));
    int64_t inner = -1;
    // The outer statement is still stepping: the inner one is another.
    if (o->sql->Query(o->text, {}, CountRows, &inner) != 0) return 1;
    o->seen.push_back(inner);
    return 0;
  };
  db.sql.Lock();
  EXPECT_EQ(0, db.sql.Query(text, {}, read, &outer));
  db.sql.Unlock();
  // Each outer row, then the inner statement's last row.
  EXPECT_EQ((std::vector<int64_t>{1, 2, 2, 2}), outer.seen);
}

TEST(IPCSqliteStatementCacheTest, AKeptStatementFollowsAChangedTable) {
  dbkit::OpenDb db;
  ASSERT_EQ(0, db.sql.Exec("CREATE TABLE grown (a INTEGER)"));
  ASSERT_EQ(0, db.sql.Exec("INSERT INTO grown VALUES (1)"));
  const char* text = "SELECT * FROM grown WHERE a = ?1";
  int32_t columns = 0;
  ASSERT_EQ(0, db.sql.LockedQuery(text, {IPCSqliteArg::Int(1)}, CountColumns, &columns));
  EXPECT_EQ(1, columns);
  ASSERT_EQ(0, db.sql.Exec("ALTER TABLE grown ADD COLUMN b TEXT"));
  ASSERT_EQ(0, db.sql.LockedQuery(text, {IPCSqliteArg::Int(1)}, CountColumns, &columns));
  EXPECT_EQ(2, columns);
}

TEST(IPCSqliteStatementCacheTest, AFailedStepLeavesTheStatementUsable) {
  dbkit::OpenDb db;
  ASSERT_EQ(0, db.sql.Exec("CREATE TABLE once (a INTEGER UNIQUE)"));
  const char* insert = "INSERT INTO once (a) VALUES (?1)";
  EXPECT_EQ(0, db.sql.Exec(insert, {IPCSqliteArg::Int(1)}));
  EXPECT_EQ(-1, db.sql.Exec(insert, {IPCSqliteArg::Int(1)}));
  EXPECT_EQ(0, db.sql.Exec(insert, {IPCSqliteArg::Int(2)}));
  int64_t n = -1;
  ASSERT_EQ(0, db.sql.LockedQuery("SELECT COUNT(*) AS n FROM once", {}, CountRows, &n));
  EXPECT_EQ(2, n);
  // A write after the failed one still commits: no statement holds the file.
  EXPECT_EQ(0, db.sql.Transaction([&] { return db.sql.Exec(insert, {IPCSqliteArg::Int(3)}); }));
}

TEST(IPCSqliteStatementCacheTest, TheConnectionClosesWithStatementsKeptAndReopens) {
  kit::TempDir dir{"orvex-devdb-"};
  const std::string path = dir.Path() + "/dev.db";
  IPCSqlite sql;
  ASSERT_EQ(0, sql.Open(path.c_str()));
  int64_t n = -1;
  ASSERT_EQ(0, sql.LockedQuery("SELECT COUNT(*) AS n FROM IPCDEVICE", {}, CountRows, &n));
  EXPECT_GT(StatementsOn(sql.Handle()), 0);
  EXPECT_EQ(0, sql.Close());
  EXPECT_FALSE(sql.IsOpen());
  ASSERT_EQ(0, sql.Open(path.c_str()));
  n = -1;
  ASSERT_EQ(0, sql.LockedQuery("SELECT COUNT(*) AS n FROM IPCDEVICE", {}, CountRows, &n));
  EXPECT_EQ(0, n);
  EXPECT_EQ(0, sql.Close());
}

// The cache on its own: a statement of another connection is never handed
// out, and what it keeps it finalizes when emptied.
TEST(IPCSqliteStatementCacheTest, HandsOutOnlyTheAskingConnectionsStatements) {
  sqlite3* a = nullptr;
  sqlite3* b = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &a));
  ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &b));
  {
    IPCSqliteStatementCache cache;
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(a, "SELECT 1", -1, &s, nullptr));
    cache.Give("SELECT 1", s);
    EXPECT_EQ(1u, cache.Idle());
    EXPECT_EQ(nullptr, cache.Take(b, "SELECT 1"));
    EXPECT_EQ(nullptr, cache.Take(a, "SELECT 2"));
    EXPECT_EQ(s, cache.Take(a, "SELECT 1"));
    EXPECT_EQ(0u, cache.Idle());
    cache.Give("SELECT 1", s);
    cache.Clear();
    EXPECT_EQ(0u, cache.Idle());
    EXPECT_EQ(0, StatementsOn(a));
  }
  EXPECT_EQ(SQLITE_OK, sqlite3_close(a));
  EXPECT_EQ(SQLITE_OK, sqlite3_close(b));
}

}  // namespace
