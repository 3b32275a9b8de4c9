// Resident memory of one idle device engine (plain HTTP, one client) and of
// one cloud engine with its HTTPS pool (all ten clients made), measured as
// the growth of the process's resident set. Printed in bytes.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "bench/comm_bench_schema.h"
#include "bench/process_usage.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/runtime/http_client.h"

namespace {

using benchproc::ResidentBytes;

long g_device = -1;  // -1 until the first repetition ran
long g_cloud = -1;

void BM_DeviceEngine(benchmark::State& state) {
  for (auto _ : state) {
    long before = ResidentBytes();
    std::unique_ptr<QZWCOMMUNICATION> e(new QZWCOMMUNICATION());
    if (e->Init(&commbench::SmallDeviceSchema(), "127.0.0.1", 80, "") != 0) abort();
    e->SetProtocol(0x20002, 1);
    e->clientPool.RecycleClient(e->clientPool.GetAvaliableClient());  // its one client made
    long grown = ResidentBytes() - before;
    state.counters["resident_bytes"] = (double)grown;
    // Later repetitions reuse the pages the first one freed: the summary
    // keeps the first, the growth of a process that never had an engine.
    if (g_device < 0) g_device = grown;
    benchmark::DoNotOptimize(e.get());
  }
}

void BM_CloudEngineWithHttpsPool(benchmark::State& state) {
  for (auto _ : state) {
    long before = ResidentBytes();
    std::unique_ptr<QZWCOMMUNICATION> e(new QZWCOMMUNICATION());
    if (e->Init(&commbench::SmallDeviceSchema(), "cloud.example.com", 443, "") != 0) abort();
    e->SetProtocol(0x40004, 0);
    std::vector<QZ_HTTPCLIENT*> lent;
    for (QZ_HTTPCLIENT* c = e->clientPool.GetAvaliableClient(); c != nullptr; c = e->clientPool.GetAvaliableClient()) {
      lent.push_back(c);
    }
    for (QZ_HTTPCLIENT* c : lent) e->clientPool.RecycleClient(c);
    long grown = ResidentBytes() - before;
    state.counters["resident_bytes"] = (double)grown;
    if (g_cloud < 0) g_cloud = grown;
    state.counters["clients"] = (double)lent.size();
    benchmark::DoNotOptimize(e.get());
  }
}

BENCHMARK(BM_DeviceEngine)->Iterations(1);
BENCHMARK(BM_CloudEngineWithHttpsPool)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printf("\n%-40s %14s\n", "engine", "resident bytes");
  // The first repetition's growth (see BM_DeviceEngine).
  printf("%-40s %14ld\n", "idle device engine (HTTP, 1 client)", g_device);
  printf("%-40s %14ld\n", "cloud engine with its HTTPS pool (10)", g_cloud);
  printf("%-40s %14zu\n", "engine record (sizeof, for reference)", sizeof(QZWCOMMUNICATION));
  printf("%-40s %14zu\n", "HTTP client record (sizeof)", sizeof(QZ_HTTPCLIENT));
  benchmark::Shutdown();
  return 0;
}
