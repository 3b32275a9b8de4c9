/*
 * Checks the key-value store in table QZNVRAM, whose rows hold an integer, a text and a blob under
 * one key, against real SQLite files. The fixture opens a new database for each test, and the
 * tests go through the static QZSqlite calls on that handle. Where they need something those calls
 * do not offer, such as a trigger or an older table, they close the handle, change the file over a
 * plain SQLite connection and open it again. Single calls return 0 or a negative code, while batch
 * reads return how many entries they found.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/qz_sqlite.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/kit/temp_dir.h"

namespace {

class QZSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir + "/nvram.db";
    ASSERT_EQ(QZSqlite::Open(path.c_str(), &db), 0);
  }
  // Tests that close db in their body open it again before they end, so there is a handle to close
  // here.
  void TearDown() override { QZSqlite::Close(&db); }
  // Runs SQL on a second connection, as another program would.
  void Raw(const char* sql) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(raw);
  }
  kit::TempDir tmp_{"qzsqlite-"};
  std::string dir = tmp_.Path();
  std::string path;
  QZSqlite db;
};

TEST_F(QZSqliteTest, SpecialCharactersRoundTrip) {
  // Each text serves as both key and value. Pasted into the SQL, the quotes would end the literal
  // early, and the last text would drop the table.
  const char* texts[] = {"it's", "100%", "a_b", "back\\slash", "x'); DROP TABLE QZNVRAM; --"};
  for (const char* t : texts) {
    ASSERT_EQ(QZSqlite::InsertString(t, t, &db), 0) << t;
    char out[64];
    ASSERT_EQ(QZSqlite::GetString(out, sizeof(out), t, &db), 0) << t;
    EXPECT_STREQ(out, t);
  }
  int32_t count = -1;
  // An empty prefix matches every key, so this also shows that the table and all five rows are
  // still there.
  ASSERT_EQ(QZSqlite::CountKeysWithPrefix(&count, "", &db), 0);
  EXPECT_EQ(count, 5);
}

TEST_F(QZSqliteTest, LikeWildcardsInKeysMatchOnlyThemselves) {
  for (const char* k : {"a%b/x", "aXb/x", "a_b/y", "azb/y"}) ASSERT_EQ(QZSqlite::InsertInt(1, k, &db), 0);
  int32_t count = -1;
  // As a wildcard, the percent sign would make this match all four keys.
  ASSERT_EQ(QZSqlite::CountKeysWithPrefix(&count, "a%", &db), 0);
  EXPECT_EQ(count, 1);
  // The first text may lie inside the key, not just at its start. As a wildcard, the underscore
  // would also match azb/y and give 2.
  ASSERT_EQ(QZSqlite::CountKeysMatching(&count, "_b", "y", &db), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(QZSqlite::DeleteByPrefix("a_b", &db), 0);
  int32_t v;
  EXPECT_EQ(QZSqlite::GetInt(&v, "azb/y", &db), 0);
  EXPECT_EQ(QZSqlite::GetInt(&v, "a_b/y", &db), -1);
}

TEST_F(QZSqliteTest, PrefixOperationsAreCaseSensitiveLikeTheKeys) {
  for (const char* k : {"Account/bob/a", "Account/Bob/a", "Account/BOB/b"})
    ASSERT_EQ(QZSqlite::InsertInt(1, k, &db), 0);
  int32_t count = -1;
  // LIKE in SQLite ignores the case of ASCII letters by default, which would give 3 here, although
  // the three keys are separate rows.
  ASSERT_EQ(QZSqlite::CountKeysWithPrefix(&count, "Account/bob", &db), 0);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(QZSqlite::CountKeysMatching(&count, "Account/", "a", &db), 0);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(QZSqlite::DeleteByPrefix("Account/bob", &db), 0);
  int32_t v;
  EXPECT_EQ(QZSqlite::GetInt(&v, "Account/bob/a", &db), -1);
  EXPECT_EQ(QZSqlite::GetInt(&v, "Account/Bob/a", &db), 0);
  EXPECT_EQ(QZSqlite::GetInt(&v, "Account/BOB/b", &db), 0);
}

TEST_F(QZSqliteTest, DeleteByPrefixTakesKeyAndSubtreeNotSiblings) {
  for (const char* k : {"Dev1", "Dev1/a", "Dev1/b/c", "Dev12", "Dev12/a", "Dev10"})
    ASSERT_EQ(QZSqlite::InsertInt(7, k, &db), 0);
  // The prefix ends at a slash or at the end of the key: Dev1 takes Dev1/a but not Dev12, which
  // merely begins with the same letters.
  ASSERT_EQ(QZSqlite::DeleteByPrefix("Dev1", &db), 0);
  int32_t v;
  for (const char* gone : {"Dev1", "Dev1/a", "Dev1/b/c"}) EXPECT_EQ(QZSqlite::GetInt(&v, gone, &db), -1) << gone;
  for (const char* kept : {"Dev12", "Dev12/a", "Dev10"}) EXPECT_EQ(QZSqlite::GetInt(&v, kept, &db), 0) << kept;
  // Same sub-tree when named with its trailing slash.
  ASSERT_EQ(QZSqlite::DeleteByPrefix("Dev12/", &db), 0);
  EXPECT_EQ(QZSqlite::GetInt(&v, "Dev12/a", &db), -1);
  EXPECT_EQ(QZSqlite::GetInt(&v, "Dev10", &db), 0);
}

TEST_F(QZSqliteTest, InsertReportsExistingKeyAndUpdateKeepsOtherColumns) {
  ASSERT_EQ(QZSqlite::InsertInt(5, "k", &db), 0);
  // An insert never overwrites: the 5 stays, as the read below shows, and the key counts as taken
  // whichever column is being written.
  EXPECT_EQ(QZSqlite::InsertInt(6, "k", &db), QZSQLITE_KEY_EXISTS);
  EXPECT_EQ(QZSqlite::InsertString("t", "k", &db), QZSQLITE_KEY_EXISTS);
  ASSERT_EQ(QZSqlite::UpdateString("text", "k", &db), 0);
  int32_t v = 0;
  char s[16];
  ASSERT_EQ(QZSqlite::GetInt(&v, "k", &db), 0);
  EXPECT_EQ(v, 5);
  ASSERT_EQ(QZSqlite::GetString(s, sizeof(s), "k", &db), 0);
  EXPECT_STREQ(s, "text");
  // SetBlob replaces the row: the integer and the text become NULL.
  const unsigned char blob[3] = {0, 1, 2};
  ASSERT_EQ(QZSqlite::SetBlob(blob, 3, "k", &db), 0);
  ASSERT_EQ(QZSqlite::GetInt(&v, "k", &db), 0);
  // NULL columns read as 0 and as empty text with a result of 0, so a caller cannot tell them from
  // a stored 0 or an empty string.
  EXPECT_EQ(v, 0);
  ASSERT_EQ(QZSqlite::GetString(s, sizeof(s), "k", &db), 0);
  EXPECT_STREQ(s, "");
  unsigned char back[8] = {9, 9, 9, 9};
  // The result is 0 and not a length, so the caller has to know the size. The blob starts with a
  // zero byte, which a copy made as text would stop at.
  ASSERT_EQ(QZSqlite::GetBlob(back, sizeof(back), "k", &db), 0);
  EXPECT_EQ(memcmp(back, blob, 3), 0);
  EXPECT_EQ(QZSqlite::GetBlob(back, sizeof(back), "missing", &db), -1);
  ASSERT_EQ(QZSqlite::InsertInt(1, "noblob", &db), 0);
  // A row without a blob gives the same -1 as a missing key, unlike the integer and text reads
  // above.
  EXPECT_EQ(QZSqlite::GetBlob(back, sizeof(back), "noblob", &db), -1);
}

TEST_F(QZSqliteTest, IntegerWidthsAndCutText) {
  ASSERT_EQ(QZSqlite::InsertInt64(INT64_MIN, "i64", &db), 0);
  // SQLite integers are signed 64-bit, so this value does not fit as a number; its bits must
  // survive the way there and back.
  ASSERT_EQ(QZSqlite::InsertUInt64(UINT64_MAX, "u64", &db), 0);
  ASSERT_EQ(QZSqlite::InsertString("abcdef", "s", &db), 0);
  int64_t a = 0;
  uint64_t b = 0;
  ASSERT_EQ(QZSqlite::GetInt64(&a, "i64", &db), 0);
  EXPECT_EQ(a, INT64_MIN);
  ASSERT_EQ(QZSqlite::GetUInt64(&b, "u64", &db), 0);
  EXPECT_EQ(b, UINT64_MAX);
  char s[4];
  // Four bytes hold three characters and the terminator. The cut text is still delivered, and -2
  // tells it from a complete one.
  EXPECT_EQ(QZSqlite::GetString(s, sizeof(s), "s", &db), -2);
  EXPECT_STREQ(s, "abc");
}

TEST_F(QZSqliteTest, FailingBatchIsRolledBackWhole) {
  ASSERT_EQ(QZSqlite::SetIntBatch(nullptr, nullptr, 0, &db), -1);
  int32_t none[1] = {0};
  const char* noKeys[1] = {"x"};
  // Valid arrays this time, so it is the count of 0 that is refused.
  EXPECT_EQ(QZSqlite::SetIntBatch(none, noKeys, 0, &db), -1);
  // A trigger makes the middle statement fail, as a full disk or a
  // constraint would.
  QZSqlite::Close(&db);
  // RAISE(ABORT) undoes only the failing statement and leaves the transaction open with its
  // earlier changes. The row for first would therefore stay unless the batch itself rolls back.
  Raw("CREATE TRIGGER refuse BEFORE INSERT ON QZNVRAM WHEN NEW.QZKEY = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  ASSERT_EQ(QZSqlite::Open(path.c_str(), &db), 0);
  const int32_t values[3] = {1, 2, 3};
  const char* keys[3] = {"first", "bad", "third"};
  EXPECT_EQ(QZSqlite::SetIntBatch(values, keys, 3, &db), -1);
  int32_t v;
  EXPECT_EQ(QZSqlite::GetInt(&v, "first", &db), -1);
  EXPECT_EQ(QZSqlite::GetInt(&v, "third", &db), -1);
  const char* texts[3] = {"a", "b", "c"};
  EXPECT_EQ(QZSqlite::SetStringList(texts, "L", "bad", 3, &db), 0);  // keys L0/bad.. pass the trigger
  EXPECT_EQ(QZSqlite::UpsertStringBatch(texts, keys, 3, &db), -1);
  EXPECT_EQ(QZSqlite::GetInt(&v, "first", &db), -1);
  // And a good batch commits every entry.
  const char* good[3] = {"first", "second", "third"};
  // This also shows that the failed batches left no transaction open on the connection.
  ASSERT_EQ(QZSqlite::SetIntBatch(values, good, 3, &db), 0);
  ASSERT_EQ(QZSqlite::GetInt(&v, "third", &db), 0);
  EXPECT_EQ(v, 3);
}

TEST_F(QZSqliteTest, ReadBatchesFillFromTheFront) {
  ASSERT_EQ(QZSqlite::InsertInt(10, "a", &db), 0);
  ASSERT_EQ(QZSqlite::InsertInt(30, "c", &db), 0);
  const char* keys[3] = {"a", "b", "c"};
  int32_t values[3] = {0, 0, 0};
  int32_t found[3] = {-1, -1, -1};
  // The key b is missing, so the values are packed as 10, 30 and found holds 0, 2, their places in
  // the request. A caller has to go through found to match a value to its key.
  ASSERT_EQ(QZSqlite::GetIntBatch(values, found, keys, 3, &db), 2);
  EXPECT_EQ(values[0], 10);
  EXPECT_EQ(values[1], 30);
  EXPECT_EQ(found[0], 0);
  EXPECT_EQ(found[1], 2);

  const char* list[3] = {"x", "y", "z"};
  // Writes Dev0/Name, Dev1/Name and Dev2/Name: the index goes between the prefix and the slash.
  ASSERT_EQ(QZSqlite::SetStringList(list, "Dev", "Name", 3, &db), 0);
  ASSERT_EQ(QZSqlite::UpdateString("yy", "Dev1/Name", &db), 0);
  QZSqliteText texts[5];
  int32_t idx[5];
  // Asking for more entries than exist is no error; the result is the number found.
  ASSERT_EQ(QZSqlite::GetStringList(texts, idx, "Dev", "Name", 5, &db), 3);
  EXPECT_STREQ(texts[1], "yy");
  EXPECT_EQ(idx[2], 2);
  // A text over 172 characters counts as not found.
  std::string longText(173, 'q');
  ASSERT_EQ(QZSqlite::InsertString(longText.c_str(), "long", &db), 0);
  const char* one[1] = {"long"};
  // GetString would cut such a text and return -2; the batch leaves it out altogether.
  EXPECT_EQ(QZSqlite::GetStringBatch(texts, idx, one, 1, &db), 0);
}

TEST_F(QZSqliteTest, OldTableGainsBlobColumnOnce) {
  QZSqlite::Close(&db);
  std::string old = dir + "/old.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(old.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TABLE QZNVRAM (QZKEY TEXT PRIMARY KEY, IntValue INTEGER, StringValue TEXT);"
                         "INSERT INTO QZNVRAM VALUES ('kept', 4, 'four');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  // The second round meets a table that already has the column. Adding it again would be an SQL
  // error, so the migration has to notice that and still return 0.
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(QZSqlite::Open(old.c_str(), &db), 0);
    ASSERT_EQ(QZSqlite::MigrateSchema(&db), 0);
    const unsigned char b[1] = {7};
    EXPECT_EQ(QZSqlite::SetBlob(b, 1, "blob", &db), 0);
    int32_t v = 0;
    ASSERT_EQ(QZSqlite::GetInt(&v, "kept", &db), 0);
    EXPECT_EQ(v, 4);
    QZSqlite::Close(&db);
  }
  ASSERT_EQ(sqlite3_open(old.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // user_version is a number SQLite keeps in the file for the application's use. It is 1 after two
  // rounds, so it is set and not counted up.
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  sqlite3_finalize(st);
  sqlite3_close(raw);
  ASSERT_EQ(QZSqlite::Open(path.c_str(), &db), 0);
}

TEST(QZSqliteOpen, RefusesUnopenablePathAndWorksWithBackslashes) {
  QZSqlite db;
  // SQLite creates a missing file but not a missing directory. The handle must stay null after the
  // failure.
  EXPECT_EQ(QZSqlite::Open("/nonexistent-dir-h9/x/y.db", &db), -1);
  EXPECT_EQ(db.database, nullptr);
  // 208 characters in all. The file name itself is short enough for Linux, so the refusal comes
  // from Open's own limit on the path.
  std::string longPath = "/tmp/" + std::string(200, 'p') + ".db";
  EXPECT_EQ(QZSqlite::Open(longPath.c_str(), &db), -1);
  kit::TempDir tmp("qzsqlite-");
  // On Linux a backslash is an ordinary character in a name. Unless Open turns it into a slash,
  // the file would land beside the temporary folder instead of in it.
  std::string win = tmp.Path() + "\\win.db";
  ASSERT_EQ(QZSqlite::Open(win.c_str(), &db), 0);
  EXPECT_TRUE(std::filesystem::exists(tmp.Path() + "/win.db"));
  EXPECT_EQ(QZSqlite::Close(&db), 0);
}

}  // namespace
