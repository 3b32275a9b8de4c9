// Result delivery through the engine context: a request posting a trivial
// executor task (IPCAPPCONTEXT::PostTask), the task's PostResult on the
// executor thread, the event flinger's per-message callback receiving it.
// Median and p99 over 10,000 round trips, one at a time, beside the floor of
// a condition-variable hand-off between two threads in the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "bench/bench_latency.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_thread_task.h"

namespace {

constexpr int kMessages = 10000;

using benchlat::NowNs;
using benchlat::Stats;
using benchlat::Summarise;

Stats engineStats;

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
  benchlat::SetCounters(state, engineStats);
}
BENCHMARK(BM_ContextDelivery)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return benchlat::RunBesideHandOffFloor(argc, argv, kMessages, "result delivery over %d requests",
                                         "request -> executor task -> flinger callback:", engineStats);
}
