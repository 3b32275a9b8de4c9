// A plain TLS client of the stand-in push server for its own tests: frames
// of a 2-byte big-endian length and a payload, the server checked against
// the test CA. The engine's push channel is tested against the server
// elsewhere; this one only has to be obviously right.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <string>

#include "tests/kit/peers/tls_client_context.h"

namespace pushtest {

class PushClient {
 public:
  PushClient(const std::string& host, int port, const std::string& caPem) {
    signal(SIGPIPE, SIG_IGN);  // a write after the server closed is an error, not an end
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (fd_ < 0 || inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      return;
    ctx_ = kit::NewVerifyingClientContext(caPem);
    ssl_ = SSL_new(ctx_);
    // The certificate names the loopback address the server is on.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
    SSL_set_fd(ssl_, fd_);
    connected_ = SSL_connect(ssl_) == 1;
  }
  ~PushClient() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
  }
  PushClient(const PushClient&) = delete;
  PushClient& operator=(const PushClient&) = delete;

  bool Connected() const { return connected_; }

  // One frame: the length field, then the payload.
  bool Send(const std::string& payload) {
    std::string data;
    data += static_cast<char>((payload.size() >> 8) & 0xFF);
    data += static_cast<char>(payload.size() & 0xFF);
    data += payload;
    size_t off = 0;
    while (off < data.size()) {
      int n = SSL_write(ssl_, data.data() + off, static_cast<int>(data.size() - off));
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  // The next frame's payload within waitMs; false when none came whole (or
  // the server closed: Closed() says so).
  bool Next(std::string* payload, int waitMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      if (in_.size() >= 2) {
        const size_t n = (static_cast<unsigned char>(in_[0]) << 8) | static_cast<unsigned char>(in_[1]);
        if (in_.size() >= 2 + n) {
          *payload = in_.substr(2, n);
          in_.erase(0, 2 + n);
          return true;
        }
      }
      if (closed_ || std::chrono::steady_clock::now() >= end) return false;
      Pump(50);
    }
  }

  bool Closed() const { return closed_; }

 private:
  void Pump(int waitMs) {
    if (SSL_pending(ssl_) == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, waitMs) <= 0) return;
    }
    char buf[4096];
    int n = SSL_read(ssl_, buf, sizeof buf);
    if (n <= 0) {
      closed_ = true;
      return;
    }
    in_.append(buf, static_cast<size_t>(n));
  }

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool connected_ = false;
  bool closed_ = false;
  std::string in_;
};

}  // namespace pushtest
