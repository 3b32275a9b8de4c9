// What the cloud login benchmarks share: the stand-in's record of one
// engine login turned into libcurl requests (method, path, query, headers
// and body as the engine sent them) and their replay on one handle, and the
// comparison of two records by the requests they hold. Nothing here prints
// a body, a token or a password.
#pragma once
#include <curl/curl.h>
#include <stdint.h>
#include <stdio.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_latency.h"
#include "bench/login_bench_kit.h"
#include "tests/kit/peers/cloud_peer.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/sequence_id.h"

namespace cloudbench {

// The account of the stand-in's default fixture the benchmarks sign in with.
const char kUser[] = "installer@cloud.test";
const char kPassword[] = "Installer-pass-1";

// The test CA for the loopback address, registered before any context is
// made: a context registers its catch-all entry as it is constructed, and a
// later entry for an address it covers is refused.
inline bool TrustLoopback(const std::string& caPem) {
  return SslContextRegistry::Instance()->AddDomain("127.0.0.1", caPem.c_str()) == 0;
}

// The engine's deployment settings: every cloud address at main (one
// listener serves them all) and the regional hosts of the fixture.
inline bool CloudAt(IPCAPPCONTEXT& c, const std::string& main) {
  return c.SetDefaultCloudUrl(main.c_str()) == 0 && c.SetDmCloudUrl(main.c_str()) == 0 &&
         c.SetLogServerUrl(main.c_str()) == 0 && c.SetStunHost(IPC_REGION_APS1, "stun-ap.cloud.test") == 0 &&
         c.SetStunHost(IPC_REGION_USE1, "stun-us.cloud.test") == 0 &&
         c.SetStunHost(IPC_REGION_EUW1, "stun-eu.cloud.test") == 0 && c.SetRelayHost("relay-ap.cloud.test") == 0;
}

// What a cloud login benchmark runs on: the stand-in cloud (its CA trusted
// for the loopback address before the engine's context is made) and an
// engine on a folder of its own.
struct LoginRig {
  kit::CloudPeer cloud;
  const bool trusted = TrustLoopback(cloud.CaPem());
  loginbench::Folder folder;
  loginbench::Engine engine{kProgressCode};

  // The stand-in started; false (said on stderr) when it or the trust failed.
  bool StartCloud() {
    if (!cloud.Start()) {
      fprintf(stderr, "stand-in cloud: %s\n", cloud.Error().c_str());
      return false;
    }
    if (!trusted) fprintf(stderr, "the loopback address could not take the test CA\n");
    return trusted;
  }
  // The engine started with every cloud address at main, its messages
  // taken as the tool's shell takes them.
  bool StartEngine(const std::string& main) {
    engine.DrainAsTheShell();
    return engine.Start(folder.Path(), [&](IPCAPPCONTEXT& c) { return CloudAt(c, main); });
  }
  ~LoginRig() {
    engine.Stop();
    cloud.Stop();
  }
  // The progress code the login's progress messages carry.
  static const int32_t kProgressCode = 100;
};

// The broadcast that ends a device list's load (the cloud list's, here).
inline bool ListLoaded(const QZMESSAGE& m) { return SequenceIdTag((uint32_t)m.iID) == 255u && m.iParam0 == 8; }

// A full sign-in: the login's final message, then the load of the
// account's device list that the login posts, to its list-loaded
// broadcast, so that no request of one sign-in falls into the next one's
// record or into a replay. *signInNs: from the call to the progress
// message (the sign-in done, the groups' load to come).
inline bool FullLogin(loginbench::Engine& engine, int64_t* signInNs = nullptr) {
  uint32_t id = 0;
  auto t0 = std::chrono::steady_clock::now();
  if (engine.Context().CloudReqLogin(&id, kUser, kPassword, 0, 1, 0, 0) != 0) return false;
  QZMESSAGE m;
  bool ok = engine.WaitFor(id, &m) && m.iParam0 == 0 && engine.WaitForAny(ListLoaded);
  if (signInNs != nullptr) {
    *signInNs = std::chrono::duration_cast<std::chrono::nanoseconds>(engine.LastProgress() - t0).count();
  }
  return ok;
}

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
