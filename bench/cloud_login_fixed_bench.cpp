// The full cloud login of cloud_login_bench (CloudReqLogin to its final
// message and the account's device-list load to its list-loaded broadcast)
// against a fixed-reply cloud (cloud_fixed_peer.h) instead of the Python
// stand-in, whose own cost per request would be most of libcurl's floor.
// The engine talks only to the fixed peer: its first two logins go through
// it to the stand-in (the first also loads the groups and starts the log
// service; the second gives the sequence), then the peer answers alone and
// the stand-in is stopped. Each timed pair is one engine login and libcurl
// sending the same requests, as the stand-in recorded them, one after the
// other on kept-alive connections to the same peer; the pair's ratio is
// kept, and median, minimum and maximum are printed of the logins, the
// replays and the ratios, with the peer's own cost per request beside them.
// A second floor adds to each replay the two durable dev.db commits the
// list load makes (durable_commit_floor.h), timed in the same pair: the
// least a login that keeps its saves durable can cost.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "bench/bench_latency.h"
#include "bench/cloud_fixed_peer.h"
#include "bench/cloud_login_kit.h"
#include "bench/curl_bench_kit.h"
#include "bench/durable_commit_floor.h"
#include "bench/login_bench_kit.h"
#include "tests/kit/peers/cloud_peer.h"

namespace {

const int kLogins = 30;
// The fixed-reply cloud starts once the stand-in is up, the engine on it.
struct Setup : cloudbench::LoginRig {
  benchcloud::FixedCloud fixed;
  bool ok = StartCloud() && StartFixed() && StartEngine(fixed.Url());
  ~Setup() { engine.Stop(); }  // before the peer it talks to goes

  bool StartFixed() {
    if (fixed.Start(cloud.Url("main"), cloud.CaPem())) return true;
    fprintf(stderr, "the fixed-reply cloud could not start on loopback\n");
    return false;
  }
};

Setup* g_setup = nullptr;
Setup& S() { return *g_setup; }

bool EngineLogin() { return cloudbench::FullLogin(S().engine); }

void SetStats(benchmark::State& state, const char* name, std::vector<int64_t>& ns, double scale) {
  benchlat::Stats s = benchlat::Summarise(ns);
  state.counters[std::string(name) + "_median"] = s.medianUs * scale;
  state.counters[std::string(name) + "_min"] = s.minUs * scale;
  state.counters[std::string(name) + "_max"] = s.maxUs * scale;
}

void BM_CloudLoginFixedPeer(benchmark::State& state) {
  if (!S().ok) return state.SkipWithError("no stand-in cloud, fixed-reply cloud or engine");
  if (!EngineLogin()) return state.SkipWithError("engine login through the fixed-reply cloud failed");
  size_t before = S().cloud.Requests().size();
  if (!EngineLogin()) return state.SkipWithError("engine login through the fixed-reply cloud failed");
  std::vector<kit::CloudRequest> seen = cloudbench::Since(S().cloud, before);
  S().fixed.Freeze();
  S().cloud.Stop();
  CURL* h = curl_easy_init();
  curlbench::TrustOnly(h, S().cloud.CaPem());
  curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  const std::string url = S().fixed.Url();
  std::vector<cloudbench::Step> steps = cloudbench::Sequence(h, seen, [&](const std::string&) { return url; });
  // One login and one replay on the frozen peer first: the replay opens its
  // connection, and neither may miss a kept reply.
  bool failed = S().fixed.FailedPasses() != 0 || !EngineLogin() || !cloudbench::Replay(h, steps, nullptr, false) ||
                S().fixed.Misses() != 0;
  benchcloud::DurableCommits commits;
  failed = failed || !commits.Open(S().folder.Path() + "/dev.db");
  std::vector<int64_t> ours, curl, ratios;  // ratios in thousandths
  std::vector<int64_t> saves, withSaves, savedRatios;
  // Where a login's time goes: from the call to the first request's arrival
  // at the peer, from each arrival to the next, and from the last to the
  // list-loaded broadcast (requests sent side by side show as short gaps).
  std::vector<std::vector<int64_t>> gaps(steps.size() + 1);
  int64_t answered0 = S().fixed.Answered(), answerNs0 = S().fixed.AnswerNs();
  for (auto _ : state) {
    for (int i = 0; i < kLogins && !failed; ++i) {
      const int64_t before = S().fixed.Answered();
      S().fixed.TakeArrivals();  // the last replay's requests
      int64_t t0 = benchlat::NowNs();
      failed = !EngineLogin();
      int64_t t1 = benchlat::NowNs();
      // Every request of the sequence, none more, answered from the kept replies.
      failed = failed || S().fixed.Answered() - before != (int64_t)steps.size() || S().fixed.Misses() != 0;
      std::vector<int64_t> at = S().fixed.TakeArrivals();
      failed = failed || at.size() != steps.size();
      for (size_t g = 0; !failed && g <= at.size(); ++g) {
        gaps[g].push_back((g < at.size() ? at[g] : t1) - (g == 0 ? t0 : at[g - 1]));
      }
      failed = failed || !cloudbench::Replay(h, steps, nullptr, false);
      int64_t t2 = benchlat::NowNs();
      const int64_t saved = commits.Run();
      failed = failed || saved < 0;
      ours.push_back(t1 - t0);
      curl.push_back(t2 - t1);
      ratios.push_back(t2 > t1 ? (t1 - t0) * 1000 / (t2 - t1) : 0);
      saves.push_back(saved);
      withSaves.push_back(t2 - t1 + saved);
      savedRatios.push_back(t2 - t1 + saved > 0 ? (t1 - t0) * 1000 / (t2 - t1 + saved) : 0);
    }
  }
  const int64_t answered = S().fixed.Answered() - answered0, answerNs = S().fixed.AnswerNs() - answerNs0;
  cloudbench::FreeSteps(&steps);
  curl_easy_cleanup(h);
  if (failed) return state.SkipWithError("a login, its requests or its replay against the fixed-reply cloud failed");
  std::vector<int64_t> curlCopy = curl;
  benchlat::Stats k = benchlat::Summarise(curlCopy);
  state.counters["requests"] = (double)seen.size();
  SetStats(state, "engine_ms", ours, 1e-3);
  SetStats(state, "curl_kept_ms", curl, 1e-3);
  SetStats(state, "pair_ratio", ratios, 1.0);
  SetStats(state, "commits_ms", saves, 1e-3);
  SetStats(state, "curl_and_commits_ms", withSaves, 1e-3);
  SetStats(state, "pair_ratio_with_commits", savedRatios, 1.0);
  // The peer's cost per request: its own work (choosing and copying the
  // reply), and libcurl's whole exchange per request, which bounds it.
  state.counters["peer_own_per_request_us"] = answered > 0 ? (double)answerNs / (double)answered / 1000.0 : 0.0;
  state.counters["peer_per_request_bound_us"] = seen.empty() ? 0.0 : k.medianUs / (double)seen.size();
  for (size_t g = 0; g < gaps.size(); ++g) {
    char name[32];
    snprintf(name, sizeof(name), "gap%02zu_median_ms", g);
    state.counters[name] = benchlat::Summarise(gaps[g]).medianUs / 1000.0;
  }
  for (const kit::CloudRequest& r : seen) printf("  %s %s\n", r.api.c_str(), r.comm.c_str());
}

BENCHMARK(BM_CloudLoginFixedPeer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return loginbench::RunBenchmarksWith(argc, argv, &g_setup); }
