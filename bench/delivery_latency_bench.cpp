// Delivery latency of a result message: from a task posting it on the
// executor thread to the event flinger's callback receiving it (the
// flinger woken by the executor thread's wake pass), against the floor of
// a condition-variable hand-off between two threads.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/context/ipc_out_queues.h"
#include "engine/context/qz_message.h"
#include "vms-libs/runtime/qz_event_flinger.h"
#include "vms-libs/runtime/qz_executor_thread.h"

namespace {

constexpr int kMessages = 10000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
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

// Posts the next message once the previous one has arrived.
class PostingTask : public QZTHREADTASK {
 public:
  PostingTask(RecordQueue* queue, std::atomic<int>* inFlight) : queue(queue), inFlight(inFlight) {}
  int32_t Run() override {
    if (inFlight->load(std::memory_order_acquire)) return 0;
    inFlight->store(1, std::memory_order_release);
    QZMESSAGE m;
    QZMessageClear(&m);
    m.iID = ++sent;
    m.llParam = NowNs();
    QZMessageSend(&m, queue);
    return sent >= kMessages ? -1 : 0;
  }
  RecordQueue* queue;
  std::atomic<int>* inFlight;
  int32_t sent = 0;
};

struct Collector {
  std::vector<int64_t> latencies;
  std::atomic<int> inFlight{0};
  std::mutex mutex;
  std::condition_variable done;
};

int32_t OnMessage(int32_t, const RecordQueueHeader* record, void* user) {
  int64_t now = NowNs();
  Collector* c = static_cast<Collector*>(user);
  std::lock_guard<std::mutex> lock(c->mutex);
  c->latencies.push_back(now - record->llParam);
  c->inFlight.store(0, std::memory_order_release);
  if (c->latencies.size() >= static_cast<size_t>(kMessages)) c->done.notify_all();
  return 0;
}

void BM_EngineDelivery(benchmark::State& state) {
  for (auto _ : state) {
    RecordQueueTable table{};
    IPCOutQueues* queues = IPCOutQueuesCreate(&table);
    Collector collector;
    collector.latencies.reserve(kMessages);
    QZEXECUTORTHREAD executor;
    QZEventFlinger flinger;
    if (executor.Init(368, 1, 1) != 0) {
      state.SkipWithError("executor init failed");
      IPCOutQueuesDestroy(queues, &table);
      return;
    }
    flinger.SetQueueTable(&table);
    flinger.AddQueue(IPC_OUTQ_APPOUT);
    flinger.SetMessageCallbacks(OnMessage, nullptr, nullptr, &collector);
    executor.RegisterExecutor(&flinger);
    flinger.StartOnBaseThread();
    executor.Start();
    executor.AddTask(new PostingTask(IPCOutQueueGetApp(0, &table), &collector.inFlight), 1, 1);
    {
      std::unique_lock<std::mutex> lock(collector.mutex);
      collector.done.wait_for(lock, std::chrono::seconds(120), [&] {
        return collector.latencies.size() >= static_cast<size_t>(kMessages);
      });
    }
    executor.UnregisterExecutor(&flinger);
    flinger.Stop();
    flinger.Join();
    executor.Stop();
    executor.Join();
    IPCOutQueuesDestroy(queues, &table);
    engineStats = Summarise(collector.latencies);
  }
  state.counters["median_us"] = engineStats.medianUs;
  state.counters["p99_us"] = engineStats.p99Us;
}
BENCHMARK(BM_EngineDelivery)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  printf("\ndelivery latency over %d messages\n", kMessages);
  printf("  executor task -> flinger callback: median %.1f us, p99 %.1f us\n", engineStats.medianUs,
         engineStats.p99Us);
  printf("  condition-variable hand-off floor: median %.1f us, p99 %.1f us\n", floorStats.medianUs,
         floorStats.p99Us);
  if (floorStats.medianUs > 0 && floorStats.p99Us > 0) {
    printf("  ratio engine/floor: median %.1f, p99 %.1f\n", engineStats.medianUs / floorStats.medianUs,
           engineStats.p99Us / floorStats.p99Us);
  }
  benchmark::Shutdown();
  return 0;
}
