// orvex-test-label: tsan
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/runtime/qz_data_statistics_cache.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"

namespace {

// Checks the SQLite-backed record cache and its ring queue through their public calls: records
// enter memory, move to the database file when the queue is full or flushed, are read back, and
// leave through Remove. Each fixture test has a temporary folder of its own, and some read the
// rows with plain SQLite to see what really reached the file. The filter test works through the
// module singleton, so it has to clear the filter before it ends. The last test drives the queue
// alone, without a database.
QZDataEventRecord Rec(const std::string& name, const char* dty = "common", uint64_t ct = 0,
                      int32_t seq = 0) {
  QZDataEventRecord r;
  r.name = name;
  r.usi = "usi";
  r.dty = dty;
  r.ct = ct != 0 ? ct : 1000;
  r.sequenceId = seq;
  return r;
}

// Distinct records: the name carries the index.
QZDataEventRecord Nth(int i, const char* dty = "common") {
  // ct moves with the index as well, 5003 for Nth(3), so a test of order can check a second field.
  return Rec("e" + std::to_string(i), dty, 5000 + i, 0);
}

class QZDataStatisticsCacheTest : public ::testing::Test {
 protected:
  std::string DbPath() const { return folder + "/qzds.db"; }

  // Rows straight from the file, independent of the cache.
  std::vector<std::string> Sql(const std::string& query) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(DbPath().c_str(), &db));
    sqlite3_stmt* st = nullptr;
    // A query that fails to compile leaves st null; the loop is then skipped, and sqlite3_finalize
    // accepts null.
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr)) << query;
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      // Only the first column is returned, and as text, which is why counts are compared with
      // strings such as "100". The pointer lives only until the next step, so the text is copied
      // into out.
      const unsigned char* t = sqlite3_column_text(st, 0);
      out.push_back(t != nullptr ? reinterpret_cast<const char*>(t) : "NULL");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  // Rows may be written by the cache's writer after AddRecord has returned, so tests poll for
  // them, for up to 5000 ms.
  static bool WaitFor(const std::function<bool()>& done) { return kit::Eventually(done, 5000); }

  // Must stay above folder: members are initialised in the order of declaration, and folder reads
  // tmp.
  kit::TempDir tmp{"qzds-cache-"};
  std::string folder = tmp.Path();
};

TEST_F(QZDataStatisticsCacheTest, TheRecordAfterAFullQueueMovesTheQueueToTheDatabase) {
  auto cache = std::make_unique<QZDataStatisticsCacheSql>(100, folder.c_str());
  ASSERT_TRUE(cache->HasDatabase());
  for (int i = 0; i < 100; ++i) ASSERT_EQ(0, cache->AddRecord(Nth(i)));
  EXPECT_EQ(100, cache->GetMemoryCount());
  EXPECT_EQ(0, cache->GetDbCount());
  // The 101st record finds all 100 places taken. The queued hundred go to the database and this
  // one is left alone in memory, so the memory count is 1 at once while the row count has to be
  // waited for.
  ASSERT_EQ(0, cache->AddRecord(Nth(100)));
  EXPECT_EQ(1, cache->GetMemoryCount());
  ASSERT_TRUE(WaitFor([&] { return cache->GetDbCount() == 100; }));
  EXPECT_EQ(101, cache->GetCount());
  EXPECT_EQ((std::vector<std::string>{"100"}), Sql("SELECT COUNT(*) FROM QZEVENTCACHE"));
  EXPECT_EQ((std::vector<std::string>{"2"}), Sql("PRAGMA user_version"));
}

TEST_F(QZDataStatisticsCacheTest, DestroyingTheCacheWaitsForItsWriterAndKeepsMemoryRecords) {
  for (int round = 0; round < 5; ++round) {
    {
      QZDataStatisticsCacheSql cache(20, folder.c_str());
      // The 21st record starts the move of the first 20, and the destructor has to save the one
      // still in memory. The offset of 100 per round keeps the records distinct, so the rows add
      // up to 21, 42 and so on to 105.
      for (int i = 0; i < 21; ++i) cache.AddRecord(Nth(round * 100 + i));
      // Destroyed at once, while its writer may still be running.
    }
    QZDataStatisticsCacheSql reopened(20, folder.c_str());
    EXPECT_EQ(21 * (round + 1), reopened.GetDbCount());
    EXPECT_EQ(0, reopened.GetMemoryCount());
  }
}

