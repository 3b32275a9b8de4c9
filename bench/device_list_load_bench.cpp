// The dev.db load of a local list of 304 devices (cameras and 16-channel
// recorders, alternately): IPCDeviceListContext::LoadFromDatabase on a new
// list context (device rows, capability rows, channel rows and the group
// tree read, the stored blocks decoded, the list filled), against the
// floor: a raw SQLite read of the same rows of the same file (every column
// of the three tables stepped and its bytes read), pair by pair in one run.
// Prints median, minimum and maximum of the engine's time, the floor's and
// their ratio per pair. No thresholds.
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/device_rows_bench.h"
#include "engine/context/ipc_device_list_context.h"

namespace {

const int kDevices = IPC_LIST_DEVICE_LIMIT;
const int kRecorderChannels = 16;
const int kRuns = 9;

using Clock = std::chrono::steady_clock;

volatile size_t gReadBytes = 0;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The stored list: device i a camera (one channel) for even i, a recorder
// with its channels for odd i.
void SaveList(IPCSqlite* sql) {
  IPCDEVICELIST devices;
  for (int i = 0; i < kDevices; i++) {
    const bool recorder = (i % 2) == 1;
    IPCDEVICE* d = BenchMakeRecorder(i, recorder ? kRecorderChannels : 1, IPC_LIST_LOCAL);
    if (!recorder) d->SetDeviceType(IPC_KIND_CAMERA);
    devices.Append(d);
  }
  if (sql->SaveDeviceList(&devices) != 0 || sql->SaveDeviceCapability(&devices) != 0 ||
      sql->SaveChannelInfo(&devices) != 0) {
    abort();
  }
}

double EngineLoadMs(IPCSqlite* sql) {
  const Clock::time_point t0 = Clock::now();
  IPCDeviceListContext* list = new IPCDeviceListContext();
  list->SetDatabase(sql);
  if (list->LoadFromDatabase() != 0) abort();
  const double ms = MsSince(t0);
  if (list->Lock() != 0) abort();
  const int32_t listed = list->CountDevicesInList(IPC_LIST_LOCAL);
  list->Unlock();
  if (listed != kDevices) abort();
  delete list;
  return ms;
}

double RawReadMs(const std::string& path) {
  const Clock::time_point t0 = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) abort();
  size_t bytes = 0;
  for (const char* text : {"SELECT * FROM IPCDEVICE", "SELECT * FROM IPCDeviceCapability", "SELECT * FROM IPCChannelInfo"}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, text, -1, &st, nullptr) != SQLITE_OK) abort();
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); c++) {
        const unsigned char* v = sqlite3_column_text(st, c);
        const int n = sqlite3_column_bytes(st, c);
        if (v != nullptr && n > 0) bytes += (size_t)v[n - 1] + (size_t)n;
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  gReadBytes = bytes;
  return MsSince(t0);
}

struct Spread {
  double median, min, max;
};

Spread Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main() {
  BenchDbFiles files("/tmp/devload-bench-XXXXXX");
  SaveList(&files.sql);
  const std::string path = files.dir + "/dev.db";
  // One of each first, so that both read a file whose pages are cached.
  EngineLoadMs(&files.sql);
  RawReadMs(path);
  std::vector<double> ours, floor, ratio;
  for (int r = 0; r < kRuns; r++) {
    ours.push_back(EngineLoadMs(&files.sql));
    floor.push_back(RawReadMs(path));
    ratio.push_back(ours.back() / floor.back());
  }
  const Spread o = Of(ours), f = Of(floor), q = Of(ratio);
  printf("dev.db load of %d devices (cameras and %d-channel recorders), %d pairs\n", kDevices, kRecorderChannels, kRuns);
  printf("%-40s %9s %9s %9s\n", "", "median", "min", "max");
  printf("%-40s %9.2f %9.2f %9.2f\n", "LoadFromDatabase (ms)", o.median, o.min, o.max);
  printf("%-40s %9.2f %9.2f %9.2f\n", "raw SQLite read of the same rows (ms)", f.median, f.min, f.max);
  printf("%-40s %9.2f %9.2f %9.2f\n", "ratio, pair by pair", q.median, q.min, q.max);
  return 0;
}
