// What the cloud login benchmarks share: the stand-in's record of one
// engine login turned into libcurl requests (method, path, query, headers
// and body as the engine sent them) and their replay on one handle, and the
// comparison of two records by the requests they hold. Nothing here prints
// a body, a token or a password.
#pragma once
#include <curl/curl.h>
#include <stdint.h>
#include <strings.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_latency.h"
#include "bench/login_bench_kit.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloudbench {

// One request of the sequence, ready for libcurl.
struct Step {
  std::string method, url, body;
  curl_slist* headers = nullptr;
  int status = 0, code = 0;  // what the engine's request got
};

// Headers libcurl writes itself for the connection and the body.
inline bool Skipped(const std::string& name) {
  static const char* const kSkip[] = {"host", "content-length", "connection", "transfer-encoding", "expect",
                                      "accept-encoding"};
  for (const char* s : kSkip) {
    if (strcasecmp(name.c_str(), s) == 0) return true;
  }
  return false;
}

// The recorded requests as steps, each sent to base(listener) + its path.
inline std::vector<Step> Sequence(CURL* h, const std::vector<kit::CloudRequest>& seen,
                                  const std::function<std::string(const std::string&)>& base) {
  std::vector<Step> steps;
  for (const kit::CloudRequest& r : seen) {
    Step s;
    s.method = r.method;
    s.url = base(r.listener) + r.path;
    char sep = '?';
    for (const auto& q : r.query) {
      char* k = curl_easy_escape(h, q.first.c_str(), (int)q.first.size());
      char* v = curl_easy_escape(h, q.second.c_str(), (int)q.second.size());
      s.url += sep + std::string(k) + "=" + v;
      curl_free(k);
      curl_free(v);
      sep = '&';
    }
    s.body = r.body;
    for (const auto& hd : r.headers) {
      if (!Skipped(hd.first)) s.headers = curl_slist_append(s.headers, (hd.first + ": " + hd.second).c_str());
    }
    s.headers = curl_slist_append(s.headers, "Expect:");
    s.status = r.status;
    s.code = r.code;
    steps.push_back(s);
  }
  return steps;
}

// Frees the steps' header lists (the steps stay, to be counted).
inline void FreeSteps(std::vector<Step>* steps) {
  for (Step& s : *steps) {
    curl_slist_free_all(s.headers);
    s.headers = nullptr;
  }
}

// The steps one after the other on h's kept connections; ack (may be null)
// acknowledges each reply's head at once when quickAck. *firstNs: the first
// request's (the sign-in's) time. false at the first unexpected status.
inline bool Replay(CURL* h, const std::vector<Step>& steps, loginbench::QuickAck* ack, bool quickAck,
                   int64_t* firstNs = nullptr) {
  std::string reply;
  if (ack != nullptr) ack->Enable(h, quickAck);
  int64_t t0 = benchlat::NowNs();
  for (const Step& s : steps) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, s.method == "POST" ? nullptr : s.method.c_str());
    long status = loginbench::Post(h, s.url, s.body, s.headers, &reply, false);
    if (status != s.status) return false;
    if (firstNs != nullptr && &s == &steps.front()) *firstNs = benchlat::NowNs() - t0;
  }
  return true;
}

// The same requests (by api and comm, in any order: some go out side by side).
inline bool SameRequests(const std::vector<kit::CloudRequest>& a, const std::vector<kit::CloudRequest>& b) {
  auto names = [](const std::vector<kit::CloudRequest>& rs) {
    std::vector<std::string> n;
    for (const kit::CloudRequest& r : rs) n.push_back(r.api + " " + r.comm);
    std::sort(n.begin(), n.end());
    return n;
  };
  return names(a) == names(b);
}

// The stand-in's record from index from on.
inline std::vector<kit::CloudRequest> Since(const kit::CloudPeer& cloud, size_t from) {
  std::vector<kit::CloudRequest> all = cloud.Requests();
  return std::vector<kit::CloudRequest>(all.begin() + (long)std::min(from, all.size()), all.end());
}

}  // namespace cloudbench
