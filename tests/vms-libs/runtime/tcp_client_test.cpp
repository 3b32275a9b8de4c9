// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/tcp_client.h"

#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/fake_resolver.h"
#include "tests/kit/peers/loopback_tcp_server.h"
#include "platform/plat_clock.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/util/byte_cursor.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Sleeps in real time while the manual clock stands still, so polling with it uses up none of the
// client's time-outs.
void PollNap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Runs each test on a manual clock with a fake resolver. The helpers drive a non-blocking client
// by calling it again for as long as it answers NET_AGAIN.
class TcpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the manual clock a time-out can come only from PlatClockAdvanceMs, so a slow machine
    // does not change a result.
    PlatClockSetManual(1);
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    prefix = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".test";
  }
  void TearDown() override {
    // The resolver was given a pointer to dns, a member of this fixture. It must be taken out
    // before the fixture dies, or a later lookup would use a dangling pointer.
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
    PlatClockSetManual(0);
  }
  // A host name of this test only (cache entries live for the process).
  std::string Name(const char* n) { return std::string(n) + "." + prefix; }

  // Repeats Connect while it answers -3, without moving the clock.
  static int ConnectNow(QZ_TCPCLIENT& c) {
    // 3000 naps of at least 1 ms bound the wait to a few seconds. A connect that never finishes
    // then comes back as NET_AGAIN and fails the caller's check instead of hanging.
    for (int i = 0; i < 3000; ++i) {
      int r = c.Connect();
      if (r != NET_AGAIN) return r;
      PollNap();
    }
    return NET_AGAIN;
  }
  // Receives until n bytes arrived; returns them, or stops at an error.
  static std::string RecvBytes(QZ_TCPCLIENT& c, size_t n, int* last = nullptr) {
    std::string got;
    int r = 0;
    for (int i = 0; i < 3000 && got.size() < n; ++i) {
      char buf[256];
      // Asks for no more than is still missing, so bytes after the first n stay in the socket for
      // the next call.
      r = c.Recv(buf, static_cast<int>(std::min(sizeof(buf), n - got.size())));
      if (r > 0)
        got.append(buf, static_cast<size_t>(r));
      else if (r == NET_AGAIN)
        PollNap();
      else
        break;
    }
    // Holds the result of the final Recv: a byte count after success, or the error code that ended
    // the loop. That is how callers tell a close from a reset.
    if (last) *last = r;
    return got;
  }
  static int SendAll(QZ_TCPCLIENT& c, const std::string& s) {
    size_t off = 0;
    for (int i = 0; i < 3000 && off < s.size(); ++i) {
      // Send may take only part of the data, so off moves by what it took. Send also sets up the
      // connection if there is none yet, answering NET_AGAIN meanwhile, so callers need no Connect
      // first.
      int r = c.Send(s.data() + off, static_cast<int>(s.size() - off));
      if (r > 0)
        off += static_cast<size_t>(r);
      else if (r == NET_AGAIN)
        PollNap();
      else
        return r;
    }
    return off == s.size() ? 0 : -3;
  }
  // Waits for a result other than -3 from one receive of a byte.
  static int RecvOne(QZ_TCPCLIENT& c) {
    // Makes a single call and hands back NET_AGAIN like any other result. The time-out tests count
    // on this to look at one exact moment of the clock.
    char b;
    return c.Recv(&b, 1);
  }

  kit::FakeResolver dns;
  std::string prefix;
};

