// A plain TLS client of the stand-in Wi-Fi test server for its own tests:
// one measurement a connection, the server checked against the test CA for
// the name its certificate carries. The engine's client is tested against
// the server elsewhere; this one only has to be obviously right.
#pragma once
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/kit/peers/loopback_tls_client.h"
#include "tests/kit/peers/wifi_peer.h"

namespace wifitest {

using Clock = std::chrono::steady_clock;

// One measurement's connection: TLS to 127.0.0.1, the server checked
// against the CA for the name the certificate carries, that name sent as
// the server name.
class WifiClient {
 public:
  WifiClient(int port, const std::string& caPem) : tls_("127.0.0.1", port, caPem, kit::WifiPeer::kHostName) {}

  bool Connected() const { return tls_.Connected(); }
  bool Write(const std::string& data) { return tls_.Write(data); }
  // Reads what has come within waitMs into the line buffer; false once the
  // server has closed.
  bool Pump(int waitMs) { return tls_.Pump(waitMs); }

  // The next whole line without its "\n", or false when none has come.
  bool Line(std::string* out) {
    std::string& in = tls_.In();
    size_t nl = in.find('\n');
    if (nl == std::string::npos) return false;
    *out = in.substr(0, nl);
    in.erase(0, nl + 1);
    return true;
  }

  // Waits (bounded) for the status line.
  bool Status(int* out, int waitMs = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    std::string line;
    while (!Line(&line)) {
      if (Clock::now() >= end || !Pump(50)) return false;
    }
    *out = atoi(line.c_str());
    return true;
  }

  // Uploads a block of chunk bytes every blockMs until the server closes
  // (bounded by waitMs); the speed lines that came meanwhile.
  std::vector<long long> Upload(size_t chunk, int blockMs, int waitMs, bool stopEarly = false) {
    std::vector<long long> speeds;
    const std::string block(chunk, '\0');
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    auto next = Clock::now();
    bool open = true;
    while (open && Clock::now() < end) {
      if (Clock::now() >= next) {
        if (!Write(block)) break;
        next += std::chrono::milliseconds(blockMs);
      }
      open = Pump(5);
      std::string line;
      while (Line(&line)) speeds.push_back(atoll(line.c_str()));
      if (stopEarly && !speeds.empty()) break;
    }
    return speeds;
  }

 private:
  kit::LoopbackTlsClient tls_;
};

}  // namespace wifitest
