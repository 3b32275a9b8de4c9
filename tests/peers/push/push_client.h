// A plain TLS client of the stand-in push server for its own tests: frames
// of a 2-byte big-endian length and a payload, the server checked against
// the test CA for the loopback address it is on.
#pragma once
#include <chrono>
#include <string>

#include "tests/kit/peers/loopback_tls_client.h"

namespace pushtest {

class PushClient {
 public:
  PushClient(const std::string& host, int port, const std::string& caPem) : tls_(host, port, caPem) {}

  bool Connected() const { return tls_.Connected(); }
  bool Closed() const { return tls_.Closed(); }

  // One frame: the length field, then the payload.
  bool Send(const std::string& payload) {
    std::string data;
    data += static_cast<char>((payload.size() >> 8) & 0xFF);
    data += static_cast<char>(payload.size() & 0xFF);
    return tls_.Write(data + payload);
  }

  // The next frame's payload within waitMs; false when none came whole (or
  // the server closed: Closed() says so).
  bool Next(std::string* payload, int waitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::string& in = tls_.In();
    for (;;) {
      if (in.size() >= 2) {
        const size_t n = (static_cast<unsigned char>(in[0]) << 8) | static_cast<unsigned char>(in[1]);
        if (in.size() >= 2 + n) {
          *payload = in.substr(2, n);
          in.erase(0, 2 + n);
          return true;
        }
      }
      if (!tls_.Pump(50) || std::chrono::steady_clock::now() >= end) return false;
    }
  }

 private:
  kit::LoopbackTlsClient tls_;
};

}  // namespace pushtest
