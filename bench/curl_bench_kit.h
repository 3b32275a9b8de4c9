// What the benchmarks that race our HTTP clients against libcurl share: the
// libcurl handle set to verify the loopback peer against the test CA (peer
// and host name checked, as ours are), and a reporter that keeps one counter
// of every run for the "ours beside libcurl" lines printed after the runs.
#pragma once
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace curlbench {

// Verifies the peer against caPem (copied into the handle).
inline void TrustOnly(CURL* handle, const std::string& caPem) {
  curl_blob blob{const_cast<char*>(caPem.data()), caPem.size(), CURL_BLOB_COPY};
  curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
}

// Prints Google Benchmark's own lines and keeps the named counter of each
// run by the run's full name.
class CounterReporter : public benchmark::ConsoleReporter {
 public:
  explicit CounterReporter(std::string counter) : counter_(std::move(counter)) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find(counter_);
      if (it != r.counters.end()) values[r.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> values;

 private:
  std::string counter_;
};

}  // namespace curlbench
