/*
 * Keeps settings in one SQLite table, QZNVRAM, with a row per key and separate columns for
 * integer, text and blob values. The caller owns the QZSqlite object, which carries the
 * connection, a mutex and the slots of statements that stay prepared between calls. Single reads
 * go through ReadColumn and single writes through WriteInt or WriteText; batch writes share one
 * transaction in RunBatch, and batch reads are a loop of single reads in RunReads. Statements are
 * used under the mutex: a Guard is taken first, then a Cached. Open comes before all of this, and
 * Close finalises the statements before the connection.
 */
#include "vms-libs/runtime/qz_sqlite.h"

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "platform/plat_paths.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_charset.h"

namespace {

// Limits both the native and the UTF-8 form of the path; the buffers in Open add one byte for the
// terminator.
const int32_t kPathMax = 172;
// A connection that finds the file locked by another one retries often and
// briefly: the default wait sleeps up to 100 ms between tries, and a writer
// that keeps the lock nearly all the time (one commit after another) is
// then almost never caught between two of its transactions, so a steady
// second writer starved this one past any bound. Short sleeps take the lock
// in the writer's gaps; the bound is on the number of tries.
const int kBusyRampTries = 20;                 // 50 us, 100 us, ... 1 ms
const int kBusyRampStepUs = 50;
const int kBusyHoldSleepUs = 1000;             // then 1 ms a try
// The ramp adds up to 50 us times 210, or 10.5 ms, so the 15000 tries of 1 ms make up nearly all
// of the wait.
const int kBusyMaxTries = kBusyRampTries + 15000;  // about 15 s in all

// SQLite passes the number of earlier calls for the same lock, starting at 0: try 0 sleeps 50 us,
// try 19 and the later ones 1000 us. Returning 0 makes SQLite give up with a busy error; 1 makes
// it try again.
int RetryWhileLocked(void*, int tries) {
  if (tries >= kBusyMaxTries) return 0;
  const int us = tries < kBusyRampTries ? (tries + 1) * kBusyRampStepUs : kBusyHoldSleepUs;
  std::this_thread::sleep_for(std::chrono::microseconds(us));
  return 1;
}
// A LIKE pattern of a key: every character may need an escape, plus the
// "/%" or "%" around it.
const size_t kPatternSize = 2 * QZSQLITE_TEXT_SIZE + 8;

// Holds the backend's mutex for one scope.
class Guard {
 public:
  // Open allocates a fast mutex, which is not recursive. A function that holds a Guard must
  // therefore not call another one that takes a Guard on the same backend, or the thread blocks on
  // itself.
  explicit Guard(QZSqlite* backend) : mutex(backend->mutex) {
    if (mutex != nullptr) sqlite3_mutex_enter(mutex);
  }
  ~Guard() {
    if (mutex != nullptr) sqlite3_mutex_leave(mutex);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  sqlite3_mutex* mutex;
};

// One prepared statement, finalised with the scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    // On failure stmt ends up null and the object tests false. Finalising a null statement does
    // nothing, so the null db case can share this path and the destructor needs no test.
    if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt; }
  explicit operator bool() const { return stmt != nullptr; }

 private:
  sqlite3_stmt* stmt = nullptr;
};

// The statements that are kept prepared, by slot.
enum StatementId {
  // These values index kSql and the backend's statements, so the order here must match the order
  // of the texts below: kDeleteId is 12, the thirteenth text. A new statement needs an entry in
  // both and a larger QZSQLITE_STATEMENT_COUNT.
  kSelectInt, kSelectText, kSelectBlob, kInsertIntId, kUpdateIntId, kInsertTextId, kUpdateTextId,
  kReplaceIntId, kReplaceTextId, kReplaceBlobId, kCountPrefixId, kCountMatchingId, kDeleteId
};
// In the reads and writes ?1 is the key and ?2 the value, which lets one helper serve several
// statements. REPLACE deletes the old row first, so the columns it does not name become NULL;
// UPDATE leaves them as they are.
const char* const kSql[QZSQLITE_STATEMENT_COUNT] = {
    "SELECT IntValue FROM QZNVRAM WHERE QZKEY = ?1",
    "SELECT StringValue FROM QZNVRAM WHERE QZKEY = ?1",
    "SELECT BlobValue FROM QZNVRAM WHERE QZKEY = ?1",
    "INSERT INTO QZNVRAM (QZKEY, IntValue) VALUES (?1, ?2)",
    "UPDATE QZNVRAM SET IntValue = ?2 WHERE QZKEY = ?1",
    "INSERT INTO QZNVRAM (QZKEY, StringValue) VALUES (?1, ?2)",
    "UPDATE QZNVRAM SET StringValue = ?2 WHERE QZKEY = ?1",
    "REPLACE INTO QZNVRAM (QZKEY, IntValue) VALUES (?1, ?2)",
    "REPLACE INTO QZNVRAM (QZKEY, StringValue) VALUES (?1, ?2)",
    "REPLACE INTO QZNVRAM (QZKEY, BlobValue) VALUES (?1, ?2)",
    "SELECT COUNT(*) FROM QZNVRAM WHERE QZKEY LIKE ?1 ESCAPE '\\'",
    "SELECT COUNT(*) FROM QZNVRAM WHERE QZKEY LIKE ?1 ESCAPE '\\' AND QZKEY LIKE ?2 ESCAPE '\\'",
    "DELETE FROM QZNVRAM WHERE QZKEY LIKE ?1 ESCAPE '\\' OR QZKEY LIKE ?2 ESCAPE '\\'",
};

