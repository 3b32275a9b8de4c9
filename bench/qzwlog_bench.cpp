// A log line that the filter rejects against the floor of an empty call.
#include <benchmark/benchmark.h>

#include "vms-libs/util/qzwlog.h"

namespace {

// Kept out of line, with each argument passed to DoNotOptimize, so the compiler can neither drop
// the call nor skip preparing its arguments.
__attribute__((noinline)) void EmptyCall(int32_t module, int32_t level, const char* format, int value) {
  benchmark::DoNotOptimize(module);
  benchmark::DoNotOptimize(level);
  benchmark::DoNotOptimize(format);
  benchmark::DoNotOptimize(value);
}

void BM_EmptyCallFloor(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) EmptyCall(3, 4, "NetClient(0x%p): %d\n", i++);
}
BENCHMARK(BM_EmptyCallFloor);

void BM_RejectedLogLine(benchmark::State& state) {
  QZWLogReset();
  QZWLogSetLevel(2);
  QZWLogSetModule(1, QZWLOG_MOD_NET);
  int i = 0;
  // The counter changes on every pass, as in the floor's loop, so both loops carry the same
  // increment.
  for (auto _ : state) QZWLog(3, 4, "NetClient(0x%p): %d\n", (void*)&i, i++);
}
BENCHMARK(BM_RejectedLogLine);

}  // namespace

// Runs both and prints the ratio of the rejected line to the floor.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    double floorNs = 0, logNs = 0;
    // The base class call keeps the usual console table; the loop only picks out the two times.
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) {
        // Aggregate rows such as mean or stddev are skipped, so under repetitions the last single
        // run's time is kept.
        if (r.run_type != Run::RT_Iteration) continue;
        double ns = r.GetAdjustedCPUTime();
        if (r.benchmark_name().find("Floor") != std::string::npos) floorNs = ns;
        else if (r.benchmark_name().find("Rejected") != std::string::npos) logNs = ns;
      }
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A time stays 0 when --benchmark_filter leaves its benchmark out; no ratio is printed then,
  // which also avoids dividing by zero.
  if (reporter.floorNs > 0 && reporter.logNs > 0)
    printf("rejected log line %.2f ns, empty call %.2f ns, ratio %.2f\n", reporter.logNs, reporter.floorNs,
           reporter.logNs / reporter.floorNs);
  benchmark::Shutdown();
  return 0;
}
