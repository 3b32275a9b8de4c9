// Latency pieces shared by the delivery benchmarks: a steady-clock stamp,
// median/p99 of a run of one-at-a-time round trips, and the floor those are
// read against, a condition-variable hand-off between two threads measured
// the same way in the same run.
#pragma once
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace benchlat {

inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Stats {
  double medianUs = 0, p99Us = 0, minUs = 0, maxUs = 0;
};

// Sorts ns in place; zeros when nothing was measured.
inline Stats Summarise(std::vector<int64_t>& ns) {
  Stats s;
  if (ns.empty()) return s;
  std::sort(ns.begin(), ns.end());
  s.medianUs = static_cast<double>(ns[ns.size() / 2]) / 1000.0;
  s.p99Us = static_cast<double>(ns[(ns.size() * 99) / 100]) / 1000.0;
  s.minUs = static_cast<double>(ns.front()) / 1000.0;
  s.maxUs = static_cast<double>(ns.back()) / 1000.0;
  return s;
}

inline void SetCounters(benchmark::State& state, const Stats& s) {
  state.counters["median_us"] = s.medianUs;
  state.counters["p99_us"] = s.p99Us;
}

// One slot passed back and forth: the producer stamps and fills it, the
// consumer measures and empties it, so each hand-off is a full wake-up.
inline Stats CondVarHandOff(int messages) {
  std::mutex mutex;
  std::condition_variable cv;
  bool full = false;
  int64_t stamp = 0;
  std::vector<int64_t> latencies;
  latencies.reserve(messages);
  std::thread consumer([&] {
    for (int i = 0; i < messages; ++i) {
      std::unique_lock<std::mutex> lock(mutex);
      cv.wait(lock, [&] { return full; });
      latencies.push_back(NowNs() - stamp);
      full = false;
      cv.notify_all();
    }
  });
  for (int i = 0; i < messages; ++i) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return !full; });
    stamp = NowNs();
    full = true;
    cv.notify_all();
  }
  consumer.join();
  return Summarise(latencies);
}

// The floor benchmark: `messages` hand-offs, its figures into *out. Called
// from main, it runs after the benchmarks the file registers statically.
inline void RegisterHandOffFloor(int messages, Stats* out) {
  benchmark::RegisterBenchmark("BM_CondVarHandOffFloor",
                               [messages, out](benchmark::State& state) {
                                 for (auto _ : state) *out = CondVarHandOff(messages);
                                 SetCounters(state, *out);
                               })
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

// Runs every registered benchmark, then prints ours beside the floor under
// heading, the two labels padded to one width; the ratio line is left out
// when the floor did not run.
inline int RunAndReport(int argc, char** argv, const char* heading, const char* engineLabel, const Stats& engine,
                        const Stats& floor) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const char* floorLabel = "condition-variable hand-off floor:";
  int width = static_cast<int>(std::max(strlen(engineLabel), strlen(floorLabel)));
  printf("\n%s\n", heading);
  printf("  %-*s median %.1f us, p99 %.1f us\n", width, engineLabel, engine.medianUs, engine.p99Us);
  printf("  %-*s median %.1f us, p99 %.1f us\n", width, floorLabel, floor.medianUs, floor.p99Us);
  if (floor.medianUs > 0 && floor.p99Us > 0) {
    printf("  ratio engine/floor: median %.1f, p99 %.1f\n", engine.medianUs / floor.medianUs,
           engine.p99Us / floor.p99Us);
  }
  benchmark::Shutdown();
  return 0;
}

// The whole main of a latency benchmark over `messages`: registers the floor
// beside the file's own benchmarks, runs them and prints the report under
// headingFormat (one %d, the count).
inline int RunBesideHandOffFloor(int argc, char** argv, int messages, const char* headingFormat,
                                 const char* engineLabel, const Stats& engine) {
  static Stats floor;
  RegisterHandOffFloor(messages, &floor);
  char heading[96];
  snprintf(heading, sizeof(heading), headingFormat, messages);
  return RunAndReport(argc, argv, heading, engineLabel, engine, floor);
}

}  // namespace benchlat
