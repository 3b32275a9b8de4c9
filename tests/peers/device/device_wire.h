// A plain HTTP/1.1 client over POSIX sockets and OpenSSL for the stand-in
// device's own tests: one request per connection ("Connection: close"), the
// reply read to its Content-Length. The engine's clients are tested against
// the stand-in elsewhere; this one only has to be obviously right.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <string>

#include "tests/kit/peers/tls_client_context.h"

namespace devwire {

struct Reply {
  int status = 0;     // 0: no reply (refused, closed or timed out)
  std::string body;
  bool heldOpen = false;  // no reply within the wait, the connection still open
};

class Connection {
 public:
  // caPem empty: plain HTTP; else TLS, the server checked against the CA
  // for the name "127.0.0.1".
  Connection(int port, const std::string& caPem) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      Close();
      return;
    }
    if (caPem.empty()) return;
    ctx_ = kit::NewVerifyingClientContext(caPem);
    ssl_ = SSL_new(ctx_);
    SSL_set1_host(ssl_, "127.0.0.1");
    SSL_set_fd(ssl_, fd_);
    if (SSL_connect(ssl_) != 1) Close();
  }
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open() const { return fd_ >= 0; }

  // chunked: the body in two chunks instead of a Content-Length.
  bool Send(const std::string& path, const std::string& body, bool chunked = false) {
    std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Connection: close\r\n";
    if (chunked) {
      char size[32];
      const size_t half = body.size() / 2;
      snprintf(size, sizeof size, "%zx\r\n", half);
      req += "Transfer-Encoding: chunked\r\n\r\n" + std::string(size) + body.substr(0, half) + "\r\n";
      snprintf(size, sizeof size, "%zx;x=1\r\n", body.size() - half);
      req += std::string(size) + body.substr(half) + "\r\n0\r\n\r\n";
    } else {
      req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    size_t off = 0;
    while (Open() && off < req.size()) {
      int n = ssl_ != nullptr ? SSL_write(ssl_, req.data() + off, static_cast<int>(req.size() - off))
                              : static_cast<int>(send(fd_, req.data() + off, req.size() - off, MSG_NOSIGNAL));
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return Open();
  }

  // Reads the reply; waits at most waitMs for each piece of it.
  Reply Receive(int waitMs) {
    Reply r;
    std::string in;
    size_t need = std::string::npos;
    size_t head = std::string::npos;
    while (Open() && (need == std::string::npos || in.size() < need)) {
      if (ssl_ == nullptr || SSL_pending(ssl_) == 0) {
        pollfd p{fd_, POLLIN, 0};
        int ready = poll(&p, 1, waitMs);
        if (ready == 0) {
          r.heldOpen = r.status == 0;
          return r;
        }
        if (ready < 0) break;
      }
      char buf[16384];
      int n = ssl_ != nullptr ? SSL_read(ssl_, buf, sizeof buf) : static_cast<int>(recv(fd_, buf, sizeof buf, 0));
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      if (head == std::string::npos && (head = in.find("\r\n\r\n")) != std::string::npos) {
        r.status = atoi(in.c_str() + in.find(' ') + 1);
        size_t cl = in.find("Content-Length: ");
        need = head + 4 + (cl != std::string::npos && cl < head ? strtoul(in.c_str() + cl + 16, nullptr, 10) : 0);
      }
    }
    if (head != std::string::npos) r.body = in.substr(head + 4);
    return r;
  }

 private:
  void Close() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    ssl_ = nullptr;
    ctx_ = nullptr;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
};

// One request, one reply (status 0 when none came within waitMs).
inline Reply Post(int port, const std::string& path, const std::string& body, const std::string& caPem = "",
                  int waitMs = 10000) {
  Connection c(port, caPem);
  if (!c.Send(path, body)) return Reply();
  return c.Receive(waitMs);
}

}  // namespace devwire
