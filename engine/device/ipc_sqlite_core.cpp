// IPCSqlite: connection, statements with bound values, row handling and
// transactions.
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/device/ipc_sqlite.h"
#include "vms-libs/util/qzwlog.h"

// Runs SQL on one SQLite connection and hands result rows to a callback as text. A statement
// object takes a prepared statement from the connection's store or compiles one, and gives it back
// when destroyed; in between, each run binds its values, steps through the rows and resets. Rows
// are views into SQLite's own memory, so a callback must copy what it keeps. Query and Exec do not
// take the mutex themselves, while LockedQuery holds it around the whole read, callbacks included.
const char* IPCSqliteRow::Get(const char* name, int32_t* length) const {
  for (int32_t i = 0; i < count; i++) {
    if (names[i] != nullptr && strcmp(names[i], name) == 0) {
      if (length != nullptr) *length = values[i] != nullptr ? lengths[i] : 0;
      return values[i];
    }
  }
  if (length != nullptr) *length = 0;
  return nullptr;
}

// Tells a column that holds NULL from one that is absent; Get returns nullptr for both.
bool IPCSqliteRow::Has(const char* name) const {
  for (int32_t i = 0; i < count; i++)
    if (names[i] != nullptr && strcmp(names[i], name) == 0) return true;
  return false;
}

// A missing column, NULL and text without leading digits all give 0; "12ab" gives 12.
int64_t IPCSqliteRow::Number(const char* name) const {
  const char* v = Get(name);
  return v != nullptr ? strtoll(v, nullptr, 10) : 0;
}

// On any failure stmt_ stays null and every later run returns -1, so callers need not check the
// construction.
IPCSqliteStatement::IPCSqliteStatement(IPCSqlite* sql, const char* text)
    : sql_(sql), text_(text), db_(nullptr), stmt_(nullptr) {
  if (sql == nullptr || sql->db == nullptr || text == nullptr) return;
  db_ = sql->db;
  stmt_ = sql->statements.Take(db_, text);
  if (stmt_ != nullptr) return;
  // Only the first statement in the text is compiled; anything after it is ignored.
  if (sqlite3_prepare_v2(db_, text, -1, &stmt_, nullptr) != SQLITE_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCSqlite:: prepare failed: %s\n", sqlite3_errmsg(db_));
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

// The connection object must outlive the statement, since the handle goes back to it here.
IPCSqliteStatement::~IPCSqliteStatement() {
  if (stmt_ != nullptr) sql_->statements.Give(text_, stmt_);
}

int32_t IPCSqliteStatement::Run(IPCSqliteArgs args, IPCSqliteRowReader reader, void* readerContext) {
  return RunArray(args.begin(), args.size(), reader, readerContext);
}

int32_t IPCSqliteStatement::Run(const std::vector<IPCSqliteArg>& args, IPCSqliteRowReader reader,
                                void* readerContext) {
  return RunArray(args.data(), args.size(), reader, readerContext);
}

int32_t IPCSqliteStatement::RunArray(const IPCSqliteArg* args, size_t n, IPCSqliteRowReader reader,
                                     void* readerContext) {
  if (stmt_ == nullptr) return -1;
  // SQLite refuses to bind to a statement that is still mid-run, so the reset comes first.
  // Clearing then makes a parameter not given this time NULL instead of the previous run's value.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  int rc = SQLITE_OK;
  for (size_t k = 0; k < n && rc == SQLITE_OK; k++) {
    const IPCSqliteArg& a = args[k];
    // SQLite counts parameters from 1: args[0] fills ?1.
    int index = static_cast<int>(k) + 1;
    switch (a.kind) {
      case IPCSqliteArg::kInt:
        rc = sqlite3_bind_int64(stmt_, index, a.i);
        break;
      case IPCSqliteArg::kReal:
        rc = sqlite3_bind_double(stmt_, index, a.d);
        break;
      case IPCSqliteArg::kText:
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. A negative length means
        // text up to its terminator.
        rc = sqlite3_bind_text(stmt_, index, static_cast<const char*>(a.p), a.n, SQLITE_TRANSIENT);
        break;
      case IPCSqliteArg::kBlob:
        // A blob has no terminator to measure by, so a negative length becomes 0.
        rc = sqlite3_bind_blob(stmt_, index, a.p, a.n < 0 ? 0 : a.n, SQLITE_TRANSIENT);
        break;
      case IPCSqliteArg::kNull:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    }
  }
  if (rc != SQLITE_OK) return -1;
  std::vector<const char*> names, values;
  std::vector<int32_t> lengths;
  for (;;) {
    rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      // A statement that ran and failed is a lost read or write (a file
      // that turned read-only, a full disk): the shipped log names the file.
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: statement failed on %s: %s\n",
             IPCSqlite::FileNameOf(db_), sqlite3_errmsg(db_));
      sqlite3_reset(stmt_);
      return -1;
    }
    // Without a reader the rows are still stepped through, so the statement runs to its end.
    if (reader == nullptr) continue;
    int columns = sqlite3_column_count(stmt_);
    names.resize(static_cast<size_t>(columns));
    values.resize(static_cast<size_t>(columns));
    lengths.resize(static_cast<size_t>(columns));
    for (int c = 0; c < columns; c++) {
      names[c] = sqlite3_column_name(stmt_, c);
      values[c] = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
      // Asked after the text call, which may convert the value: the integer 120 becomes "120" with
      // length 3.
      lengths[c] = sqlite3_column_bytes(stmt_, c);
    }
    IPCSqliteRow row = {columns, names.data(), values.data(), lengths.data()};
    // A non-zero return from the reader ends the run early, and that still counts as success.
    if (reader(readerContext, row) != 0) break;
  }
  // Ends the run, so an early stop does not leave a read open on the database.
  sqlite3_reset(stmt_);
  return 0;
}