// A port of 0 or -1 means the default of the scheme: 443 for https, 80 for http in either letter
// case. A bare name has no default and fails, while an IP literal falls back to 80. Literals skip
// the resolve state, and a failed Init leaves port -1 and an empty host.
TEST_F(TcpClientTest, InitTakesHostAndDefaultPort) {
  struct Case {
    const char* text;
    int port;
    int result;
    int state;
    int wantPort;
    const char* host;
  } cases[] = {
      {"https://cam.example", 0, NET_OK, TCP_STATE_RESOLVE, 443, "cam.example"},
      {"HTTP://cam.example", -1, NET_OK, TCP_STATE_RESOLVE, 80, "cam.example"},
      {"http://cam.example", 8080, NET_OK, TCP_STATE_RESOLVE, 8080, "cam.example"},
      {"cam.example", 0, NET_ERROR, TCP_STATE_NONE, -1, ""},
      {"cam.example", 554, NET_OK, TCP_STATE_RESOLVE, 554, "cam.example"},
      {"127.0.0.9", 0, NET_OK, TCP_STATE_ADDRESS, 80, "127.0.0.9"},
      {"::1", 8443, NET_OK, TCP_STATE_ADDRESS, 8443, "::1"},
      {"", 80, NET_ERROR, TCP_STATE_NONE, -1, ""},
      {nullptr, 80, NET_ERROR, TCP_STATE_NONE, -1, ""},
      {"http://", 0, NET_ERROR, TCP_STATE_NONE, -1, ""},
  };
  for (const Case& k : cases) {
    QZ_TCPCLIENT c;
    SCOPED_TRACE(k.text ? k.text : "null");
    EXPECT_EQ(k.result, c.Init(k.text, k.port));
    // Compares the names of the states instead of their numbers, so a failure prints something
    // readable.
    EXPECT_STREQ(TcpClientStateName(k.state), TcpClientStateName(c.GetState()));
    EXPECT_EQ(k.wantPort, c.GetPort());
    EXPECT_STREQ(k.host, c.GetHost());
  }
  QZ_TCPCLIENT v6;
  ASSERT_EQ(0, v6.Init("::1", 1));
  EXPECT_EQ(2, v6.GetAddressVersion());
}

TEST_F(TcpClientTest, ExchangesBytesSplitAtAnyPoint) {
  kit::LoopbackTcpServer server;
  const std::string reply = "pong-reply-bytes\n";
  server.SetScript(kit::Concat({{kit::Expect("ping\n")}, kit::SendSplit(reply, {1, 5, 9}, 3),
                                {kit::Close()}}));
  ASSERT_TRUE(server.Start());

  QZ_TCPCLIENT c;
  ASSERT_EQ(0, c.Init("127.0.0.1", server.Port()));
  // No Connect comes first: the first Send starts the connection and SendAll repeats it until the
  // bytes are taken.
  EXPECT_EQ(0, SendAll(c, "ping\n"));
  EXPECT_EQ(reply, RecvBytes(c, reply.size()));
  char ip[48];
  ASSERT_EQ(0, c.GetConnectedIp(ip));
  EXPECT_STREQ("127.0.0.1", ip);
  char local[48];
  int localPort = 0;
  ASSERT_EQ(0, c.GetLocalAddress(local, sizeof(local), &localPort));
  EXPECT_STREQ("127.0.0.1", local);
  EXPECT_GT(localPort, 0);
  EXPECT_EQ(1, c.HasSocket());
  // A connected client with nothing pending gives 0 here; during a connect the flags are 4, as
  // ConnectTimeOutMovesToNextAddress checks.
  EXPECT_EQ(0, c.GetPollFlags());

  // The server's close reads as -4 and closes the client.
  int last = 0;
  // Asks for one byte more than the server sends, because the close shows only in a receive after
  // the data has been read.
  RecvBytes(c, 1, &last);
  EXPECT_EQ(NET_PEER_CLOSED, last);
  EXPECT_EQ(0, c.HasSocket());
  EXPECT_EQ(PLAT_INVALID_SOCKET, c.GetSocket());
  EXPECT_EQ("ping\n", server.Received(0));
}

