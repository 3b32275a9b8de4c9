// Start and Stop of the engine context on a data folder whose dev.db holds
// 304 devices with 64 channels each and a cloud group tree (16 groups and
// the default group over the devices): Start opens dev.db, builds and
// registers the request objects, opens the app config store and reads the
// device list with its capabilities, channels and the tree; Stop frees it
// all again. The floor, in the same run: raw prepared SQLite reading the
// same rows of dev.db in one transaction, and writing them to a file of
// the same layout in one transaction; and Start and Stop on an empty folder.
// The last lines print them together.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/device_rows_bench.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/device/ipc_sqlite.h"

namespace {

const int kDevices = 304;
const int kChannels = 64;
const int kGroups = 16;
const char* const kTables[] = {"IPCDEVICE", "IPCDeviceCapability", "IPCChannelInfo", "IPCDEVICEGROUP"};

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "context_start_bench: %s\n", what);
    abort();
  }
}

// One stored row: its values as SQLite keeps them.
struct Row {
  std::vector<sqlite3_value*> values;
};

struct Fixture {
  std::string dir;
  sqlite3* source = nullptr;  // dev.db, read by the floor
  sqlite3* floor = nullptr;   // the floor's writes
  std::vector<std::vector<Row>> rows;  // per table, for the floor's writes

