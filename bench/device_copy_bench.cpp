// The device record's copy against a plain memcpy of the same bytes, and
// what records cost in memory. The record is the engine's main memory cost:
// one per known device, each with its channels and lists.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <vector>

#include "bench/process_usage.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"

namespace {

const int kChannels = 64;
const int kEntries = 8;  // entries per owned list, presets and tours per channel
const int kDevices = 304;

template <class T>
void AddEntries(QZArrayList<T>* list, int n) {
  for (int i = 0; i < n; i++) list->Append(new T());
}

// A 64-channel recorder with every list filled.
IPCDEVICE* MakeRecorder(int64_t id) {
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(id);
  d->SetDeviceType(IPC_KIND_RECORDER);
  d->SetAlias("recorder");
  d->GetSettings()->faceComparison.faceCountA = kEntries;
  d->GetSettings()->faceComparison.faceCountB = kEntries;
  AddEntries(d->GetFaceListA(), kEntries);
  AddEntries(d->GetFaceListB(), kEntries);
  AddEntries(d->GetGreeterFileList(), kEntries);
  AddEntries(d->GetRingToneList(), kEntries);
  AddEntries(d->GetSaverPictureList(), kEntries);
  AddEntries(d->GetAudioAlarmClockPlanList(), kEntries);
  AddEntries(d->GetClientConnectionList(), kEntries);
  AddEntries(d->GetPtzPlanList(), kEntries);
  AddEntries(d->GetMultiSensorLinkageList(1), kEntries);
  AddEntries(d->GetMultiSensorLinkageList(2), kEntries);
  AddEntries(d->GetChmAddedDeviceList(), kEntries);
  AddEntries(d->GetChmProbeDeviceList(), kEntries);
  for (int c = 0; c < kChannels; c++) {
    IPCChannel* ch = new IPCChannel();
    ch->SetChannelId(c);
    AddEntries(ch->GetPresetList(), kEntries);
    AddEntries(ch->GetTourList(), kEntries);
    d->GetChannelList()->Append(ch);
  }
  return d;
}

// The bytes one copy moves: the record's data, every channel record and
// the entries of the lists that the copy replaces.
size_t CopiedBytes() {
  return sizeof(IPCDeviceState) + kChannels * sizeof(IPCChannel) +
         kEntries * (2 * sizeof(QZWFaceComparisonFaceInfo_s) + sizeof(QZWRingTone_s) + sizeof(QZWSaverPicInfo_s) +
                     sizeof(QZWAudioAlarmClockPlan_s) + 2 * sizeof(QZWMultiSensorLinkage_s));
}

void BM_DeviceCopyFrom(benchmark::State& state) {
  std::unique_ptr<IPCDEVICE> source(MakeRecorder(1)), target(new IPCDEVICE());
  for (auto _ : state) {
    IPCDEVICE::CopyFrom(source.get(), target.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(CopiedBytes()));
}
BENCHMARK(BM_DeviceCopyFrom)->Unit(benchmark::kMicrosecond);

void BM_FloorMemcpy(benchmark::State& state) {
  size_t n = CopiedBytes();
  std::vector<char> from(n, 1), to(n);
  for (auto _ : state) {
    memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_FloorMemcpy)->Unit(benchmark::kMicrosecond);

using benchproc::ResidentBytes;

// Records touched whole (as they are once filled), so that their pages
// count as resident.
void Touch(IPCDEVICE* d) { memset(d->GetSettings()->firewall, 1, sizeof(d->GetSettings()->firewall)); }

void PrintMemory() {
  long before = ResidentBytes();
  IPCDEVICE* one = MakeRecorder(1);
  Touch(one);
  long afterOne = ResidentBytes();
  IPCDEVICELIST list;
  for (int i = 0; i < kDevices; i++) {
    IPCDEVICE* d = MakeRecorder(100 + i);
    Touch(d);
    list.Append(d);
  }
  long afterAll = ResidentBytes();
  printf("record sizes: IPCDEVICE %zu bytes (data %zu), IPCChannel %zu bytes\n", sizeof(IPCDEVICE),
         sizeof(IPCDeviceState), sizeof(IPCChannel));
  printf("resident: one 64-channel recorder %.2f MiB, %d of them %.1f MiB\n", (afterOne - before) / 1048576.0,
         kDevices, (afterAll - afterOne) / 1048576.0);
  IPCDEVICE::Release(one);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PrintMemory();
  struct Collect : benchmark::ConsoleReporter {
    double copyUs = 0, floorUs = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) {
        if (r.run_type != Run::RT_Iteration) continue;
        if (r.benchmark_name().find("BM_DeviceCopyFrom") == 0) copyUs = r.GetAdjustedRealTime();
        if (r.benchmark_name().find("BM_FloorMemcpy") == 0) floorUs = r.GetAdjustedRealTime();
      }
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.copyUs > 0 && reporter.floorUs > 0)
    printf("CopyFrom of a %d-channel recorder (%zu bytes): %.1f us, memcpy floor %.1f us, ratio %.2f\n", kChannels,
           CopiedBytes(), reporter.copyUs, reporter.floorUs, reporter.copyUs / reporter.floorUs);
  benchmark::Shutdown();
  return 0;
}
