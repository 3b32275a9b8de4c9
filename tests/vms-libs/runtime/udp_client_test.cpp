/*
 * Drives UDPCLIENT over real loopback sockets: opening, peers, broadcast, receive timeouts,
 * ownership of the socket and cursor datagrams. Tests open on port 0, read the assigned port back
 * through LocalPort and address the other socket with it. Receiving does not block, so tests that
 * expect data poll through RecvWait or a similar loop. The two timeout tests switch the platform
 * clock to manual and move it themselves, which makes the limits exact.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/udp_client.h"

#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/plat_clock.h"
#include "vms-libs/util/byte_cursor.h"

namespace {

const uint32_t kUdpLoopback = 0x7F000001u;

// Receives one datagram, polling until it is there (real time, short).
int RecvWait(UDPCLIENT& u, char* buf, int size, char* ip = nullptr, int* port = nullptr) {
  // The wait is bounded at 2000 polls with 1 ms sleeps, about two seconds or a little more. The
  // sleeps use real time and do not move a manual platform clock, so waiting here does not use up
  // a receive timeout under test.
  for (int i = 0; i < 2000; ++i) {
    // The choice matters beyond the extra outputs: Recv makes the sender the new peer, which
    // RecvMakesTheSenderThePeer relies on.
    int r = ip ? u.RecvFrom(buf, size, ip, port) : u.Recv(buf, size);
    // Errors and timeouts end the loop as well as data; only NET_AGAIN means try again.
    if (r != NET_AGAIN) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return NET_AGAIN;
}

// EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns int.
int LocalPort(const UDPCLIENT& u) {
  char ip[48];
  int port = 0;
  EXPECT_EQ(0, u.GetLocalAddress(ip, sizeof(ip), &port));
  return port;
}

TEST(UdpClient, OpenBindsAnEphemeralPort) {
  UDPCLIENT u;
  EXPECT_EQ(PLAT_INVALID_SOCKET, u.GetSocket());
  ASSERT_EQ(0, u.Open(0, kUdpLoopback));
  char ip[48];
  int port = 0;
  ASSERT_EQ(0, u.GetLocalAddress(ip, sizeof(ip), &port));
  EXPECT_STREQ("127.0.0.1", ip);
  // Port 0 asked the system to choose, so a positive number shows that the bound address was read
  // back and not the requested one.
  EXPECT_GT(port, 0);
  int rcvbuf = 0, len = sizeof(rcvbuf);
  ASSERT_EQ(0, u.GetSockOpt(PLAT_SOL_SOCKET, PLAT_SO_RCVBUF, &rcvbuf, &len));
  EXPECT_GT(rcvbuf, 0);
}

TEST(UdpClient, FailedBindIsAFailureAndLeavesNoSocket) {
  UDPCLIENT a, b;
  ASSERT_EQ(0, a.Open(0, kUdpLoopback));
  int port = LocalPort(a);
  // The port is still held by a, so this bind has to fail.
  EXPECT_EQ(NET_ERROR, b.Open(port, kUdpLoopback));
  EXPECT_EQ(PLAT_INVALID_SOCKET, b.GetSocket());
  // 70000 does not fit in 16 bits. Cut down it would become 4464, a port that could well bind, so
  // the number has to be refused and not truncated.
  EXPECT_EQ(NET_ERROR, b.Open(70000, kUdpLoopback));
  EXPECT_EQ(PLAT_INVALID_SOCKET, b.GetSocket());
  // The object can be opened again after a failure.
  EXPECT_EQ(0, b.Open(0, kUdpLoopback));
}

TEST(UdpClient, ExchangeOnLoopback) {
  UDPCLIENT a, b;
  ASSERT_EQ(0, a.Open(0, kUdpLoopback));
  ASSERT_EQ(0, b.Open(0, kUdpLoopback));
  // Only a gets a peer. The receiver learns the sender's address from the datagram.
  ASSERT_EQ(0, a.SetPeer(LocalPort(b), "127.0.0.1"));
  ASSERT_EQ(5, a.Send("hello", 5));

  char buf[64];
  char ip[48];
  int port = 0;
  ASSERT_EQ(5, RecvWait(b, buf, sizeof(buf), ip, &port));
  EXPECT_EQ(0, memcmp(buf, "hello", 5));
  EXPECT_STREQ("127.0.0.1", ip);
  EXPECT_EQ(LocalPort(a), port);
  EXPECT_EQ(NET_ERROR, a.SendTo("x", 1, "no-ip", 9));
}

TEST(UdpClient, RecvMakesTheSenderThePeer) {
  UDPCLIENT a, b, c;
  ASSERT_EQ(0, a.Open(0, kUdpLoopback));
  ASSERT_EQ(0, b.Open(0, kUdpLoopback));
  ASSERT_EQ(0, c.Open(0, kUdpLoopback));
  // A different peer is set first, so that the change made by Recv can be seen.
  ASSERT_EQ(0, b.SetPeer(LocalPort(c), "127.0.0.1"));
  ASSERT_EQ(4, a.SendTo("ping", 4, "127.0.0.1", LocalPort(b)));
  char buf[16];
  ASSERT_EQ(4, RecvWait(b, buf, sizeof(buf)));
  char ip[48];
  int port = 0;
  ASSERT_EQ(0, b.GetPeer(ip, &port));
  EXPECT_EQ(LocalPort(a), port);
  ASSERT_EQ(4, b.Send("pong", 4));
  ASSERT_EQ(4, RecvWait(a, buf, sizeof(buf)));
  EXPECT_EQ(0, memcmp(buf, "pong", 4));
  // One poll is enough, because the reply has already arrived at a by now.
  EXPECT_EQ(NET_AGAIN, c.Recv(buf, sizeof(buf)));  // nothing went to the old peer
}

TEST(UdpClient, BroadcastFlagAndPeer) {
  UDPCLIENT u;
  ASSERT_EQ(0, u.Open(0, kUdpLoopback));
  EXPECT_EQ(0, u.IsBroadcastEnabled());
  // SetPeer only stores the address, so the broadcast address is accepted before broadcasting is
  // enabled.
  ASSERT_EQ(0, u.SetPeer(8888, "255.255.255.255"));
  ASSERT_EQ(0, u.EnableBroadcast());
  EXPECT_EQ(1, u.IsBroadcastEnabled());
  char ip[48];
  int port = 0;
  ASSERT_EQ(0, u.GetPeer(ip, &port));
  EXPECT_STREQ("255.255.255.255", ip);
  EXPECT_EQ(8888, port);
  EXPECT_EQ(NET_ERROR, u.GetPeer(nullptr, &port));
  // Unreadable text leaves the peer as it was instead of broadcasting.
  EXPECT_EQ(NET_ERROR, u.SetPeer(9, "not-an-ip"));
  ASSERT_EQ(0, u.GetPeer(ip, &port));
  EXPECT_EQ(8888, port);
  UDPCLIENT closed;
  EXPECT_EQ(NET_ERROR, closed.EnableBroadcast());
  EXPECT_EQ(0, closed.IsBroadcastEnabled());
}

TEST(UdpClient, WaitTimesOutEveryPeriod) {
  PlatClockSetManual(1);
  UDPCLIENT u;
  ASSERT_EQ(0, u.Open(0, kUdpLoopback));
  char buf[8];
  char ip[48];
  int port;
  // The first empty poll starts the wait; the 10000 ms are counted from here.
  EXPECT_EQ(NET_AGAIN, u.RecvFrom(buf, sizeof(buf), ip, &port));
  for (int round = 0; round < 2; ++round) {
    PlatClockAdvanceMs(10000);
    // Exactly 10000 ms is still within the limit; the timeout comes at 10001.
    EXPECT_EQ(NET_AGAIN, u.RecvFrom(buf, sizeof(buf), ip, &port));
    PlatClockAdvanceMs(1);
    EXPECT_EQ(NET_TIMEOUT, u.RecvFrom(buf, sizeof(buf), ip, &port));
    // Reporting a timeout ends that wait, and this poll starts the next one. That is why the
    // second round passes with the same numbers.
    EXPECT_EQ(NET_AGAIN, u.RecvFrom(buf, sizeof(buf), ip, &port));
  }
  PlatClockSetManual(0);
}

TEST(UdpClient, DataRestartsTheWaitOnlyWhenAsked) {
  PlatClockSetManual(1);
  for (int refresh = 0; refresh <= 1; ++refresh) {
    UDPCLIENT u, sender;
    ASSERT_EQ(0, u.Open(0, kUdpLoopback));
    ASSERT_EQ(0, sender.Open(0, kUdpLoopback));
    u.SetRecvTimeout(1000, refresh);
    char buf[8];
    EXPECT_EQ(NET_AGAIN, u.Recv(buf, sizeof(buf)));  // the wait starts
    PlatClockAdvanceMs(900);
    // 900 ms is below the 1000 ms limit, so empty polls in RecvWait before the datagram arrives
    // still give NET_AGAIN.
    ASSERT_EQ(1, sender.SendTo("d", 1, "127.0.0.1", LocalPort(u)));
    ASSERT_EQ(1, RecvWait(u, buf, sizeof(buf)));
    PlatClockAdvanceMs(200);  // 1100 ms after the first empty poll
    // Without refresh the count is 900 + 200 = 1100 ms, over the limit. With refresh the time
    // before the data no longer counts, which leaves at most 200 ms.
    EXPECT_EQ(refresh ? NET_AGAIN : NET_TIMEOUT, u.Recv(buf, sizeof(buf))) << refresh;
  }
  PlatClockSetManual(0);
}

TEST(UdpClient, CloseAttachDetach) {
  UDPCLIENT u;
  EXPECT_EQ(NET_ERROR, u.Close());
  ASSERT_EQ(0, u.Open(0, kUdpLoopback));
  // Detach(1) hands over the socket and makes the object forget it; Detach(0) below returns the
  // same handle but leaves the object using it.
  PlatSocket s = u.Detach(1);
  EXPECT_NE(PLAT_INVALID_SOCKET, s);
  EXPECT_EQ(PLAT_INVALID_SOCKET, u.GetSocket());
  char buf[4];
  EXPECT_EQ(NET_ERROR, u.Recv(buf, sizeof(buf)));
  EXPECT_EQ(NET_ERROR, u.Send("x", 1));
  ASSERT_EQ(0, u.Attach(s));
  EXPECT_EQ(s, u.Detach(0));
  EXPECT_EQ(NET_AGAIN, u.Recv(buf, sizeof(buf)));
  EXPECT_EQ(0, u.Close());
  EXPECT_EQ(NET_ERROR, u.Close());
}

TEST(UdpClient, CursorDatagrams) {
  UDPCLIENT a, b;
  ASSERT_EQ(0, a.Open(0, kUdpLoopback));
  ASSERT_EQ(0, b.Open(0, kUdpLoopback));
  ASSERT_EQ(0, a.SetPeer(LocalPort(b), "127.0.0.1"));
  uint8_t payload[] = "discover";
  ByteCursor out;
  // The limit of 8 keeps the array's closing NUL out of the datagram.
  ASSERT_EQ(0, ByteCursorInit(payload, 0, 8, 8, &out));
  // SendCursor reports success as 0, unlike Send, which returns the byte count.
  EXPECT_EQ(0, a.SendCursor(&out));

  ByteCursor in;
  // With no block given, the cursor gets its own 64 bytes, which the reset at the end releases.
  ASSERT_EQ(0, ByteCursorInit(nullptr, 0, 0, 64, &in));
  ByteCursorAdvance(5, &in);  // receiving starts from position 0 again
  // Waits (up to 2 s) while nothing has arrived.
  auto recvToCursor = [&] {
    int r = NET_AGAIN;
    for (int i = 0; i < 2000 && r == NET_AGAIN; ++i) {
      r = b.RecvToCursor(&in);
      if (r == NET_AGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return r;
  };
  int r = recvToCursor();
  ASSERT_EQ(8, r);
  EXPECT_EQ(8, ByteCursorPosition(&in));
  EXPECT_EQ(0, memcmp(in.data, "discover", 8));

  // An empty datagram counts as a failure here.
  ASSERT_EQ(0, a.SendTo("", 0, "127.0.0.1", LocalPort(b)));
  r = recvToCursor();
  EXPECT_EQ(NET_ERROR, r);
  ByteCursorReset(1, &in);
}

}  // namespace
