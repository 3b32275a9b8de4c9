/*
 * Holds event records in a memory ring, moves them in batches to an SQLite table and hands them
 * out again for sending. AddRecord pushes into the ring; a full ring, Flush, ResetQueue and the
 * destructor go through FlushToDb, which copies the ring into a WriteJob and starts a thread
 * running WriteAll. Fetch and FetchAll only copy, so the same records can come back until Remove
 * deletes them. For the counts, a batch passes from the ring to writing and then to dbCount.
 */
#include "vms-libs/runtime/qz_data_statistics_cache.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_mutex.h"
#include "vms-libs/util/util_charset.h"
#include "vms-libs/util/util_thread.h"

namespace {


// SQLite returns a null pointer for a NULL column, and building a std::string from null is
// undefined, so NULL becomes empty text. The pointer belongs to the statement and lasts until its
// next step at most, so callers copy or parse it at once.
const char* Text(sqlite3_stmt* statement, int column) {
  const unsigned char* value = sqlite3_column_text(statement, column);
  return value != nullptr ? reinterpret_cast<const char*>(value) : "";
}

// Fills a record from one row, by column name.
void ReadRow(sqlite3_stmt* statement, QZDataEventRecord* record) {
  *record = QZDataEventRecord();
  record->dty = "common";  // rows written before the class column existed
  int columns = sqlite3_column_count(statement);
  for (int c = 0; c < columns; ++c) {
    const char* column = sqlite3_column_name(statement, c);
    if (column == nullptr) continue;
    if (strcmp(column, "ID") == 0) {
      const char* id = Text(statement, c);
      // The sequence number stands before the first colon: "12:abc" gives 12, and a key that
      // Migrate prefixed with "0:" gives 0. Without a colon sequenceId keeps its default.
      const char* colon = strchr(id, ':');
      if (colon != nullptr) {
        record->sequenceId = static_cast<int32_t>(strtoul(std::string(id, colon).c_str(), nullptr, 10));
      }
    } else if (strcmp(column, "EID") == 0) {
      record->name = Text(statement, c);
    } else if (strcmp(column, "USI") == 0) {
      record->usi = Text(statement, c);
    } else if (strcmp(column, "PATH") == 0) {
      record->path = Text(statement, c);
    } else if (strcmp(column, "PVI") == 0) {
      record->pvi = Text(statement, c);
    } else if (strcmp(column, "EP") == 0) {
      record->ep = Text(statement, c);
    } else if (strcmp(column, "CT") == 0) {
      record->ct = strtoull(Text(statement, c), nullptr, 10);
    } else if (strcmp(column, "DTY") == 0) {
      // Rows older than the DTY column hold NULL after the ALTER TABLE in Migrate. The test keeps
      // "common" for them, where Text would put an empty string.
      if (sqlite3_column_type(statement, c) != SQLITE_NULL) record->dty = Text(statement, c);
    }
  }
}

int32_t ExecCacheSql(sqlite3* db, const char* sql) {
  if (db == nullptr) return -1;
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
}

}  // namespace

// One batch on its way to the table. It has its own copies of the records, so the writer does not
// touch the ring. The writer thread deletes it; if the thread cannot start, FlushToDb does.
struct QZDataStatisticsCacheSql::WriteJob {
  QZDataStatisticsCacheSql* owner = nullptr;
  std::vector<QZDataEventRecord> records;
};

// ---------------------------------------------------------------------------
// Base

QZDataStatisticsCache::QZDataStatisticsCache(int32_t capacity)
    : queue(new QZQueue<QZDataEventRecord>(capacity)) {}

QZDataStatisticsCache::~QZDataStatisticsCache() { delete queue; }

// Drops whatever the old ring held and takes no lock; the SQLite class overrides this to save the
// records first.
int32_t QZDataStatisticsCache::ResetQueue(int32_t capacity) {
  delete queue;
  queue = new QZQueue<QZDataEventRecord>(capacity);
  return 0;
}

// ---------------------------------------------------------------------------
// SQLite cache

