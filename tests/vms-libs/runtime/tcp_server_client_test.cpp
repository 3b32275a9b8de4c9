/*
 * Tests the server's end of a TCP connection by talking to it from a plain socket in the same
 * thread. The fixture listens on a free loopback port, connects peer, accepts once and hands the
 * accepted socket to conn. Tests then move bytes between the two ends, directly or through cursors
 * and rings. Tests of time-outs switch to the manual clock first, while those that move data wait
 * in real time with WaitReadable or a poll.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/tcp_server_client.h"

#include <string.h>

#include "platform/plat_clock.h"
#include "platform/plat_keepalive.h"
#include "vms-libs/runtime/tcp_server.h"

namespace {

// The lowest byte is 0x7F, or 127, and the highest is 1, so little-endian memory holds 127, 0, 0,
// 1 in address order.
const uint32_t kLoopback = 0x0100007Fu;

// Keeps the accepted socket.
int32_t Keep(PlatSocket socket, const char*, void* userData) {
  *(PlatSocket*)userData = socket;
  // 0 tells the server that the socket has been taken over; a negative result would make it close
  // the connection.
  return 0;
}

// A connected pair over 127.0.0.1: the client end and the accepted end in
// a QZTCPSERVERCLIENT (non-blocking).
class ServerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.SetListenAddress(0, kLoopback);
    ASSERT_EQ(server.Listen(), 0);
    server.SetAcceptCallback(Keep, &accepted);
    peer = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
    PlatSockAddr a;
    memset(&a, 0, sizeof a);
    a.family = PLAT_AF_INET;
    a.port = (uint16_t)server.GetListenPort();
    a.addr[0] = 127;
    a.addr[3] = 1;
    // The system completes this connect from the listen queue before anyone accepts, so one thread
    // can play both ends. Listen must come first, as it also settles the port number read above.
    ASSERT_EQ(PlatSocketConnect(peer, &a), 0);
    ASSERT_EQ(server.AcceptOnce(), 0);
    ASSERT_NE(accepted, PLAT_INVALID_SOCKET);
    conn.SetSocket(accepted);
    // Without this a Recv with no data would block the test instead of answering NET_AGAIN.
    conn.SetNonBlocking(1);
  }
  void TearDown() override {
    // The clock setting is shared by the process, so it is put back here even when a test stops
    // early.
    PlatClockSetManual(0);
    if (peer != PLAT_INVALID_SOCKET) PlatSocketClose(peer);
  }
  // Real-time bounded wait until the accepted end has data.
  void WaitReadable() { ASSERT_GT(PlatSocketPoll(conn.GetSocket(), PLAT_POLL_READ, 5000), 0); }

  QZTCPSERVER server{0, 0};
  PlatSocket accepted = PLAT_INVALID_SOCKET;
  PlatSocket peer = PLAT_INVALID_SOCKET;
  QZTCPSERVERCLIENT conn;
};

TEST_F(ServerClientTest, DefaultsAndZeroSizeBuffer) {
  EXPECT_EQ(conn.GetRecvTimeout(), 60000);
  EXPECT_EQ(conn.GetSendTimeout(), 30000);
  char b[4];
  EXPECT_EQ(conn.Recv(b, 0), NET_NO_BUFFER);
}

// The first wait starts at 0 and ends at 60001 ms, since exactly 60000 is still allowed. The
// receive after the time-out starts a second wait at 60001 ms.
TEST_F(ServerClientTest, RecvTimesOutAfterSixtySecondsThenStartsANewWait) {
  PlatClockSetManual(1);
  char b[16];
  EXPECT_EQ(conn.Recv(b, sizeof b), NET_AGAIN);
  PlatClockAdvanceMs(60000);
  EXPECT_EQ(conn.Recv(b, sizeof b), NET_AGAIN) << "exactly 60000 ms is still waiting";
  PlatClockAdvanceMs(1);
  EXPECT_EQ(conn.Recv(b, sizeof b), NET_TIMEOUT);
  EXPECT_EQ(conn.Recv(b, sizeof b), NET_AGAIN) << "a new wait";
  PlatClockAdvanceMs(59000);
  EXPECT_EQ(conn.Recv(b, sizeof b), NET_AGAIN);
  // Shifting the clock base moves the running wait with it.
  conn.ShiftWaitStart(5000, 0);
  // The second wait is now 64000 ms old by the clock, but its start was moved by 5000, so it
  // counts as 59000 and stays below the limit.
  PlatClockAdvanceMs(5000);
  EXPECT_EQ(conn.Recv(b, sizeof b), NET_AGAIN);
  conn.SetRecvNoTimeout(1);
  PlatClockAdvanceMs(100000);
  EXPECT_EQ(conn.Recv(b, sizeof b), NET_AGAIN) << "no time-out set";
}

TEST_F(ServerClientTest, DataCursorRingAndPeerClose) {
  ASSERT_EQ(PlatSocketSend(peer, "hello", 5), 5);
  WaitReadable();
  char b[16] = {0};
  EXPECT_EQ(conn.Recv(b, sizeof b), 5);
  EXPECT_STREQ(b, "hello");

  ByteCursor cur;
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 64, &cur), 0);
  // Received bytes go in at the current position, so "abc" lands at offset 2 and the position ends
  // at 2 + 3 = 5.
  ByteCursorSetPosition(2, &cur);
  ASSERT_EQ(3, PlatSocketSend(peer, "abc", 3));
  WaitReadable();
  EXPECT_EQ(conn.RecvToCursor(&cur), 3);
  EXPECT_EQ(ByteCursorPosition(&cur), 5);
  EXPECT_EQ(memcmp(cur.data + 2, "abc", 3), 0);
  ByteCursorReset(1, &cur);

  ByteRing ring;
  ASSERT_EQ(ByteRingInit(nullptr, 0, 0, 32, &ring), 0);
  conn.SetRing(&ring);
  ASSERT_EQ(4, PlatSocketSend(peer, "ring", 4));
  WaitReadable();
  EXPECT_EQ(conn.RecvToOwnRing(), 4);
  EXPECT_EQ(ByteRingUsed(&ring), 4);
  ByteRingReset(1, &ring);

  PlatSocketClose(peer);
  // Marks the socket as closed so that TearDown does not close the same handle twice.
  peer = PLAT_INVALID_SOCKET;
  // A close by the peer also makes the socket readable, so this wait covers it too.
  WaitReadable();
  EXPECT_EQ(conn.Recv(b, sizeof b), NET_PEER_CLOSED);
}

TEST_F(ServerClientTest, SendAndSendFromCursor) {
  EXPECT_EQ(conn.Send("ping", 4), 4);
  ByteCursor cur;
  uint8_t data[] = {'x', 'y', 'z'};
  ASSERT_EQ(ByteCursorInit(data, 0, 3, 3, &cur), 0);
  EXPECT_EQ(conn.SendFromCursor(&cur), 3);
  EXPECT_EQ(ByteCursorRemaining(&cur), 0);
  char b[8] = {0};
  int got = 0;
  // TCP keeps no message borders: the 4 bytes of "ping" and the 3 from the cursor may arrive
  // together or in pieces, so the loop collects all 7.
  while (got < 7 && PlatSocketPoll(peer, PLAT_POLL_READ, 5000) > 0) {
    int n = PlatSocketRecv(peer, b + got, 7 - got);
    if (n <= 0) break;
    got += n;
  }
  EXPECT_EQ(std::string(b, (size_t)got), "pingxyz");
}

TEST_F(ServerClientTest, SendTimesOutWhenThePeerReadsNothing) {
  // A small send buffer fills up after fewer rounds of the loop below.
  conn.SetSendBufferSize(4096);
  PlatClockSetManual(1);
  std::vector<char> chunk(65536, 'a');
  int rc = 0;
  // Partial sends are positive and keep the loop going; it stops at the first negative result,
  // which must be NET_AGAIN. The send wait of 30000 ms runs from there.
  for (int i = 0; i < 2000 && rc >= 0; i++) rc = conn.Send(chunk.data(), (int32_t)chunk.size());
  ASSERT_EQ(rc, NET_AGAIN) << "the send buffers filled up";
  PlatClockAdvanceMs(30000);
  EXPECT_EQ(conn.Send(chunk.data(), 1), NET_AGAIN);
  PlatClockAdvanceMs(1);
  EXPECT_EQ(conn.Send(chunk.data(), 1), NET_TIMEOUT);
}

TEST_F(ServerClientTest, KeepAliveAndBufferSizes) {
  EXPECT_EQ(conn.SetKeepAlive(30, 5), 0);
  uint32_t idle = 0, interval = 0;
  ASSERT_EQ(PlatSocketGetKeepAliveTimes(conn.GetSocket(), &idle, &interval), 0);
  // SetKeepAlive takes seconds while the platform reports milliseconds: 30 becomes 30000 and 5
  // becomes 5000.
  EXPECT_EQ(idle, 30000u);
  EXPECT_EQ(interval, 5000u);
  EXPECT_EQ(conn.SetRecvBufferSize(65536), 0);
  EXPECT_EQ(conn.SetSendBufferSize(65536), 0);
  conn.SetPartner(7);
  EXPECT_EQ(conn.GetPartner(), 7);
  EXPECT_EQ(conn.CloseConnection(), 0);
  EXPECT_EQ(conn.GetSocket(), PLAT_INVALID_SOCKET);
  // With the socket gone the setters must report NET_ERROR instead of success.
  EXPECT_EQ(conn.SetKeepAlive(30, 5), NET_ERROR);
  EXPECT_EQ(conn.SetRecvBufferSize(1024), NET_ERROR);
}

}  // namespace
