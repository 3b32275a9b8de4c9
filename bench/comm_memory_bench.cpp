// Resident memory of one idle device engine (plain HTTP, one client) and of
// one cloud engine with its HTTPS pool (all ten clients made), measured as
// the growth of the process's resident set. Printed in bytes.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "vms-libs/runtime/http_client.h"

namespace {

long ResidentBytes() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  long size = 0, resident = 0;
  int n = fscanf(f, "%ld %ld", &size, &resident);
  fclose(f);
  return n == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

CommConfig& Schema() {
  static CommConfig schema;
  static bool loaded = false;
  if (!loaded) {
    std::string text = CommRows({"start comm 2 2 2 4", "system 2", "end comm", "start comm system",
                                 "start group sys 3", "dev_name 3 c 0 32", "end group sys", "end comm system"});
    schema.LoadCommConfig(text.data(), nullptr, 256, 0);
    loaded = true;
  }
  return schema;
}

long g_device = 0;
long g_cloud = 0;

void BM_DeviceEngine(benchmark::State& state) {
  for (auto _ : state) {
    long before = ResidentBytes();
    std::unique_ptr<QZWCOMMUNICATION> e(new QZWCOMMUNICATION());
    if (e->Init(&Schema(), "127.0.0.1", 80, "") != 0) abort();
    e->SetProtocol(0x20002, 1);
    e->clientPool.RecycleClient(e->clientPool.GetAvaliableClient());  // its one client made
    g_device = ResidentBytes() - before;
    benchmark::DoNotOptimize(e.get());
  }
  state.counters["resident_bytes"] = (double)g_device;
}

void BM_CloudEngineWithHttpsPool(benchmark::State& state) {
  for (auto _ : state) {
    long before = ResidentBytes();
    std::unique_ptr<QZWCOMMUNICATION> e(new QZWCOMMUNICATION());
    if (e->Init(&Schema(), "cloud.example.com", 443, "") != 0) abort();
    e->SetProtocol(0x40004, 0);
    std::vector<QZ_HTTPCLIENT*> lent;
    for (QZ_HTTPCLIENT* c = e->clientPool.GetAvaliableClient(); c != nullptr; c = e->clientPool.GetAvaliableClient()) {
      lent.push_back(c);
    }
    for (QZ_HTTPCLIENT* c : lent) e->clientPool.RecycleClient(c);
    g_cloud = ResidentBytes() - before;
    state.counters["clients"] = (double)lent.size();
    benchmark::DoNotOptimize(e.get());
  }
  state.counters["resident_bytes"] = (double)g_cloud;
}

BENCHMARK(BM_DeviceEngine)->Iterations(1);
BENCHMARK(BM_CloudEngineWithHttpsPool)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printf("\n%-40s %14s\n", "engine", "resident bytes");
  printf("%-40s %14ld\n", "idle device engine (HTTP, 1 client)", g_device);
  printf("%-40s %14ld\n", "cloud engine with its HTTPS pool (10)", g_cloud);
  printf("%-40s %14zu\n", "engine record (sizeof, for reference)", sizeof(QZWCOMMUNICATION));
  printf("%-40s %14zu\n", "HTTP client record (sizeof)", sizeof(QZ_HTTPCLIENT));
  benchmark::Shutdown();
  return 0;
}
