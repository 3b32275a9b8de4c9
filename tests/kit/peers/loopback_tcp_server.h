// Scripted TCP peers on loopback addresses, for testing the engine's
// clients against real sockets.
//
// Written with plain POSIX sockets and std::thread only, not with any engine
// code, so a client bug cannot hide behind the same bug in its peer.
//
// LoopbackTcpServer listens on 127.0.0.x (an ephemeral port by default) and
// plays a script on every connection it accepts: send canned bytes (split
// into pieces at chosen offsets, with optional gaps), wait for an expected
// text from the client, pause, close or reset. Everything a connection
// receives is recorded, during and after its script, until the client
// closes or the server stops.
//
//   kit::LoopbackTcpServer server;
//   server.SetScript({kit::Expect("\r\n\r\n"),
//                     kit::SendSplit("HTTP/1.1 200 OK\r\n...", {5, 17}, 2)});
//   ASSERT_TRUE(server.Start());
//   ... connect a client to 127.0.0.1:server.Port() ...
//   EXPECT_TRUE(server.WaitForReceived(0, "GET / ", 2000));
//
// LoopbackUnansweredPort gives an address:port whose connects stay pending
// (its accept queue is kept full), for connect time-out tests.
#pragma once
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/peers/loopback_acceptor.h"

namespace kit {

struct TcpAction {
  enum Kind { kSend, kExpect, kExpectBytes, kDelay, kClose, kReset };
  Kind kind;
  std::string bytes;  // kSend: data; kExpect: text to wait for
  int value;          // kDelay: ms; kExpectBytes: count
};
typedef std::vector<TcpAction> TcpScript;

// Sends bytes in one write.
TcpAction Send(const std::string& bytes);
// Sends bytes in pieces cut at the given offsets, sleeping gapMs between.
TcpScript SendSplit(const std::string& bytes, const std::vector<size_t>& cuts, int gapMs = 0);
// Waits (up to 5 s) until the bytes received since the last Expect contain
// text; the wait consumes up to the end of that text. A client that closes
// or a time-out ends the script.
TcpAction Expect(const std::string& text);
// Waits until n more bytes have been received since the last Expect.
TcpAction ExpectBytes(int n);
// Pauses without reading (a client's sends back up); Stop() cuts it short.
TcpAction Delay(int ms);
TcpAction Close();  // orderly close (FIN)
TcpAction Reset();  // abortive close (RST)

// Joins scripts and actions: Concat({a, b}, SendSplit(...)).
TcpScript Concat(std::initializer_list<TcpScript> parts);

class LoopbackTcpServer {
 public:
  LoopbackTcpServer();
  ~LoopbackTcpServer();  // Stop()
  LoopbackTcpServer(const LoopbackTcpServer&) = delete;
  LoopbackTcpServer& operator=(const LoopbackTcpServer&) = delete;

  // Script for every connection (replaces any per-connection scripts).
  void SetScript(const TcpScript& script);
  // Connection i plays the i-th added script; later ones play the last.
  void AddScript(const TcpScript& script);

  // address must be a 127.x.x.x address; port 0 picks an ephemeral one.
  bool Start(const char* address = "127.0.0.1", uint16_t port = 0);
  void Stop();

  uint16_t Port() const { return port_; }
  const std::string& Address() const { return address_; }

  int Connections() const;
  std::string Received(int connection = 0) const;
  // 1 when the client of that connection closed its side (we read EOF).
  bool ClosedByPeer(int connection) const;
  bool WaitForConnections(int n, int timeoutMs) const;
  bool WaitForReceived(int connection, const std::string& text, int timeoutMs) const;
  bool WaitForClosedByPeer(int connection, int timeoutMs) const;

 private:
  struct Conn {
    int fd = -1;
    std::string received;
    bool peerClosed = false;
    std::thread thread;
  };
  void OnAccepted(int fd);
  void Serve(Conn* c, TcpScript script);
  bool WaitUntil(Conn* c, size_t* mark, const std::string* text, int count);
  int ReadSome(Conn* c, int timeoutMs);

  std::string address_;
  uint16_t port_ = 0;
  LoopbackAcceptor acceptor_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<TcpScript> scripts_;
  std::vector<std::unique_ptr<Conn>> conns_;
};

class LoopbackUnansweredPort {
 public:
  ~LoopbackUnansweredPort();
  bool Start(const char* address = "127.0.0.1", uint16_t port = 0);
  uint16_t Port() const { return port_; }

 private:
  int listenFd_ = -1;
  std::vector<int> fillers_;
  uint16_t port_ = 0;
};

}  // namespace kit
