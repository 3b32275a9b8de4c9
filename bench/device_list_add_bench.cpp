// Adding 304 devices to the local list with IPCDeviceListContext::AddDevice
// (each add merges or copies the record, writes the whole device list to
// dev.db in one transaction and rebuilds the local preview order) against
// the floor: raw prepared SQLite statements writing the same device rows in
// the same transactions (the k-th holding the k rows listed by then), on
// files in a temporary folder. Both run in one program; the last lines
// print them side by side.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/comm_bench_ratio.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"
#include "bench/device_rows_bench.h"

namespace {

const int kDevices = IPC_LIST_DEVICE_LIMIT;

IPCDEVICE* Prepared(int i) {
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(0x001122000000LL + i);
  d->SetMacFromDeviceID(d->GetDeviceID());
  d->SetAlias("camera");
  d->SetIP("192.0.2.1");
  d->SetListOnline(1, IPC_LIST_LOCAL);
  return d;
}

struct Fixture : BenchDbFiles {
  std::vector<IPCDEVICE*> rows;  // the floor's rows: what the list holds
  Fixture() : BenchDbFiles("/tmp/devlist-bench-XXXXXX") {
    for (int i = 0; i < kDevices; i++) rows.push_back(Prepared(i));
  }
  ~Fixture() {
    for (IPCDEVICE* d : rows) IPCDEVICE::Release(d);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_AddDevice304(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    state.PauseTiming();
    if (f.sql.Exec("DELETE FROM IPCDEVICE") != 0) abort();
    IPCDeviceListContext* list = new IPCDeviceListContext();
    list->SetDatabase(&f.sql);
    std::vector<IPCDEVICE*> prepared;
    for (int i = 0; i < kDevices; i++) prepared.push_back(Prepared(i));
    state.ResumeTiming();
    for (int i = 0; i < kDevices; i++) {
      IPCDeviceId id{prepared[i]->GetDeviceID(), IPC_LIST_LOCAL, -1};
      if (list->AddDevice(nullptr, prepared[i], &id, 0, 0, 0, 0, 0) != 0) abort();
    }
    state.PauseTiming();
    if (list->CountDevicesInList(IPC_LIST_LOCAL) != kDevices) abort();
    for (IPCDEVICE* d : prepared) IPCDEVICE::Release(d);
    delete list;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kDevices);
}
BENCHMARK(BM_AddDevice304)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

sqlite3_stmt* Prepare(sqlite3* db, const char* text) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, text, -1, &st, nullptr) != SQLITE_OK) abort();
  return st;
}

// The device rows AddDevice writes, written by a hand-bound statement.
void FloorWrites() {
  Fixture& f = Shared();
  sqlite3* db = f.floor;
  sqlite3_exec(db, "DELETE FROM IPCDEVICE", nullptr, nullptr, nullptr);
  sqlite3_stmt* dev = Prepare(db,
                              BENCH_DEVICE_ROW_INSERT);
  for (int listed = 1; listed <= kDevices; listed++) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < listed; i++) {
      IPCDEVICE* d = f.rows[i];
      BenchBindDeviceRow(dev, d);
      if (sqlite3_step(dev) != SQLITE_DONE) abort();
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(dev);
}

void BM_RawWrites304(benchmark::State& state) {
  for (auto _ : state) FloorWrites();
  state.SetItemsProcessed(state.iterations() * kDevices);
}
BENCHMARK(BM_RawWrites304)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  commbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Both report in milliseconds (their unit).
  double ours = reporter.Ns("BM_AddDevice304"), floor = reporter.Ns("BM_RawWrites304");
  printf(
      "304 AddDevice (local list, dev.db written each time): %.1f ms; raw writes of the same rows: %.1f ms; "
      "ratio %.2f\n",
      ours, floor, commbench::RatioReporter::Ratio(ours, floor));
  benchmark::Shutdown();
  return 0;
}
