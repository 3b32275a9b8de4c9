// The installer download of a 64 MiB file from the stand-in update cloud
// (HTTPS on loopback) through the engine's download task, request function
// to done message (the file checked by its MD5 and moved into place),
// beside libcurl downloading the same file from the same peer into a file
// in the same run. Prints MB/s of each and the ratio ours / libcurl.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "bench/curl_bench_kit.h"
#include "bench/update_bench_engine.h"

namespace {

const int64_t kSize = 64ll << 20;

struct Setup {
  updatebench::Folder folder;
  updatecloud::PeerProcess peer;
  updatebench::Engine engine;
  std::string url, md5;
  bool ok = false;
  Setup() {
    if (!updatebench::StartPeer(&peer, folder.Path(), {"--size", std::to_string(kSize)})) return;
    int64_t size = 0;
    ok = peer.Installer(&size, &md5, &url) && engine.Start(folder.Path(), peer.BaseUrl());
  }
};

// Made in main and ended there, before the program's static objects go.
Setup* g_setup = nullptr;
Setup& S() { return *g_setup; }

void BM_Download_Task(benchmark::State& state) {
  if (!S().ok) return state.SkipWithError("no peer or engine");
  IPCAPPCONTEXT& ctx = S().engine.Context();
  std::string file = S().folder.Path() + "/OrvexConfigTool_Setup.exe";
  for (auto _ : state) {
    uint32_t id = 0;
    if (ctx.AppReqDownloadNewestVersion(&id, S().url.c_str(), S().folder.Path().c_str(), "/tmp", S().md5.c_str()) != 0) {
      return state.SkipWithError("not posted");
    }
    QZMESSAGE m;
    bool ended = S().engine.WaitFor(id, [](const QZMESSAGE& x) { return x.iParam0 == 181 || x.iParam0 == 182; }, &m);
    if (!ended || m.iParam0 != 181) return state.SkipWithError("download failed");
    unlink(file.c_str());
  }
  state.counters["MB/s"] =
      benchmark::Counter((double)kSize * (double)state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

size_t ToFile(char* data, size_t size, size_t n, void* file) { return fwrite(data, size, n, (FILE*)file) * size; }

void BM_Download_Curl(benchmark::State& state) {
  if (!S().ok) return state.SkipWithError("no peer");
  const std::string& ca = kit::TestPki::Shared().CaPem();
  std::string file = S().folder.Path() + "/curl.bin";
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, S().url.c_str());
  curlbench::TrustOnly(h, ca);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &ToFile);
  for (auto _ : state) {
    FILE* f = fopen(file.c_str(), "wb");
    curl_easy_setopt(h, CURLOPT_WRITEDATA, f);
    CURLcode rc = curl_easy_perform(h);
    long got = f != nullptr ? ftell(f) : -1;
    if (f != nullptr) fclose(f);
    if (rc != CURLE_OK || got != kSize) return state.SkipWithError(curl_easy_strerror(rc));
  }
  curl_easy_cleanup(h);
  unlink(file.c_str());
  state.counters["MB/s"] =
      benchmark::Counter((double)kSize * (double)state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Download_Task)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download_Curl)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  g_setup = new Setup();
  curlbench::CounterReporter reporter("MB/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.values["BM_Download_Task/iterations:2/real_time"];
  double curl = reporter.values["BM_Download_Curl/iterations:4/real_time"];
  printf("\n64 MiB installer over HTTPS: download task %.1f MB/s, libcurl %.1f MB/s, ratio %.3f\n", ours, curl,
         curl > 0 ? ours / curl : 0.0);
  delete g_setup;
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