TEST_F(QZDataStatisticsCacheTest, FetchGivesDatabaseRowsThenTheOldestMemoryRecords) {
  QZDataStatisticsCacheSql cache(100, folder.c_str());
  for (int i = 0; i < 30; ++i) cache.AddRecord(Nth(i));
  // The row count is checked below without waiting, so the test relies on Flush(1) having finished
  // its writing when it returns.
  ASSERT_EQ(0, cache.Flush(1));
  for (int i = 30; i < 70; ++i) cache.AddRecord(Nth(i));
  ASSERT_EQ(30, cache.GetDbCount());
  ASSERT_EQ(40, cache.GetMemoryCount());
  std::vector<QZDataEventRecord> out(50);
  // The 30 rows e0 to e29 come first, then e30 to e49 from the 40 records in memory, which gives
  // one unbroken order from oldest to newest.
  ASSERT_EQ(50, cache.Fetch(50, out.data()));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ("e" + std::to_string(i), out[i].name) << i;
    EXPECT_EQ(5000u + i, out[i].ct);
  }
  EXPECT_EQ(70, cache.GetCount());  // fetching removes nothing
  EXPECT_EQ(5, cache.Fetch(5, out.data()));
  EXPECT_EQ(0, cache.Fetch(0, out.data()));
}

TEST_F(QZDataStatisticsCacheTest, FetchAllStaysWithinTheCapacityOfItsOutput) {
  QZDataStatisticsCacheSql cache(100, folder.c_str());
  std::vector<QZDataEventRecord> out(8);
  int32_t count = -7;
  EXPECT_EQ(0, cache.FetchAll(out.data(), 8, &count));
  EXPECT_EQ(-7, count);  // empty: untouched
  for (int i = 0; i < 4; ++i) cache.AddRecord(Nth(i));
  cache.Flush(1);
  for (int i = 4; i < 10; ++i) cache.AddRecord(Nth(i));
  // The order is the reverse of Fetch: the six memory records e4 to e9 take places 0 to 5, and
  // only two of the four rows, e0 and e1, still fit into the capacity of 8.
  ASSERT_EQ(0, cache.FetchAll(out.data(), 8, &count));
  EXPECT_EQ(8, count);
  EXPECT_EQ("e4", out[0].name);  // memory first
  EXPECT_EQ("e9", out[5].name);
  EXPECT_EQ("e0", out[6].name);  // then rows
  ASSERT_EQ(0, cache.FetchAll(out.data(), 3, &count));
  EXPECT_EQ(3, count);
  // A capacity of zero is refused as an error, not answered with a count of 0.
  EXPECT_EQ(-1, cache.FetchAll(out.data(), 0, &count));
}

TEST_F(QZDataStatisticsCacheTest, RemoveKeepsExceptionRowsUnlessAskedAndPopsMemoryOfAnyClass) {
  QZDataStatisticsCacheSql cache(100, folder.c_str());
  std::vector<QZDataEventRecord> rows = {Nth(0), Nth(1, "exception"), Nth(2), Nth(3, "exception")};
  for (const auto& r : rows) cache.AddRecord(r);
  cache.Flush(1);
  std::vector<QZDataEventRecord> memory = {Nth(10, "exception"), Nth(11), Nth(12)};
  for (const auto& r : memory) cache.AddRecord(r);
  ASSERT_EQ(7, cache.GetCount());

  std::vector<QZDataEventRecord> sent = rows;
  sent.insert(sent.end(), memory.begin(), memory.begin() + 2);
  // With 0 as the last argument the rows e0 and e2 go, while e1 and e3 stay because of their
  // class. Memory makes no such difference: e10 and e11 match the front one after the other and
  // are popped, leaving e12.
  ASSERT_EQ(0, cache.Remove(sent.data(), static_cast<int32_t>(sent.size()), 0));
  EXPECT_EQ(2, cache.GetDbCount());
  EXPECT_EQ(1, cache.GetMemoryCount());  // e10 (exception) and e11 popped
  EXPECT_EQ((std::vector<std::string>{"exception", "exception"}),
            Sql("SELECT DTY FROM QZEVENTCACHE ORDER BY EID"));

  // A record that is not at the front pops nothing.
  QZDataEventRecord stranger = Nth(99);
  cache.Remove(&stranger, 1, 1);
  EXPECT_EQ(1, cache.GetMemoryCount());

  // With 1 as the last argument exception rows go too. e0 and e2 are already gone from the file,
  // and naming them again is no error.
  ASSERT_EQ(0, cache.Remove(rows.data(), 4, 1));
  EXPECT_EQ(0, cache.GetDbCount());
}

