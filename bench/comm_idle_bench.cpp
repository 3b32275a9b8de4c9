// Idle cost of the comm executor: the CPU time per second of wall time of
// an executor thread (1 ms passes) with the comm executor registered and
// idle device engines on it, for 1 and for 16 engines. The floors, in the
// same run: the executor thread alone with nothing registered (the pacing
// the comm executor adds to), and a process that only sleeps.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm_executor.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "vms-libs/runtime/qz_executor_thread.h"

namespace {

constexpr int kSeconds = 2;
constexpr int kSleepOnly = -2;

double ProcessCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU milliseconds per wall second over kSeconds.
double MeasureMsPerSecond() {
  double cpu0 = ProcessCpuSeconds();
  auto wall0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  double cpu = ProcessCpuSeconds() - cpu0;
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  return cpu * 1000.0 / wall;
}

CommConfig& Schema() {
  static CommConfig schema;
  static bool loaded = false;
  if (!loaded) {
    std::string text = CommRows({"start comm 2 2 2 4", "system 2", "end comm", "start comm system",
                                 "start group sys 3", "dev_name 3 c 0 32", "end group sys", "end comm system"});
    if (schema.LoadCommConfig(text.data(), nullptr, 256, 0) != 0) abort();
    loaded = true;
  }
  return schema;
}

// engines -1: the executor thread alone, no comm executor.
double Measure(int engines) {
  QZEXECUTORTHREAD thread;
  if (thread.Init(4, 1, 1) != 0) return -1;
  QZWCOMMEXECUTOR executor;
  std::vector<std::unique_ptr<QZWCOMMUNICATION>> comms;
  if (engines >= 0) {
    executor.SetMaxComm(engines > 0 ? engines : 1);
    thread.RegisterExecutor(&executor);
    executor.Start();
  }
  thread.Start();
  for (int i = 0; i < engines; ++i) {
    comms.emplace_back(new QZWCOMMUNICATION());
    if (comms.back()->Init(&Schema(), "127.0.0.1", 80, "") != 0) abort();
    comms.back()->SetProtocol(0x20002, 1);
    executor.RegisterComm(comms.back().get());
  }
  double ms = MeasureMsPerSecond();
  for (auto& c : comms) executor.UnregisterComm(c.get());
  thread.Stop();
  thread.Join();
  if (engines >= 0) {
    thread.UnregisterExecutor(&executor);
    executor.Stop();
    executor.Join();
  }
  return ms;
}

// Every repetition's figure; the summary prints their medians.
std::vector<double> g_one, g_sixteen, g_thread, g_sleep;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Record(benchmark::State& state, std::vector<double>* out, int engines) {
  double ms = 0;
  for (auto _ : state) ms = engines == kSleepOnly ? MeasureMsPerSecond() : Measure(engines);
  out->push_back(ms);
  state.counters["cpu_ms_per_s"] = ms;
}

void BM_IdleCommExecutor1(benchmark::State& state) { Record(state, &g_one, 1); }
void BM_IdleCommExecutor16(benchmark::State& state) { Record(state, &g_sixteen, 16); }
void BM_ExecutorThreadAloneFloor(benchmark::State& state) { Record(state, &g_thread, -1); }
void BM_SleepingProcessFloor(benchmark::State& state) { Record(state, &g_sleep, kSleepOnly); }

BENCHMARK(BM_IdleCommExecutor1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IdleCommExecutor16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExecutorThreadAloneFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SleepingProcessFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  double one = Median(g_one), sixteen = Median(g_sixteen), alone = Median(g_thread), sleep = Median(g_sleep);
  printf("\nidle cost (CPU ms per wall second, %d s each; medians of the repetitions)\n", kSeconds);
  printf("  comm executor, 1 idle engine:        %7.2f  (%.2f x the executor thread alone)\n", one,
         alone > 0 ? one / alone : 0.0);
  printf("  comm executor, 16 idle engines:      %7.2f  (%.2f x the executor thread alone)\n", sixteen,
         alone > 0 ? sixteen / alone : 0.0);
  printf("  floor: executor thread alone:        %7.2f\n", alone);
  printf("  floor: sleeping process:             %7.2f\n", sleep);
  benchmark::Shutdown();
  return 0;
}
