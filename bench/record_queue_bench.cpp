// Record queue traffic against the least a queue must do, one thread and
// two.
//
// A result message is a 544-byte record (32-byte header, 512-byte text).
// The one-thread floor copies the record into the ring and back out
// (2 x 544 bytes) and takes and releases one plain std::mutex. The
// two-thread floor is a 256-slot ring of such records between one producer
// and one consumer that hand each slot over through two atomic indices, no
// lock, yielding when the ring is full or empty as the two-thread case of
// the queue does: the copies and the hand-off between the cores, nothing
// more.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/comm_bench_ratio.h"
#include "vms-libs/util/record_queue.h"

namespace {

const int32_t kPayload = 512;
const int32_t kRecord = 32 + kPayload;

struct Record {
  RecordQueueHeader h;
  uint8_t text[kPayload];
};

Record MakeRecord() {
  Record r;
  memset(&r, 0, sizeof(r));
  r.h.iID = 1;
  r.h.iLength = kPayload;
  memset(r.text, 'x', sizeof(r.text));
  return r;
}

// The consumer of the two-thread cases: takes records until done is set
// and nothing is left, yielding while there is none; how many it took.
template <class Take>
int64_t DrainUntilDone(const std::atomic<bool>& done, Take take) {
  Record out;
  int64_t n = 0;
  for (;;) {
    if (take(&out)) {
      n++;
      benchmark::DoNotOptimize(out);
    } else if (done.load(std::memory_order_acquire)) {
      if (!take(&out)) break;
      n++;
    } else {
      std::this_thread::yield();
    }
  }
  return n;
}

void BM_Floor_CopyTwiceAndLock(benchmark::State& state) {
  static uint8_t slot[kRecord];
  Record in = MakeRecord(), out;
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    memcpy(slot, &in, kRecord);
    benchmark::ClobberMemory();
    memcpy(&out, slot, kRecord);
    m.unlock();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kRecord);
}
BENCHMARK(BM_Floor_CopyTwiceAndLock);

void BM_LockedLossySendTake(benchmark::State& state) {
  RecordQueue q{};
  if (RecordQueueInit(1, 1, 256, kPayload, &q) != 0) {
    state.SkipWithError("queue not made");
    return;
  }
  Record in = MakeRecord(), out;
  for (auto _ : state) {
    (void)RecordQueueSend(&in, &q);  // lossy: never refused
    RecordQueueTake(&out, &q);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kRecord);
  RecordQueueDestroy(&q);
}
BENCHMARK(BM_LockedLossySendTake);

// One producer (the benchmark thread) and one consumer thread on a locked
// strict queue, so nothing is dropped; time per record delivered.
void BM_ProducerConsumerTwoThreads(benchmark::State& state) {
  RecordQueue q{};
  if (RecordQueueInit(1, 0, 256, kPayload, &q) != 0) {
    state.SkipWithError("queue not made");
    return;
  }
  std::atomic<bool> done{false};
  std::atomic<int64_t> received{0};
  auto take = [&](Record* out) { return RecordQueueTake(out, &q) == 0; };
  std::thread consumer([&] { received = DrainUntilDone(done, take); });
  Record in = MakeRecord();
  for (auto _ : state) {
    while (RecordQueueSend(&in, &q) == -2) std::this_thread::yield();
  }
  done.store(true, std::memory_order_release);
  consumer.join();
  if (received.load() != (int64_t)state.iterations()) state.SkipWithError("records lost");
  state.SetBytesProcessed((int64_t)state.iterations() * kRecord);
  RecordQueueDestroy(&q);
}
BENCHMARK(BM_ProducerConsumerTwoThreads)->UseRealTime();

void BM_Floor_TwoThreads(benchmark::State& state) {
  const uint64_t kSlots = 256;
  std::vector<Record> ring(kSlots);
  // One writer each: the producer moves tail, the consumer head.
  std::atomic<uint64_t> head{0}, tail{0};
  std::atomic<bool> done{false};
  std::atomic<int64_t> received{0};
  auto take = [&](Record* out) {
    uint64_t h = head.load(std::memory_order_relaxed);
    if (h == tail.load(std::memory_order_acquire)) return false;
    memcpy(out, &ring[h % kSlots], kRecord);
    head.store(h + 1, std::memory_order_release);
    return true;
  };
  std::thread consumer([&] { received = DrainUntilDone(done, take); });
  Record in = MakeRecord();
  for (auto _ : state) {
    uint64_t t = tail.load(std::memory_order_relaxed);
    while (t - head.load(std::memory_order_acquire) == kSlots) std::this_thread::yield();
    memcpy(&ring[t % kSlots], &in, kRecord);
    tail.store(t + 1, std::memory_order_release);
  }
  done.store(true, std::memory_order_release);
  consumer.join();
  if (received.load() != (int64_t)state.iterations()) state.SkipWithError("records lost");
  state.SetBytesProcessed((int64_t)state.iterations() * kRecord);
}
BENCHMARK(BM_Floor_TwoThreads)->UseRealTime();

}  // namespace

// Runs them all and prints each queue figure beside its floor with the
// ratio (medians under --benchmark_repetitions).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  commbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  commbench::PrintRatioLines(
      reporter,
      {{"send+take, one thread (per record)", "BM_LockedLossySendTake", "BM_Floor_CopyTwiceAndLock"},
       {"producer/consumer, two threads", "BM_ProducerConsumerTwoThreads", "BM_Floor_TwoThreads"}},
      "ns");
  benchmark::Shutdown();
  return 0;
}