// A kept statement, prepared on first use and reset (not finalised) when
// the scope ends. The caller holds the backend's mutex.
class Cached {
 public:
  Cached(QZSqlite* backend, int id) {
    // The slot belongs to the backend and outlives this object. When preparing fails it stays
    // null, so the next use tries again.
    sqlite3_stmt** slot = &backend->statements[id];
    if (*slot == nullptr && backend->database != nullptr &&
        sqlite3_prepare_v3(backend->database, kSql[id], -1, SQLITE_PREPARE_PERSISTENT, slot,
                           nullptr) != SQLITE_OK) {
      sqlite3_finalize(*slot);
      *slot = nullptr;
    }
    stmt = *slot;
  }
  ~Cached() { Clear(); }
  Cached(const Cached&) = delete;
  Cached& operator=(const Cached&) = delete;
  void Clear() {
    if (stmt != nullptr) {
      // The reset matters after a read: a SELECT left on its row would keep its read lock on the
      // file. Clearing the bindings keeps one call's values out of the next. A second Clear does
      // no harm, which RunBatch relies on.
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
    }
  }
  sqlite3_stmt* get() const { return stmt; }
  explicit operator bool() const { return stmt != nullptr; }

 private:
  sqlite3_stmt* stmt = nullptr;
};

bool Ready(const QZSqlite* backend) { return backend != nullptr && backend->database != nullptr; }

int32_t BindText(sqlite3_stmt* stmt, int index, const char* text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so callers may pass a buffer on their
  // stack that changes or ends before the statement does.
  return sqlite3_bind_text(stmt, index, text, -1, SQLITE_TRANSIENT) == SQLITE_OK ? 0 : -1;
}

// Runs a statement that returns no rows. 0, QZSQLITE_KEY_EXISTS for a
// clash on the key, else -1.
int32_t StepDone(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  // An UPDATE that matches no row also ends with SQLITE_DONE, so 0 does not prove that a row was
  // changed.
  if (rc == SQLITE_DONE) return 0;
  // Only a clash on the key itself; other constraint failures (a trigger,
  // a NOT NULL) are plain failures and must not turn into an update.
  int extended = sqlite3_extended_errcode(sqlite3_db_handle(stmt));
  if (extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE) {
    return QZSQLITE_KEY_EXISTS;
  }
  return -1;
}

int32_t Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
}

// Steps the row of one key and hands the column to read. 0 with the row,
// -1 without.
template <class Read>
int32_t ReadColumn(int id, const char* key, QZSqlite* backend, Read read) {
  if (!Ready(backend) || key == nullptr) return -1;
  // The order of these two matters: locals are destroyed in reverse, so the statement is reset
  // before the mutex is released.
  Guard guard(backend);
  Cached st(backend, id);
  if (!st || BindText(st.get(), 1, key) != 0) return -1;
  if (sqlite3_step(st.get()) != SQLITE_ROW) return -1;
  // Called while the statement stands on the row and the mutex is held. Pointers to column data
  // end with the reset, so read has to copy what it needs.
  return read(st.get());
}

