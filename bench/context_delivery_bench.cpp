// Result delivery through the engine context: a request posting a trivial
// executor task (IPCAPPCONTEXT::PostTask), the task's PostResult on the
// executor thread, the event flinger's per-message callback receiving it.
// Median and p99 over 10,000 round trips, one at a time, beside the floor of
// a condition-variable hand-off between two threads in the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_thread_task.h"

namespace {

constexpr int kMessages = 10000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Stats {
  double medianUs = 0, p99Us = 0;
};

Stats Summarise(std::vector<int64_t>& ns) {
  Stats s;
  if (ns.empty()) return s;
  std::sort(ns.begin(), ns.end());
  s.medianUs = static_cast<double>(ns[ns.size() / 2]) / 1000.0;
  s.p99Us = static_cast<double>(ns[(ns.size() * 99) / 100]) / 1000.0;
  return s;
}

Stats engineStats, floorStats;

// Posts its result on the first pass.
class TrivialTask : public IPCThreadTask {
 public:
  using IPCThreadTask::IPCThreadTask;
  int32_t Run() override {
    PostResult("", 0, 1, 0, nullptr);
    return -1;
  }
};

struct Receiver {
  std::mutex mutex;
  std::condition_variable arrived;
  uint32_t lastId = 0;
  static int32_t OnMessage(int32_t, const QZMESSAGE* m, void* user) {
    Receiver* r = static_cast<Receiver*>(user);
    std::lock_guard<std::mutex> hold(r->mutex);
    r->lastId = static_cast<uint32_t>(m->iID);
    r->arrived.notify_all();
    return 0;
  }
};

void BM_ContextDelivery(benchmark::State& state) {
  for (auto _ : state) {
    IPCAPPCONTEXT context;
    Receiver receiver;
    context.SetMessageCallbacks(&Receiver::OnMessage, nullptr, &receiver);
    std::vector<int64_t> latencies;
    latencies.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
      int64_t start = NowNs();
      uint32_t id = 0;
      if (context.PostTask(new TrivialTask(&id, &context), 1) != 0) break;
      std::unique_lock<std::mutex> lock(receiver.mutex);
      if (!receiver.arrived.wait_for(lock, std::chrono::seconds(5), [&] { return receiver.lastId == id; })) break;
      latencies.push_back(NowNs() - start);
    }
    engineStats = Summarise(latencies);
  }
  state.counters["median_us"] = engineStats.medianUs;
  state.counters["p99_us"] = engineStats.p99Us;
}
BENCHMARK(BM_ContextDelivery)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CondVarHandOffFloor(benchmark::State& state) {
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable cv;
    bool full = false;
    int64_t stamp = 0;
    std::vector<int64_t> latencies;
    latencies.reserve(kMessages);
    std::thread consumer([&] {
      for (int i = 0; i < kMessages; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return full; });
        latencies.push_back(NowNs() - stamp);
        full = false;
        cv.notify_all();
      }
    });
    for (int i = 0; i < kMessages; ++i) {
      std::unique_lock<std::mutex> lock(mutex);
      cv.wait(lock, [&] { return !full; });
      stamp = NowNs();
      full = true;
      cv.notify_all();
    }
    consumer.join();
    floorStats = Summarise(latencies);
  }
  state.counters["median_us"] = floorStats.medianUs;
  state.counters["p99_us"] = floorStats.p99Us;
}
BENCHMARK(BM_CondVarHandOffFloor)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printf("\nresult delivery over %d requests\n", kMessages);
  printf("  request -> executor task -> flinger callback: median %.1f us, p99 %.1f us\n", engineStats.medianUs,
         engineStats.p99Us);
  printf("  condition-variable hand-off floor:            median %.1f us, p99 %.1f us\n", floorStats.medianUs,
         floorStats.p99Us);
  if (floorStats.medianUs > 0 && floorStats.p99Us > 0) {
    printf("  ratio engine/floor: median %.1f, p99 %.1f\n", engineStats.medianUs / floorStats.medianUs,
           engineStats.p99Us / floorStats.p99Us);
  }
  benchmark::Shutdown();
  return 0;
}
