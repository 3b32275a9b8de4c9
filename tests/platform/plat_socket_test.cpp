/*
 * Exercises the socket layer over loopback: socket sets, select and poll, error codes, options,
 * address parsing, name lookup and the adapter list. Most tests that need traffic get a connected
 * stream pair from Pair, which goes through open, bind, listen, connect and accept. Calls report
 * failure by their return value, and PlatSocketLastError then gives the reason as a Winsock
 * number. Each test closes the sockets it opened.
 */
#include <gtest/gtest.h>

#include "platform/plat_socket.h"

#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "platform/plat_result.h"

namespace {

// Port 0 asks the system for a free port when the address is bound. The address bytes not set here
// stay zero, which gives 127.0.0.1.
PlatSockAddr Loopback(uint16_t port) {
  PlatSockAddr a;
  memset(&a, 0, sizeof(a));
  a.family = PLAT_AF_INET;
  a.addr[0] = 127;
  a.addr[3] = 1;
  a.port = port;
  return a;
}

// A connected pair over 127.0.0.1.
void Pair(PlatSocket out[2]) {
  PlatSocket l = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
  ASSERT_NE(PLAT_INVALID_SOCKET, l);
  PlatSockAddr a = Loopback(0);
  ASSERT_EQ(0, PlatSocketBind(l, &a));
  ASSERT_EQ(0, PlatSocketListen(l, 1));
  // Overwrites port 0 in the address with the port really assigned; the connect below needs it.
  ASSERT_EQ(0, PlatSocketGetLocalAddr(l, &a));
  out[0] = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
  // One thread can do both ends, because the system completes the connection from the listen queue
  // before accept is called.
  ASSERT_EQ(0, PlatSocketConnect(out[0], &a));
  PlatSockAddr peer;
  out[1] = PlatSocketAccept(l, &peer);
  ASSERT_NE(PLAT_INVALID_SOCKET, out[1]);
  EXPECT_EQ(PLAT_AF_INET, peer.family);
  PlatSocketClose(l);
}

TEST(PlatSocket, SetHoldsAtMostSixtyFour) {
  PlatSocketSet set;
  PlatSocketSetZero(&set);
  // The set only stores numbers, so made-up ones from 100 to 163 fill its 64 places without
  // opening sockets.
  for (int i = 0; i < PLAT_SOCKET_SET_MAX; ++i) ASSERT_EQ(0, PlatSocketSetAdd(100 + i, &set));
  // A number already present counts as success even in a full set, and the count stays at 64.
  EXPECT_EQ(0, PlatSocketSetAdd(100, &set));  // already there
  EXPECT_EQ(PLAT_ERR_FAILED, PlatSocketSetAdd(5000, &set));
  EXPECT_EQ(PLAT_SOCKET_SET_MAX, set.count);
  EXPECT_EQ(0, PlatSocketSetHas(5000, &set));
  EXPECT_EQ(1, PlatSocketSetHas(163, &set));
  EXPECT_EQ(0, PlatSocketSetRemove(163, &set));
  EXPECT_EQ(PLAT_ERR_FAILED, PlatSocketSetRemove(163, &set));
  EXPECT_EQ(0, PlatSocketSetAdd(5000, &set));
  EXPECT_EQ(PLAT_ERR_FAILED, PlatSocketSetAdd(PLAT_INVALID_SOCKET, &set));
}

TEST(PlatSocket, SelectReportsReadyOnesEvenAboveDescriptor1024) {
  PlatSocket p[2];
  Pair(p);
  // Move one end above 1024 where select(2) could not go, when allowed.
  rlimit lim;
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur < 1300 && lim.rlim_max >= 1300) {
    lim.rlim_cur = 1300;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  // Read again, since raising the limit may have failed. Descriptor 1200 needs a limit above it;
  // without that the test goes on with the low number.
  getrlimit(RLIMIT_NOFILE, &lim);
  if (lim.rlim_cur >= 1300 && dup2(p[1], 1200) == 1200) {
    PlatSocketClose(p[1]);
    p[1] = 1200;
  }
  PlatSocketSet readSet, writeSet;
  PlatSocketSetZero(&readSet);
  PlatSocketSetZero(&writeSet);
  PlatSocketSetAdd(p[0], &readSet);
  PlatSocketSetAdd(p[1], &readSet);
  EXPECT_EQ(0, PlatSocketSelect(&readSet, nullptr, nullptr, 0));
  // Select cuts the sets down to the ready sockets. With nothing ready the set is now empty, so it
  // has to be filled again before the next call.
  EXPECT_EQ(0, readSet.count);

  ASSERT_EQ(2, PlatSocketSend(p[0], "hi", 2));
  PlatSocketSetAdd(p[0], &readSet);
  PlatSocketSetAdd(p[1], &readSet);
  PlatSocketSetAdd(p[0], &writeSet);
  // The result adds up all sets: p[1] is readable and p[0] writable, which makes 2, though each
  // set holds one.
  EXPECT_EQ(2, PlatSocketSelect(&readSet, &writeSet, nullptr, 1000));
  EXPECT_EQ(1, readSet.count);
  EXPECT_EQ(1, PlatSocketSetHas(p[1], &readSet));
  EXPECT_EQ(1, PlatSocketSetHas(p[0], &writeSet));
  EXPECT_EQ(PLAT_POLL_READ, PlatSocketPoll(p[1], PLAT_POLL_READ, 0));
  PlatSocketClose(p[0]);
  PlatSocketClose(p[1]);
}

TEST(PlatSocket, ErrorsInWinsockNumbers) {
  PlatSocket p[2];
  Pair(p);
  // Without this the receive on an empty connection would block for good.
  ASSERT_EQ(0, PlatSocketSetNonBlocking(p[1], 1));
  char buf[8];
  EXPECT_EQ(PLAT_ERR_FAILED, PlatSocketRecv(p[1], buf, sizeof(buf)));
  EXPECT_EQ(PLAT_WSAEWOULDBLOCK, PlatSocketLastError());

  // Writing to a closed peer fails without SIGPIPE, also through write(2).
  PlatSocketClose(p[1]);
  int r = 0;
  // The first sends may still succeed, because the closed peer's reset arrives only afterwards, so
  // the loop sends until one fails.
  for (int i = 0; i < 50 && r >= 0; ++i) r = PlatSocketSend(p[0], "data", 4);
  EXPECT_EQ(-1, r);
  EXPECT_EQ(PLAT_WSAECONNRESET, PlatSocketLastError());
  EXPECT_LT(write(p[0], "x", 1), 0);
  PlatSocketClose(p[0]);

  // A refused non-blocking connect: would-block first, then the pending error.
  PlatSocket l = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
  PlatSockAddr a = Loopback(0);
  ASSERT_EQ(0, PlatSocketBind(l, &a));
  ASSERT_EQ(0, PlatSocketGetLocalAddr(l, &a));
  PlatSocketClose(l);  // nobody listens on that port now
  PlatSocket c = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
  ASSERT_EQ(0, PlatSocketSetNonBlocking(c, 1));
  if (PlatSocketConnect(c, &a) != 0) {
    EXPECT_EQ(PLAT_WSAEWOULDBLOCK, PlatSocketLastError());
    // Write readiness says only that the attempt has ended; the pending error tells how.
    EXPECT_NE(0, PlatSocketPoll(c, PLAT_POLL_WRITE, 1000));
    EXPECT_EQ(PLAT_WSAECONNREFUSED, PlatSocketPendingError(c));
  } else {
    ADD_FAILURE() << "connect to a closed port succeeded";
  }
  PlatSocketClose(c);

  EXPECT_EQ(PLAT_INVALID_SOCKET, PlatSocketOpen(10, PLAT_SOCK_STREAM, 0));
  EXPECT_EQ(PLAT_WSAEAFNOSUPPORT, PlatSocketLastError());
  EXPECT_STREQ("connection refused", PlatSocketErrorText(PLAT_WSAECONNREFUSED));
}

TEST(PlatSocket, OptionsInWinsockNumbers) {
  PlatSocket u = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_DGRAM, 0);
  ASSERT_NE(PLAT_INVALID_SOCKET, u);
  int on = 1, got = 0, len = sizeof(got);
  ASSERT_EQ(0, PlatSocketSetOption(u, PLAT_SOL_SOCKET, PLAT_SO_BROADCAST, &on, sizeof(on)));
  ASSERT_EQ(0, PlatSocketGetOption(u, PLAT_SOL_SOCKET, PLAT_SO_BROADCAST, &got, &len));
  EXPECT_EQ(1, got);
  // The length is both input and output, so it is set afresh before each query.
  len = sizeof(got);
  ASSERT_EQ(0, PlatSocketGetOption(u, PLAT_SOL_SOCKET, PLAT_SO_TYPE, &got, &len));
  EXPECT_EQ(PLAT_SOCK_DGRAM, got);
  // The at-once acknowledgement is a TCP mode: a datagram socket refuses it.
  EXPECT_EQ(PLAT_ERR_FAILED, PlatSocketAckNow(u));
  PlatSocketClose(u);
  PlatSocket p[2];
  Pair(p);
  EXPECT_EQ(0, PlatSocketAckNow(p[0]));
  PlatSocketClose(p[0]);
  PlatSocketClose(p[1]);
}

