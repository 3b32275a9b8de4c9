// Loopback stream server for tests: plain TCP or TLS over OpenSSL, on
// 127.0.0.x only, serving certificates of the test PKI (test_pki.h).
//
// Independent of the engine (POSIX sockets, OpenSSL and std::thread only), so
// that the engine's own clients are tested against a peer that shares none of
// their code.
//
//   kit::TestCert leaf =
//       kit::TestPki::Shared().MakeLeaf("dev.test.example", {"DNS:dev.test.example"});
//   kit::LoopbackStreamServer srv;
//   srv.SetTls(leaf);                                  // omit for plain TCP
//   srv.Start([](kit::KitStream& s) { ... });          // one call per connection
//   ... connect to 127.0.0.1:srv.Port() ...
//   srv.SniSeen();                                     // names sent by clients
//
// Connections come from the shared accept loop (loopback_acceptor.h); each
// runs its handler on a thread of its own; Stop() (also the destructor)
// shuts every connection down and joins the threads.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/peers/loopback_acceptor.h"
#include "tests/kit/peers/test_pki.h"

struct ssl_st;

namespace kit {

// One accepted connection as the handler sees it. Reads and writes block.
class KitStream {
 public:
  virtual ~KitStream() = default;
  // Bytes read (>0), 0 at end of stream, -1 on error or after Stop().
  virtual int Read(void* buf, size_t len) = 0;
  // Writes all bytes; false on error.
  virtual bool WriteAll(const void* data, size_t len) = 0;
  bool WriteAll(const std::string& s) { return WriteAll(s.data(), s.size()); }
  // Ends the connection. orderly: TLS close_notify first (no effect on plain
  // TCP); otherwise the socket is just closed.
  virtual void Close(bool orderly = true) = 0;
  // Waits up to ms for readable data (or end of stream). true when readable.
  virtual bool WaitReadable(int ms) = 0;
  virtual bool IsTls() const = 0;
  // The server name the client sent (TLS only; empty when none).
  virtual std::string Sni() const = 0;
};

class LoopbackStreamServer {
 public:
  using Handler = std::function<void(KitStream&)>;

  LoopbackStreamServer();
  ~LoopbackStreamServer();
  LoopbackStreamServer(const LoopbackStreamServer&) = delete;
  LoopbackStreamServer& operator=(const LoopbackStreamServer&) = delete;

  // Serve TLS with this certificate (before Start). Without it: plain TCP.
  void SetTls(const TestCert& cert);
  // Address to listen on: 127.0.0.1 (default), 127.0.0.2 or 127.0.0.3.
  void SetBindAddress(const std::string& ip) { bindIp_ = ip; }
  // Listens on an ephemeral port (or the given one) and starts accepting.
  // Returns the port, or -1 on failure.
  int Start(Handler handler, int port = 0);
  void Stop();
  int Port() const { return port_; }
  const std::string& BindAddress() const { return bindIp_; }

  int Accepted() const { return accepted_.load(); }         // TCP connections
  int Handshakes() const { return handshakes_.load(); }     // completed TLS handshakes
  int FailedHandshakes() const { return failedHandshakes_.load(); }
  // Server names sent by clients, one per ClientHello ("" for none), also
  // for handshakes that failed later.
  std::vector<std::string> SniSeen() const;

 private:
  struct Tls;
  static int OnServerName(::ssl_st* ssl, int* alert, void* arg);
  void OnAccepted(int fd);
  void Serve(int fd);

  std::string bindIp_ = "127.0.0.1";
  LoopbackAcceptor acceptor_;
  int port_ = -1;
  Handler handler_;
  std::shared_ptr<Tls> tls_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> handshakes_{0};
  std::atomic<int> failedHandshakes_{0};
  mutable std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<int> openFds_;
  std::vector<std::string> sni_;
};

}  // namespace kit
