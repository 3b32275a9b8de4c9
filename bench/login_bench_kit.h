// Pieces of the login benchmarks: a started engine on a folder of its own
// whose result messages a waiter picks up by request id (progress messages
// skipped), and one libcurl POST that keeps its reply. The secrets these
// benchmarks send are the stand-ins' fixture passwords; nothing here prints
// a body, a token or a password.
#pragma once
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "engine/context/ipc_app_context.h"

namespace loginbench {

// The main of a login benchmark: libcurl and the run's shared set-up (the
// engine and the stand-in it talks to) live around the benchmarks.
template <class SetupType>
int RunBenchmarksWith(int argc, char** argv, SetupType** setup) {
  benchmark::Initialize(&argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  *setup = new SetupType();
  benchmark::RunSpecifiedBenchmarks();
  delete *setup;
  *setup = nullptr;
  curl_global_cleanup();
  benchmark::Shutdown();
  return 0;
}


// The engine's data folder and a started engine (bench_engine.h).
class Folder : public benchkit::Folder {
 public:
  Folder() : benchkit::Folder("orvex-login-bench") {}
};
using Engine = benchkit::Engine;

inline size_t Keep(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One POST of body to url on handle; headers may be null. fresh: on a
// connection of its own, closed after the reply (as the engine's device
// requests go), else on one kept for the next request. The HTTP status, or
// -1 when the exchange failed.
inline long Post(CURL* handle, const std::string& url, const std::string& body, curl_slist* headers,
                 std::string* reply, bool fresh) {
  reply->clear();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, (long)body.size());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Keep);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, reply);
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, fresh ? 1L : 0L);
  if (curl_easy_perform(handle) != CURLE_OK) return -1;
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// Python's HTTP server writes a reply's head and its body apart, and holds
// the body (Nagle) until the head is acknowledged, which a client in
// request-reply rhythm delays by about 40 ms. A QuickAck on a handle
// acknowledges each header line at once, so libcurl is measured without
// that stall: it keeps the handle's open sockets and sets TCP_QUICKACK on
// them as each header line arrives.
class QuickAck {
 public:
  void Attach(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &QuickAck::Open);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &QuickAck::Close);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
  }
  // on: acknowledge header lines at once from the next request on.
  void Enable(CURL* handle, bool on) {
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on ? &QuickAck::Header : nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, on ? this : nullptr);
  }

 private:
  static curl_socket_t Open(void* user, curlsocktype, curl_sockaddr* a) {
    curl_socket_t s = socket(a->family, a->socktype, a->protocol);
    if (s != CURL_SOCKET_BAD) static_cast<QuickAck*>(user)->open_.push_back(s);
    return s;
  }
  static int Close(void* user, curl_socket_t s) {
    std::vector<curl_socket_t>& open = static_cast<QuickAck*>(user)->open_;
    for (size_t i = 0; i < open.size(); ++i) {
      if (open[i] == s) {
        open.erase(open.begin() + (long)i);
        break;
      }
    }
    return close(s);
  }
  static size_t Header(char*, size_t size, size_t count, void* user) {
    int on = 1;
    for (curl_socket_t s : static_cast<QuickAck*>(user)->open_) setsockopt(s, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on));
    return size * count;
  }
  std::vector<curl_socket_t> open_;
};

// The text value of "name" in a JSON reply ("" when absent): enough for the
// flat token fields these benchmarks read.
inline std::string JsonText(const std::string& json, const std::string& name) {
  std::string key = "\"" + name + "\"";
  size_t at = json.find(key);
  if (at == std::string::npos) return std::string();
  at = json.find('"', json.find(':', at + key.size()));
  if (at == std::string::npos) return std::string();
  size_t end = json.find('"', at + 1);
  return end == std::string::npos ? std::string() : json.substr(at + 1, end - at - 1);
}

}  // namespace loginbench
