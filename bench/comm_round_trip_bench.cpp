// Round trip of one device request through the comm executor (registered
// with an executor thread) to a loopback HTTP peer and back to its result
// message, median over 1,000; beside it, the same request made directly
// with the HTTP client on a new connection each time (the device pool of the
// engine does not keep connections alive). Prints both medians and
// the ratio executor / direct.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm_executor.h"
#include "tests/kit/peers/http_responder.h"
#include "platform/plat_socket.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/record_queue.h"

namespace {

const char kReply[] = "{\"error_code\":0,\"system\":{\"sys\":{\"dev_name\":\"bench\"}}}";
const char kBody[] = "{\"method\":\"get\",\"system\":{\"name\":[\"sys\"]}}";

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

std::vector<double> g_executorUs;
std::vector<double> g_directUs;

void BM_RoundTrip_Executor(benchmark::State& state) {
  CommConfig schema;
  std::string text = CommRows({"start comm 2 2 2 4", "system 2", "end comm", "start comm system",
                               "start group sys 3", "dev_name 3 c 0 32", "end group sys", "end comm system"});
  schema.LoadCommConfig(text.data(), nullptr, 256, 0);
  std::unique_ptr<QZWCOMMUNICATION> engine(new QZWCOMMUNICATION());
  if (engine->Init(&schema, "127.0.0.1", P().port, "") != 0) abort();
  engine->SetProtocol(0x20002, 1);
  engine->SetToken("B");
  RecordQueue results;
  memset(&results, 0, sizeof(results));
  if (RecordQueueInit(1, 0, 64, 0, &results) != 0) {
    state.SkipWithError("result queue not made");
    return;
  }
  QZWCOMMEXECUTOR executor;
  executor.SetMaxComm(8);
  executor.SetOutQueue(&results);
  QZEXECUTORTHREAD thread;
  if (thread.Init(4, 1, 1) != 0) {
    state.SkipWithError("executor thread init failed");
    return;
  }
  thread.RegisterExecutor(&executor);
  executor.Start();
  thread.Start();
  executor.RegisterComm(engine.get());
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    int id = engine->CallMethodTypedDefault(QZWCOMM_METHOD_GET, "sys", "system", -1);
    RecordQueueHeader m;
    bool ok = false;
    for (;;) {
      if (RecordQueueTake(&m, &results) == 0) {
        ok = m.iID == id && m.iParam0 == 0;
        break;
      }
      std::this_thread::yield();
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(us / 1e6);
    g_executorUs.push_back(us);
    if (!ok) {
      state.SkipWithError("request failed");
      break;
    }
  }
  executor.UnregisterComm(engine.get());
  thread.Stop();
  thread.Join();
  thread.UnregisterExecutor(&executor);
  executor.Stop();
  executor.Join();
  RecordQueueDestroy(&results);
}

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
    auto t0 = std::chrono::steady_clock::now();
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
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(us / 1e6);
    g_directUs.push_back(us);
    if (r != 0) {
      state.SkipWithError("request failed");
      break;
    }
  }
}

BENCHMARK(BM_RoundTrip_Executor)->Iterations(1000)->UseManualTime();
BENCHMARK(BM_RoundTrip_Direct)->Iterations(1000)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  P();
  benchmark::RunSpecifiedBenchmarks();
  double ex = Median(g_executorUs);
  double direct = Median(g_directUs);
  printf("\n%-40s %12s\n", "case (1,000 requests)", "median us");
  printf("%-40s %12.1f\n", "through the comm executor", ex);
  printf("%-40s %12.1f\n", "direct with the HTTP client", direct);
  printf("%-40s %12.2f\n", "ratio executor / direct", direct > 0 ? ex / direct : 0.0);
  benchmark::Shutdown();
  return 0;
}
