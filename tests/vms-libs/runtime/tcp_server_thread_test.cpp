// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/tcp_server.h"

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/kit/eventually.h"
#include "platform/plat_clock.h"

namespace {

const uint32_t kLoopback = 0x0100007Fu;  // 127.0.0.1 as stored in an address

// Returns once the system has completed the connection, which can be before the server accepts it.
// Tests therefore wait for the accept separately.
PlatSocket Connect(int port) {
  PlatSocket s = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
  PlatSockAddr a;
  memset(&a, 0, sizeof a);
  a.family = PLAT_AF_INET;
  a.port = (uint16_t)port;
  a.addr[0] = 127;
  a.addr[3] = 1;
  // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a function
  // that returns one.
  EXPECT_EQ(PlatSocketConnect(s, &a), 0);
  return s;
}

// Waits (real time, bounded) until the peer closes: recv gives 0.
bool PeerClosed(PlatSocket s) {
  // A poll that times out counts as not closed, so a server that wrongly keeps the connection
  // fails the test after 5 s instead of hanging it.
  if (PlatSocketPoll(s, PLAT_POLL_READ, 5000) <= 0) return false;
  char c;
  return PlatSocketRecv(s, &c, 1) == 0;
}

// Takes over each accepted socket. OnAccept runs on the accept thread, so the lists are guarded by
// m, while count is atomic and can be polled without the lock.
class KeepingServer : public QZTCPSERVER {
 public:
  KeepingServer() : QZTCPSERVER(0, 0) {}
  ~KeepingServer() override {
    // The accept thread must be joined before the sockets are closed and the members destroyed, or
    // OnAccept could still run on them.
    Stop();
    for (PlatSocket s : kept) PlatSocketClose(s);
  }
  int32_t OnAccept(PlatSocket socket, const char* peerIpText) override {
    std::lock_guard<std::mutex> l(m);
    kept.push_back(socket);
    peers.push_back(peerIpText);
    // Raised after both lists have grown, so a test that sees 3 also finds three entries.
    count++;
    return 0;
  }
  std::mutex m;
  std::vector<PlatSocket> kept;
  std::vector<std::string> peers;
  std::atomic<int> count{0};
};

TEST(TcpServer, ListenOnAPortInUseFails) {
  QZTCPSERVER a(0, 0);
  a.SetListenAddress(0, kLoopback);
  ASSERT_EQ(a.Listen(), 0);
  int port = a.GetListenPort();
  ASSERT_GT(port, 0);
  QZTCPSERVER b((uint16_t)port, 0);
  b.SetListenAddress((uint16_t)port, kLoopback);
  EXPECT_EQ(b.Listen(), NET_ERROR);
  EXPECT_EQ(b.GetSocket(), PLAT_INVALID_SOCKET);
  // Start needs a listening socket, and the failed Listen left none.
  EXPECT_EQ(b.Start(), NET_ERROR) << "nothing to accept on";
}

TEST(TcpServer, SubclassKeepsConnectionsAndStopIsPrompt) {
  KeepingServer server;
  server.SetListenAddress(0, kLoopback);
  ASSERT_EQ(server.Listen(), 0);
  ASSERT_EQ(server.Start(), 0);
  EXPECT_EQ(server.Start(), NET_ERROR) << "already running";
  int port = server.GetListenPort();
  std::vector<PlatSocket> clients;
  for (int i = 0; i < 3; i++) clients.push_back(Connect(port));
  kit::Eventually([&] { return server.count.load() == 3; }, 5000);
  // The result of the wait above is not checked; this line is what fails, and it shows the count
  // that was reached.
  ASSERT_EQ(server.count.load(), 3);
  {
    std::lock_guard<std::mutex> l(server.m);
    for (const std::string& p : server.peers) EXPECT_EQ(p, "127.0.0.1");
    // The kept sockets are live: a byte goes through.
    EXPECT_EQ(PlatSocketSend(server.kept[0], "x", 1), 1);
  }
  // This file leaves the clock in its normal mode, so the difference is real elapsed time.
  uint64_t t0 = PlatClockMonotonicMs();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_LT(PlatClockMonotonicMs() - t0, 1000u) << "Stop waits for no further client";
  EXPECT_EQ(server.Stop(), NET_ERROR) << "no thread left to join";
  for (PlatSocket c : clients) PlatSocketClose(c);
}

TEST(TcpServer, StopWakesAnIdleAcceptOnBothSocketModes) {
  for (int nonBlocking : {0, 1}) {
    QZTCPSERVER server(0, nonBlocking);
    server.SetListenAddress(0, kLoopback);
    ASSERT_EQ(server.Listen(), 0);
    ASSERT_EQ(server.Start(), 0);
    // The accept loop runs: it takes a connection (nobody keeps it) and
    // goes back to its wait.
    PlatSocket first = Connect(server.GetListenPort());
    EXPECT_TRUE(PeerClosed(first)) << "mode " << nonBlocking;
    PlatSocketClose(first);
    uint64_t t0 = PlatClockMonotonicMs();
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_LT(PlatClockMonotonicMs() - t0, 1000u) << "mode " << nonBlocking;
    // The server can run again after a stop.
    ASSERT_EQ(server.Start(), 0);
    // There was no new Listen before the second Start: the listening socket outlives Stop.
    PlatSocket c = Connect(server.GetListenPort());
    EXPECT_TRUE(PeerClosed(c)) << "nobody took it: closed";
    PlatSocketClose(c);
    EXPECT_EQ(server.Stop(), 0);
  }
}

// Shared between the test and the accept thread. kept and peer are plain fields, so the test reads
// them only after Stop has joined that thread.
struct CallbackLog {
  std::atomic<int> calls{0};
  std::atomic<int> keep{0};
  PlatSocket kept = PLAT_INVALID_SOCKET;
  std::string peer;
};

int32_t OnConnection(PlatSocket socket, const char* peerIpText, void* userData) {
  CallbackLog* log = (CallbackLog*)userData;
  log->peer = peerIpText;
  if (log->keep.load()) log->kept = socket;
  log->calls++;
  // -1 refuses the connection and the server closes it; 0 leaves the socket to the test.
  return log->keep.load() ? 0 : -1;
}

TEST(TcpServer, CallbackTakesPrecedenceAndCanRefuse) {
  KeepingServer server;
  CallbackLog log;
  server.SetAcceptCallback(OnConnection, &log);
  server.SetListenAddress(0, kLoopback);
  ASSERT_EQ(server.Listen(), 0);
  ASSERT_EQ(server.Start(), 0);
  PlatSocket refused = Connect(server.GetListenPort());
  EXPECT_TRUE(PeerClosed(refused));
  // Changed only after the first client has seen its close, so the callback has already refused
  // that one and the new value applies to the second alone.
  log.keep = 1;
  PlatSocket kept = Connect(server.GetListenPort());
  kit::Eventually([&] { return log.calls.load() == 2; }, 5000);
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(log.calls.load(), 2);
  EXPECT_EQ(server.count.load(), 0) << "OnAccept is not called when a callback is set";
  EXPECT_EQ(log.peer, "127.0.0.1");
  EXPECT_EQ(PlatSocketSend(log.kept, "y", 1), 1);
  char c = 0;
  EXPECT_EQ(PlatSocketRecv(kept, &c, 1), 1);
  EXPECT_EQ(c, 'y');
  // The callback returned 0 for this socket, so the test owns it and has to close it.
  PlatSocketClose(log.kept);
  PlatSocketClose(kept);
  PlatSocketClose(refused);
}

TEST(TcpServer, AcceptOnceOnANonBlockingSocket) {
  QZTCPSERVER nb(0, 1);
  nb.SetListenAddress(0, kLoopback);
  ASSERT_EQ(nb.Listen(), 0);
  EXPECT_EQ(nb.AcceptOnce(), NET_AGAIN) << "no client waiting";
  PlatSocket c = Connect(nb.GetListenPort());
  // Waits until the connection is in the listen queue; without this AcceptOnce could still find
  // nothing and answer NET_AGAIN.
  ASSERT_GT(PlatSocketPoll(nb.GetSocket(), PLAT_POLL_READ, 5000), 0);
  // The result is about the accept itself: it is 0 even though nobody keeps the connection and the
  // client sees it closed.
  EXPECT_EQ(nb.AcceptOnce(), 0);
  EXPECT_TRUE(PeerClosed(c)) << "the base OnAccept keeps nothing";
  PlatSocketClose(c);
  EXPECT_EQ(nb.SetContext(42), 0);
  EXPECT_EQ(nb.GetContext(), 42);
  EXPECT_EQ(nb.CloseListenSocket(), 0);
  EXPECT_EQ(nb.GetSocket(), PLAT_INVALID_SOCKET);
  EXPECT_EQ(nb.AcceptOnce(), NET_ERROR);
  // There is no result to check: the call has to accept an invalid handle, and getting past it is
  // the test.
  CloseSocketIfValid(PLAT_INVALID_SOCKET);
}

}  // namespace