// Without args the text may hold several statements; with args only its first one runs.
int32_t IPCSqlite::Exec(const char* sql, IPCSqliteArgs args) {
  if (db == nullptr || sql == nullptr) return -1;
  if (args.size() == 0) {
    // Fixed texts only (they may hold several statements).
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCSqlite:: exec failed: %s\n", error ? error : "");
    sqlite3_free(error);
    return rc == SQLITE_OK ? 0 : -1;
  }
  IPCSqliteStatement st(this, sql);
  return st.Run(args);
}

int32_t IPCSqlite::Query(const char* sql, IPCSqliteArgs args, IPCSqliteRowReader reader, void* readerContext) {
  IPCSqliteStatement st(this, sql);
  return st.Run(args, reader, readerContext);
}

int32_t IPCSqlite::LockedQuery(const char* sql, IPCSqliteArgs args, IPCSqliteRowReader reader,
                               void* readerContext) {
  if (!IsOpen()) return -1;
  Lock();
  int32_t rc = Query(sql, args, reader, readerContext);
  Unlock();
  return rc;
}

void IPCSqlite::Lock() {
  if (mutex != nullptr) sqlite3_mutex_enter(mutex);
}

void IPCSqlite::Unlock() {
  if (mutex != nullptr) sqlite3_mutex_leave(mutex);
}

// Ends a transaction: commits when rc is 0, and rolls back when rc is not 0 or the commit itself
// fails.
int32_t IPCSqlite::Finish(int32_t rc) {
  if (rc == 0 && Exec("commit") == 0) return 0;
  // Nothing of a failed write stays; the caller is told it failed.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCSqlite:: a write to %s failed and was undone: %s\n", FileNameOf(db),
         sqlite3_errmsg(db));
  // Comes after the log line because running it replaces the connection's error text.
  Exec("rollback");
  return -1;
}

// Never returns null, so the result can go straight to %s; a null handle gives "".
const char* IPCSqlite::FileNameOf(sqlite3* handle) {
  const char* name = handle != nullptr ? sqlite3_db_filename(handle, "main") : nullptr;
  return name != nullptr ? name : "";
}

int32_t IPCSqlite::SetContext(IPCAPPCONTEXT* owner) {
  context = owner;
  return 0;
}

void IPCSqlite::SetPresetFolder(const char* folder) { presetFolder = folder != nullptr ? folder : ""; }

// Reading clears the flag, even when out is null, so a second call reports 0.
int32_t IPCSqlite::TakeUpgradeFlag(int32_t* out) {
  if (out != nullptr) *out = upgradeFlag;
  upgradeFlag = 0;
  return 0;
}

struct ReaderWords {
  void* word0;
  void* word1;
  void* word2;
};

int32_t IPCSqlite::ExecWithReader(void* word0, void* word1, const char* sql, IPCSqliteRowReader reader, void* word2,
                                  IPCSqliteArgs args) {
  if (sql == nullptr) return -1;
  // Lives on this stack frame, so the reader may use its context only during the call.
  ReaderWords words = {word0, word1, word2};
  return LockedQuery(sql, args, reader, &words);
}

static int64_t ReadDecimal(const char* text) { return text != nullptr ? strtoll(text, nullptr, 10) : 0; }

// SQLite normally names an unaliased column after its expression as written, so the query must
// spell COUNT(*) exactly like this. Otherwise the target keeps its old value.
int32_t IPCSqlite::ReadCount(void* ctx, const IPCSqliteRow& row) {
  const char* v = row.Get("COUNT(*)");
  if (v != nullptr && ctx != nullptr) *static_cast<int32_t*>(ctx) = static_cast<int32_t>(ReadDecimal(v));
  return 0;
}

int32_t IPCSqlite::ReadLastInsertRowId(void* ctx, const IPCSqliteRow& row) {
  const char* v = row.Get("last_insert_rowid()");
  if (v != nullptr && ctx != nullptr) *static_cast<int32_t*>(ctx) = static_cast<int32_t>(ReadDecimal(v));
  return 0;
}

int32_t IPCSqlite::ReadUserVersion(void* ctx, const IPCSqliteRow& row) {
  const char* v = row.Get("user_version");
  if (v != nullptr && ctx != nullptr) *static_cast<int32_t*>(ctx) = static_cast<int32_t>(ReadDecimal(v));
  return 0;
}
