// dev.db: saving and loading 304 devices with 64 channels each (device rows,
// capability rows, channel rows; one transaction each way) against raw
// prepared SQLite statements writing and reading the same rows in one
// transaction, on files in a temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"
#include "bench/device_rows_bench.h"
#include "engine/device/field_codec.h"

namespace {

// Times writing and reading one set of device records along two paths: the engine's own save and
// load calls, and hand-written SQLite statements that serve as the floor. Both paths take their
// records from one shared fixture, which is built before timing starts. Each load benchmark first
// runs the save of its own path, so it finds rows even when it is the only one selected. The
// reporter in main keeps the times as the runs finish, and the ratios are printed from them at the
// end.
const int kDevices = 304;
const int kChannels = 64;

struct Fixture : BenchDbFiles {
  IPCDEVICELIST devices;
  Fixture() : BenchDbFiles("/tmp/devdb-bench-XXXXXX") {
    for (int i = 0; i < kDevices; i++) {
      IPCDEVICE* d = BenchMakeRecorder(i, kChannels, IPC_LIST_LOCAL);
      devices.Append(d);
    }
  }
};

// Built on the first call and reused by every later one, so all benchmarks work on the same
// records and database handles.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// The three saves run in order and stop at the first that fails. A failure aborts the program, so
// a partial save is never reported as a time.
void EngineSave() {
  Fixture& f = Shared();
  if (f.sql.SaveDeviceList(&f.devices) != 0 || f.sql.SaveDeviceCapability(&f.devices) != 0 ||
      f.sql.SaveChannelInfo(&f.devices) != 0)
    abort();
}

void BM_EngineSave(benchmark::State& state) {
  for (auto _ : state) EngineSave();
  // Items are channels, not devices: 304 * 64 = 19456 for each iteration.
  state.SetItemsProcessed(state.iterations() * kDevices * kChannels);
}
// Wall-clock time is measured because time spent waiting on the file would not show up as CPU
// time.
BENCHMARK(BM_EngineSave)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EngineLoad(benchmark::State& state) {
  // Runs outside the timed loop.
  EngineSave();
  Fixture& f = Shared();
  for (auto _ : state) {
    // A new list for each iteration, so a load never meets records left from the one before. Its
    // destruction at the end of the loop body is part of the measured time.
    IPCDEVICELIST loaded;
    if (f.sql.LoadDeviceList(&loaded) != 0 || f.sql.LoadDeviceCapability(&loaded) != 0 ||
        f.sql.LoadChannelInfo(&loaded) != 0 || loaded.Count() != kDevices)
      abort();
  }
  state.SetItemsProcessed(state.iterations() * kDevices * kChannels);
}
BENCHMARK(BM_EngineLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

// The caller owns the statement and must finalize it.
sqlite3_stmt* Prepare(sqlite3* db, const char* text) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, text, -1, &st, nullptr) != SQLITE_OK) abort();
  return st;
}

// Binds hex texts of blocks from parameter `first` on; the texts live in
// `keep` until the statement has run.
void BindBlocks(sqlite3_stmt* st, int first, std::vector<std::string>* keep,
                std::initializer_list<std::pair<const void*, size_t>> blocks) {
  keep->clear();
  // All texts are made before the first is bound. A push_back may move the strings already in the
  // vector, and SQLITE_STATIC makes SQLite keep the bare pointer instead of a copy.
  for (const auto& b : blocks) keep->push_back(StoredBlockToHex(b.first, b.second));
  for (size_t i = 0; i < keep->size(); i++)
    sqlite3_bind_text(st, first + static_cast<int>(i), (*keep)[i].data(), static_cast<int>((*keep)[i].size()),
                      SQLITE_STATIC);
}

// The size comes from the type pointed to, so the argument must be a typed pointer to the block
// itself.
#define BLOCK(x) std::make_pair(static_cast<const void*>(x), sizeof(*(x)))