  Fixture() {
    char tmpl[] = "/tmp/ctxstart-bench-XXXXXX";
    Check(mkdtemp(tmpl) != nullptr, "temporary folder");
    dir = tmpl;
    IPCDEVICELIST devices;
    for (int i = 0; i < kDevices; i++) {
      IPCDEVICE* d = BenchMakeRecorder(i, kChannels, IPC_LIST_CLOUD);
      devices.Append(d);
    }
    IPCGroupTreeNode* root = nullptr;
    IPCGroupTreeNode::CreateRoot(&root);
    for (int g = 0; g <= kGroups; g++) {
      IPCGroupInfo* info = new IPCGroupInfo();
      info->Clear();
      std::string id = g == 0 ? std::string(IPC_DEFAULT_GROUP_ID) : "group-" + std::to_string(g);
      info->Set(id.c_str(), id.c_str(), 0, 0, 1);
      IPCGroupTreeNode* group = IPCGroupTreeNode::InitGroupNode(info);
      for (int i = g; i < kDevices; i += kGroups + 1) {
        IPCGroupDeviceInfo* node = new IPCGroupDeviceInfo();
        *node = IPCGroupDeviceInfo();
        snprintf(node->deviceId, sizeof(node->deviceId), "%lld", 0x001122000000LL + i);
        node->channel = IPC_GROUP_ALL_CHANNELS;
        group->AppendChild(IPCGroupTreeNode::InitDeviceNode(node));
      }
      root->AppendChild(group);
    }
    IPCSqlite sql;
    Check(sql.Open((dir + "/dev.db").c_str()) == 0, "dev.db");
    Check(sql.SaveDeviceList(&devices) == 0 && sql.SaveDeviceCapability(&devices) == 0 &&
              sql.SaveChannelInfo(&devices) == 0 && sql.SaveGroupTree(root, IPC_LIST_CLOUD, 0) == 0,
          "fixture rows");
    Check(sql.Close() == 0, "dev.db close");
    delete root;
    IPCSqlite maker;  // the floor's file: the same tables, empty
    Check(maker.Open((dir + "/floor.db").c_str()) == 0 && maker.Close() == 0, "floor.db");
    Check(sqlite3_open((dir + "/dev.db").c_str(), &source) == SQLITE_OK, "dev.db for the floor");
    Check(sqlite3_open((dir + "/floor.db").c_str(), &floor) == SQLITE_OK, "floor.db open");
    for (const char* table : kTables) {
      rows.emplace_back();
      sqlite3_stmt* st = nullptr;
      Check(sqlite3_prepare_v2(source, ("SELECT * FROM " + std::string(table)).c_str(), -1, &st, nullptr) == SQLITE_OK,
            table);
      while (sqlite3_step(st) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(st); c++) row.values.push_back(sqlite3_value_dup(sqlite3_column_value(st, c)));
        rows.back().push_back(row);
      }
      sqlite3_finalize(st);
    }
  }
  ~Fixture() {
    for (auto& table : rows)
      for (Row& row : table)
        for (sqlite3_value* v : row.values) sqlite3_value_free(v);
    sqlite3_close(source);
    sqlite3_close(floor);
    std::filesystem::remove_all(dir);
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Start and Stop on a folder whose dev.db holds `devices` devices.
void StartStop(benchmark::State& state, const std::string& folder, int devices) {
  double startMs = 0, stopMs = 0;
  for (auto _ : state) {
    IPCAPPCONTEXT context;  // its threads run from here; not timed
    Check(context.SetDataPath(folder.c_str()) == 0, "data folder");
    auto t0 = std::chrono::steady_clock::now();
    Check(context.Start(0) == 0, "start");
    auto t1 = std::chrono::steady_clock::now();
    IPCDeviceListContext* list = context.GetDeviceListContext();
    Check(list != nullptr && list->GetDeviceList()->Count() == devices, "the stored devices after start");
    auto t2 = std::chrono::steady_clock::now();
    Check(context.Stop() == 0, "stop");
    auto t3 = std::chrono::steady_clock::now();
    startMs = Ms(t1 - t0);
    stopMs = Ms(t3 - t2);
    state.SetIterationTime((startMs + stopMs) / 1000.0);
  }
  state.counters["start_ms"] = startMs;
  state.counters["stop_ms"] = stopMs;
}

void BM_ContextStartStop(benchmark::State& state) { StartStop(state, Shared().dir, kDevices); }
BENCHMARK(BM_ContextStartStop)->Iterations(1)->Repetitions(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same on an empty folder: what Start and Stop cost besides the rows.
void BM_ContextStartStopEmpty(benchmark::State& state) {
  std::string folder = Shared().dir + "/empty";
  std::filesystem::create_directories(folder);
  StartStop(state, folder, 0);
}
BENCHMARK(BM_ContextStartStopEmpty)->Iterations(1)->Repetitions(9)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RawRead(benchmark::State& state) {
  sqlite3* db = Shared().source;
  for (auto _ : state) {
    int64_t bytes = 0;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const char* table : kTables) {
      sqlite3_stmt* st = nullptr;
      Check(sqlite3_prepare_v2(db, ("SELECT * FROM " + std::string(table)).c_str(), -1, &st, nullptr) == SQLITE_OK,
            table);
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); c++) {
          benchmark::DoNotOptimize(sqlite3_column_text(st, c));
          bytes += sqlite3_column_bytes(st, c);
        }
      }
      sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_RawRead)->Iterations(1)->Repetitions(9)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RawWrite(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    sqlite3_exec(f.floor, "BEGIN", nullptr, nullptr, nullptr);
    for (size_t t = 0; t < f.rows.size(); t++) {
      if (f.rows[t].empty()) continue;
      std::string sql = "INSERT OR REPLACE INTO " + std::string(kTables[t]) + " VALUES (?";
      for (size_t c = 1; c < f.rows[t][0].values.size(); c++) sql += ", ?";
      sql += ")";
      sqlite3_stmt* st = nullptr;
      Check(sqlite3_prepare_v2(f.floor, sql.c_str(), -1, &st, nullptr) == SQLITE_OK, kTables[t]);
      for (const Row& row : f.rows[t]) {
        sqlite3_reset(st);
        for (size_t c = 0; c < row.values.size(); c++) sqlite3_bind_value(st, (int)c + 1, row.values[c]);
        Check(sqlite3_step(st) == SQLITE_DONE, "floor row");
      }
      sqlite3_finalize(st);
    }
    sqlite3_exec(f.floor, "COMMIT", nullptr, nullptr, nullptr);
  }
}
BENCHMARK(BM_RawWrite)->Iterations(1)->Repetitions(9)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Shared();  // the folder and its rows are made before anything is timed
  struct Collect : benchmark::ConsoleReporter {
    double startStop = 0, start = 0, stop = 0, empty = 0, read = 0, write = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) {
        if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
        const std::string n = r.benchmark_name();
        double t = r.GetAdjustedRealTime();
        if (n.find("BM_ContextStartStopEmpty") == 0) {
          empty = t;
        } else if (n.find("BM_ContextStartStop") == 0) {
          startStop = t;
          auto s = r.counters.find("start_ms");
          auto p = r.counters.find("stop_ms");
          if (s != r.counters.end()) start = s->second;
          if (p != r.counters.end()) stop = p->second;
        }
        if (n.find("BM_RawRead") == 0) read = t;
        if (n.find("BM_RawWrite") == 0) write = t;
      }
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("context start+stop over %d devices x %d channels and %d groups: median %.1f ms (start %.1f, stop %.1f)\n",
         kDevices, kChannels, kGroups + 1, reporter.startStop, reporter.start, reporter.stop);
  printf("context start+stop on an empty folder: median %.1f ms\n", reporter.empty);
  printf("floor, raw SQLite on the same rows: read %.1f ms, write %.1f ms; start+stop / read %.2f\n", reporter.read,
         reporter.write, reporter.read > 0 ? reporter.startStop / reporter.read : 0.0);
  benchmark::Shutdown();
  return 0;
}