int32_t ReadInt64(int64_t* out, const char* key, QZSqlite* backend) {
  // A row without an integer, such as one made by InsertString, reads as 0 and counts as found. A
  // missing row gives -1 and leaves out alone.
  return ReadColumn(kSelectInt, key, backend, [out](sqlite3_stmt* stmt) {
    *out = sqlite3_column_type(stmt, 0) == SQLITE_NULL ? 0 : sqlite3_column_int64(stmt, 0);
    return 0;
  });
}

int32_t WriteInt(int id, int64_t value, const char* key, QZSqlite* backend) {
  if (!Ready(backend) || key == nullptr) return -1;
  Guard guard(backend);
  Cached st(backend, id);
  if (!st || BindText(st.get(), 1, key) != 0) return -1;
  if (sqlite3_bind_int64(st.get(), 2, value) != SQLITE_OK) return -1;
  // For an insert this can be QZSQLITE_KEY_EXISTS, which InsertInt and its siblings pass on and
  // the Update calls turn into -1.
  return StepDone(st.get());
}

int32_t WriteText(int id, const char* value, const char* key, QZSqlite* backend) {
  // A null value is refused here; bound as it is, it would be stored as NULL.
  if (!Ready(backend) || key == nullptr || value == nullptr) return -1;
  Guard guard(backend);
  Cached st(backend, id);
  if (!st || BindText(st.get(), 1, key) != 0 || BindText(st.get(), 2, value) != 0) return -1;
  return StepDone(st.get());
}

// One write batch: "begin", bind-and-step per entry, "commit". A failing
// entry rolls everything back, so the file never keeps part of a batch.
// bindValue(stmt, i) binds parameter 2 (0 or -1); keyOf(i, buffer) gives
// the key (null when it cannot be formed).
template <class KeyOf, class BindValue>
int32_t RunBatch(int id, int32_t count, const char* failText, QZSqlite* backend,
                 KeyOf keyOf, BindValue bindValue, int fallbackId = -1) {
  if (!Ready(backend) || count <= 0) return -1;
  Guard guard(backend);
  sqlite3* db = backend->database;
  // The write lock is taken at once: a batch never holds a read lock while
  // it waits for the write lock another connection holds.
  if (Exec(db, "BEGIN IMMEDIATE") != 0) return -1;
  Cached st(backend, id);
  // Without a fallback this is the same kept statement as st, so the test below needs no special
  // case.
  Cached fallback(backend, fallbackId >= 0 ? fallbackId : id);
  const bool hasFallback = fallbackId >= 0;
  // A statement that could not be prepared skips the loop and ends in the rollback, because the
  // transaction is already open.
  int32_t status = (st && fallback) ? 0 : -1;
  char keyBuffer[QZSQLITE_TEXT_SIZE];
  for (int32_t i = 0; i < count && status == 0; i++) {
    const char* key = keyOf(i, keyBuffer);
    if (key == nullptr) {
      status = -1;
      break;
    }
    sqlite3_stmt* stmt = st.get();
    // The statement has been stepped for the previous entry, and SQLite refuses new bindings until
    // it is reset.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (BindText(stmt, 1, key) != 0 || bindValue(stmt, i) != 0) {
      status = -1;
      break;
    }
    status = StepDone(stmt);
    // For an upsert, a key that exists makes the INSERT fail and the UPDATE runs instead. The
    // clash undoes just that one statement; the transaction and the entries before it stay.
    if (status == QZSQLITE_KEY_EXISTS && hasFallback) {
      stmt = fallback.get();
      sqlite3_reset(stmt);
      sqlite3_clear_bindings(stmt);
      status = (BindText(stmt, 1, key) != 0 || bindValue(stmt, i) != 0) ? -1 : StepDone(stmt);
    }
    if (status != 0) {
      // Folds QZSQLITE_KEY_EXISTS into -1 and ends the loop. The message is read here because the
      // rollback would replace it.
      status = -1;
      if (failText != nullptr) QZWLog(QZWLOG_MOD_GENERAL, QZWLOG_ERROR, failText, sqlite3_errmsg(db));
    }
  }
  // Statements must not stay active across the end of the transaction.
  st.Clear();
  fallback.Clear();
  if (status == 0 && Exec(db, "COMMIT") == 0) return 0;
  // Also reached when COMMIT fails, as the transaction may then still be open and would make the
  // next BEGIN fail.
  Exec(db, "ROLLBACK");
  return -1;
}

