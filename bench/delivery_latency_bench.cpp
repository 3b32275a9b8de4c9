// Delivery latency of a result message: from a task posting it on the
// executor thread to the event flinger's callback receiving it (the
// flinger woken by the executor thread's wake pass), against the floor of
// a condition-variable hand-off between two threads.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "bench/bench_latency.h"
#include "engine/context/ipc_out_queues.h"
#include "engine/context/qz_message.h"
#include "vms-libs/runtime/qz_event_flinger.h"
#include "vms-libs/runtime/qz_executor_thread.h"

namespace {

// Shared by the task's last send and the collector's finish test, which must agree or the wait
// would run to its timeout.
constexpr int kMessages = 10000;

using benchlat::NowNs;
using benchlat::Stats;
using benchlat::Summarise;

Stats engineStats;

// Posts the next message once the previous one has arrived.
class PostingTask : public QZTHREADTASK {
 public:
  PostingTask(RecordQueue* queue, std::atomic<int>* inFlight) : queue(queue), inFlight(inFlight) {}
  // Returns 0 without sending while a message is still out, so each sample times one delivery and
  // not a backlog in the queue.
  int32_t Run() override {
    if (inFlight->load(std::memory_order_acquire)) return 0;
    // Raised before the send because the callback may run before QZMessageSend returns; raised
    // afterwards, it could overwrite the callback's 0 and the task would never send again.
    inFlight->store(1, std::memory_order_release);
    QZMESSAGE m;
    QZMessageClear(&m);
    m.iID = ++sent;
    m.llParam = NowNs();
    QZMessageSend(&m, queue);
    // The first 9,999 sends return 0; the 10,000th returns -1 without waiting for its arrival.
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

// Reads the clock before taking the mutex, so waiting for the lock is not counted. The start time
// travels in the message's llParam.
int32_t OnMessage(int32_t, const RecordQueueHeader* record, void* user) {
  int64_t now = NowNs();
  Collector* c = static_cast<Collector*>(user);
  std::lock_guard<std::mutex> lock(c->mutex);
  c->latencies.push_back(now - record->llParam);
  // Lets the task send again only once this sample is stored; pairs with the acquire load in Run.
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
      // The predicate reads latencies under the mutex the callback holds while appending. After
      // 120 seconds the run goes on with the samples it has.
      collector.done.wait_for(lock, std::chrono::seconds(120), [&] {
        return collector.latencies.size() >= static_cast<size_t>(kMessages);
      });
    }
    // Both threads are joined before the queues are destroyed and the latencies are read without
    // the lock, as the task writes to a queue and the callback to the collector.
    executor.UnregisterExecutor(&flinger);
    flinger.Stop();
    flinger.Join();
    executor.Stop();
    executor.Join();
    IPCOutQueuesDestroy(queues, &table);
    engineStats = Summarise(collector.latencies);
  }
  benchlat::SetCounters(state, engineStats);
}
BENCHMARK(BM_EngineDelivery)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return benchlat::RunBesideHandOffFloor(argc, argv, kMessages, "delivery latency over %d messages",
                                         "executor task -> flinger callback:", engineStats);
}