TEST_F(TcpClientTest, SameHostKeepsConnectionAnotherPortReconnects) {
  kit::LoopbackTcpServer s1, s2;
  ASSERT_TRUE(s1.Start());
  ASSERT_TRUE(s2.Start());
  std::string h = Name("keep");
  dns.Set(h, {"127.0.0.1"});

  QZ_TCPCLIENT c;
  ASSERT_EQ(0, c.Init(h.c_str(), s1.Port()));
  ASSERT_EQ(0, SendAll(c, "a"));
  // The socket handle is the witness: if it is unchanged after the next two Init calls, no
  // reconnect took place.
  PlatSocket first = c.GetSocket();
  ASSERT_EQ(0, c.Init(h.c_str(), s1.Port()));
  ASSERT_EQ(0, c.Init(("http://" + h).c_str(), s1.Port()));
  EXPECT_EQ(first, c.GetSocket());
  EXPECT_EQ(1, c.HasSocket());
  ASSERT_EQ(0, SendAll(c, "b"));
  // Both bytes must arrive on connection 0; a reconnect would have split them over two
  // connections.
  EXPECT_TRUE(s1.WaitForReceived(0, "ab", 2000));

  // Another port is another server: the old connection is closed.
  ASSERT_EQ(0, c.Init(h.c_str(), s2.Port()));
  // Init itself drops the old socket, and the new one is opened only by the send that follows.
  EXPECT_EQ(PLAT_INVALID_SOCKET, c.GetSocket());
  ASSERT_EQ(0, SendAll(c, "c"));
  EXPECT_TRUE(s2.WaitForReceived(0, "c", 2000));
  EXPECT_TRUE(s1.WaitForClosedByPeer(0, 2000));
  EXPECT_EQ(1, s1.Connections());

  // An IP literal with the same port keeps its connection as well.
  QZ_TCPCLIENT d;
  ASSERT_EQ(0, d.Init("127.0.0.1", s2.Port()));
  ASSERT_EQ(0, SendAll(d, "x"));
  PlatSocket ds = d.GetSocket();
  ASSERT_EQ(0, d.Init("127.0.0.1", s2.Port()));
  EXPECT_EQ(ds, d.GetSocket());
  EXPECT_TRUE(s2.WaitForConnections(2, 2000));
  // One connection is from c and one from d. A third would mean that the second Init of d had
  // reconnected.
  EXPECT_EQ(2, s2.Connections());
}

// The longest accepted name has 127 characters; 128 is refused. Even the refused Init closes the
// connection that was open, so a caller can't go on using the old server after a failure.
TEST_F(TcpClientTest, LongHostNameFailsAfterClosing) {
  kit::LoopbackTcpServer server;
  ASSERT_TRUE(server.Start());
  QZ_TCPCLIENT c;
  ASSERT_EQ(0, c.Init("127.0.0.1", server.Port()));
  ASSERT_EQ(0, ConnectNow(c));
  std::string longName(128, 'h');
  EXPECT_EQ(NET_ERROR, c.Init(longName.c_str(), 80));
  EXPECT_EQ(0, c.HasSocket());
  EXPECT_TRUE(server.WaitForClosedByPeer(0, 2000));
  EXPECT_EQ(0, c.Init(std::string(127, 'h').c_str(), 80));
}

TEST_F(TcpClientTest, ConnectTimeOutMovesToNextAddress) {
  // 127.0.0.1:P never answers; 127.0.0.2:P is the server.
  std::unique_ptr<kit::LoopbackUnansweredPort> deadPort;
  kit::LoopbackTcpServer server;
  bool started = false;
  // Both listeners need the same port number on different addresses, and the number picked for the
  // first may be taken on the second. Each try starts over with a new dead port.
  for (int i = 0; i < 5 && !started; ++i) {
    deadPort.reset(new kit::LoopbackUnansweredPort);
    started = deadPort->Start("127.0.0.1") && server.Start("127.0.0.2", deadPort->Port());
  }
  ASSERT_TRUE(started);
  std::string h = Name("rot");
  // The order matters: the dead address is first, so the client must time out there before it
  // reaches the server on the second. The third should not be needed.
  dns.Set(h, {"127.0.0.1", "127.0.0.2", "127.0.0.3"});

  kit::LogCapture log("orvex-tcp-log-", QZWLOG_MOD_NET);
  QZ_TCPCLIENT c;
  ASSERT_EQ(0, c.Init(h.c_str(), deadPort->Port()));
  // The resolution runs on the cache's thread; then the connect is under way.
  ASSERT_TRUE(kit::Eventually([&] {
    // A pending resolution and a pending connect both answer NET_AGAIN. Only HasSocket tells them
    // apart, and the connect time-out below is meant to be measured from a connect already under
    // way.
    EXPECT_EQ(NET_AGAIN, c.Connect());
    return c.HasSocket() == 1;
  }));
  char ip[48];
  // The call succeeds during the connect too, but gives an empty string, so a result of 0 alone
  // does not mean connected.
  ASSERT_EQ(0, c.GetConnectedIp(ip));
  EXPECT_STREQ("", ip);  // still connecting
  EXPECT_EQ(4, c.GetPollFlags());
  EXPECT_EQ(1, c.HasSocket());
  EXPECT_EQ(NET_AGAIN, c.Connect());
  // The connect limit is 15000 ms and must be exceeded: at exactly 15000 the client still waits,
  // at 15001 it gives up on this address.
  PlatClockAdvanceMs(15000);
  EXPECT_EQ(NET_AGAIN, c.Connect());
  EXPECT_EQ(std::string::npos, log.Peek().find("socket connect timeout"));
  PlatClockAdvanceMs(1);
  EXPECT_EQ(NET_AGAIN, c.Connect());  // timed out: on to the next address
  EXPECT_NE(std::string::npos, log.Peek().find("next valid ip, [127.0.0.2]"));
  EXPECT_STREQ(h.c_str(), c.GetHost());
  ASSERT_EQ(0, ConnectNow(c));
  ASSERT_EQ(0, c.GetConnectedIp(ip));
  EXPECT_STREQ("127.0.0.2", ip);
  EXPECT_TRUE(server.WaitForConnections(1, 2000));

  // The cache hands out the address that worked.
  char cached[48];
  ASSERT_EQ(0, GetHostInfo(h.c_str(), nullptr, cached, nullptr));
  EXPECT_STREQ("127.0.0.2", cached);
  // One lookup serves both connect attempts and the GetHostInfo call, since moving to the next
  // address uses the list already in the cache.
  EXPECT_EQ(1, dns.Calls(h));
  std::string text = log.Text();
  EXPECT_NE(std::string::npos, text.find("socket connect timeout"));
  EXPECT_NE(std::string::npos, text.find("connect error try to connect with next valid ip, [127.0.0.2]"));
}