// One read per key under the mutex; found values fill the outputs from the
// front. readOne(key, slot) is 0 when found.
template <class KeyOf, class ReadOne>
int32_t RunReads(int32_t* found, int32_t count, QZSqlite* backend, KeyOf keyOf,
                 ReadOne readOne) {
  // The result is a number of values, so bad arguments give 0 and not -1.
  if (!Ready(backend) || found == nullptr || count <= 0) return 0;
  int32_t n = 0;
  char keyBuffer[QZSQLITE_TEXT_SIZE];
  // No Guard is held across the loop, since each read takes its own. Another thread may therefore
  // write between two reads, and the values need not belong to one moment.
  for (int32_t i = 0; i < count; i++) {
    const char* key = keyOf(i, keyBuffer);
    if (key == nullptr) continue;
    // n is both the number found and the next free slot. With three keys of which the second is
    // missing, the values land in slots 0 and 1, found holds 0 and 2, and the result is 2.
    if (readOne(key, n) == 0) found[n++] = i;
  }
  return n;
}

auto KeysOf(const char* const* keys) {
  // The key array is captured by address and must live as long as the call. A null array gives a
  // null key for each entry, which RunBatch treats as a failure.
  return [keys](int32_t i, char*) -> const char* { return keys == nullptr ? nullptr : keys[i]; };
}

auto ListKeysOf(const char* listPrefix, const char* listPart) {
  return [listPrefix, listPart](int32_t i, char* buffer) -> const char* {
    // The key is written into the caller's buffer and holds until the next entry is formed.
    return QZSqliteListKey(listPrefix, i, listPart, buffer) == 0 ? buffer : nullptr;
  };
}

int32_t ReadText172(char* out, const char* key, QZSqlite* backend) {
  char text[QZSQLITE_TEXT_SIZE];
  // Read into a local first, so a failure leaves out alone. Text too long for the buffer makes
  // GetString return -2, and the key then counts as not found.
  if (QZSqlite::GetString(text, sizeof(text), key, backend) != 0) return -1;
  memcpy(out, text, sizeof(text));
  return 0;
}

int32_t CountLike(int32_t* count, int id, const char* p1, const char* p2, QZSqlite* backend) {
  if (count == nullptr || !Ready(backend)) return -1;
  Guard guard(backend);
  Cached st(backend, id);
  if (!st || BindText(st.get(), 1, p1) != 0) return -1;
  // p2 has to be null for a statement with one parameter, because binding index 2 there would
  // fail.
  if (p2 != nullptr && BindText(st.get(), 2, p2) != 0) return -1;
  if (sqlite3_step(st.get()) != SQLITE_ROW) return -1;
  *count = sqlite3_column_int(st.get(), 0);
  return 0;
}

// "%" escaped-text "%" (or with only the trailing "%" when leading is 0).
int32_t MakePattern(const char* text, int leading, const char* tail, char* out, size_t size) {
  if (text == nullptr || size < 2) return -1;
  size_t used = 0;
  if (leading) out[used++] = '%';
  // The text a_b with leading 1 and the tail "%" becomes %a\_b%, which finds a_b anywhere in a key
  // but not axb.
  if (QZSqliteEscapeLike(text, out + used, size - used) != 0) return -1;
  used = strlen(out);
  if (used + strlen(tail) + 1 > size) return -1;
  strcpy(out + used, tail);
  return 0;
}

}  // namespace

