// Round trip of one device request through the comm executor (registered
// with an executor thread) to a loopback HTTP peer and back to its result
// message, median over 1,000, in three ways of posting it:
//   - from a task on the executor thread, as the engine's executor tasks do
//     (posted just before that thread's wake pass);
//   - from another thread at a random moment (0 to 1.5 ms after the last
//     result, not timed), so the post falls anywhere in the passes' rhythm;
//   - from another thread at once after the last result.
// Beside them the floor: the same request made directly with the HTTP
// client on a new connection each time (the device pool of the engine does
// not keep connections alive). Prints the medians and each ratio to the
// direct request; with --benchmark_repetitions every repetition's requests
// count towards the medians. BM_RoundTrip_InTurn makes the two in turn, an
// executor request (posted at once) then a direct one, so that both meet
// the same load of a shared machine: its ratio is the one to read (run it
// pinned to quiet cores, e.g. taskset -c 6,7).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm_executor.h"
#include "platform/plat_socket.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "tests/kit/peers/http_responder.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/runtime/qz_thread_task.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/record_queue.h"

namespace {

const char kReply[] = "{\"error_code\":0,\"system\":{\"sys\":{\"dev_name\":\"bench\"}}}";
const char kBody[] = "{\"method\":\"get\",\"system\":{\"name\":[\"sys\"]}}";
const int kRandomPauseMaxUs = 1500;

struct Peer {
  kit::HttpResponder http;
  int port = 0;
  Peer() {
    http.On("/stok=B/ds", [](const kit::HttpRequestSeen&) {
      kit::HttpReply r;
      r.body = kReply;
      return r;
    });
    port = http.StartPlain();
  }
};

Peer& P() {
  static Peer p;
  return p;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double NowUs() {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<double> g_taskUs;
std::vector<double> g_randomUs;
std::vector<double> g_atOnceUs;
std::vector<double> g_directUs;
std::vector<double> g_turnExecutorUs;
std::vector<double> g_turnDirectUs;

// A task on the executor thread that posts the request when asked, the way
// an executor task of the engine sends its comm.
class PostTask : public QZTHREADTASK {
 public:
  explicit PostTask(QZWCOMMUNICATION* engine) : engine_(engine) {}
  int32_t Run() override {
    if (armed.load(std::memory_order_acquire)) {
      postedUs.store(NowUs(), std::memory_order_relaxed);
      commId.store(engine_->CallMethodTypedDefault(QZWCOMM_METHOD_GET, "sys", "system", -1),
                   std::memory_order_relaxed);
      armed.store(false, std::memory_order_release);
    }
    return 0;
  }
  std::atomic<bool> armed{false};
  std::atomic<double> postedUs{0};
  std::atomic<int> commId{0};

 private:
  QZWCOMMUNICATION* engine_;
};

enum PostWay { kFromTask, kRandomMoment, kAtOnce };

// The comm executor under an executor thread, one device engine on it.
struct Rig {
  CommConfig schema;
  std::unique_ptr<QZWCOMMUNICATION> engine{new QZWCOMMUNICATION()};
  RecordQueue results;
  QZWCOMMEXECUTOR executor;
  QZEXECUTORTHREAD thread;
  PostTask* task = nullptr;  // owned by the thread once added
  bool ok = false;

  Rig() {
    memset(&results, 0, sizeof(results));
    std::string text = CommRows({"start comm 2 2 2 4", "system 2", "end comm", "start comm system",
                                 "start group sys 3", "dev_name 3 c 0 32", "end group sys", "end comm system"});
    if (schema.LoadCommConfig(text.data(), nullptr, 256, 0) != 0) return;
    if (engine->Init(&schema, "127.0.0.1", P().port, "") != 0) return;
    engine->SetProtocol(0x20002, 1);
    engine->SetToken("B");
    if (RecordQueueInit(1, 0, 64, 0, &results) != 0) return;
    executor.SetMaxComm(8);
    executor.SetOutQueue(&results);
    if (thread.Init(4, 1, 1) != 0) return;
    thread.RegisterExecutor(&executor);
    executor.Start();
    thread.Start();
    executor.RegisterComm(engine.get());
    // Tasks are taken only by a running thread.
    task = new PostTask(engine.get());
    if (thread.AddTask(task, 1, 1) != 0) {
      delete task;
      task = nullptr;
      return;
    }
    ok = true;
  }
  ~Rig() {
    executor.UnregisterComm(engine.get());
    thread.Stop();
    thread.Join();
    thread.UnregisterExecutor(&executor);
    executor.Stop();
    executor.Join();
    RecordQueueDestroy(&results);
  }
  // The result of commId (true when it is a success).
  bool WaitResult(int commId) {
    RecordQueueHeader m;
    for (;;) {
      if (RecordQueueTake(&m, &results) == 0) return m.iID == commId && m.iParam0 == 0;
      std::this_thread::yield();
    }
  }
};

void RunExecutor(benchmark::State& state, PostWay way, std::vector<double>* out) {
  Rig rig;
  if (!rig.ok) {
    state.SkipWithError("comm executor not set up");
    return;
  }
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pause(0, kRandomPauseMaxUs);
  for (auto _ : state) {
    if (way == kRandomMoment) std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    double t0 = 0;
    int id = 0;
    if (way == kFromTask) {
      rig.task->armed.store(true, std::memory_order_release);
      while (rig.task->armed.load(std::memory_order_acquire)) std::this_thread::yield();
      t0 = rig.task->postedUs.load(std::memory_order_relaxed);
      id = rig.task->commId.load(std::memory_order_relaxed);
    } else {
      t0 = NowUs();
      id = rig.engine->CallMethodTypedDefault(QZWCOMM_METHOD_GET, "sys", "system", -1);
    }
    bool ok = rig.WaitResult(id);
    double us = NowUs() - t0;
    state.SetIterationTime(us / 1e6);
    out->push_back(us);
    if (!ok) {
      state.SkipWithError("request failed");
      break;
    }
  }
}

void BM_RoundTrip_ExecutorFromTask(benchmark::State& state) { RunExecutor(state, kFromTask, &g_taskUs); }
void BM_RoundTrip_ExecutorRandomMoment(benchmark::State& state) { RunExecutor(state, kRandomMoment, &g_randomUs); }
void BM_RoundTrip_ExecutorAtOnce(benchmark::State& state) { RunExecutor(state, kAtOnce, &g_atOnceUs); }

int Drive(QZ_HTTPCLIENT& c) {
  for (;;) {
    int r = c.Process(nullptr, 0, nullptr);
    if (r != -3 && r <= 0) return r;
    if (r == -3) PlatSocketPoll(c.GetTransport()->GetSocket(), PLAT_POLL_READ, 20);
  }
}

void BM_RoundTrip_Direct(benchmark::State& state) {
  std::unique_ptr<QZ_HTTPCLIENT> c(new QZ_HTTPCLIENT());
  for (auto _ : state) {
    double t0 = NowUs();
    // A new connection per request, as the engine's device pool speaks.
    if (c->Open("127.0.0.1", P().port, nullptr) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    c->ClearHeaders(0);
    if (c->SendRequest(QZ_HTTP_GET, "/stok=B/ds", kBody, (int)strlen(kBody)) < 0) {
      state.SkipWithError("send failed");
      break;
    }
    int r = Drive(*c);
    c->Close();
    double us = NowUs() - t0;
    state.SetIterationTime(us / 1e6);
    g_directUs.push_back(us);
    if (r != 0) {
      state.SkipWithError("request failed");
      break;
    }
  }
}

// One direct request on a new connection; its time in us, or -1.
double DirectOnce(QZ_HTTPCLIENT* c) {
  double t0 = NowUs();
  if (c->Open("127.0.0.1", P().port, nullptr) != 0) return -1;
  c->ClearHeaders(0);
  if (c->SendRequest(QZ_HTTP_GET, "/stok=B/ds", kBody, (int)strlen(kBody)) < 0) return -1;
  int r = Drive(*c);
  c->Close();
  return r == 0 ? NowUs() - t0 : -1;
}

void BM_RoundTrip_InTurn(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) {
    state.SkipWithError("comm executor not set up");
    return;
  }
  std::unique_ptr<QZ_HTTPCLIENT> c(new QZ_HTTPCLIENT());
  for (auto _ : state) {
    double t0 = NowUs();
    int id = rig.engine->CallMethodTypedDefault(QZWCOMM_METHOD_GET, "sys", "system", -1);
    bool ok = rig.WaitResult(id);
    double executorUs = NowUs() - t0;
    double directUs = DirectOnce(c.get());
    if (!ok || directUs < 0) {
      state.SkipWithError("request failed");
      break;
    }
    g_turnExecutorUs.push_back(executorUs);
    g_turnDirectUs.push_back(directUs);
    state.SetIterationTime((executorUs + directUs) / 1e6);
  }
}

BENCHMARK(BM_RoundTrip_ExecutorFromTask)->Iterations(1000)->UseManualTime();
BENCHMARK(BM_RoundTrip_ExecutorRandomMoment)->Iterations(1000)->UseManualTime();
BENCHMARK(BM_RoundTrip_ExecutorAtOnce)->Iterations(1000)->UseManualTime();
BENCHMARK(BM_RoundTrip_Direct)->Iterations(1000)->UseManualTime();
BENCHMARK(BM_RoundTrip_InTurn)->Iterations(1000)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  P();
  benchmark::RunSpecifiedBenchmarks();
  double direct = Median(g_directUs);
  struct Line {
    const char* title;
    const std::vector<double>* us;
  } lines[] = {{"executor: posted from an executor task", &g_taskUs},
               {"executor: posted at a random moment", &g_randomUs},
               {"executor: posted at once after a result", &g_atOnceUs},
               {"direct HTTP client, new connection", &g_directUs}};
  printf("\n%-42s %9s %10s %8s\n", "case", "requests", "median us", "ratio");
  for (const Line& l : lines) {
    double m = Median(*l.us);
    printf("%-42s %9zu %10.1f %8.2f\n", l.title, l.us->size(), m, direct > 0 ? m / direct : 0.0);
  }
  printf("(ratio: to the direct request)\n");
  if (!g_turnDirectUs.empty()) {
    double e = Median(g_turnExecutorUs), d = Median(g_turnDirectUs);
    printf("in turn (%zu each): executor %.1f us, direct %.1f us, ratio %.2f\n", g_turnDirectUs.size(), e, d,
           d > 0 ? e / d : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
