// Resident memory of the engine with its local device list: an app context
// started on a data folder holding 0, 1, 38 and 304 listed devices (cameras
// and 16-channel recorders, alternately) loads them from dev.db, and the
// growth of the process's resident set from before the start to the loaded
// list is printed; beside it, an engine that added the same 304 devices one
// by one through the app context (each add logs in to its stand-in device,
// lists it and writes dev.db) against one that loaded them. The floor is the
// start on an empty data folder (0 devices).
//
// Every figure comes from a child process of its own (a clean heap each),
// five runs each: median, minimum and maximum. No thresholds.
//
// "device_list_memory_bench load <folder>" runs one load alone in this
// process and prints its growth, "... add <folder>" the 304 adds (for a
// heap profiler; the folder is kept).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/device_add_records.h"
#include "bench/process_usage.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const int kRuns = 5;
const int64_t kFirstId = 0x50C7BF300000;
const int kCounts[] = {0, 1, 38, IPC_LIST_DEVICE_LIMIT};

int32_t CountListed(IPCAPPCONTEXT& ctx) {
  IPCDeviceListContext* list = ctx.GetDeviceListContext();
  if (list == nullptr || list->Lock() != 0) return -1;
  const int32_t n = list->CountDevicesInList(IPC_LIST_LOCAL);
  list->Unlock();
  return n;
}

// Growth of the resident set from before the engine to its loaded list;
// -1 when the start failed or the list is not the one expected.
long LoadGrowth(const std::string& folder, int expected) {
  const long before = benchproc::ResidentBytes();
  benchkit::Engine engine(100);
  if (!engine.Start(folder)) return -1;
  const long grown = benchproc::ResidentBytes() - before;
  if (expected >= 0 && CountListed(engine.Context()) != expected) return -1;
  engine.Stop();
  return grown;
}

// Growth from before the engine to its loaded list of count devices each
// logged in once more (as a user's first look at each would): what a
// loaded list holds once its devices have been talked to.
long LoadAndLoginGrowth(const std::string& folder, int count) {
  const long before = benchproc::ResidentBytes();
  benchkit::Engine engine(100);
  if (!engine.Start(folder)) return -1;
  for (int i = 0; i < count; i++) {
    const IPCDeviceId key{kFirstId + i, IPC_LIST_LOCAL, -1};
    const char* password = benchkit::AddPassword(i);
    uint32_t id = 0;
    QZMESSAGE result;
    if (engine.Context().DevReqLoginById(&id, &key, "admin", password, 0, 0) != IPC_OK ||
        !engine.WaitFor(id, &result) || result.iParam0 != IPC_OK) {
      return -1;
    }
  }
  const long grown = benchproc::ResidentBytes() - before;
  engine.Stop();
  return grown;
}

// What the records of a loaded list hold by themselves, each kind made
// count times in a child of its own: device records, channel records (eight
// a device, as the list's cameras and 16-channel recorders have on
// average) and device request objects on the device schema.
enum RecordKind { kDeviceRecords, kChannelRecords, kRequestObjects };
long RecordsGrowth(RecordKind kind, int count) {
  CommConfig* schema = new CommConfig();
  if (kind == kRequestObjects && CommLoadBuiltinConfig("device", 0, schema) != 0) return -1;
  const long before = benchproc::ResidentBytes();
  std::vector<void*> kept;
  for (int i = 0; i < count; i++) {
    if (kind == kDeviceRecords) kept.push_back(new IPCDEVICE());
    if (kind == kChannelRecords) {
      for (int c = 0; c < 8; c++) kept.push_back(new IPCChannel());
    }
    if (kind == kRequestObjects) {
      kept.push_back(new QZWCOMMHLIPC(nullptr, schema, "127.0.0.1", 80, QZWCOMMHLIPC_PROTOCOL_HTTP));
    }
  }
  return benchproc::ResidentBytes() - before;  // the child ends with them
}

// Growth from before the engine to the last of count adds.
long AddGrowth(const std::string& folder, const kit::DevicePeer& peer, int count) {
  const long before = benchproc::ResidentBytes();
  benchkit::Engine engine(100);
  if (!engine.Start(folder)) return -1;
  if (benchkit::AddListed(engine.Context(), peer, kFirstId, count) != 0) return -1;
  const long grown = benchproc::ResidentBytes() - before;
  if (CountListed(engine.Context()) != count) return -1;
  engine.Stop();
  return grown;
}

