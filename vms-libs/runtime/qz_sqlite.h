// QZSqlite: the storage layer of the NVRAM store. One SQLite file, one table
// QZNVRAM (QZKEY TEXT PRIMARY KEY, IntValue INTEGER, StringValue TEXT,
// BlobValue BLOB), one row per key.
//
// Every key and value goes to SQLite as a bound parameter. Prefix and
// containment tests use LIKE with '\' as the escape character, and the key
// text is escaped first, so a '%' or '_' inside a key matches only itself
// (LIKE still ignores ASCII case).
//
// Results: 0 done; -1 failure (the statement failed, or the key is not
// stored); -2 a text was cut to fit (text reads only). Write batches run in
// one transaction: when any statement fails the batch is rolled back and
// reports -1, nothing of it is kept.
//
// Every statement runs under the backend's mutex, so several users may share
// one backend; Open and Close belong to the owner and are not guarded.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct sqlite3;
struct sqlite3_mutex;
struct sqlite3_stmt;

#define QZSQLITE_LIST_KEY_MAX 172  // characters of a key formed for a list
#define QZSQLITE_TEXT_SIZE 173     // bytes of one text buffer of a read batch

typedef char QZSqliteText[QZSQLITE_TEXT_SIZE];

#define QZSQLITE_STATEMENT_COUNT 13

struct QZSqlite {
  sqlite3* database = nullptr;
  sqlite3_mutex* mutex = nullptr;
  // Prepared statements kept for reuse, used under mutex; finalised by
  // Close.
  sqlite3_stmt* statements[QZSQLITE_STATEMENT_COUNT] = {};

  // Connection. Open creates the file and the table when missing; the blob
  // column is added to tables made without it.
  [[nodiscard]] static int32_t Open(const char* path, QZSqlite* backend);
  static void AddBlobColumn(QZSqlite* backend);
  // Adds the blob column once and records user_version 1.
  static int32_t MigrateSchema(QZSqlite* backend);
  static int32_t Close(QZSqlite* backend);

  // Reads by exact key. A NULL integer reads as 0, a NULL text as "".
  static int32_t GetInt(int32_t* out, const char* key, QZSqlite* backend);
  static int32_t GetInt64(int64_t* out, const char* key, QZSqlite* backend);
  static int32_t GetUInt64(uint64_t* out, const char* key, QZSqlite* backend);
  static int32_t GetString(char* buffer, int32_t size, const char* key, QZSqlite* backend);
  // -1 for no row or a NULL blob; else copies at most length bytes, 0.
  static int32_t GetBlob(void* buffer, int32_t length, const char* key, QZSqlite* backend);

  // Counts and deletes.
  static int32_t CountKeysWithPrefix(int32_t* count, const char* key, QZSqlite* backend);
  static int32_t CountKeysMatching(int32_t* count, const char* key, const char* part,
                                   QZSqlite* backend);
  // Deletes the key itself and every key below it ("key/..."); a sibling
  // whose name merely continues the text ("Dev12" for "Dev1") stays. An
  // empty key is the root: every row goes.
  static int32_t DeleteByPrefix(const char* key, QZSqlite* backend);

  // Single-key writes. An insert of a stored key fails with
  // QZSQLITE_KEY_EXISTS so that the caller can update instead.
  static int32_t InsertInt(int32_t value, const char* key, QZSqlite* backend);
  static int32_t InsertInt64(int64_t value, const char* key, QZSqlite* backend);
  static int32_t InsertUInt64(uint64_t value, const char* key, QZSqlite* backend);
  static int32_t InsertString(const char* value, const char* key, QZSqlite* backend);
  static int32_t UpdateInt(int32_t value, const char* key, QZSqlite* backend);
  static int32_t UpdateInt64(int64_t value, const char* key, QZSqlite* backend);
  static int32_t UpdateUInt64(uint64_t value, const char* key, QZSqlite* backend);
  static int32_t UpdateString(const char* value, const char* key, QZSqlite* backend);
  // Replaces the whole row by one with only the key and the blob.
  static int32_t SetBlob(const void* data, int32_t length, const char* key, QZSqlite* backend);

  // Write batches: whole-row replaces, one transaction; 0 or -1.
  static int32_t SetIntBatch(const int32_t* values, const char* const* keys, int32_t count,
                             QZSqlite* backend);
  static int32_t SetInt64Batch(const int64_t* values, const char* const* keys, int32_t count,
                               QZSqlite* backend);
  static int32_t SetStringBatch(const char* const* values, const char* const* keys,
                                int32_t count, QZSqlite* backend);
  static int32_t SetBlobBatch(const void* const* datas, const int32_t* lengths,
                              const char* const* keys, int32_t count, QZSqlite* backend);
  // Insert-or-update of the text column (other columns stay), one
  // transaction: under the given keys, or under "%s%d/%s" (listPrefix, i,
  // listPart) for i = 0..count-1.
  static int32_t UpsertStringBatch(const char* const* values, const char* const* keys,
                                   int32_t count, QZSqlite* backend);
  static int32_t SetStringList(const char* const* values, const char* listPrefix,
                               const char* listPart, int32_t count, QZSqlite* backend);

  // Read batches: the number of keys found. Found values fill the outputs
  // from the front; found[] receives their positions in keys (or the list
  // indices). A text of more than 172 characters counts as not found.
  static int32_t GetIntBatch(int32_t* values, int32_t* found, const char* const* keys,
                             int32_t count, QZSqlite* backend);
  static int32_t GetInt64Batch(int64_t* values, int32_t* found, const char* const* keys,
                               int32_t count, QZSqlite* backend);
  static int32_t GetStringBatch(QZSqliteText* buffers, int32_t* found, const char* const* keys,
                                int32_t count, QZSqlite* backend);
  static int32_t GetIntList(int32_t* values, int32_t* found, const char* listPrefix,
                            const char* listPart, int32_t count, QZSqlite* backend);
  static int32_t GetInt64List(int64_t* values, int32_t* found, const char* listPrefix,
                              const char* listPart, int32_t count, QZSqlite* backend);
  static int32_t GetStringList(QZSqliteText* buffers, int32_t* found, const char* listPrefix,
                               const char* listPart, int32_t count, QZSqlite* backend);
};

// The insert result that tells "key already stored" from other failures.
#define QZSQLITE_KEY_EXISTS (-19)

// The key "%s%d/%s" of one list entry; -1 when it is longer than 172
// characters or an argument is null. out holds QZSQLITE_TEXT_SIZE bytes.
int32_t QZSqliteListKey(const char* listPrefix, int32_t index, const char* listPart, char* out);
// Copies text into out with '%', '_' and '\' preceded by '\', for a LIKE
// pattern with ESCAPE '\'. -1 when it does not fit in outSize.
int32_t QZSqliteEscapeLike(const char* text, char* out, size_t outSize);
