// The TLS connection of the stand-ins' own test clients: to 127.0.0.0/8,
// the server checked against the one CA given, for a host name or, when
// none is given, for the loopback address itself; what arrives gathered
// in a buffer the client's protocol reads. Header-only and engine-free
// (OpenSSL and POSIX sockets); the engine's clients are tested against the
// stand-ins elsewhere, this one only has to be obviously right.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <string>

#include "tests/kit/peers/tls_client_context.h"

namespace kit {

class LoopbackTlsClient {
 public:
  // hostName, when not empty, is sent as the server name and checked
  // against the certificate; else the certificate must name address.
  LoopbackTlsClient(const std::string& address, int port, const std::string& caPem,
                    const std::string& hostName = std::string()) {
    signal(SIGPIPE, SIG_IGN);  // a write after the server closed is an error, not an end
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (fd_ < 0 || inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      return;
    ctx_ = NewVerifyingClientContext(caPem);
    ssl_ = SSL_new(ctx_);
    if (hostName.empty()) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), address.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl_, hostName.c_str());
      SSL_set1_host(ssl_, hostName.c_str());
    }
    SSL_set_fd(ssl_, fd_);
    connected_ = SSL_connect(ssl_) == 1;
  }
  ~LoopbackTlsClient() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
  }
  LoopbackTlsClient(const LoopbackTlsClient&) = delete;
  LoopbackTlsClient& operator=(const LoopbackTlsClient&) = delete;

  bool Connected() const { return connected_; }
  bool Closed() const { return closed_; }

  bool Write(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      int n = SSL_write(ssl_, data.data() + off, static_cast<int>(data.size() - off));
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads what has come within waitMs into In(); false once the server has
  // closed.
  bool Pump(int waitMs) {
    if (closed_) return false;
    if (SSL_pending(ssl_) == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, waitMs) <= 0) return true;
    }
    char buf[4096];
    int n = SSL_read(ssl_, buf, sizeof buf);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }

  // What has arrived and the protocol has not taken yet.
  std::string& In() { return in_; }

 private:
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool connected_ = false;
  bool closed_ = false;
  std::string in_;
};

}  // namespace kit
