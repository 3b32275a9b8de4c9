#include <gtest/gtest.h>

#include "platform/plat_icmp.h"

#include <poll.h>
#include <string.h>

#include "tests/kit/eventually.h"

namespace {

uint16_t Checksum(const uint8_t* p, int n) {
  uint32_t sum = 0;
  for (int i = 0; i + 1 < n; i += 2) sum += (uint32_t)(p[i] | p[i + 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return (uint16_t)~sum;
}

// An echo request of 64 bytes (id, sequence 0x1234) to 127.0.0.1.
int SendEcho(int fd, uint16_t id, uint8_t* req) {
  memset(req, 0x5A, 64);
  req[0] = 8;
  req[1] = 0;
  memcpy(req + 4, &id, 2);
  req[6] = 0x12;
  req[7] = 0x34;
  req[2] = req[3] = 0;
  uint16_t sum = Checksum(req, 64);
  memcpy(req + 2, &sum, 2);
  PlatSockAddr to{};
  to.family = PLAT_AF_INET;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  memcpy(to.addr, loopback, 4);
  return PlatIcmpSend(fd, req, 64, &to);
}

// A non-blocking ICMP socket of either kind, or the test skipped.
class PlatIcmp : public ::testing::Test {
 protected:
  void SetUp() override {
    fd = PlatIcmpOpen(&raw);
    if (fd < 0)
      GTEST_SKIP() << "no raw ICMP socket and ping sockets not permitted (net.ipv4.ping_group_range)";
    ASSERT_EQ(PlatIcmpSetNonBlocking(fd, 1), 0);
  }
  void TearDown() override {
    PlatIcmpSetDropReplies(0);
    PlatIcmpClose(fd);
  }
  int raw = -1;
  int fd = -1;
};

TEST_F(PlatIcmp, EchoReplyOfLoopbackComesBackNormalised) {
  uint8_t req[64];
  uint16_t id = 0x4321;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  ASSERT_EQ(SendEcho(fd, id, req), 64);
  uint8_t buf[1024];
  PlatSockAddr from{};
  int n = PLAT_ERR_AGAIN;
  // Our own request may come by first on a raw socket: wait for the reply.
  EXPECT_TRUE(kit::Eventually([&] {
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 50);
    n = PlatIcmpReceive(fd, raw, id, buf, sizeof buf, &from);
    return n >= 0 && buf[20] == 0 && buf[26] == 0x12 && buf[27] == 0x34;
  }, 5000));
  ASSERT_EQ(n, 20 + 64);
  EXPECT_EQ(buf[0], 0x45);
  EXPECT_EQ(buf[9], 1);  // protocol ICMP
  EXPECT_EQ(memcmp(buf + 12, loopback, 4), 0);
  EXPECT_EQ(from.family, PLAT_AF_INET);
  EXPECT_EQ(memcmp(from.addr, loopback, 4), 0);
  EXPECT_EQ(buf[20], 0);  // echo reply
  EXPECT_EQ(memcmp(buf + 24, &id, 2), 0);
  EXPECT_EQ(memcmp(buf + 28, req + 8, 56), 0);
  EXPECT_EQ(PlatIcmpReceive(fd, raw, id, buf, 27, &from), PLAT_ERR_NO_ROOM);
  EXPECT_EQ(PlatIcmpReceive(fd, raw, id, buf, sizeof buf, &from), PLAT_ERR_AGAIN);
  PlatSockAddr v6{};
  v6.family = PLAT_AF_INET6;
  EXPECT_EQ(PlatIcmpSend(fd, req, sizeof req, &v6), PLAT_ERR_FAILED);  // IPv4 only
}

// The test seam that drops every packet: what arrives is read and nothing
// is handed back; with it off again a reply comes back.
TEST_F(PlatIcmp, DroppedRepliesAreReadAndNotHandedBack) {
  uint8_t req[64];
  uint8_t buf[1024];
  PlatSockAddr from{};
  PlatIcmpSetDropReplies(1);
  ASSERT_EQ(SendEcho(fd, 0x4322, req), 64);
  struct pollfd p = {fd, POLLIN, 0};
  ASSERT_TRUE(kit::Eventually([&] { return poll(&p, 1, 50) == 1; }, 5000));
  EXPECT_EQ(PlatIcmpReceive(fd, raw, 0x4322, buf, sizeof buf, &from), PLAT_ERR_AGAIN);
  PlatIcmpSetDropReplies(0);
  ASSERT_EQ(SendEcho(fd, 0x4322, req), 64);
  EXPECT_TRUE(kit::Eventually([&] {
    poll(&p, 1, 50);
    int n = PlatIcmpReceive(fd, raw, 0x4322, buf, sizeof buf, &from);
    return n >= 0 && buf[20] == 0;
  }, 5000));
}

}  // namespace
