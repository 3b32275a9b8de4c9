// The NVRAM store against plain SQLite on a file in a temporary folder:
// 10,000 typed sets in one batch, 10,000 single gets and the same 10,000
// values read in one batch. Each floor does what its case does: the batched
// set and read use one reused prepared statement in one transaction; a
// single get is a statement of its own in autocommit, as a store get is.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/comm_bench_ratio.h"
#include "vms-libs/runtime/nvram_store.h"

namespace {

const int kRows = 10000;

// Holds the rows both databases are filled with, as parallel arrays: index 7 is key
// Online/Dev7/Port with value 7. keyPtrs points into the strings of keys, so keys must not change
// once the constructor is done.
struct Fixture {
  std::string dir;
  std::vector<std::string> keys;
  std::vector<const char*> keyPtrs;
  std::vector<int32_t> values;
  Fixture() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/nvram-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    dir = tmpl;
    for (int i = 0; i < kRows; i++) {
      keys.push_back("Online/Dev" + std::to_string(i) + "/Port");
      values.push_back(i);
    }
    // A loop of its own, after the last push_back: a growing vector moves its strings, which would
    // leave pointers taken earlier dangling.
    for (const std::string& k : keys) keyPtrs.push_back(k.c_str());
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// The floor's own connection on its own file, with the same table.
sqlite3* FloorDb() {
  // Opened once and shared by the floor cases, so opening the file and creating the table are not
  // paid on each pass. Calling Shared() here makes sure the folder exists first.
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    std::string path = Shared().dir + "/floor.db";
    if (sqlite3_open(path.c_str(), &d) != SQLITE_OK) abort();
    sqlite3_exec(d,
                 "CREATE TABLE IF NOT EXISTS QZNVRAM (QZKEY TEXT PRIMARY KEY, IntValue INTEGER, "
                 "StringValue TEXT, BlobValue BLOB)",
                 nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

// The store is made on first use and never deleted; main closes it explicitly while its folder
// still exists.
NvramStore& Store() {
  static NvramStore* store = [] {
    NvramStore* s = new NvramStore();
    if (s->Open((Shared().dir + "/store.db").c_str()) != 0) abort();
    return s;
  }();
  return *store;
}

// REPLACE lets every pass write the same 10,000 keys again: a plain INSERT would break the primary
// key on the second pass, and the table stays at one size.
void FloorInsertAll() {
  sqlite3* db = FloorDb();
  Fixture& f = Shared();
  sqlite3_stmt* st = nullptr;
  // Without the explicit transaction each row would commit by itself, and the case would measure
  // 10,000 commits instead of one.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db, "REPLACE INTO QZNVRAM (QZKEY, IntValue) VALUES (?1, ?2)", -1, &st, nullptr);
  for (int i = 0; i < kRows; i++) {
    // A statement that has been stepped must be reset before SQLite accepts new bindings; on the
    // fresh statement of the first row this does nothing.
    sqlite3_reset(st);
    // SQLITE_STATIC makes SQLite use the key without copying it, which holds because the fixture's
    // strings outlive the statement.
    sqlite3_bind_text(st, 1, f.keyPtrs[i], -1, SQLITE_STATIC);
    sqlite3_bind_int(st, 2, f.values[i]);
    if (sqlite3_step(st) != SQLITE_DONE) abort();
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_NvramBatchSet(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    if (Store().SetIntBatch(f.values.data(), f.keyPtrs.data(), kRows) != 0) abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_NvramBatchSet)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloorBatchInsert(benchmark::State& state) {
  for (auto _ : state) FloorInsertAll();
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FloorBatchInsert)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NvramSingleGets(benchmark::State& state) {
  Fixture& f = Shared();
  // Filled before the timed loop, so each key is found even when a filter runs this case alone.
  Store().SetIntBatch(f.values.data(), f.keyPtrs.data(), kRows);
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kRows; i++) {
      int32_t v = 0;
      // Absolute keys, as callers outside a sub-tree use them.
      char key[64];
      // The longest key, /Online/Dev9999/Port, takes 20 characters and the terminator, well within
      // the 64 bytes.
      snprintf(key, sizeof(key), "/%s", f.keyPtrs[i]);
      if (Store().GetInt(&v, key) != 0) abort();
      sum += v;
    }
    // Keeps the compiler from dropping the sum, which nothing else reads.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_NvramSingleGets)->UseRealTime()->Unit(benchmark::kMillisecond);

// Each get its own statement in autocommit: prepare, bind, step, finalize.
void BM_FloorSingleGets(benchmark::State& state) {
  Fixture& f = Shared();
  FloorInsertAll();
  sqlite3* db = FloorDb();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 0; i < kRows; i++) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT IntValue FROM QZNVRAM WHERE QZKEY = ?1", -1, &st, nullptr) != SQLITE_OK)
        abort();
      sqlite3_bind_text(st, 1, f.keyPtrs[i], -1, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_ROW) abort();
      sum += sqlite3_column_int(st, 0);
      // The step stopped on a row, so the statement still holds its read open; finalizing it ends
      // that read and, in autocommit, its transaction.
      sqlite3_finalize(st);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FloorSingleGets)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NvramBatchGets(benchmark::State& state) {
  Fixture& f = Shared();
  Store().SetIntBatch(f.values.data(), f.keyPtrs.data(), kRows);
  std::vector<int32_t> values(kRows), found(kRows);
  for (auto _ : state) {
    // The call must return 10,000, the number of keys asked for; any other result aborts, so a
    // partial read is never timed as a full one.
    if (Store().GetIntBatch(values.data(), found.data(), f.keyPtrs.data(), kRows) != kRows) abort();
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_NvramBatchGets)->UseRealTime()->Unit(benchmark::kMillisecond);

// The batched read: one reused statement inside one transaction.
void BM_FloorBatchGets(benchmark::State& state) {
  Fixture& f = Shared();
  FloorInsertAll();
  sqlite3* db = FloorDb();
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT IntValue FROM QZNVRAM WHERE QZKEY = ?1", -1, &st, nullptr);
    int64_t sum = 0;
    for (int i = 0; i < kRows; i++) {
      // Each SELECT is stepped once and left on its row, so the reset is what frees the statement
      // for the next key.
      sqlite3_reset(st);
      sqlite3_bind_text(st, 1, f.keyPtrs[i], -1, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_ROW) abort();
      sum += sqlite3_column_int(st, 0);
    }
    // Finalized before COMMIT, as the last SELECT is still on its row.
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_FloorBatchGets)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Medians under --benchmark_repetitions, else the single run; in ms.
  commbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each line pairs a store case with its floor by registered function name, so renaming a
  // benchmark means changing it here too.
  commbench::PrintRatioLines(reporter,
                             {{"10000 sets in one batch", "BM_NvramBatchSet", "BM_FloorBatchInsert"},
                              {"10000 single gets (autocommit)", "BM_NvramSingleGets", "BM_FloorSingleGets"},
                              {"10000 gets in one batch", "BM_NvramBatchGets", "BM_FloorBatchGets"}},
                             "ms");
  // Both files are closed before the fixture's destructor removes their folder at exit. If a
  // filter skipped all users of one database, the accessor opens it here just to close it.
  Store().Close();
  sqlite3_close(FloorDb());
  benchmark::Shutdown();
  return 0;
}
