// Statistics cache: finished records wait here until they are uploaded.
//
// The newest records sit in a bounded memory queue; when it fills they move
// in bulk, on a writer thread, into the SQLite file "qzds.db" (table
// QZEVENTCACHE). Fetch hands out database rows first, then memory records;
// Remove drops what was sent. Lock order: the slot mutex before the
// database mutex; a writer thread holds only the database mutex. Writer
// threads are waited for at the latest by the destructor, which
// also writes the records still in memory to the file. GetCount includes
// the records a writer is still writing.
#pragma once
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/runtime/qz_data_queue.h"
#include "vms-libs/util/util_mutex.h"

struct sqlite3;

#define QZDS_DB_FILE_NAME "qzds.db"

class QZDataStatisticsCache {
 public:
  explicit QZDataStatisticsCache(int32_t capacity);
  virtual ~QZDataStatisticsCache();
  QZDataStatisticsCache(const QZDataStatisticsCache&) = delete;
  QZDataStatisticsCache& operator=(const QZDataStatisticsCache&) = delete;

  // 0, or -1 when the record is filtered out or cannot be kept.
  virtual int32_t AddRecord(const QZDataEventRecord& record) = 0;
  virtual int32_t GetDbCount() = 0;
  virtual int32_t GetMemoryCount() = 0;
  virtual int32_t GetCount() = 0;
  // Up to max records into out (database rows first); the number filled.
  virtual int32_t Fetch(int32_t max, QZDataEventRecord* out) = 0;
  // Memory records, then database rows, at most capacity in all; *outCount
  // = the number filled (left untouched when the cache is empty).
  virtual int32_t FetchAll(QZDataEventRecord* out, int32_t capacity, int32_t* outCount) = 0;
  // Moves the memory records to the database; with wait, until written.
  virtual int32_t Flush(int32_t wait) = 0;
  // Deletes the records' rows (rows of class "exception" only with
  // includeExceptions) and pops matching records off the memory front.
  virtual int32_t Remove(const QZDataEventRecord* records, int32_t count,
                         int32_t includeExceptions) = 0;
  // Copies each "exception" record among records[0..n) to out[*count] and
  // counts it; never more than outCapacity in all.
  virtual int32_t CollectExceptions(QZDataEventRecord* out, int32_t* count, int32_t outCapacity,
                                    const QZDataEventRecord* records, int32_t n) = 0;
  // Replaces the memory queue by one of the new capacity.
  virtual int32_t ResetQueue(int32_t capacity);

 protected:
  QZQueue<QZDataEventRecord>* queue;
};

class QZDataStatisticsCacheSql : public QZDataStatisticsCache {
 public:
  // Opens folder + "/qzds.db"; without it the cache works on memory alone.
  QZDataStatisticsCacheSql(int32_t capacity, const char* folder);
  ~QZDataStatisticsCacheSql() override;

  int32_t AddRecord(const QZDataEventRecord& record) override;
  int32_t GetDbCount() override;
  int32_t GetMemoryCount() override;
  int32_t GetCount() override;
  int32_t Fetch(int32_t max, QZDataEventRecord* out) override;
  int32_t FetchAll(QZDataEventRecord* out, int32_t capacity, int32_t* outCount) override;
  int32_t Flush(int32_t wait) override;
  int32_t Remove(const QZDataEventRecord* records, int32_t count, int32_t includeExceptions) override;
  int32_t CollectExceptions(QZDataEventRecord* out, int32_t* count, int32_t outCapacity,
                            const QZDataEventRecord* records, int32_t n) override;
  // Memory records move to the database first; without a database as many
  // as fit stay in the new queue.
  int32_t ResetQueue(int32_t capacity) override;

  bool HasDatabase() const { return db != nullptr; }

  struct WriteJob;

 private:
  [[nodiscard]] int32_t OpenDb(const char* path);
  int32_t RecountDb();
  int32_t ReadRows(const char* sql, int32_t limit, QZDataEventRecord* out, int32_t capacity);
  // 0 when the write started (or there was nothing to write); -1 when it
  // could not start: the memory records then stay where they are.
  int32_t FlushToDb(int32_t wait);
  void WriteAll(const std::vector<QZDataEventRecord>& records);
  int32_t DeleteFromDb(const QZDataEventRecord* records, int32_t count, int32_t includeExceptions);
  void Migrate();
  // Waits until no writer thread is left.
  void WaitForWriters();
  static int64_t WriterMain(void* argument);

  sqlite3* db;
  UtilMutex dbLock;  // made when the database opened
  UtilMutex lock;    // the slots and the memory queue
  std::atomic<int32_t> dbCount;
  std::atomic<int32_t> writing;  // records on their way to the file, counted by GetCount
  std::mutex writersLock;
  std::condition_variable writersDone;
  int32_t activeWriters = 0;  // guarded by writersLock
};