QZDataStatisticsCacheSql::QZDataStatisticsCacheSql(int32_t capacity, const char* folder)
    : QZDataStatisticsCache(capacity), db(nullptr), dbLock{}, lock{}, dbCount(0), writing(0) {
  UtilMutexCreate(&lock);
  std::string path = std::string(folder != nullptr ? folder : "") + "/" + QZDS_DB_FILE_NAME;
  // An empty folder would give "/qzds.db" at the file system root, so it is refused before OpenDb
  // is tried. A failure here only leaves db null.
  if (folder == nullptr || folder[0] == '\0' || OpenDb(path.c_str()) != 0) {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Failed to Init Cache Database: %s/%s\n",
           folder != nullptr ? folder : "", QZDS_DB_FILE_NAME);
  }
}

QZDataStatisticsCacheSql::~QZDataStatisticsCacheSql() {
  // Writers use the connection and this object: they end first. Records
  // still in memory go to the database rather than being lost.
  {
    UtilMutexHold hold(&lock);
    // FlushToDb returns at once when the ring is empty, without waiting. This separate wait covers
    // a writer that was started earlier.
    WaitForWriters();
    FlushToDb(1);
  }
  // dbLock is created only when OpenDb succeeds, so it is destroyed under the same condition.
  if (db != nullptr) {
    sqlite3_close(db);
    db = nullptr;
    UtilMutexDestroy(&dbLock);
  }
  UtilMutexDestroy(&lock);
}

int32_t QZDataStatisticsCacheSql::OpenDb(const char* path) {
  char utf8[1024];
  if (FileApiTextToUtf8(path, utf8, sizeof(utf8)) == 0) return -1;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(utf8, &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: can't open database: %s\n",
           handle != nullptr ? sqlite3_errmsg(handle) : "out of memory");
    // SQLite usually hands back a handle even when opening fails, and it must be closed to be
    // freed; closing null does nothing.
    sqlite3_close(handle);
    return -1;
  }
  // Waits up to 2000 ms for a lock held by another connection instead of failing at once. Two
  // connections can overlap while a replaced cache is still in use and its successor opens the
  // same file.
  sqlite3_busy_timeout(handle, 2000);
  const char* create =
      "CREATE TABLE IF NOT EXISTS QZEVENTCACHE (ID TEXT PRIMARY KEY, EID TEXT NOT NULL, "
      "USI TEXT NOT NULL, CT INTEGER NOT NULL, PATH TEXT, PVI TEXT, EP TEXT, DTY TEXT)";
  if (ExecCacheSql(handle, create) != 0) {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: can't open database: %s\n",
           sqlite3_errmsg(handle));
    sqlite3_close(handle);
    return -1;
  }
  // Both calls below work on the member db and take dbLock, so the two must be ready first.
  // Migrate changes a column and the keys but not the number of rows, so counting before it is
  // enough.
  db = handle;
  UtilMutexCreate(&dbLock);
  RecountDb();
  Migrate();
  return 0;
}

// Takes dbCount from the table itself. Holding dbLock keeps the assignment from overwriting an
// addition by WriteAll. On failure the previous count stays.
int32_t QZDataStatisticsCacheSql::RecountDb() {
  if (db == nullptr) return -1;
  UtilMutexHold hold(&dbLock);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM QZEVENTCACHE", -1, &statement, nullptr) !=
      SQLITE_OK) {
    return -1;
  }
  int32_t result = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) {
    dbCount = sqlite3_column_int(statement, 0);
    result = 0;
  }
  sqlite3_finalize(statement);
  return result;
}

void QZDataStatisticsCacheSql::Migrate() {
  int32_t version = 0;
  {
    UtilMutexHold hold(&dbLock);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK) {
      if (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
          const char* column = sqlite3_column_name(statement, c);
          if (column != nullptr && strcmp(column, "user_version") == 0) {
            version = sqlite3_column_int(statement, c);
          }
        }
      }
      sqlite3_finalize(statement);
    }
    if (version > 1) return;
    // Older files: first the class column, then the sequence prefix of the
    // row key. A step that does not apply (a fresh table) fails harmlessly.
    static const char* const kSteps[] = {
        "ALTER TABLE QZEVENTCACHE ADD COLUMN DTY TEXT",
        "UPDATE QZEVENTCACHE SET ID='0:'||ID",
    };
    // The stored version is the index of the first step to run: 0 runs both, 1 only the key
    // update. The version is then raised because a second key update would turn "0:abc" into
    // "0:0:abc".
    for (int32_t step = version; step <= 1; ++step) ExecCacheSql(db, kSteps[step]);
    ExecCacheSql(db, "PRAGMA user_version = 2");
  }
}