TEST_F(TcpClientTest, RefusedEverywhereResolvesAgainPerRetry) {
  uint16_t closedPort;
  {
    // The probe borrows a free port and gives it back at the end of this block, so later connects
    // to that number find no listener and are refused.
    kit::LoopbackTcpServer probe;
    ASSERT_TRUE(probe.Start());
    closedPort = probe.Port();
  }
  struct Case {
    int retries;
    // The first round is not a retry, so the resolver is asked retries + 1 times: 0 retries give 1
    // call, 2 give 3.
    int calls;
  } cases[] = {{0, 1}, {2, 3}};
  for (const Case& k : cases) {
    // Each case has its own name (dead0, dead2), because an entry cached by the first would upset
    // the call count of the second.
    std::string h = Name(("dead" + std::to_string(k.retries)).c_str());
    dns.Set(h, {"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    QZ_TCPCLIENT c;
    c.SetConnectRetries(k.retries);
    ASSERT_EQ(0, c.Init(h.c_str(), closedPort));
    EXPECT_EQ(NET_ERROR, ConnectNow(c));
    EXPECT_EQ(k.calls, dns.Calls(h));
    EXPECT_EQ(0, c.HasSocket());
    // The retry budget counts down and is used up when Connect finally fails, so a caller who
    // wants retries again must set it again.
    EXPECT_EQ(0, c.GetConnectRetries());
  }
  // A literal that refuses: no cache, straight failure.
  QZ_TCPCLIENT lit;
  ASSERT_EQ(0, lit.Init("127.0.0.1", closedPort));
  EXPECT_EQ(NET_ERROR, ConnectNow(lit));
}

TEST_F(TcpClientTest, TotalReceiveTimeOutIsNotRestartedByData) {
  kit::LoopbackTcpServer server;
  server.SetScript(kit::SendSplit("abcde", {1, 2, 3, 4}, 5));
  ASSERT_TRUE(server.Start());
  QZ_TCPCLIENT c;
  // The first value limits the whole wait, the second the time without data. With 5000 and 20000
  // only the total limit can strike here.
  c.SetRecvTimeout(5000, 20000);
  ASSERT_EQ(0, c.Init("127.0.0.1", server.Port()));
  ASSERT_EQ(0, ConnectNow(c));
  int got = 0;
  for (int i = 0; i < 3000 && got < 5; ++i) {
    int r = RecvOne(c);
    if (r == 1) {
      ++got;
      // Five bytes at 1000 ms each bring the clock to exactly 5000 ms after the first receive. If
      // data restarted the total limit, the time-out at 5001 ms below would not come.
      PlatClockAdvanceMs(1000);
    } else {
      ASSERT_EQ(NET_AGAIN, r);
      PollNap();
    }
  }
  ASSERT_EQ(5, got);
  EXPECT_EQ(NET_AGAIN, RecvOne(c));  // exactly 5000 ms
  PlatClockAdvanceMs(1);
  EXPECT_EQ(NET_TIMEOUT, RecvOne(c));
  EXPECT_EQ(1, c.HasSocket());  // a time-out leaves the connection open
  char ip[48];
  ASSERT_EQ(0, c.GetConnectedIp(ip));
  EXPECT_STREQ("127.0.0.1", ip);
  EXPECT_EQ(NET_AGAIN, RecvOne(c));  // and the next wait starts afresh
}

TEST_F(TcpClientTest, IdleReceiveTimeOutRestartsWithData) {
  kit::LoopbackTcpServer server;
  std::string bytes(30, 'z');
  std::vector<size_t> cuts;
  for (size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
  server.SetScript(kit::SendSplit(bytes, cuts, 1));
  ASSERT_TRUE(server.Start());
  QZ_TCPCLIENT c;
  // A total limit of -1 switches it off, leaving only the 20000 ms idle limit. Otherwise the 30000
  // ms this test takes could end it early.
  c.SetRecvTimeout(-1, 20000);
  ASSERT_EQ(0, c.Init("127.0.0.1", server.Port()));
  ASSERT_EQ(0, ConnectNow(c));
  int got = 0;
  for (int i = 0; i < 5000 && got < 30; ++i) {
    char buf[1];
    int r = c.Recv(buf, 1);
    if (r == 1) {
      ++got;
      PlatClockAdvanceMs(1000);  // 30 s in all, never 20 s without data
    } else {
      ASSERT_EQ(NET_AGAIN, r);
      PollNap();
    }
  }
  ASSERT_EQ(30, got);
  // The clock already moved 1000 ms after the last byte, so this makes 20000 ms of silence, still
  // within the limit. One more millisecond exceeds it.
  PlatClockAdvanceMs(19000);
  EXPECT_EQ(NET_AGAIN, RecvOne(c));
  PlatClockAdvanceMs(1);
  EXPECT_EQ(NET_TIMEOUT, RecvOne(c));
}

TEST_F(TcpClientTest, RecvNoTimeoutWaitsForever) {
  kit::LoopbackTcpServer server;
  ASSERT_TRUE(server.Start());
  QZ_TCPCLIENT c;
  c.SetRecvNoTimeout(1);
  ASSERT_EQ(0, c.Init("127.0.0.1", server.Port()));
  ASSERT_EQ(0, ConnectNow(c));
  // By the fifth receive four hours have passed on the clock, far beyond the default limit of
  // 20000 ms.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(NET_AGAIN, RecvOne(c));
    PlatClockAdvanceMs(3600u * 1000u);
  }
}

TEST_F(TcpClientTest, ReceiveClockRestartsWithEachRequest) {
  kit::LoopbackTcpServer server;
  server.SetScript({kit::Expect("req1"), kit::Send("resp1"), kit::Expect("req2")});
  ASSERT_TRUE(server.Start());
  QZ_TCPCLIENT c;  // total receive time-out 20000 ms
  ASSERT_EQ(0, c.Init("127.0.0.1", server.Port()));
  ASSERT_EQ(0, SendAll(c, "req1"));
  ASSERT_EQ("resp1", RecvBytes(c, 5));
  // Sending req2 at 15000 ms makes the next receive start a new wait. At 20001 ms the client
  // therefore still waits, and it times out at 35001 ms, which is 20001 ms into the second wait. A
  // clock kept from the first response would have failed the earlier check.
  PlatClockAdvanceMs(15000);
  ASSERT_EQ(0, SendAll(c, "req2"));
  EXPECT_TRUE(server.WaitForReceived(0, "req2", 2000));
  EXPECT_EQ(NET_AGAIN, RecvOne(c));
  PlatClockAdvanceMs(5001);  // 20001 ms after the first response began
  EXPECT_EQ(NET_AGAIN, RecvOne(c));
  PlatClockAdvanceMs(15000);  // 20001 ms after this response began
  EXPECT_EQ(NET_TIMEOUT, RecvOne(c));
}

TEST_F(TcpClientTest, SendTimesOutWhenPeerStopsReading) {
  kit::LoopbackTcpServer server;
  server.SetScript({kit::Delay(10000)});  // accepts, then reads nothing
  ASSERT_TRUE(server.Start());
  QZ_TCPCLIENT c;  // send time-out 10000 ms
  ASSERT_EQ(0, c.Init("127.0.0.1", server.Port()));
  ASSERT_EQ(0, ConnectNow(c));
  std::string chunk(256 * 1024, 's');
  int r = 0;
  // Fills the socket buffers on both sides until a call no longer takes the whole chunk. The count
  // only bounds the loop.
  for (int i = 0; i < 1000; ++i) {
    r = c.Send(chunk.data(), static_cast<int>(chunk.size()));
    if (r != static_cast<int>(chunk.size())) break;
  }
  // A partial send or a would-block: the clock runs from that call.
  ASSERT_TRUE(r == NET_AGAIN || (r > 0 && r < static_cast<int>(chunk.size()))) << r;
  // The kernel may still free a little room now and then (it compacts the
  // unread queue), and a small send that fits is progress, which starts
  // the clock again: small sends until one would block, and the timing
  // from there once more when room opened in between.
  auto stall = [&] {
    // Ends at the first call that does not take all 1024 bytes and returns its result. A return of
    // 1024 means that the socket never filled up.
    for (int i = 0; i < 100000; ++i) {
      const int n = c.Send(chunk.data(), 1024);
      if (n != 1024) return n;
    }
    return 1024;
  };
  bool timed = false;
  for (int attempt = 0; attempt < 5 && !timed; ++attempt) {
    ASSERT_EQ(NET_AGAIN, stall());
    // Exactly 10000 ms is still within the limit, so the next send must answer NET_AGAIN; after
    // another 1000 ms it must time out. If either send is taken whole, the wait has begun anew and
    // the attempt is repeated.
    PlatClockAdvanceMs(10000);
    r = c.Send(chunk.data(), 1024);
    if (r == 1024) continue;
    EXPECT_EQ(NET_AGAIN, r);
    PlatClockAdvanceMs(1000);
    r = c.Send(chunk.data(), 1024);
    if (r == 1024) continue;
    EXPECT_EQ(NET_TIMEOUT, r);
    timed = true;
  }
  EXPECT_TRUE(timed) << "room opened at every try";
  c.SetSendNoTimeout(1);
  EXPECT_EQ(NET_AGAIN, stall());
  server.Stop();
}

// A reset reads as NET_ERROR, unlike the orderly close in ExchangesBytesSplitAtAnyPoint, which
// reads as NET_PEER_CLOSED. Both leave the client without a socket.
TEST_F(TcpClientTest, ResetByPeerFailsAndCloses) {
  kit::LoopbackTcpServer server;
  server.SetScript({kit::Expect("x"), kit::Reset()});
  ASSERT_TRUE(server.Start());
  QZ_TCPCLIENT c;
  ASSERT_EQ(0, c.Init("127.0.0.1", server.Port()));
  ASSERT_EQ(0, SendAll(c, "x"));
  int last = 0;
  RecvBytes(c, 1, &last);
  EXPECT_EQ(NET_ERROR, last);
  EXPECT_EQ(0, c.HasSocket());
}

TEST_F(TcpClientTest, CallsBeforeInitAndWithoutBuffer) {
  QZ_TCPCLIENT c;
  char b[4];
  EXPECT_EQ(NET_ERROR, c.Connect());
  EXPECT_EQ(NET_ERROR, c.Send("a", 1));
  EXPECT_EQ(NET_ERROR, c.Recv(b, sizeof(b)));
  // The buffer size is checked before the connection: the same unconnected client gives NET_ERROR
  // for 4 bytes but NET_NO_BUFFER for 0.
  EXPECT_EQ(NET_NO_BUFFER, c.Recv(b, 0));
  EXPECT_EQ(NET_ERROR, c.GetConnectedIp(nullptr));
  EXPECT_EQ(0, c.IsReadable());
  EXPECT_EQ(0, c.IsWritable());
  EXPECT_EQ(0, c.Close());
  // The fake resolver is given no address for this name. Init still succeeds, because the lookup
  // happens in Connect and its failure shows there.
  std::string h = Name("nxdomain");
  ASSERT_EQ(0, c.Init(h.c_str(), 80));
  EXPECT_EQ(NET_ERROR, ConnectNow(c));  // resolution failed
}

TEST_F(TcpClientTest, BlockingModeConnectsAndResolvesInline) {
  kit::LoopbackTcpServer server;
  server.SetScript({kit::Send("hi")});
  ASSERT_TRUE(server.Start());
  std::string h = Name("sync");
  dns.Set(h, {"127.0.0.1"});
  QZ_TCPCLIENT c;
  ASSERT_EQ(0, c.SetAsyncMode(0));
  ASSERT_EQ(0, c.Init(h.c_str(), server.Port()));
  // A single call must do the lookup and the connect and return 0; there is no polling for
  // NET_AGAIN in this mode.
  EXPECT_EQ(0, c.Connect());
  EXPECT_EQ(1, c.IsWritable());
  EXPECT_EQ("hi", RecvBytes(c, 2));
}

TEST_F(TcpClientTest, CursorAndRingTransfers) {
  kit::LoopbackTcpServer server;
  server.SetScript({kit::Expect("0123456789"), kit::Send("ring-bytes"), kit::Expect("!"),
                    kit::Send("cursor")});
  ASSERT_TRUE(server.Start());
  QZ_TCPCLIENT c;
  ASSERT_EQ(0, c.Init("127.0.0.1", server.Port()));

  uint8_t text[] = "0123456789";
  ByteCursor out;
  ASSERT_EQ(0, ByteCursorInit(text, 0, 10, 10, &out));
  int r = -3;
  // SendFromCursor answers 0 when the cursor is empty, not a byte count as Send does. r starts as
  // NET_AGAIN so that the loop is entered.
  for (int i = 0; i < 3000 && r == NET_AGAIN; ++i) r = c.SendFromCursor(&out);
  EXPECT_EQ(0, r);
  EXPECT_EQ(0, ByteCursorRemaining(&out));
  EXPECT_EQ(0, c.SendFromCursor(&out));  // nothing left to send

  // Into a ring: -5 when it has no contiguous room.
  ByteRing ring;
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 64, &ring));
  int got = 0;
  for (int i = 0; i < 3000 && got < 10; ++i) {
    r = c.RecvToRing(&ring);
    if (r > 0) got += r; else { ASSERT_EQ(NET_AGAIN, r); PollNap(); }
  }
  ASSERT_EQ(10, ByteRingUsed(&ring));
  char back[11] = {0};
  ByteRingRead(back, 10, &ring);
  EXPECT_STREQ("ring-bytes", back);
  ByteRing full;
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 4, &full));
  ASSERT_EQ(0, ByteRingWrite("abc", 3, &full));  // one slot stays free
  // The missing room is reported at once, with no data waiting: the server sends "cursor" only
  // after it has seen "!".
  EXPECT_EQ(NET_NO_BUFFER, c.RecvToRing(&full));

  // Sent only now, so that the bytes meant for the cursor can't arrive during the ring checks
  // above.
  ASSERT_EQ(0, SendAll(c, "!"));
  ByteCursor in;
  ASSERT_EQ(0, ByteCursorInit(nullptr, 0, 0, 32, &in));
  got = 0;
  for (int i = 0; i < 3000 && got < 6; ++i) {
    r = c.RecvToCursor(&in);
    if (r > 0) got += r; else { ASSERT_EQ(NET_AGAIN, r); PollNap(); }
  }
  EXPECT_EQ(6, ByteCursorPosition(&in));
  EXPECT_EQ(0, memcmp(in.data, "cursor", 6));
  ByteCursorReset(1, &in);
  ByteRingReset(1, &ring);
  ByteRingReset(1, &full);
}