// The same rows, columns and hex texts, written by hand-bound prepared
// statements.
void FloorSave() {
  Fixture& f = Shared();
  sqlite3* db = f.floor;
  std::vector<std::string> keep;
  // One transaction spans all rows; without it each INSERT would commit on its own and the commits
  // would dominate the time.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* dev = Prepare(db, BENCH_DEVICE_ROW_INSERT);
  sqlite3_stmt* cap = Prepare(db, "INSERT OR REPLACE INTO IPCDeviceCapability (DeviceID, FirmwareVersion, "
                                  "LinkageSupportType, ModuleSpec, AudioCapability, MotorCapability, PTZCapability, "
                                  "ImageCapability, SmartDetection, ScaleCapability, FishEyeCapability, "
                                  "CommonModuleSpec) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, '')");
  sqlite3_stmt* chn = Prepare(db, "INSERT OR REPLACE INTO IPCChannelInfo (DeviceID, ChannelID, ChannelBaseInfo, "
                                  "ModuleSpec, MotorCapability, PTZCapability, ImageSwitchConfig, AICapability, "
                                  "FishEyeCapability, ImageCapability, SmartDetection) VALUES (?1, ?2, ?3, ?4, ?5, "
                                  "?6, ?7, ?8, ?9, ?10, ?11)");
  for (int i = 0; i < f.devices.Count(); i++) {
    IPCDEVICE* d = f.devices.Get(i);
    BenchBindDeviceRow(dev, d);
    if (sqlite3_step(dev) != SQLITE_DONE) abort();
    IPCDeviceSettings* s = d->GetSettings();
    // SQLite refuses new bindings on a statement that has been stepped and not reset. On the first
    // pass the reset does nothing.
    sqlite3_reset(cap);
    sqlite3_bind_int64(cap, 1, d->GetDeviceID());
    sqlite3_bind_text(cap, 2, d->GetSwVersion(), -1, SQLITE_STATIC);
    sqlite3_bind_int(cap, 3, d->GetLinkageSupportType());
    // Eight blocks fill ?4 to ?11, so their order must follow the column list of the INSERT.
    BindBlocks(cap, 4, &keep,
               {BLOCK(d->GetOwnModuleSpec()), BLOCK(&s->audioCapability), BLOCK(&s->motorCapability),
                BLOCK(&s->ptzCapability), BLOCK(&s->imageCapability), BLOCK(&s->smartDetection),
                BLOCK(&s->scaleValues[0]), BLOCK(&s->fishEyeCapability)});
    // Must run before the channel loop, which clears the same keep vector and so frees the texts
    // bound here.
    if (sqlite3_step(cap) != SQLITE_DONE) abort();
    for (int c = 0; c < d->GetChannelList()->Count(); c++) {
      IPCChannel* ch = d->GetChannelList()->Get(c);
      sqlite3_reset(chn);
      sqlite3_bind_int64(chn, 1, d->GetDeviceID());
      sqlite3_bind_int(chn, 2, ch->GetChannelId());
      // Nine blocks fill ?3 to ?11, again in column order.
      BindBlocks(chn, 3, &keep,
                 {BLOCK(ch->GetBaseInfo()), BLOCK(ch->GetModuleSpec()), BLOCK(ch->GetMotorCapability()),
                  BLOCK(ch->GetPTZCapability()), BLOCK(ch->GetImageSwitchConfig()), BLOCK(ch->GetAICapability()),
                  BLOCK(ch->GetFishEyeCapability()), BLOCK(ch->GetImageCapability()),
                  BLOCK(ch->GetSmartDetection())});
      if (sqlite3_step(chn) != SQLITE_DONE) abort();
    }
  }
  sqlite3_finalize(dev);
  sqlite3_finalize(cap);
  sqlite3_finalize(chn);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

void BM_FloorSave(benchmark::State& state) {
  for (auto _ : state) FloorSave();
  state.SetItemsProcessed(state.iterations() * kDevices * kChannels);
}
BENCHMARK(BM_FloorSave)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloorLoad(benchmark::State& state) {
  FloorSave();
  sqlite3* db = Shared().floor;
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* dev = Prepare(db, "SELECT * FROM IPCDEVICE");
    sqlite3_stmt* cap = Prepare(db, "SELECT * FROM IPCDeviceCapability WHERE DeviceID = ?1");
    sqlite3_stmt* chn = Prepare(db, "SELECT ChannelBaseInfo, ModuleSpec, MotorCapability, PTZCapability, "
                                    "ImageSwitchConfig, AICapability, FishEyeCapability, ImageCapability, "
                                    "SmartDetection FROM IPCChannelInfo WHERE DeviceID = ?1");
    // One buffer serves every column. A block longer than ModuleSpecInfo is skipped by the size
    // checks below, not decoded.
    std::vector<uint8_t> block(sizeof(ModuleSpecInfo));
    int64_t rows = 0;
    while (sqlite3_step(dev) == SQLITE_ROW) {
      sqlite3_reset(cap);
      sqlite3_bind_int64(cap, 1, sqlite3_column_int64(dev, 0));
      while (sqlite3_step(cap) == SQLITE_ROW) {
        for (int c = 2; c < 10; c++) {
          const char* hex = reinterpret_cast<const char*>(sqlite3_column_text(cap, c));
          // Two hex digits make one byte, so a text of 200 characters gives n = 100. The length is
          // asked for after the text, so it counts the bytes of that text form.
          size_t n = static_cast<size_t>(sqlite3_column_bytes(cap, c)) / 2;
          if (n <= block.size()) StoredBlockFromHex(hex, n * 2, block.data(), n, "bench");
        }
      }
      // The reset ends the previous device's query so that the next id can be bound.
      sqlite3_reset(chn);
      sqlite3_bind_int64(chn, 1, sqlite3_column_int64(dev, 0));
      while (sqlite3_step(chn) == SQLITE_ROW) {
        for (int c = 0; c < 9; c++) {
          const char* hex = reinterpret_cast<const char*>(sqlite3_column_text(chn, c));
          size_t n = static_cast<size_t>(sqlite3_column_bytes(chn, c)) / 2;
          if (n <= block.size()) StoredBlockFromHex(hex, n * 2, block.data(), n, "bench");
        }
        rows++;
      }
    }
    sqlite3_finalize(dev);
    sqlite3_finalize(cap);
    sqlite3_finalize(chn);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Keeps the compiler from dropping the row count as unused.
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kDevices * kChannels);
}
BENCHMARK(BM_FloorLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Shared();  // the records and files are made before anything is timed
  // Prints the usual console table and also remembers the per-iteration times. With repetitions,
  // the last one reported stays.
  struct Collect : benchmark::ConsoleReporter {
    double save = 0, load = 0, floorSave = 0, floorLoad = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) {
        // Skips aggregate rows such as mean and median, which carry the same benchmark name.
        if (r.run_type != Run::RT_Iteration) continue;
        double t = r.GetAdjustedRealTime();
        const std::string n = r.benchmark_name();
        // Matches the start of the name only, since UseRealTime adds a suffix to it.
        if (n.find("BM_EngineSave") == 0) save = t;
        if (n.find("BM_EngineLoad") == 0) load = t;
        if (n.find("BM_FloorSave") == 0) floorSave = t;
        if (n.find("BM_FloorLoad") == 0) floorLoad = t;
      }
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A time still at zero means that benchmark did not run, for example because of a filter; the
  // line is then left out, which also avoids dividing by zero. The times are in milliseconds
  // because each benchmark sets that unit.
  if (reporter.save > 0 && reporter.floorSave > 0)
    printf("save of %d devices x %d channels: dev.db %.1f ms, raw SQLite %.1f ms, ratio %.2f\n", kDevices, kChannels,
           reporter.save, reporter.floorSave, reporter.save / reporter.floorSave);
  if (reporter.load > 0 && reporter.floorLoad > 0)
    printf("load of %d devices x %d channels: dev.db %.1f ms, raw SQLite %.1f ms, ratio %.2f\n", kDevices, kChannels,
           reporter.load, reporter.floorLoad, reporter.load / reporter.floorLoad);
  benchmark::Shutdown();
  return 0;
}
