#include "platform/plat_icmp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string.h>

namespace {

uint16_t Checksum(const uint8_t* p, int n) {
  uint32_t sum = 0;
  for (int i = 0; i + 1 < n; i += 2) sum += (uint32_t)(p[i] | p[i + 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return (uint16_t)~sum;
}

TEST(PlatIcmp, EchoReplyOfLoopbackComesBackNormalised) {
  int raw = -1;
  int fd = PlatIcmpOpen(&raw);
  if (fd < 0)
    GTEST_SKIP() << "no raw ICMP socket and ping sockets not permitted (net.ipv4.ping_group_range)";
  ASSERT_EQ(PlatIcmpSetNonBlocking(fd, 1), 0);
  uint8_t req[64];
  memset(req, 0x5A, sizeof req);
  req[0] = 8;
  req[1] = 0;
  uint16_t id = 0x4321;
  memcpy(req + 4, &id, 2);
  req[6] = 0x12;
  req[7] = 0x34;
  req[2] = req[3] = 0;
  uint16_t sum = Checksum(req, 64);
  memcpy(req + 2, &sum, 2);
  struct sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(PlatIcmpSend(fd, req, sizeof req, &to), 64);
  uint8_t buf[1024];
  struct sockaddr_in from;
  int n = -3;
  for (int i = 0; i < 100; ++i) {
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 50);
    n = PlatIcmpReceive(fd, raw, id, buf, sizeof buf, &from);
    if (n >= 0 && buf[20] == 0 && buf[26] == 0x12 && buf[27] == 0x34) break;
  }
  ASSERT_EQ(n, 20 + 64);
  EXPECT_EQ(buf[0], 0x45);
  EXPECT_EQ(buf[9], IPPROTO_ICMP);
  EXPECT_EQ(memcmp(buf + 12, &to.sin_addr, 4), 0);
  EXPECT_EQ(from.sin_addr.s_addr, to.sin_addr.s_addr);
  EXPECT_EQ(buf[20], 0);  // echo reply
  EXPECT_EQ(memcmp(buf + 24, &id, 2), 0);
  EXPECT_EQ(memcmp(buf + 28, req + 8, 56), 0);
  EXPECT_EQ(PlatIcmpReceive(fd, raw, id, buf, 27, &from), -5);
  EXPECT_EQ(PlatIcmpReceive(fd, raw, id, buf, sizeof buf, &from), -3);
  PlatIcmpClose(fd);
}

}  // namespace