TEST(PlatSocket, InetAddrReadsTheClassicForms) {
  struct Case {
    const char* text;
    uint32_t address;
  } cases[] = {
      {"192.168.1.2", 0xC0A80102u}, {"10.1", 0x0A000001u}, {"0x7f.1", 0x7F000001u},
      {"not an address", 0xFFFFFFFFu}, {"1.2.3.256", 0xFFFFFFFFu}, {nullptr, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(c.address, PlatSocketInetAddr(c.text)) << c.text;
}

TEST(PlatSocket, ResolveAndAdapters) {
  PlatSockAddr out[4];
  // A numeric host needs no name server and gives exactly one result.
  ASSERT_EQ(1, PlatSocketResolve("127.0.0.3", "80", PLAT_AF_INET, out, 4));
  EXPECT_EQ(PLAT_AF_INET, out[0].family);
  EXPECT_EQ(80, out[0].port);
  EXPECT_EQ(3, out[0].addr[3]);
  EXPECT_EQ(PLAT_ERR_FAILED, PlatSocketResolve(nullptr, nullptr, PLAT_AF_INET, out, 4));

  std::vector<PlatAdapterAddress> list(64);
  int n = PlatGetAdapterIPv4(list.data(), 64);
  ASSERT_GE(n, 1);
  bool loopback = false;
  for (int i = 0; i < n; ++i)
    if (list[i].address == 0x7F000001u) loopback = list[i].loopback == 1;
  EXPECT_TRUE(loopback);
}

}  // namespace
