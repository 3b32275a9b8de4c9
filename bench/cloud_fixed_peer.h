// A fixed-reply cloud for the login benchmark: the test kit's HTTP
// responder over loopback TLS (a certificate of the test CA for 127.0.0.1)
// that first passes every request on to the stand-in cloud with libcurl and
// keeps the stand-in's reply by the request (method, path, body), then,
// once frozen, answers each request with the reply kept for it without
// asking anyone: its own cost per request is a map look-up and one write,
// so the libcurl floor against it is the client's and the loopback's.
// Replies naming the stand-in's address are kept naming this one, so the
// engine never leaves it. Nothing here prints a body, a token or a
// password.
//
//   benchcloud::FixedCloud fixed;
//   fixed.Start(cloud.Url("main"), cloud.CaPem());   // records through
//   ... the engine logs in against fixed.Url() ...
//   fixed.Freeze();                                    // answers alone
#pragma once
#include <curl/curl.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_latency.h"
#include "bench/cloud_login_kit.h"
#include "bench/curl_bench_kit.h"
#include "bench/login_bench_kit.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"

namespace benchcloud {

class FixedCloud {
 public:
  FixedCloud() = default;
  FixedCloud(const FixedCloud&) = delete;
  FixedCloud& operator=(const FixedCloud&) = delete;
  ~FixedCloud() { http_.Stop(); }

  // Listens on 127.0.0.1 and passes requests on to upstream ("https://host:port",
  // verified against caPem) until Freeze. false when it cannot listen.
  bool Start(const std::string& upstream, const std::string& caPem) {
    upstream_ = upstream;
    caPem_ = caPem;
    const kit::TestCert leaf =
        kit::TestPki::Shared().MakeLeaf("cloud.test", {"DNS:cloud.test", "DNS:localhost", "IP:127.0.0.1"});
    http_.OnAny([this](const kit::HttpRequestSeen& r) { return Answer(r); });
    int port = http_.StartTls(leaf, "127.0.0.1");
    if (port <= 0) return false;
    url_ = "https://127.0.0.1:" + std::to_string(port);
    return true;
  }
  const std::string& Url() const { return url_; }

  // From now on nothing is passed on: a request without a kept reply gets
  // 404 and counts as a miss.
  void Freeze() { frozen_ = true; }
  int Misses() const { return misses_.load(); }
  // Requests answered from the kept replies, and the time spent choosing
  // and copying their replies (the peer's own work, less the write).
  int64_t Answered() const { return answered_.load(); }
  int64_t AnswerNs() const { return answerNs_.load(); }
  // Requests passed on that the stand-in did not answer.
  int FailedPasses() const { return failedPasses_.load(); }
  // When each request answered from the kept replies came (benchlat::NowNs),
  // in arrival order, taken out of the peer.
  std::vector<int64_t> TakeArrivals() {
    std::lock_guard<std::mutex> hold(mu_);
    std::vector<int64_t> out;
    out.swap(arrivals_);
    return out;
  }

 private:
  static std::string Key(const kit::HttpRequestSeen& r) { return r.method + " " + r.path + "\n" + r.body; }

  kit::HttpReply Answer(const kit::HttpRequestSeen& r) {
    if (!frozen_) return Pass(r);
    int64_t t0 = benchlat::NowNs();
    kit::HttpReply reply;
    {
      std::lock_guard<std::mutex> hold(mu_);
      arrivals_.push_back(t0);
      auto it = kept_.find(Key(r));
      if (it != kept_.end()) reply = it->second;
    }
    if (reply.status == 0) {
      ++misses_;
      reply.status = 404;
      return reply;
    }
    answerNs_ += benchlat::NowNs() - t0;
    ++answered_;
    return reply;
  }

  // The request sent on to the stand-in as the engine sent it; its reply
  // kept with this peer's address for the stand-in's.
  kit::HttpReply Pass(const kit::HttpRequestSeen& r) {
    kit::HttpReply reply;
    CURL* h = curl_easy_init();
    curlbench::TrustOnly(h, caPem_);
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_slist* headers = nullptr;
    for (const auto& hd : r.headers) {
      if (!cloudbench::Skipped(hd.first)) headers = curl_slist_append(headers, (hd.first + ": " + hd.second).c_str());
    }
    headers = curl_slist_append(headers, "Expect:");
    if (r.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    long status = loginbench::Post(h, upstream_ + r.target, r.body, headers, &reply.body, false);
    char* type = nullptr;
    if (status > 0 && curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
      reply.headers.push_back({"Content-Type", type});
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    if (status <= 0) {
      ++failedPasses_;
      reply = kit::HttpReply();
      reply.status = 502;
      return reply;
    }
    reply.status = (int)status;
    ReplaceAll(&reply.body, Authority(upstream_), Authority(url_));
    std::lock_guard<std::mutex> hold(mu_);
    kept_[Key(r)] = reply;
    return reply;
  }

  static std::string Authority(const std::string& url) {
    size_t at = url.find("://");
    return at == std::string::npos ? url : url.substr(at + 3);
  }
  static void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
      text->replace(at, from.size(), to);
    }
  }

  kit::HttpResponder http_;
  std::string upstream_, caPem_, url_;
  std::atomic<bool> frozen_{false};
  std::atomic<int> misses_{0}, failedPasses_{0};
  std::atomic<int64_t> answered_{0}, answerNs_{0};
  std::mutex mu_;
  std::map<std::string, kit::HttpReply> kept_;
  std::vector<int64_t> arrivals_;
};

}  // namespace benchcloud