int32_t QZDataStatisticsCacheSql::ReadRows(const char* sql, int32_t limit, QZDataEventRecord* out,
                                           int32_t capacity) {
  if (db == nullptr || out == nullptr || capacity <= 0) return 0;
  UtilMutexHold hold(&dbLock);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return 0;
  // A negative limit stands for SQL without a placeholder. Whatever the SQL returns, the loop
  // below stops at capacity, so out cannot overflow.
  if (limit >= 0) sqlite3_bind_int(statement, 1, limit);
  int32_t n = 0;
  while (n < capacity && sqlite3_step(statement) == SQLITE_ROW) ReadRow(statement, &out[n++]);
  sqlite3_finalize(statement);
  return n;
}

// ---------------------------------------------------------------------------
// Writing

int64_t QZDataStatisticsCacheSql::WriterMain(void* argument) {
  auto* job = static_cast<WriteJob*>(argument);
  QZDataStatisticsCacheSql* owner = job->owner;
  owner->WriteAll(job->records);
  delete job;
  // The last touch of the cache: after it the cache may be destroyed.
  std::lock_guard<std::mutex> hold(owner->writersLock);
  --owner->activeWriters;
  // Notifying with writersLock still held keeps the condition variable alive: a destructor waiting
  // on it cannot go on until this thread releases the mutex.
  owner->writersDone.notify_all();
  return 0;
}

void QZDataStatisticsCacheSql::WriteAll(const std::vector<QZDataEventRecord>& records) {
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: Write all mem cache (num: %d) to db\n",
         static_cast<int32_t>(records.size()));
  UtilMutexHold hold(&dbLock);
  // One transaction for the batch spares SQLite a separate commit per row.
  ExecCacheSql(db, "begin");
  sqlite3_stmt* statement = nullptr;
  int32_t inserted = 0;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO QZEVENTCACHE (ID, EID, USI, CT, PATH, PVI, EP, DTY) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                         -1, &statement, nullptr) == SQLITE_OK) {
    for (const auto& record : records) {
      std::string id = record.CacheId();
      sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 2, record.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 3, record.usi.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(statement, 4, static_cast<sqlite3_int64>(record.ct));
      sqlite3_bind_text(statement, 5, record.path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 6, record.pvi.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 7, record.ep.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 8, record.dty.c_str(), -1, SQLITE_TRANSIENT);
      // ID is the primary key, so a key already in the table makes the insert fail. That is logged
      // and the loop goes on: a batch of 5 with one duplicate ends with inserted at 4.
      if (sqlite3_step(statement) == SQLITE_DONE) {
        ++inserted;
      } else {
        QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Insert Event to db meeting errors: %s \n",
               sqlite3_errmsg(db));
      }
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
    }
    sqlite3_finalize(statement);
  } else {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Insert Event to db meeting errors: %s \n",
           sqlite3_errmsg(db));
  }
  ExecCacheSql(db, "commit");
  // Counted under the database lock, so a recount cannot interleave.
  dbCount += inserted;
  // The whole batch leaves writing, failed rows included, because FlushToDb added the whole batch.
  // With 4 of 5 inserted, dbCount rises by 4 and writing falls by 5.
  writing -= static_cast<int32_t>(records.size());
}

void QZDataStatisticsCacheSql::WaitForWriters() {
  // Callers may hold lock while they wait, since a writer does not take it. Waiting with dbLock
  // held would deadlock against WriteAll.
  std::unique_lock<std::mutex> hold(writersLock);
  writersDone.wait(hold, [this] { return activeWriters == 0; });
}