TEST_F(QZDataStatisticsCacheTest, CollectExceptionsAppendsOnlyExceptionRecordsWithinCapacity) {
  QZDataStatisticsCacheSql cache(10, folder.c_str());
  std::vector<QZDataEventRecord> batch = {Nth(0), Nth(1, "exception"), Nth(2, "exception"),
                                          Nth(3, "core"), Nth(4, "exception")};
  std::vector<QZDataEventRecord> out(3);
  int32_t count = 1;  // appends after what is there
  // Place 0 counts as taken, so a capacity of 3 leaves room for two. e0 is skipped for its class,
  // e1 and e2 fill places 1 and 2, and e4 no longer fits.
  cache.CollectExceptions(out.data(), &count, 3, batch.data(), 5);
  EXPECT_EQ(3, count);
  EXPECT_EQ("e1", out[1].name);
  EXPECT_EQ("e2", out[2].name);
}

TEST_F(QZDataStatisticsCacheTest, RowsKeepEveryFieldAndTheirKey) {
  QZDataStatisticsCacheSql cache(10, folder.c_str());
  // The name has both kinds of quote and a whole SQL statement, so it survives only if it is never
  // pasted raw into a query. The ct needs more than 32 bits.
  QZDataEventRecord r = Rec("it's \"quoted\"; DROP TABLE QZEVENTCACHE", "core", 1234567890123ull, 77);
  r.path = "C:\\crash\\a.dmp";
  r.pvi = "p00001";
  r.ep = "{\"td\":1}";
  cache.AddRecord(r);
  cache.Flush(1);
  EXPECT_EQ((std::vector<std::string>{r.CacheId()}), Sql("SELECT ID FROM QZEVENTCACHE"));
  QZDataEventRecord out[2];
  // Room for two but an answer of 1 shows that a single row was stored.
  ASSERT_EQ(1, cache.Fetch(2, out));
  EXPECT_TRUE(out[0].Equals(&r));
  EXPECT_EQ(r.name, out[0].name);
  EXPECT_EQ(r.usi, out[0].usi);
  EXPECT_EQ(r.path, out[0].path);
  EXPECT_EQ(r.pvi, out[0].pvi);
  EXPECT_EQ(r.ep, out[0].ep);
  EXPECT_EQ("core", out[0].dty);
  // The same record written twice stays one row.
  cache.AddRecord(r);
  cache.Flush(1);
  EXPECT_EQ(1, cache.GetDbCount());
}

TEST_F(QZDataStatisticsCacheTest, AnOlderDatabaseIsMigrated) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(DbPath().c_str(), &db));
    // This table has no DTY column, and user_version is never set, so it reads as 0, SQLite's
    // default. The IDs are built as name-ct: "old" and 42 give "old-42".
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db,
                           "CREATE TABLE QZEVENTCACHE (ID TEXT PRIMARY KEY, EID TEXT NOT NULL, "
                           "USI TEXT NOT NULL, CT INTEGER NOT NULL, PATH TEXT, PVI TEXT, EP TEXT);"
                           "INSERT INTO QZEVENTCACHE VALUES ('old-42', 'old', 'u', 42, '', '', '');"
                           "INSERT INTO QZEVENTCACHE VALUES ('older-7', 'older', 'u', 7, '', '', '');",
                           nullptr, nullptr, nullptr));
    sqlite3_close(db);
  }
  QZDataStatisticsCacheSql cache(10, folder.c_str());
  EXPECT_EQ(2, cache.GetDbCount());
  // Migration rewrites the keys as well as the columns: "old-42" becomes "0:old-42".
  EXPECT_EQ((std::vector<std::string>{"0:old-42", "0:older-7"}), Sql("SELECT ID FROM QZEVENTCACHE ORDER BY ID"));
  EXPECT_EQ((std::vector<std::string>{"2"}), Sql("PRAGMA user_version"));
  QZDataEventRecord out[2];
  ASSERT_EQ(2, cache.Fetch(2, out));
  for (const auto& r : out) {
    EXPECT_EQ("common", r.dty);
    EXPECT_EQ(0, r.sequenceId);
  }
  // The migrated rows are found again by their key.
  cache.Remove(out, 2, 0);
  // This works only if the key computed from a fetched record equals the rewritten ID. The 0 is
  // enough here because migrated rows read back as "common".
  EXPECT_EQ(0, cache.GetDbCount());
}

