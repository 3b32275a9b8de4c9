// Record queue traffic against the floor of copying the record in and out
// under a plain std::mutex.
//
// A result message is a 544-byte record (32-byte header, 512-byte text).
// The floor does what any queue must: copy the record into the ring and
// back out (2 x 544 bytes) and take and release one lock.
#include <benchmark/benchmark.h>
#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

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
  std::thread consumer([&] {
    Record out;
    int64_t n = 0;
    for (;;) {
      if (RecordQueueTake(&out, &q) == 0) {
        n++;
        benchmark::DoNotOptimize(out);
      } else if (done.load(std::memory_order_acquire)) {
        if (RecordQueueTake(&out, &q) != 0) break;
        n++;
      } else {
        std::this_thread::yield();
      }
    }
    received = n;
  });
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

}  // namespace

// Runs all three and prints each queue figure beside the floor with the ratio.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) {
        if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
        std::string name = r.benchmark_name();
        ns[name.substr(0, name.find('/'))] = r.GetAdjustedRealTime();
      }
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto floorIt = reporter.ns.find("BM_Floor_CopyTwiceAndLock");
  if (floorIt != reporter.ns.end() && floorIt->second > 0) {
    for (const char* name : {"BM_LockedLossySendTake", "BM_ProducerConsumerTwoThreads"}) {
      auto it = reporter.ns.find(name);
      if (it == reporter.ns.end()) continue;
      printf("%s %.1f ns per record, floor %.1f ns, ratio %.2f\n", name, it->second, floorIt->second,
             it->second / floorIt->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