// The caller holds lock.
int32_t QZDataStatisticsCacheSql::FlushToDb(int32_t wait) {
  if (queue->IsEmpty()) return 0;
  // Without a database the records would be lost: they stay in memory.
  if (db == nullptr) return -1;
  auto* job = new WriteJob();
  job->owner = this;
  job->records.resize(static_cast<size_t>(queue->Count()));
  queue->PeekN(job->records.data(), queue->Count());
  const int32_t count = static_cast<int32_t>(job->records.size());
  // Both counters rise before the thread starts. Otherwise a fast writer could subtract first, and
  // a waiter could see no active writer while one is about to run.
  writing += count;
  {
    std::lock_guard<std::mutex> hold(writersLock);
    ++activeWriters;
  }
  // A detached thread frees its own record, which must come from malloc.
  auto* record = static_cast<UtilThread*>(calloc(1, sizeof(UtilThread)));
  if (record == nullptr ||
      UtilThreadStart(&QZDataStatisticsCacheSql::WriterMain, job, 1, record) != 0) {
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: QZDataStatistics Anonymous Thread create failed\n");
    free(record);
    // No thread ran, so both counters are put back and the job is freed here. The ring is still
    // complete, as PeekN only copied from it.
    writing -= count;
    {
      std::lock_guard<std::mutex> hold(writersLock);
      --activeWriters;
    }
    delete job;
    return -1;
  }
  // The job now belongs to the thread and may already be deleted, so it is not used from here on.
  // The caller's hold on lock keeps a new record from slipping in between PeekN and Clear, where
  // it would be wiped unsaved.
  queue->Clear();
  if (wait) WaitForWriters();
  return 0;
}

// ---------------------------------------------------------------------------
// Slots

int32_t QZDataStatisticsCacheSql::AddRecord(const QZDataEventRecord& record) {
  // CanRecord takes the module's own mutex. Asking before lock is taken keeps the two from being
  // nested.
  if (!QZDataStatisticsModule::Instance()->CanRecord(record)) return -1;
  UtilMutexHold hold(&lock);
  QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_INFO, "QZDataStatisticsModule:: Add Record to memory cache. %s[%llu]\n",
         record.name.c_str(), static_cast<unsigned long long>(record.ct));
  // A started flush empties the ring without waiting for the disk. With capacity 3, the fourth
  // record sends three to a writer and becomes the first in the ring. The result can be ignored
  // because Push fails if the ring is still full.
  if (queue->IsFull()) FlushToDb(0);
  if (queue->Push(record) != 0) {
    // The flush could not start: the queued records are kept, this one is not.
    QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: memory cache full, event %s dropped\n",
           record.name.c_str());
    return -1;
  }
  return 0;
}

int32_t QZDataStatisticsCacheSql::GetDbCount() { return dbCount.load(); }

int32_t QZDataStatisticsCacheSql::GetMemoryCount() {
  UtilMutexHold hold(&lock);
  return queue->Count();
}

int32_t QZDataStatisticsCacheSql::GetCount() {
  UtilMutexHold hold(&lock);
  // A writer moves its batch from writing to dbCount under dbLock: read both
  // under it too, so a batch in flight is counted once, never zero times.
  UtilMutexHold dbHold(&dbLock);
  return queue->Count() + dbCount.load() + writing.load();
}

int32_t QZDataStatisticsCacheSql::Fetch(int32_t max, QZDataEventRecord* out) {
  if (out == nullptr || max <= 0) return 0;
  UtilMutexHold hold(&lock);
  int32_t n = 0;
  // With max 10 and 4 rows in the table, up to 6 records follow from the ring. Holding lock over
  // both reads keeps a flush from moving ring records between them.
  if (dbCount.load() > 0) n = ReadRows("SELECT * FROM QZEVENTCACHE LIMIT ?", max, out, max);
  n += queue->PeekN(out + n, max - n);
  return n;
}

