// A plain TLS client of the stand-in Wi-Fi test server for its own tests:
// one measurement a connection, the server checked against the test CA for
// the name its certificate carries. The engine's client is tested against
// the server elsewhere; this one only has to be obviously right.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/kit/peers/tls_client_context.h"
#include "tests/kit/peers/wifi_peer.h"

namespace wifitest {

using Clock = std::chrono::steady_clock;

// One measurement's connection: TLS to 127.0.0.1, the server checked
// against the CA for the name the certificate carries, that name sent as
// the server name.
class WifiClient {
 public:
  WifiClient(int port, const std::string& caPem) {
    signal(SIGPIPE, SIG_IGN);  // a write after the server closed is an error, not an end
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    ctx_ = kit::NewVerifyingClientContext(caPem);
    ssl_ = SSL_new(ctx_);
    SSL_set_tlsext_host_name(ssl_, kit::WifiPeer::kHostName);
    SSL_set1_host(ssl_, kit::WifiPeer::kHostName);
    SSL_set_fd(ssl_, fd_);
    connected_ = SSL_connect(ssl_) == 1;
  }
  ~WifiClient() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
  }
  WifiClient(const WifiClient&) = delete;
  WifiClient& operator=(const WifiClient&) = delete;

  bool Connected() const { return connected_; }

  bool Write(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      int n = SSL_write(ssl_, data.data() + off, static_cast<int>(data.size() - off));
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads what has come within waitMs into the line buffer; false once the
  // server has closed.
  bool Pump(int waitMs) {
    if (SSL_pending(ssl_) == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, waitMs) <= 0) return true;
    }
    char buf[4096];
    int n = SSL_read(ssl_, buf, sizeof buf);
    if (n <= 0) return false;
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }

  // The next whole line without its "\n", or false when none has come.
  bool Line(std::string* out) {
    size_t nl = in_.find('\n');
    if (nl == std::string::npos) return false;
    *out = in_.substr(0, nl);
    in_.erase(0, nl + 1);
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
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool connected_ = false;
  std::string in_;
};

}  // namespace wifitest
