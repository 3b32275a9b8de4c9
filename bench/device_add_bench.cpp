// Adding 304 devices (cameras and 16-channel recorders, alternately) through
// the app context against stand-in devices on loopback: each add logs in to
// its device (challenge and login), lists it and writes the device list to
// dev.db; the time to the last add's result. Then the channels the
// capability reads would store are saved, the engine stops, and a new one
// starts on the same data folder and loads the 304 devices from dev.db: the
// start's time and the resident memory it added, beside the same start on
// an empty data folder and a raw SQLite read of the same rows (device,
// capability and channel tables) in the same run.
//
// The 304 records reach 16 served devices (8 cameras, 8 recorders); each
// record has a device id of its own. No thresholds: the figures are printed.
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/device_add_records.h"
#include "bench/process_usage.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const int kDevices = IPC_LIST_DEVICE_LIMIT;
const int64_t kFirstId = 0x50C7BF200000;

using Clock = std::chrono::steady_clock;

volatile size_t gReadBytes = 0;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The rows a load reads, read by hand: device, capability and channel rows.
double RawReadMs(const std::string& dbPath, long* rows) {
  const Clock::time_point t0 = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) abort();
  long n = 0;
  size_t bytes = 0;
  for (const char* sql : {"SELECT * FROM IPCDEVICE", "SELECT * FROM IPCDeviceCapability", "SELECT * FROM IPCChannelInfo"}) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) abort();
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); c++) bytes += (size_t)sqlite3_column_bytes(st, c);
      n++;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  // The values are read, not only stepped over, as the load reads them.
  gReadBytes = bytes;
  *rows = n;
  return MsSince(t0);
}

int32_t CountLoaded(IPCAPPCONTEXT& ctx, long* channels) {
  IPCDeviceListContext* list = ctx.GetDeviceListContext();
  if (list == nullptr || list->Lock() != 0) return -1;
  const int32_t n = list->CountDevicesInList(IPC_LIST_LOCAL);
  long c = 0;
  for (int32_t i = 0; i < list->GetDeviceList()->Count(); i++) c += list->GetDeviceList()->Get(i)->GetChannelList()->Count();
  list->Unlock();
  *channels = c;
  return n;
}

}  // namespace

int main() {
  kit::DevicePeer peer;
  benchkit::AddServedDevices(&peer);
  if (!peer.Start()) {
    fprintf(stderr, "stand-in devices: %s\n", peer.Error().c_str());
    return 1;
  }
  benchkit::Folder data("orvex-device-add-bench");
  double addMs = 0;
  {
    benchkit::Engine engine(100);
    if (!engine.Start(data.Path())) return 1;
    IPCAPPCONTEXT& ctx = engine.Context();
    std::vector<IPCDEVICE*> records;
    for (int i = 0; i < kDevices; i++) records.push_back(benchkit::PreparedAdd(ctx, peer, kFirstId, i));
    const Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kDevices; i++) {
      char text[512] = {};
      if (ctx.HandleAddDevice(nullptr, nullptr, records[i], IPC_LIST_LOCAL, 0, text) != IPC_OK) {
        fprintf(stderr, "add %d: %s\n", i, text);
        return 1;
      }
    }
    addMs = MsSince(t0);
    for (IPCDEVICE* d : records) IPCDEVICE::Release(d);
    // What the capability reads of each device would store.
    IPCDeviceListContext* list = ctx.GetDeviceListContext();
    if (list->Lock() != 0) return 1;
    for (int32_t i = 0; i < list->GetDeviceList()->Count(); i++) list->GetDeviceList()->Get(i)->SetDataLoaded(1);
    const int32_t saved = list->SaveChannels();
    list->Unlock();
    if (saved != 0) return 1;
    engine.Stop();
  }
  // The same start on an empty data folder: what a start costs without
  // the devices.
  double emptyStartMs = 0;
  long emptyResident = 0;
  {
    benchkit::Folder empty("orvex-device-add-bench-empty");
    const long before = benchproc::ResidentBytes();
    benchkit::Engine engine(100);
    const Clock::time_point t0 = Clock::now();
    if (!engine.Start(empty.Path())) return 1;
    emptyStartMs = MsSince(t0);
    emptyResident = benchproc::ResidentBytes() - before;
    engine.Stop();
  }
  const long residentBefore = benchproc::ResidentBytes();
  double startMs = 0;
  long channels = 0;
  int32_t loaded = 0;
  long residentAfter = 0;
  {
    benchkit::Engine engine(100);
    const Clock::time_point t0 = Clock::now();
    if (!engine.Start(data.Path())) return 1;
    startMs = MsSince(t0);
    residentAfter = benchproc::ResidentBytes();
    loaded = CountLoaded(engine.Context(), &channels);
    engine.Stop();
  }
  long rows = 0;
  const double rawMs = RawReadMs(data.Path() + "/dev.db", &rows);
  peer.Stop();
  printf("%d devices added through the app context (login, list, dev.db each): %.1f ms to the last result, %.2f ms a "
         "device\n",
         kDevices, addMs, addMs / kDevices);
  printf("engine start loading them from dev.db: %.1f ms, %d devices and %ld channels loaded, resident memory +%.1f MiB\n",
         startMs, loaded, channels, (double)(residentAfter - residentBefore) / (1024.0 * 1024.0));
  printf("engine start on an empty data folder: %.1f ms, resident memory +%.1f MiB\n", emptyStartMs,
         (double)emptyResident / (1024.0 * 1024.0));
  printf("raw SQLite read of the same rows (%ld rows, three tables): %.1f ms\n", rows, rawMs);
  return 0;
}
