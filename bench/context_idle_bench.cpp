// Idle cost of a started engine: the CPU time its threads use per second of
// wall time with nothing to do, in foreground mode (1 ms passes) and in
// background mode (100 ms passes, 20 ms for the comm executor). The floor
// is the same measurement of a process that only sleeps.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "bench/process_usage.h"
#include "engine/context/ipc_app_context.h"

namespace {

constexpr int kSeconds = 2;

// CPU milliseconds per wall second over kSeconds.
double MeasureMsPerSecond() { return benchproc::MeasureCpuMsPerSecond(kSeconds); }

double foreground = 0, background = 0, floorMs = 0;

void BM_IdleEngine(benchmark::State& state) {
  for (auto _ : state) {
    IPCAPPCONTEXT context;
    // Start opens the stores of its data folder.
    char folder[] = "/tmp/ctxidle-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || context.SetDataPath(folder) != 0 || context.Start(0) != 0) {
      state.SkipWithError("start failed");
      return;
    }
    foreground = MeasureMsPerSecond();
    context.ChangeAppContextMode(1);
    background = MeasureMsPerSecond();
    context.ChangeAppContextMode(0);
    context.Stop();
    std::filesystem::remove_all(folder);
  }
  state.counters["fg_cpu_ms_per_s"] = foreground;
  state.counters["bg_cpu_ms_per_s"] = background;
}
BENCHMARK(BM_IdleEngine)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SleepingProcessFloor(benchmark::State& state) {
  for (auto _ : state) floorMs = MeasureMsPerSecond();
  state.counters["cpu_ms_per_s"] = floorMs;
}
BENCHMARK(BM_SleepingProcessFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printf("\nidle cost of a started engine (CPU ms per wall second, %d s each)\n", kSeconds);
  printf("  foreground: %.2f\n  background: %.2f\n  sleeping-process floor: %.2f\n", foreground, background,
         floorMs);
  if (background > 0) printf("  foreground/background: %.1f\n", foreground / background);
  benchmark::Shutdown();
  return 0;
}
