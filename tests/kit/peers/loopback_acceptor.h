// The accept loop every loopback peer shares: a listening socket on a
// 127.x.x.x address and a thread that hands each accepted connection to the
// peer. Plain POSIX and std::thread, no engine code.
//
//   kit::LoopbackAcceptor acc;
//   if (!acc.Listen("127.0.0.1", 0, 64)) ...;      // ephemeral port
//   acc.Start([](int fd) { ... });                  // fd belongs to the callee
//   ... acc.Port() ...
//   acc.Stop();                                     // joins the loop
#pragma once
#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

struct sockaddr_in;

namespace kit {

// Fills *out with address:port; false unless the address is in 127.0.0.0/8.
bool LoopbackAddress(const char* address, uint16_t port, sockaddr_in* out);

class LoopbackAcceptor {
 public:
  using OnAccept = std::function<void(int fd)>;

  LoopbackAcceptor() = default;
  ~LoopbackAcceptor();  // Stop() and closes the listening socket
  LoopbackAcceptor(const LoopbackAcceptor&) = delete;
  LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

  // Binds and listens (port 0: an ephemeral one). False when the address is
  // not a loopback one, the port is taken or the socket is already open.
  bool Listen(const char* address, uint16_t port, int backlog);
  // Runs the accept loop on its own thread. Accepted sockets are blocking,
  // close-on-exec, with TCP_NODELAY; onAccept owns them. The loop ends with
  // Stop(), so onAccept never runs after Stop() has returned.
  bool Start(OnAccept onAccept);
  // Ends the loop and closes the listening socket (safe to call twice).
  void Stop();

  bool Listening() const { return fd_ >= 0; }
  bool Stopping() const { return stop_.load(); }
  uint16_t Port() const { return port_; }
  const std::string& Address() const { return address_; }
  int Fd() const { return fd_; }

 private:
  void Loop();

  int fd_ = -1;
  uint16_t port_ = 0;
  std::string address_;
  OnAccept onAccept_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kit
