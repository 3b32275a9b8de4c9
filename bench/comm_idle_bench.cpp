// Idle cost of the comm executor: the CPU time per second of wall time of
// an executor thread (1 ms passes) with the comm executor registered and
// idle device engines on it, for 1 and for 16 engines. The floors, in the
// same run: the executor thread alone with nothing registered (the pacing
// the comm executor adds to), and a process that only sleeps.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/comm_bench_schema.h"
#include "bench/process_usage.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm_executor.h"
#include "vms-libs/runtime/qz_executor_thread.h"

namespace {

constexpr int kSeconds = 2;
constexpr int kSleepOnly = -2;

// CPU milliseconds per wall second over kSeconds.
double MeasureMsPerSecond() { return benchproc::MeasureCpuMsPerSecond(kSeconds); }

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
    if (comms.back()->Init(&commbench::SmallDeviceSchema(), "127.0.0.1", 80, "") != 0) abort();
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