TEST_F(QZDataStatisticsCacheTest, WithoutADatabaseAFullQueueKeepsItsRecords) {
  // SQLite creates a missing file but not missing folders, so the database can't be opened here.
  QZDataStatisticsCacheSql cache(5, (folder + "/missing/deeper").c_str());
  EXPECT_FALSE(cache.HasDatabase());
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, cache.AddRecord(Nth(i)));
  // With nowhere to move the queue, the sixth record is refused and the five older ones are kept.
  // Once Remove has popped two, AddRecord succeeds again.
  EXPECT_EQ(-1, cache.AddRecord(Nth(5)));
  EXPECT_EQ(-1, cache.Flush(1));
  EXPECT_EQ(5, cache.GetMemoryCount());
  QZDataEventRecord out[8];
  ASSERT_EQ(5, cache.Fetch(8, out));
  EXPECT_EQ("e0", out[0].name);
  cache.Remove(out, 2, 0);
  EXPECT_EQ(3, cache.GetMemoryCount());
  EXPECT_EQ(0, cache.AddRecord(Nth(6)));
}

TEST_F(QZDataStatisticsCacheTest, ResettingTheQueueLosesNoRecord) {
  QZDataStatisticsCacheSql cache(10, folder.c_str());
  for (int i = 0; i < 6; ++i) cache.AddRecord(Nth(i));
  // All six records go to the file, not just the three that would exceed the new size.
  ASSERT_EQ(0, cache.ResetQueue(3));
  EXPECT_EQ(6, cache.GetDbCount());
  EXPECT_EQ(0, cache.GetMemoryCount());
  for (int i = 6; i < 10; ++i) cache.AddRecord(Nth(i));  // the 4th moves 3 to the file
  cache.Flush(1);
  EXPECT_EQ(10, cache.GetDbCount());

  QZDataStatisticsCacheSql memoryOnly(10, "");
  for (int i = 0; i < 6; ++i) memoryOnly.AddRecord(Nth(i));
  memoryOnly.ResetQueue(4);
  // Without a database the new size is the limit: six records reset to a queue of 4 leave four.
  EXPECT_EQ(4, memoryOnly.GetMemoryCount());
}

TEST_F(QZDataStatisticsCacheTest, TheModulesEventFilterDecidesWhatIsCached) {
  QZDataStatisticsCacheSql cache(10, folder.c_str());
  QZDataStatisticsModule::Instance()->SetEventFilter({"wanted"});
  EXPECT_EQ(-1, cache.AddRecord(Rec("unwanted")));
  EXPECT_EQ(0, cache.AddRecord(Rec("wanted")));
  // An empty list lifts the filter. The singleton outlives this test, so a filter left in place
  // would make later AddRecord calls return -1.
  QZDataStatisticsModule::Instance()->SetEventFilter({});
  EXPECT_EQ(0, cache.AddRecord(Rec("unwanted")));
  EXPECT_EQ(2, cache.GetCount());
}

TEST(QZQueueTest, RingKeepsOrderAcrossWrapAndRefusesWhenFull) {
  QZQueue<int> q(3);
  // A queue for three items has four slots; one stays free even when the queue is full, as the
  // refused fourth Push below shows.
  EXPECT_EQ(4, q.slotCount);
  EXPECT_EQ(-1, q.Pop());
  EXPECT_EQ(nullptr, q.Front());
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(0, q.Push(round * 10 + 1));
    EXPECT_EQ(0, q.Push(round * 10 + 2));
    EXPECT_EQ(0, q.Push(round * 10 + 3));
    EXPECT_EQ(-1, q.Push(99));
    EXPECT_EQ(3, q.Count());
    EXPECT_EQ(round * 10 + 2, *q.At(1));
    EXPECT_EQ(nullptr, q.At(3));
    int peek[5] = {0};
    // Asking for five gives the three that are there and removes nothing: the Pop that follows
    // still takes the first item.
    EXPECT_EQ(3, q.PeekN(peek, 5));
    EXPECT_EQ(round * 10 + 3, peek[2]);
    EXPECT_EQ(0, q.Pop());
    EXPECT_EQ(round * 10 + 2, *q.Front());
    q.Pop();
    q.Pop();
    EXPECT_TRUE(q.IsEmpty());
    q.Push(0);  // moves the start around the ring
    q.Pop();
  }
  q.Push(1);
  q.Clear();
  EXPECT_EQ(0, q.Count());
}

}  // namespace
