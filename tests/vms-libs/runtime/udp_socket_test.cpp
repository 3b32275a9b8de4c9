/*
 * Checks UdpSocket on loopback: what an empty receive returns with and without a timeout, how the
 * timeout runs between calls, an exchange with a reply, and a failed bind. The local address is
 * set before Open, which binds it, and LocalAddress then gives the real port. The constructor
 * argument decides whether an empty receive is an error (0) or a wait that can time out (1). Its
 * send calls return 0 on success, not a byte count.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/udp_socket.h"

#include <string.h>

#include "platform/plat_clock.h"

namespace {

const uint32_t kSocketLoopback = 0x0100007Fu;

class UdpSocketTest : public ::testing::Test {
 protected:
  // TearDown also runs after a failed ASSERT, so a manual clock does not leak into later tests.
  void TearDown() override { PlatClockSetManual(0); }
};

TEST_F(UdpSocketTest, WithoutTimeoutNothingWaitingIsAnError) {
  UdpSocket s(0);
  s.SetLocalAddress(0, kSocketLoopback);
  ASSERT_EQ(s.Open(), 0);
  EXPECT_GT(s.LocalAddress().port, 0) << "the bound address is read back";
  char b[8];
  EXPECT_EQ(s.RecvFrom(b, sizeof b), NET_ERROR);
}

TEST_F(UdpSocketTest, ReceiveTimeoutCountsBetweenCalls) {
  UdpSocket s(1);
  s.SetLocalAddress(0, kSocketLoopback);
  ASSERT_EQ(s.Open(), 0);
  PlatClockSetManual(1);
  char b[8];
  EXPECT_EQ(s.RecvFrom(b, sizeof b), NET_AGAIN);
  PlatClockAdvanceMs(30000);
  // The limit itself is still inside the wait: 30000 ms gives NET_AGAIN and 30001 gives
  // NET_TIMEOUT.
  EXPECT_EQ(s.RecvFrom(b, sizeof b), NET_AGAIN);
  PlatClockAdvanceMs(1);
  EXPECT_EQ(s.RecvFrom(b, sizeof b), NET_TIMEOUT);
  EXPECT_EQ(s.RecvFrom(b, sizeof b), NET_AGAIN) << "a new wait started";
  // The new limit applies to the wait that the previous receive started, so 11 ms is already too
  // long.
  s.SetRecvTimeout(10);
  PlatClockAdvanceMs(11);
  EXPECT_EQ(s.RecvFrom(b, sizeof b), NET_TIMEOUT);
}

TEST_F(UdpSocketTest, ExchangeOnLoopbackAndReplyToTheSender) {
  UdpSocket a(1), b(1);
  a.SetLocalAddress(0, kSocketLoopback);
  b.SetLocalAddress(0, kSocketLoopback);
  ASSERT_EQ(a.Open(), 0);
  ASSERT_EQ(b.Open(), 0);
  ASSERT_EQ(a.SetPeer(b.LocalAddress().port, "127.0.0.1"), 0);
  // The refused text leaves the earlier peer in place, as the next send still reaches b.
  EXPECT_EQ(a.SetPeer(1, "not an address"), NET_ERROR);
  EXPECT_EQ(a.Send("query", 5), 0);
  ASSERT_GT(PlatSocketPoll(b.GetSocket(), PLAT_POLL_READ, 5000), 0);
  ByteCursor cur;
  ASSERT_EQ(ByteCursorInit(nullptr, 0, 0, 64, &cur), 0);
  // A position of 10 makes the rewind visible: without it the cursor would end at 15 and not at 5.
  ByteCursorSetPosition(10, &cur);
  EXPECT_EQ(b.RecvToCursor(&cur), 5);
  EXPECT_EQ(ByteCursorPosition(&cur), 5) << "rewound, then advanced";
  EXPECT_EQ(memcmp(cur.data, "query", 5), 0);
  EXPECT_EQ(b.PeerAddress().port, a.LocalAddress().port) << "the sender became the peer";
  // Reply from a cursor.
  ByteCursorFlip(&cur);
  // After the flip the cursor runs from 0 to 5, so exactly the received bytes go back to the peer
  // that the receive set.
  EXPECT_EQ(b.SendCursor(&cur), 0);
  ASSERT_GT(PlatSocketPoll(a.GetSocket(), PLAT_POLL_READ, 5000), 0);
  // The zeroed buffer supplies the NUL that the string comparison needs, since the datagram
  // carries none.
  char reply[16] = {0};
  EXPECT_EQ(a.RecvFrom(reply, sizeof reply), 5);
  EXPECT_STREQ(reply, "query");
  ByteCursorReset(1, &cur);
}

TEST_F(UdpSocketTest, FailedBindIsReported) {
  UdpSocket a(0), b(0);
  a.SetLocalAddress(0, kSocketLoopback);
  ASSERT_EQ(a.Open(), 0);
  b.SetLocalAddress(a.LocalAddress().port, kSocketLoopback);
  EXPECT_EQ(b.Open(), NET_ERROR);
  EXPECT_EQ(b.GetSocket(), PLAT_INVALID_SOCKET);
  char c;
  EXPECT_EQ(b.RecvFrom(&c, 1), NET_ERROR);
  EXPECT_EQ(b.Send("x", 1), 0) << "a send without socket is not looked at";
}

}  // namespace
