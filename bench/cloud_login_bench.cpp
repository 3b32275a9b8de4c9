// A full cloud login through the app context (CloudReqLogin with its
// progress, the login road's tasks, the account's device-list load, the account, device-management and
// cloud-service request objects, HTTPS to the stand-in cloud on loopback)
// to its final message, beside the same HTTPS requests sent one after the
// other with libcurl in the same run. The sequence is the stand-in's record
// of one engine login like the timed ones: method, path, query, headers and
// body as the engine sent them, to the same listeners; the replies are
// checked to carry the codes the engine's got. The account's first sign-in
// on a new data folder also loads its groups (dev.db has none yet) and
// starts the log service, so the sequence is taken from the second, and
// every timed login must send the same requests. libcurl sends them on
// kept-alive connections, once as it comes and once acknowledging each
// reply's head at once (see loginbench::QuickAck); the faster is the floor.
// Logins and replays alternate, so a change of the machine's load falls on
// both.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_latency.h"
#include "bench/cloud_login_kit.h"
#include "bench/curl_bench_kit.h"
#include "bench/login_bench_kit.h"
#include "tests/kit/peers/cloud_peer.h"

namespace {

const int kLogins = 30;
struct Setup : cloudbench::LoginRig {
  bool ok = StartCloud() && StartEngine(cloud.Url("main"));
};

Setup* g_setup = nullptr;
Setup& S() { return *g_setup; }

bool EngineLogin(int64_t* signInNs = nullptr) { return cloudbench::FullLogin(S().engine, signInNs); }

using cloudbench::Step;

loginbench::QuickAck g_ack;

bool Replay(CURL* h, const std::vector<Step>& steps, bool quickAck, int64_t* firstNs = nullptr) {
  return cloudbench::Replay(h, steps, &g_ack, quickAck, firstNs);
}

// The codes the stand-in answered the replay with, against the engine's.
bool SameCodes(const std::vector<kit::CloudRequest>& replayed, const std::vector<Step>& steps) {
  if (replayed.size() != steps.size()) return false;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (replayed[i].code != steps[i].code || replayed[i].comm.empty()) return false;
  }
  return true;
}

std::vector<kit::CloudRequest> Since(size_t from) { return cloudbench::Since(S().cloud, from); }

void BM_CloudLogin(benchmark::State& state) {
  if (!S().ok) return state.SkipWithError("no stand-in cloud or engine");
  // The second login gives the sequence (the first also loads the groups);
  // its requests are all in the record once the list-loaded broadcast is out.
  if (!EngineLogin()) return state.SkipWithError("engine login failed");
  size_t before = S().cloud.Requests().size();
  if (!EngineLogin()) return state.SkipWithError("engine login failed");
  std::vector<kit::CloudRequest> seen = Since(before);
  CURL* h = curl_easy_init();
  curlbench::TrustOnly(h, S().cloud.CaPem());
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  g_ack.Attach(h);
  std::vector<Step> steps =
      cloudbench::Sequence(h, seen, [](const std::string& listener) { return S().cloud.Url(listener); });
  before = S().cloud.Requests().size();
  bool failed = !Replay(h, steps, false) || !SameCodes(Since(before), steps);
  // libcurl on kept-alive connections both as it comes (each reply of the
  // stand-in then waits out the client's delayed acknowledgement) and with
  // every reply's head acknowledged at once; the faster is the floor.
  std::vector<int64_t> ours, kept, quick, ourSignIn, quickSignIn;
  int64_t fullHandshakes = 0, resumedHandshakes = 0;  // the engine's, over the timed logins
  for (auto _ : state) {
    for (int i = 0; i < kLogins && !failed; ++i) {
      int64_t signIn = 0, first = 0;
      before = S().cloud.Requests().size();
      int64_t t0 = benchlat::NowNs();
      failed = !EngineLogin(&signIn);
      int64_t t1 = benchlat::NowNs();
      std::vector<kit::CloudRequest> sent = Since(before);
      failed = failed || !cloudbench::SameRequests(sent, seen);
      for (const kit::CloudRequest& r : sent) {
        fullHandshakes += r.handshake == "full" ? 1 : 0;
        resumedHandshakes += r.handshake == "resumed" ? 1 : 0;
      }
      ours.push_back(t1 - t0);
      t1 = benchlat::NowNs();
      failed = failed || !Replay(h, steps, false);
      int64_t t2 = benchlat::NowNs();
      failed = failed || !Replay(h, steps, true, &first);
      kept.push_back(t2 - t1);
      quick.push_back(benchlat::NowNs() - t2);
      ourSignIn.push_back(signIn);
      quickSignIn.push_back(first);
    }
  }
  cloudbench::FreeSteps(&steps);
  curl_easy_cleanup(h);
  if (failed) return state.SkipWithError("a login, its requests or its replay failed");
  benchlat::Stats a = benchlat::Summarise(ours), k = benchlat::Summarise(kept), f = benchlat::Summarise(quick);
  double floorUs = std::min(k.medianUs, f.medianUs);
  state.counters["requests"] = (double)steps.size();
  state.counters["engine_median_ms"] = a.medianUs / 1000.0;
  state.counters["curl_kept_median_ms"] = k.medianUs / 1000.0;
  state.counters["curl_quickack_median_ms"] = f.medianUs / 1000.0;
  state.counters["median_ratio"] = floorUs > 0 ? a.medianUs / floorUs : 0.0;
  // The stand-in's own cost per request, beside the ratio: the floor is
  // libcurl's replay over kept connections, whose time is almost all the
  // stand-in's answering (an upper bound of it), so a slow stand-in shows
  // here as a floor the engine cannot go under.
  state.counters["standin_per_request_ms"] =
      steps.empty() ? 0.0 : std::min(k.medianUs, f.medianUs) / 1000.0 / (double)steps.size();
  // New TLS connections a login opens, by how their session began.
  state.counters["engine_full_handshakes"] = (double)fullHandshakes / (double)std::max<size_t>(ours.size(), 1);
  state.counters["engine_resumed_handshakes"] = (double)resumedHandshakes / (double)std::max<size_t>(ours.size(), 1);
  // Where the time goes: the sign-in (to the progress message; libcurl's
  // first request) and the rest.
  state.counters["engine_signin_median_ms"] = benchlat::Summarise(ourSignIn).medianUs / 1000.0;
  state.counters["curl_signin_median_ms"] = benchlat::Summarise(quickSignIn).medianUs / 1000.0;
  // The sequence itself, never its bodies or tokens.
  for (const kit::CloudRequest& r : seen) printf("  %s %s %s\n", r.listener.c_str(), r.api.c_str(), r.comm.c_str());
}

BENCHMARK(BM_CloudLogin)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return loginbench::RunBenchmarksWith(argc, argv, &g_setup); }