int32_t QZDataStatisticsCacheSql::FetchAll(QZDataEventRecord* out, int32_t capacity,
                                           int32_t* outCount) {
  if (out == nullptr || outCount == nullptr || capacity <= 0) return -1;
  UtilMutexHold hold(&lock);
  if (queue->Count() + dbCount.load() + writing.load() == 0) return 0;
  int32_t n = queue->PeekN(out, capacity);
  // The ring goes first here, the reverse of Fetch, so a small capacity favours the records not
  // yet in the file.
  if (dbCount.load() > 0 && n < capacity) {
    n += ReadRows("SELECT * FROM QZEVENTCACHE LIMIT ?", capacity - n, out + n, capacity - n);
  }
  *outCount = n;
  return 0;
}

int32_t QZDataStatisticsCacheSql::Flush(int32_t wait) {
  UtilMutexHold hold(&lock);
  return FlushToDb(wait);
}

int32_t QZDataStatisticsCacheSql::DeleteFromDb(const QZDataEventRecord* records, int32_t count,
                                               int32_t includeExceptions) {
  if (db == nullptr) return -1;
  {
    UtilMutexHold hold(&dbLock);
    ExecCacheSql(db, "begin");
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "DELETE FROM QZEVENTCACHE WHERE ID = ?", -1, &statement, nullptr) ==
        SQLITE_OK) {
      for (int32_t i = 0; i < count; ++i) {
        if (includeExceptions == 0 && records[i].dty == "exception") continue;
        std::string id = records[i].CacheId();
        sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        // Deleting a key that is not in the table also ends in SQLITE_DONE, so records that were
        // only in the ring may be passed without causing an error.
        if (sqlite3_step(statement) != SQLITE_DONE) {
          QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Delete Records from db errors: %s \n",
                 sqlite3_errmsg(db));
        }
        sqlite3_reset(statement);
      }
      sqlite3_finalize(statement);
    } else {
      QZWLog(QZWLOG_MOD_STATISTICS, QZWLOG_ERROR, "QZDataStatisticsModule:: Delete Records from db errors: %s \n",
             sqlite3_errmsg(db));
    }
    ExecCacheSql(db, "commit");
  }
  // Some deletes may have matched no row, so the rows are counted again rather than subtracting
  // count. The block above ends first because RecountDb takes dbLock itself.
  return RecountDb();
}

int32_t QZDataStatisticsCacheSql::Remove(const QZDataEventRecord* records, int32_t count,
                                         int32_t includeExceptions) {
  if (records == nullptr || count <= 0) return 0;
  UtilMutexHold hold(&lock);
  DeleteFromDb(records, count, includeExceptions);
  // Only the front is compared, which suits records in the order Fetch gave them. With rows d1, d2
  // and ring m1, m2, the first two do not match m1, then m1 and m2 are popped in turn. Records
  // added since then stay.
  for (int32_t i = 0; i < count && !queue->IsEmpty(); ++i) {
    if (records[i].Equals(queue->Front())) queue->Pop();
  }
  return 0;
}

int32_t QZDataStatisticsCacheSql::CollectExceptions(QZDataEventRecord* out, int32_t* count,
                                                    int32_t outCapacity,
                                                    const QZDataEventRecord* records, int32_t n) {
  if (out == nullptr || count == nullptr || records == nullptr) return -1;
  UtilMutexHold hold(&lock);
  for (int32_t i = 0; i < n && *count < outCapacity; ++i) {
    // The caller sets *count before the first call; records are appended from there, so several
    // batches can be gathered in one array.
    if (records[i].dty == "exception") out[(*count)++] = records[i];
  }
  return 0;
}

int32_t QZDataStatisticsCacheSql::ResetQueue(int32_t capacity) {
  UtilMutexHold hold(&lock);
  FlushToDb(1);
  auto* fresh = new QZQueue<QZDataEventRecord>(capacity);
  // After a successful flush the ring is empty and nothing is copied. Otherwise the oldest are
  // kept: 5 records moved into a capacity of 3 leave the first three.
  for (int32_t i = 0; i < queue->Count() && !fresh->IsFull(); ++i) fresh->Push(*queue->At(i));
  delete queue;
  queue = fresh;
  return 0;
}