void PrintSpread(const char* what, std::vector<long> v) {
  std::sort(v.begin(), v.end());
  const double m = 1024.0 * 1024.0;
  if (v.front() < 0) {
    printf("%-52s failed\n", what);
    return;
  }
  printf("%-52s %9.1f %9.1f %9.1f\n", what, v[v.size() / 2] / m, v.front() / m, v.back() / m);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "load") == 0) {
    printf("load of %s: +%.1f MiB\n", argv[2], LoadGrowth(argv[2], -1) / (1024.0 * 1024.0));
    return 0;
  }
  kit::DevicePeer peer;
  benchkit::AddServedDevices(&peer);
  if (!peer.Start()) {
    fprintf(stderr, "stand-in devices: %s\n", peer.Error().c_str());
    return 1;
  }
  if (argc == 3 && strcmp(argv[1], "add") == 0) {
    printf("304 adds into %s: +%.1f MiB\n", argv[2],
           AddGrowth(argv[2], peer, IPC_LIST_DEVICE_LIMIT) / (1024.0 * 1024.0));
    return 0;
  }
  // One data folder per count, its devices added in a child; the adds of
  // the full list run kRuns times, each on a fresh folder.
  std::vector<std::unique_ptr<benchkit::Folder>> folders;
  std::vector<long> adds;
  for (int count : kCounts) {
    const int runs = count == IPC_LIST_DEVICE_LIMIT ? kRuns : 1;
    for (int r = 0; r < runs; r++) {
      std::unique_ptr<benchkit::Folder> folder(new benchkit::Folder("orvex-list-memory-bench"));
      const long grown = benchproc::MeasureInChild([&] { return AddGrowth(folder->Path(), peer, count); });
      if (count == IPC_LIST_DEVICE_LIMIT) adds.push_back(grown);
      if (r == runs - 1) folders.push_back(std::move(folder));
    }
  }
  printf("\n%-52s %9s %9s %9s\n", "resident growth of the engine (MiB)", "median", "min", "max");
  std::vector<long> fullLoad;
  for (size_t i = 0; i < folders.size(); i++) {
    std::vector<long> runs;
    for (int r = 0; r < kRuns; r++) runs.push_back(benchproc::MeasureInChild([&] { return LoadGrowth(folders[i]->Path(), kCounts[i]); }));
    const std::string what = "start loading " + std::to_string(kCounts[i]) + " listed devices" +
                             (kCounts[i] == 0 ? " (the floor)" : "");
    PrintSpread(what.c_str(), runs);
    if (kCounts[i] == IPC_LIST_DEVICE_LIMIT) fullLoad = runs;
  }
  const struct {
    RecordKind kind;
    const char* what;
  } records[] = {{kDeviceRecords, "304 device records alone"},
                 {kChannelRecords, "2432 channel records alone"},
                 {kRequestObjects, "304 device request objects alone"}};
  for (const auto& r : records) {
    std::vector<long> runs;
    for (int i = 0; i < kRuns; i++) {
      runs.push_back(benchproc::MeasureInChild([&] { return RecordsGrowth(r.kind, IPC_LIST_DEVICE_LIMIT); }));
    }
    PrintSpread(r.what, runs);
  }
  std::vector<long> loggedIn;
  for (int r = 0; r < kRuns; r++) {
    loggedIn.push_back(benchproc::MeasureInChild([&] { return LoadAndLoginGrowth(folders.back()->Path(), IPC_LIST_DEVICE_LIMIT); }));
  }
  peer.Stop();
  PrintSpread("start loading 304, then a login of each", loggedIn);
  PrintSpread("start on an empty folder, then 304 adds", adds);
  std::sort(adds.begin(), adds.end());
  std::sort(fullLoad.begin(), fullLoad.end());
  std::sort(loggedIn.begin(), loggedIn.end());
  printf("after 304 adds against after 304 loads (medians): %+.1f MiB\n",
         (adds[adds.size() / 2] - fullLoad[fullLoad.size() / 2]) / (1024.0 * 1024.0));
  printf("after 304 adds against after 304 loads and a login of each (medians): %+.1f MiB\n",
         (adds[adds.size() / 2] - loggedIn[loggedIn.size() / 2]) / (1024.0 * 1024.0));
  return 0;
}