int32_t QZSqliteListKey(const char* listPrefix, int32_t index, const char* listPart, char* out) {
  if (listPrefix == nullptr || listPart == nullptr || out == nullptr) return -1;
  int n = snprintf(out, QZSQLITE_TEXT_SIZE, "%s%d/%s", listPrefix, index, listPart);
  // snprintf returns the full length it needed. A key that is too long is refused and not cut,
  // because a cut key could name another entry. The prefix "Item/", index 3 and part "Name" give
  // "Item/3/Name".
  if (n < 0 || n > QZSQLITE_LIST_KEY_MAX) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

int32_t QZSqliteEscapeLike(const char* text, char* out, size_t outSize) {
  if (text == nullptr || out == nullptr || outSize == 0) return -1;
  size_t used = 0;
  for (const char* p = text; *p != '\0'; p++) {
    // The two wildcards of LIKE and the escape character itself; the statements name the backslash
    // in their ESCAPE clause.
    bool special = *p == '%' || *p == '_' || *p == '\\';
    // Counts the character, its escape and the terminator: "a%" fits a buffer of 4 exactly, while
    // "ab%" needs 5 and is refused with an empty result.
    if (used + (special ? 2 : 1) + 1 > outSize) {
      out[0] = '\0';
      return -1;
    }
    if (special) out[used++] = '\\';
    out[used++] = *p;
  }
  out[used] = '\0';
  return 0;
}

int32_t QZSqlite::Open(const char* path, QZSqlite* backend) {
  // An open backend is closed first by its owner; opening over it would
  // lose the connection.
  if (path == nullptr || backend == nullptr || backend->database != nullptr) return -1;
  char native[kPathMax + 1];
  char utf8[kPathMax + 1];
  if (PlatPathToNative(path, native, sizeof(native)) != 0) return -1;
  // SQLite expects file names in UTF-8, so the native path is converted once more.
  if (FileApiTextToUtf8(native, utf8, sizeof(utf8)) == 0) return -1;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(utf8, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite mostly hands out a connection even when opening fails, and it has to be closed;
    // closing null does nothing.
    sqlite3_close(db);
    return -1;
  }
  if (Exec(db,
           "CREATE TABLE IF NOT EXISTS QZNVRAM (QZKEY TEXT PRIMARY KEY, IntValue INTEGER, "
           "StringValue TEXT)") != 0) {
    sqlite3_close(db);
    return -1;
  }
  // Other connections on the same file (a second store, the shell) hold
  // its lock only briefly: wait for them rather than fail at once.
  sqlite3_busy_handler(db, RetryWhileLocked, nullptr);
  // Keys compare case-sensitively (the primary key's collation), so prefix
  // counts and deletes must too: "Account/bob/" must not take "Account/Bob/".
  Exec(db, "PRAGMA case_sensitive_like = ON");
  backend->mutex = sqlite3_mutex_alloc(SQLITE_MUTEX_FAST);
  // Ready tests this field, so it is set before AddBlobColumn is called. The failures above return
  // before backend is changed, which leaves it closed.
  backend->database = db;
  AddBlobColumn(backend);
  return 0;
}

void QZSqlite::AddBlobColumn(QZSqlite* backend) {
  if (!Ready(backend)) return;
  // Fails harmlessly when the column is there already. Probing first keeps
  // SQLite from logging the expected error on every open.
  Statement probe(backend->database, "SELECT BlobValue FROM QZNVRAM LIMIT 0");
  // Preparing is enough of a test, as SQLite already refuses an unknown column there. The
  // statement is not stepped.
  if (probe) return;
  Exec(backend->database, "ALTER TABLE QZNVRAM ADD COLUMN BlobValue BLOB");
}

int32_t QZSqlite::MigrateSchema(QZSqlite* backend) {
  // Like Open and Close, this does not take the backend's mutex.
  if (!Ready(backend)) return 0;
  int version = 0;
  {
    // The inner scope finalises the statement before the schema is changed. Version 0 is what
    // SQLite reports for a file that was not stamped.
    Statement st(backend->database, "PRAGMA user_version");
    if (st && sqlite3_step(st.get()) == SQLITE_ROW) version = sqlite3_column_int(st.get(), 0);
  }
  if (version < 1) {
    AddBlobColumn(backend);
    char sql[48];
    snprintf(sql, sizeof(sql), "PRAGMA user_version = %d", 1);
    Exec(backend->database, sql);
  }
  return 0;
}

int32_t QZSqlite::Close(QZSqlite* backend) {
  if (backend == nullptr) return -1;
  int32_t status = 0;
  if (backend->database != nullptr) {
    // sqlite3_close refuses while prepared statements exist, so they go first.
    for (sqlite3_stmt*& stmt : backend->statements) {
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
    // On a refusal the connection and the mutex are kept and Close can be called again. The
    // emptied slots are filled anew on their next use.
    if (sqlite3_close(backend->database) != SQLITE_OK) return -1;
    backend->database = nullptr;
  }
  if (backend->mutex != nullptr) {
    sqlite3_mutex_free(backend->mutex);
    backend->mutex = nullptr;
  }
  return status;
}

int32_t QZSqlite::GetInt(int32_t* out, const char* key, QZSqlite* backend) {
  int64_t value = 0;
  // Read into a 64-bit local, so out changes just on success. The cast keeps the low 32 bits: a
  // stored 4294967297 comes back as 1.
  if (out == nullptr || ReadInt64(&value, key, backend) != 0) return -1;
  *out = static_cast<int32_t>(value);
  return 0;
}

int32_t QZSqlite::GetInt64(int64_t* out, const char* key, QZSqlite* backend) {
  int64_t value = 0;
  if (out == nullptr || ReadInt64(&value, key, backend) != 0) return -1;
  *out = value;
  return 0;
}

int32_t QZSqlite::GetUInt64(uint64_t* out, const char* key, QZSqlite* backend) {
  int64_t value = 0;
  if (out == nullptr || ReadInt64(&value, key, backend) != 0) return -1;
  // Stored as the same 64 bits: the signed column keeps them unchanged.
  *out = static_cast<uint64_t>(value);
  return 0;
}

int32_t QZSqlite::GetString(char* buffer, int32_t size, const char* key, QZSqlite* backend) {
  if (buffer == nullptr || size <= 0) return -1;
  return ReadColumn(kSelectText, key, backend, [buffer, size](sqlite3_stmt* stmt) {
    // The text must be asked for before the byte count, because fetching it may convert the value
    // and change its length.
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    int length = sqlite3_column_bytes(stmt, 0);
    // A row without text gives an empty string and 0, so it differs from a missing key, which
    // gives -1.
    if (text == nullptr) {
      buffer[0] = '\0';
      return 0;
    }
    // length leaves out the terminator. "hello" with size 5 needs 6 bytes, so the caller gets
    // "hell" and -2.
    if (length + 1 > size) {
      memcpy(buffer, text, static_cast<size_t>(size - 1));
      buffer[size - 1] = '\0';
      return -2;
    }
    memcpy(buffer, text, static_cast<size_t>(length) + 1);
    return 0;
  });
}

int32_t QZSqlite::GetBlob(void* buffer, int32_t length, const char* key, QZSqlite* backend) {
  if (buffer == nullptr || length < 0) return -1;
  return ReadColumn(kSelectBlob, key, backend, [buffer, length](sqlite3_stmt* stmt) {
    // Unlike the integer and text reads, a NULL column counts as not found.
    if (sqlite3_column_type(stmt, 0) == SQLITE_NULL) return -1;
    const void* data = sqlite3_column_blob(stmt, 0);
    int bytes = sqlite3_column_bytes(stmt, 0);
    // A longer blob is cut to length and still returns 0; a shorter one leaves the rest of the
    // buffer as it was. The stored size is not reported.
    if (bytes > length) bytes = length;
    if (bytes > 0 && data != nullptr) memcpy(buffer, data, static_cast<size_t>(bytes));
    return 0;
  });
}

int32_t QZSqlite::CountKeysWithPrefix(int32_t* count, const char* key, QZSqlite* backend) {
  char pattern[kPatternSize];
  // "%" also matches nothing, so a key equal to the prefix is counted too, and an empty prefix
  // counts all keys.
  if (MakePattern(key, 0, "%", pattern, sizeof(pattern)) != 0) return -1;
  return CountLike(count, kCountPrefixId, pattern, nullptr, backend);
}

int32_t QZSqlite::CountKeysMatching(int32_t* count, const char* key, const char* part,
                                    QZSqlite* backend) {
  char p1[kPatternSize];
  char p2[kPatternSize];
  // Both texts may stand anywhere in the key, in either order, and may overlap: "ab" and "bc" both
  // match "abc".
  if (MakePattern(key, 1, "%", p1, sizeof(p1)) != 0) return -1;
  if (MakePattern(part, 1, "%", p2, sizeof(p2)) != 0) return -1;
  return CountLike(count, kCountMatchingId, p1, p2, backend);
}

int32_t QZSqlite::DeleteByPrefix(const char* key, QZSqlite* backend) {
  if (key == nullptr || !Ready(backend)) return -1;
  char self[kPatternSize];
  char children[kPatternSize];
  // An empty key selects the whole table. It is handled apart because the other branch reads the
  // last character of the key.
  if (key[0] == '\0') {
    strcpy(self, "%");
    strcpy(children, "%");
  } else {
    // A key given with its trailing "/" names the same sub-tree.
    size_t length = strlen(key);
    bool slash = key[length - 1] == '/';
    if (MakePattern(key, 0, "", self, sizeof(self)) != 0) return -1;
    // The "/" keeps neighbours out: for "Account/bob" the patterns match that key and
    // "Account/bob/age", but not "Account/bobby".
    if (MakePattern(key, 0, slash ? "%" : "/%", children, sizeof(children)) != 0) return -1;
  }
  Guard guard(backend);
  Cached st(backend, kDeleteId);
  if (!st || BindText(st.get(), 1, self) != 0 || BindText(st.get(), 2, children) != 0) return -1;
  // Deleting nothing is a success as well.
  return StepDone(st.get()) == 0 ? 0 : -1;
}

int32_t QZSqlite::InsertInt(int32_t value, const char* key, QZSqlite* backend) {
  // Fails with QZSQLITE_KEY_EXISTS when the key has a row, even one that holds just text or a
  // blob.
  return WriteInt(kInsertIntId, value, key, backend);
}
int32_t QZSqlite::InsertInt64(int64_t value, const char* key, QZSqlite* backend) {
  return WriteInt(kInsertIntId, value, key, backend);
}
int32_t QZSqlite::InsertUInt64(uint64_t value, const char* key, QZSqlite* backend) {
  // The signed column keeps the same bits: 18446744073709551615 is stored as -1, and GetUInt64
  // turns it back.
  return WriteInt(kInsertIntId, static_cast<int64_t>(value), key, backend);
}
int32_t QZSqlite::InsertString(const char* value, const char* key, QZSqlite* backend) {
  return WriteText(kInsertTextId, value, key, backend);
}
int32_t QZSqlite::UpdateInt(int32_t value, const char* key, QZSqlite* backend) {
  return WriteInt(kUpdateIntId, value, key, backend) == 0 ? 0 : -1;
}
int32_t QZSqlite::UpdateInt64(int64_t value, const char* key, QZSqlite* backend) {
  return WriteInt(kUpdateIntId, value, key, backend) == 0 ? 0 : -1;
}
int32_t QZSqlite::UpdateUInt64(uint64_t value, const char* key, QZSqlite* backend) {
  return WriteInt(kUpdateIntId, static_cast<int64_t>(value), key, backend) == 0 ? 0 : -1;
}
int32_t QZSqlite::UpdateString(const char* value, const char* key, QZSqlite* backend) {
  return WriteText(kUpdateTextId, value, key, backend) == 0 ? 0 : -1;
}

int32_t QZSqlite::SetBlob(const void* data, int32_t length, const char* key, QZSqlite* backend) {
  const void* datas[1] = {data};
  const int32_t lengths[1] = {length};
  const char* keys[1] = {key};
  // Tested here so that a null key does not open a transaction just to roll it back.
  if (key == nullptr) return -1;
  return SetBlobBatch(datas, lengths, keys, 1, backend);
}

int32_t QZSqlite::SetIntBatch(const int32_t* values, const char* const* keys, int32_t count,
                              QZSqlite* backend) {
  if (values == nullptr) return -1;
  // The "%s" in the text receives SQLite's message for the entry that failed.
  return RunBatch(kReplaceIntId, count, "QZSqlite Failed to set int array %s\n", backend,
                  KeysOf(keys), [values](sqlite3_stmt* stmt, int32_t i) {
                    return sqlite3_bind_int(stmt, 2, values[i]) == SQLITE_OK ? 0 : -1;
                  });
}

int32_t QZSqlite::SetInt64Batch(const int64_t* values, const char* const* keys, int32_t count,
                                QZSqlite* backend) {
  if (values == nullptr) return -1;
  return RunBatch(kReplaceIntId, count, "QZSqlite Failed to set long array %s\n", backend,
                  KeysOf(keys), [values](sqlite3_stmt* stmt, int32_t i) {
                    return sqlite3_bind_int64(stmt, 2, values[i]) == SQLITE_OK ? 0 : -1;
                  });
}

namespace {
auto BindTexts(const char* const* values) {
  return [values](sqlite3_stmt* stmt, int32_t i) {
    // One null value fails its entry, and with it the whole batch is rolled back.
    return values[i] == nullptr ? -1 : BindText(stmt, 2, values[i]);
  };
}
}  // namespace

int32_t QZSqlite::SetStringBatch(const char* const* values, const char* const* keys,
                                 int32_t count, QZSqlite* backend) {
  if (values == nullptr) return -1;
  return RunBatch(kReplaceTextId, count, "QZSqlite Failed to set string array %s\n", backend,
                  KeysOf(keys), BindTexts(values));
}

int32_t QZSqlite::SetBlobBatch(const void* const* datas, const int32_t* lengths,
                               const char* const* keys, int32_t count, QZSqlite* backend) {
  if (datas == nullptr || lengths == nullptr) return -1;
  return RunBatch(kReplaceBlobId, count, nullptr, backend, KeysOf(keys),
                  [datas, lengths](sqlite3_stmt* stmt, int32_t i) {
                    // Null data is accepted with length 0 and refused with a positive length; a
                    // negative length is refused in both cases.
                    if (lengths[i] < 0 || (datas[i] == nullptr && lengths[i] > 0)) return -1;
                    // A zero-length blob is stored as an empty blob, not NULL.
                    int rc = datas[i] == nullptr
                                 ? sqlite3_bind_zeroblob(stmt, 2, 0)
                                 : sqlite3_bind_blob(stmt, 2, datas[i], lengths[i], SQLITE_TRANSIENT);
                    return rc == SQLITE_OK ? 0 : -1;
                  });
}

int32_t QZSqlite::UpsertStringBatch(const char* const* values, const char* const* keys,
                                    int32_t count, QZSqlite* backend) {
  if (values == nullptr) return -1;
  // INSERT with UPDATE as fallback, where SetStringBatch uses REPLACE: a key that exists gets the
  // new text and keeps its integer and blob.
  return RunBatch(kInsertTextId, count, nullptr, backend, KeysOf(keys), BindTexts(values),
                  kUpdateTextId);
}

int32_t QZSqlite::SetStringList(const char* const* values, const char* listPrefix,
                                const char* listPart, int32_t count, QZSqlite* backend) {
  if (values == nullptr) return -1;
  // Entry i goes to the key with index i, starting at 0. Rows from an earlier, longer list are not
  // removed.
  return RunBatch(kInsertTextId, count, nullptr, backend, ListKeysOf(listPrefix, listPart),
                  BindTexts(values), kUpdateTextId);
}

int32_t QZSqlite::GetIntBatch(int32_t* values, int32_t* found, const char* const* keys,
                              int32_t count, QZSqlite* backend) {
  if (values == nullptr || keys == nullptr) return 0;
  return RunReads(found, count, backend, KeysOf(keys), [values, backend](const char* key, int32_t n) {
    // Writes to slot n, the next free place, and not to the position of the key; found tells which
    // key the value belongs to.
    return GetInt(&values[n], key, backend);
  });
}

int32_t QZSqlite::GetInt64Batch(int64_t* values, int32_t* found, const char* const* keys,
                                int32_t count, QZSqlite* backend) {
  if (values == nullptr || keys == nullptr) return 0;
  return RunReads(found, count, backend, KeysOf(keys), [values, backend](const char* key, int32_t n) {
    return GetInt64(&values[n], key, backend);
  });
}

int32_t QZSqlite::GetStringBatch(QZSqliteText* buffers, int32_t* found, const char* const* keys,
                                 int32_t count, QZSqlite* backend) {
  if (buffers == nullptr || keys == nullptr) return 0;
  return RunReads(found, count, backend, KeysOf(keys), [buffers, backend](const char* key, int32_t n) {
    return ReadText172(buffers[n], key, backend);
  });
}

int32_t QZSqlite::GetIntList(int32_t* values, int32_t* found, const char* listPrefix,
                             const char* listPart, int32_t count, QZSqlite* backend) {
  if (values == nullptr) return 0;
  // A gap does not end the list: all indexes from 0 to count - 1 are tried, so found is needed to
  // map a value back to its index.
  return RunReads(found, count, backend, ListKeysOf(listPrefix, listPart),
                  [values, backend](const char* key, int32_t n) { return GetInt(&values[n], key, backend); });
}

int32_t QZSqlite::GetInt64List(int64_t* values, int32_t* found, const char* listPrefix,
                               const char* listPart, int32_t count, QZSqlite* backend) {
  if (values == nullptr) return 0;
  return RunReads(found, count, backend, ListKeysOf(listPrefix, listPart),
                  [values, backend](const char* key, int32_t n) { return GetInt64(&values[n], key, backend); });
}

int32_t QZSqlite::GetStringList(QZSqliteText* buffers, int32_t* found, const char* listPrefix,
                                const char* listPart, int32_t count, QZSqlite* backend) {
  if (buffers == nullptr) return 0;
  // As in GetStringBatch, an entry whose text does not fit a QZSqliteText is left out of the
  // result and not cut.
  return RunReads(found, count, backend, ListKeysOf(listPrefix, listPart),
                  [buffers, backend](const char* key, int32_t n) { return ReadText172(buffers[n], key, backend); });
}