TEST_F(TcpClientTest, InitLogsItsDecisions) {
  kit::LoopbackTcpServer server;
  ASSERT_TRUE(server.Start());
  std::string h = Name("logged");
  dns.Set(h, {"127.0.0.1"});
  kit::LogCapture log("orvex-tcp-log-", QZWLOG_MOD_NET);
  QZ_TCPCLIENT c;
  EXPECT_EQ(NET_ERROR, c.Init("camera-host", 0));
  ASSERT_EQ(0, c.Init(h.c_str(), server.Port()));
  ASSERT_EQ(0, ConnectNow(c));
  // The connection must be open at this point, or Init would have nothing to reuse and would not
  // log the line searched for below.
  ASSERT_EQ(0, c.Init(h.c_str(), server.Port()));
  EXPECT_EQ(NET_ERROR, c.Init(std::string(130, 'x').c_str(), 80));
  std::string text = log.Text();
  // The search is for the exact log text, spelling included, so a change to the message has to be
  // made here too.
  EXPECT_NE(std::string::npos,
            text.find("[camera-host] cound not get the default port without prefix(http/https) and port:0"));
  EXPECT_NE(std::string::npos, text.find("domain is the same and not close, reuse the client"));
  EXPECT_NE(std::string::npos, text.find("domain too long"));
}

}  // namespace
