// The software validation and the newest-installer check through the
// context's request functions to their result messages (executor tasks,
// comm executor, HTTPS to the stand-in update cloud on loopback, the
// flinger's callback), median and p99 over 200 pairs, beside the same two
// requests made directly with the engine's HTTPS client on a kept-alive
// connection to the same peer in the same run.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_latency.h"
#include "bench/update_bench_engine.h"
#include "platform/plat_socket.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/tcp_client.h"

namespace {

const int kPairs = 200;
const char kHwId[] = "0123456789abcdef0123456789abcdef";
const char kOemId[] = "fedcba9876543210fedcba9876543210";

// The && chain starts the peer before the engine, which needs the peer's address; if either fails,
// ok stays false and the benchmarks skip. Members are destroyed in reverse order, so the engine
// goes before the peer it talks to, and the folder goes last.
struct Setup {
  updatebench::Folder folder;
  updatecloud::PeerProcess peer;
  updatebench::Engine engine;
  bool ok = false;
  Setup() { ok = updatebench::StartPeer(&peer, folder.Path(), {}) && engine.Start(folder.Path(), peer.BaseUrl()); }
};

// Set by main before the benchmarks run and deleted before Shutdown. S() dereferences it
// unchecked, so it is usable only between those two points.
Setup* g_setup = nullptr;
Setup& S() { return *g_setup; }

benchlat::Stats g_ours, g_direct;

// The predicate accepts whatever message carries this id, so a nonzero iParam0 counts as failure
// just as a missing message does.
bool Result(uint32_t id) {
  QZMESSAGE m;
  return S().engine.WaitFor(id, [](const QZMESSAGE&) { return true; }, &m, 20000) && m.iParam0 == 0;
}

void BM_Requests_Context(benchmark::State& state) {
  if (!S().ok) return state.SkipWithError("no peer or engine");
  IPCAPPCONTEXT& ctx = S().engine.Context();
  std::vector<int64_t> ns;
  for (auto _ : state) {
    // Clearing here makes the summary cover the 200 pairs of one iteration, whatever the iteration
    // count.
    ns.clear();
    for (int i = 0; i < kPairs; ++i) {
      int64_t t0 = benchlat::NowNs();
      uint32_t id = 0;
      if (ctx.AppReqValidateForSoftware(&id, kHwId, kOemId) != 0 || !Result(id)) {
        return state.SkipWithError("validation failed");
      }
      // Sent only after the first result has arrived, so a sample is the sum of two full round
      // trips and id can be reused.
      if (ctx.AppReqCheckLastAppVersion(&id, kHwId, kOemId, "4.1.0") != 0 || !Result(id)) {
        return state.SkipWithError("version check failed");
      }
      ns.push_back(benchlat::NowNs() - t0);
    }
  }
  g_ours = benchlat::Summarise(ns);
  printf("peer connections after the request functions: %s\n", S().peer.Command("connections").c_str());
  benchlat::SetCounters(state, g_ours);
}

// Steps the client until the exchange ends, waiting on its socket between steps.
int Drive(QZ_HTTPCLIENT& c) {
  for (;;) {
    int r = c.Process(nullptr, 0, nullptr);
    // -3 and positive results mean go on; 0 and the other negatives end the loop. For example, -3
    // or 5 leads to another step, while 0 or -1 goes back to Post, which accepts only 0.
    if (r != -3 && r <= 0) return r;
    PlatSocket s = c.GetTransport()->GetSocket();
    if (s != PLAT_INVALID_SOCKET) {
      // Write readiness is asked for only when a bit of 6 is set in the client's flags. An idle
      // socket is nearly always writable, so asking every time would end the wait at once and make
      // the loop spin.
      int ev = PLAT_POLL_READ | ((c.GetPollFlags() & 6) ? PLAT_POLL_WRITE : 0);
      PlatSocketPoll(s, ev, 20);
    }
  }
}

bool Post(QZ_HTTPCLIENT& c, const std::string& target, const std::string& body) {
  c.ClearHeaders(0);
  c.SetHeader(15, "application/json");  // Content-Type
  c.SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
  if (c.SendRequest(QZ_HTTP_POST, target.c_str(), body.c_str(), (int)body.size()) != 0) return false;
  // The body is searched only after the exchange ended with 0. The match is on exact text, so a
  // reply with a space after the colon would count as failed.
  return Drive(c) == 0 && strstr(c.GetResponseData(0), "\"errorCode\":0") != nullptr;
}

void BM_Requests_DirectHttps(benchmark::State& state) {
  if (!S().ok) return state.SkipWithError("no peer");
  // Both targets append to this, giving "&fwVer=&deviceType=...": fwVer is present but empty.
  std::string q = std::string("model=default&hwId=") + kHwId + "&hwVer=1.0&oemId=" + kOemId + "&fwVer=";
  std::string validate = "/eap/v1/validateForSoftware?" + q + "&deviceType=VOD.PC.CLIENTSOFTWARE";
  std::string fwList = "/eap/v1/batchGetIntlFwList?" + q +
                       "&deviceType=ORVEX_CONFIG_TOOL&user=default&deviceId=default&deviceToken=default";
  std::string validateBody = std::string("{\"deviceType\":\"VOD.PC.CLIENTSOFTWARE\",\"deviceModel\":\"default\",\"hwId\":\"") +
                             kHwId +
                             "\",\"deviceHwVer\":\"default\",\"fwVer\":\"\",\"fwId\":\"\",\"controllerVersion\":\"\","
                             "\"pellancId\":\"xxx\",\"oemId\":\"" +
                             kOemId + "\",\"deviceName\":\"default\",\"deviceMac\":\"default\"}";
  std::string fwListBody = std::string("{\"queryList\":[{\"hwId\":\"") + kHwId + "\",\"oemId\":\"" + kOemId +
                           "\",\"devFwCurrentVer\":\"4.1.0\",\"fwId\":\"\",\"locale\":\"en_US\"}],\"pellancId\":\"xxx\"}";
  std::unique_ptr<QZ_HTTPCLIENT> c(new QZ_HTTPSCLIENT());
  std::vector<int64_t> ns;
  for (auto _ : state) {
    ns.clear();
    for (int i = 0; i < kPairs; ++i) {
      int64_t t0 = benchlat::NowNs();
      // Open is called for each pair and lies inside the timed span, while the client object
      // itself is made once, before the loop.
      if (c->Open("127.0.0.1", S().peer.Port(), nullptr) != 0 || !Post(*c, validate, validateBody) ||
          !Post(*c, fwList, fwListBody)) {
        return state.SkipWithError("direct request failed");
      }
      ns.push_back(benchlat::NowNs() - t0);
    }
  }
  g_direct = benchlat::Summarise(ns);
  benchlat::SetCounters(state, g_direct);
}

BENCHMARK(BM_Requests_Context)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Requests_DirectHttps)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_setup = new Setup();
  benchmark::RunSpecifiedBenchmarks();
  printf("\nvalidation + version check, %d pairs: request functions median %.0f us (p99 %.0f), direct HTTPS client "
         "median %.0f us (p99 %.0f), ratio %.2f\n",
         kPairs, g_ours.medianUs, g_ours.p99Us, g_direct.medianUs, g_direct.p99Us,
         g_direct.medianUs > 0 ? g_ours.medianUs / g_direct.medianUs : 0.0);
  delete g_setup;
  benchmark::Shutdown();
  return 0;
}
