// Keep-alive GET throughput of QZ_HTTPCLIENT / QZ_HTTPSCLIENT beside libcurl,
// against the same loopback server in the same run: 1 KiB and 256 KiB
// bodies, over HTTP and over HTTPS (one new connection and handshake every
// 100 requests). Both clients verify the server against the same test CA.
// Prints requests per second of each and the ratio ours / libcurl.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

#include "bench/curl_bench_kit.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "platform/plat_socket.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/runtime/tcp_client.h"

namespace {

struct Servers {
  const kit::TestPki& pki = kit::TestPki::Shared();
  kit::HttpResponder http;
  kit::HttpResponder https;
  int httpPort = 0;
  int httpsPort = 0;
  Servers() {
    std::string k1(1024, 'a');
    std::string k256(256 * 1024, 'b');
    for (kit::HttpResponder* r : {&http, &https}) {
      r->Static("/1k", k1, "application/octet-stream");
      r->Static("/256k", k256, "application/octet-stream");
    }
    httpPort = http.StartPlain();
    httpsPort = https.StartTls(pki.MakeLeaf("127.0.0.1", {"IP:127.0.0.1"}));
    // Our client: the test CA for every host (verified, IP checked).
    SslContextRegistry::Instance()->AddDomain("*", pki.CaPem().c_str());
  }
};

// Built on the first call; main makes that call before the benchmarks run, which keeps the start
// of the servers out of the timed loops.
Servers& S() {
  static Servers s;
  return s;
}

// Any size but 1024 gets the large body, so a new Arg needs a path here and a body in Servers;
// otherwise the length checks of both runs end it with an error.
const char* PathFor(int64_t size) { return size == 1024 ? "/1k" : "/256k"; }

// Steps the client until the exchange ends, waiting on the socket between steps.
int Drive(QZ_HTTPCLIENT& c) {
  for (;;) {
    int r = c.Process(nullptr, 0, nullptr);
    // A positive result means step again at once and -3 means wait first; 0 or any other negative
    // value ends the exchange and goes to the caller.
    if (r != -3 && r <= 0) return r;
    if (r == -3) {
      PlatSocket s = c.GetTransport()->GetSocket();
      if (s != PLAT_INVALID_SOCKET) {
        int flags = c.GetPollFlags();
        // Reading is polled in every case, writing only when bit 2 or 4 is set: flags 4 gives 4 &
        // 6 = 4, so both; flags 1 gives 0, so reading alone.
        int ev = PLAT_POLL_READ | ((flags & 6) ? PLAT_POLL_WRITE : 0);
        // The result is not looked at: whatever ended the wait, the next Process call decides how
        // to go on.
        PlatSocketPoll(s, ev, 20);
      }
    }
  }
}

void RunOurs(benchmark::State& state, bool tls) {
  const char* path = PathFor(state.range(0));
  int port = tls ? S().httpsPort : S().httpPort;
  std::unique_ptr<QZ_HTTPCLIENT> c(tls ? new QZ_HTTPSCLIENT() : new QZ_HTTPCLIENT());
  int64_t n = 0;
  for (auto _ : state) {
    // Tested before n is raised, so the close falls at n = 0, 100, 200: a run of 250 requests
    // closes three times. RunCurl uses the same test, which keeps the handshake counts alike.
    if (tls && n % 100 == 0) c->Close();  // a new connection and handshake
    ++n;
    if (c->Open("127.0.0.1", port, nullptr) != 0) {
      state.SkipWithError("open failed");
      break;
    }
    c->ClearHeaders(0);
    c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
    if (c->SendRequest(QZ_HTTP_GET, path, nullptr, 0) != 0) {
      state.SkipWithError("request failed");
      break;
    }
    int r = Drive(*c);
    // The length is checked too, so a short or empty reply ends the run instead of counting as a
    // fast request.
    if (r != 0 || c->GetResponseLength(0) != state.range(0)) {
      state.SkipWithError("request failed");
      break;
    }
  }
  state.counters["req/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

// Must return the full size * n: libcurl takes any other count as a write error and fails the
// transfer.
size_t Discard(char*, size_t size, size_t n, void* total) {
  *static_cast<size_t*>(total) += size * n;
  return size * n;
}

// One easy handle serves the whole run, since libcurl keeps its open connection in the handle
// between performs. Options set before the loop stay in force for every request.
void RunCurl(benchmark::State& state, bool tls) {
  int port = tls ? S().httpsPort : S().httpPort;
  std::string url = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) +
                    PathFor(state.range(0));
  CURL* h = curl_easy_init();
  size_t got = 0;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &got);
  curl_easy_setopt(h, CURLOPT_TCP_NODELAY, 1L);
  if (tls) {
    curlbench::TrustOnly(h, S().pki.CaPem());
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);  // a full handshake, as ours
  }
  int64_t n = 0;
  for (auto _ : state) {
    // The option sticks to the handle, so it has to be set back to 0 after each request that
    // forced a new connection.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, (tls && n % 100 == 0) ? 1L : 0L);
    ++n;
    // Discard only adds to got, so without this reset the second reply would seem twice its size
    // and fail the check below.
    got = 0;
    CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK || got != static_cast<size_t>(state.range(0))) {
      state.SkipWithError(curl_easy_strerror(rc));
      break;
    }
  }
  curl_easy_cleanup(h);
  state.counters["req/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

void BM_Http_Ours(benchmark::State& s) { RunOurs(s, false); }
void BM_Http_Curl(benchmark::State& s) { RunCurl(s, false); }
void BM_Https_Ours(benchmark::State& s) { RunOurs(s, true); }
void BM_Https_Curl(benchmark::State& s) { RunCurl(s, true); }

// Arg and UseRealTime become part of the reported name, as in BM_Http_Ours/1024/real_time; main
// looks the results up by exactly these names.
BENCHMARK(BM_Http_Ours)->Arg(1024)->Arg(256 * 1024)->UseRealTime();
BENCHMARK(BM_Http_Curl)->Arg(1024)->Arg(256 * 1024)->UseRealTime();
BENCHMARK(BM_Https_Ours)->Arg(1024)->Arg(256 * 1024)->UseRealTime();
BENCHMARK(BM_Https_Curl)->Arg(1024)->Arg(256 * 1024)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  S();
  // Each run's req/s, for the ratios at the end.
  curlbench::CounterReporter reporter("req/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printf("\n%-28s %14s %14s %8s\n", "case", "ours req/s", "libcurl req/s", "ratio");
  for (const char* proto : {"Http", "Https"}) {
    for (const char* size : {"1024", "262144"}) {
      std::string ours = std::string("BM_") + proto + "_Ours/" + size + "/real_time";
      std::string curl = std::string("BM_") + proto + "_Curl/" + size + "/real_time";
      // A benchmark filter can leave one side of a pair without a figure; that row is then left
      // out.
      if (!reporter.values.count(ours) || !reporter.values.count(curl)) continue;
      double a = reporter.values[ours];
      double b = reporter.values[curl];
      // A ratio above 1 means our client made more requests per second than libcurl.
      printf("%-28s %14.0f %14.0f %8.2f\n", (std::string(proto) + " GET " + size + " B").c_str(), a,
             b, b > 0 ? a / b : 0.0);
    }
  }
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
