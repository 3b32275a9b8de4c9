/*
 * Exercises ICMPClient in two ways: packet building and reply matching on plain buffers, and whole
 * pings to the loopback address over a real socket. Ping is a step function that is called
 * repeatedly, giving -3 while work is pending, 0 when the requested count is done and -1 on error.
 * Tests read the client's public state between steps: pingState 2 means a request is waiting for
 * its reply, and 3 that it has been counted. Socket tests skip themselves where the system permits
 * no ICMP socket, and the time-out tests replace the clock so that delays are exact.
 */
#include <gtest/gtest.h>

#include "vms-libs/runtime/icmp_client.h"

#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/plat_clock.h"
#include "platform/plat_icmp.h"

namespace {

bool IcmpAvailable() {
  int raw;
  int fd = PlatIcmpOpen(&raw);
  if (fd < 0) return false;
  PlatIcmpClose(fd);
  return true;
}

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in
// the test body; inside a helper it would only leave the helper.
#define REQUIRE_ICMP()                                                                         \
  if (!IcmpAvailable())                                                                        \
  GTEST_SKIP() << "no raw ICMP socket and ping sockets not permitted (net.ipv4.ping_group_range)"

// Steps until the client reaches a state (or the step gives a result).
int StepUntil(ICMPClient& c, int state, int count = 1, int timeout = 1000, int interval = 0) {
  for (int i = 0; i < 20000; ++i) {
    // The state is checked before stepping, so that no extra Ping runs after the wanted state is
    // reached; it could already consume the reply. Here -3 means the state was reached, while -100
    // means the steps ran out.
    if (c.pingState == state) return -3;
    int rc = c.Ping(count, timeout, interval);
    if (rc != -3) return rc;
    usleep(100);
  }
  return -100;
}

class ICMPClientTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves a test early, so the manual clock is switched off here too and not only
  // at the end of a test.
  void TearDown() override { PlatClockSetManual(0); }
};

TEST_F(ICMPClientTest, ChecksumFollowsRfc1071) {
  // The words 0001, F203, F4F5 and F6F7 add up to 2DDF0; folding the carry gives DDF2, whose
  // complement is 220D. Copying the result into bytes checks its order in memory, whatever the
  // host's byte order.
  const uint8_t rfc[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
  uint16_t sum = ICMPClient::InternetChecksum(rfc, sizeof rfc);
  uint8_t bytes[2];
  memcpy(bytes, &sum, 2);
  EXPECT_EQ(bytes[0], 0x22);  // 0x220D in network order
  EXPECT_EQ(bytes[1], 0x0D);
  // An odd last byte counts as the high half of a word padded with zero: 0102 + 0300 = 0402, then
  // complemented.
  const uint8_t odd[] = {0x01, 0x02, 0x03};
  uint16_t oddSum = ICMPClient::InternetChecksum(odd, 3);
  memcpy(bytes, &oddSum, 2);
  EXPECT_EQ(bytes[0], (uint8_t)~0x04);
  EXPECT_EQ(bytes[1], (uint8_t)~0x02);

  ICMPClient c;
  c.BuildEchoRequest(c.request, 64, 0);
  EXPECT_EQ(c.request[0], 8);
  EXPECT_EQ(c.request[1], 0);
  for (int i = 8; i < 64; ++i) ASSERT_EQ(c.request[i], 0x5A);
  // The whole request, checksum included, sums to 0xFFFF.
  EXPECT_EQ(ICMPClient::InternetChecksum(c.request, 64), 0);
  c.request[9] = 0;
  // Building again into a used buffer must not carry the old checksum into the new sum, or the
  // packet would no longer verify as zero.
  c.BuildEchoRequest(c.request, 64, 1);
  EXPECT_EQ(ICMPClient::InternetChecksum(c.request, 64), 0);
}

TEST_F(ICMPClientTest, SequenceGrowsByOneTwoThreeAndIdIsThePid) {
  ICMPClient c;
  uint32_t pid = (uint32_t)getpid();
  // The increments 1, 2 and 3 accumulate to 1, 3 and 6 above the pid. Only the low 16 bits are
  // sent, so a pid of 70000 gives 70001 % 65536 = 4465 first.
  const uint32_t steps[] = {1, 3, 6};
  for (uint32_t s : steps) {
    c.BuildEchoRequest(c.request, 64, 0);
    uint32_t seq = (uint32_t)(c.request[6] << 8 | c.request[7]);
    EXPECT_EQ(seq, (pid + s) % 65536u);
    uint16_t id;
    memcpy(&id, c.request + 4, 2);
    EXPECT_EQ(id, (uint16_t)pid);
  }
}

TEST_F(ICMPClientTest, AverageOfRecordedDelays) {
  ICMPClient c;
  c.RecordDelay(10);
  c.RecordDelay(20);
  c.RecordDelay(30);
  EXPECT_EQ(c.GetAverageDelay(), 20);
  EXPECT_EQ(c.pingsDone, 3);
}

TEST_F(ICMPClientTest, ReplyTest) {
  ICMPClient c;
  ASSERT_EQ(c.SetTarget("127.0.0.1"), 0);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  // No Ping runs in this test, so the address the reply is compared with is filled in by hand.
  c.targetAddress.family = PLAT_AF_INET;
  memcpy(c.targetAddress.addr, loopback, 4);
  c.BuildEchoRequest(c.request, 64, 0);
  // 0x45 is IPv4 with a header of five 32-bit words, so the 84 bytes are a 20-byte header and the
  // 64-byte echo. The source address sits at offset 12.
  uint8_t good[84] = {0x45};
  memcpy(good + 12, c.targetAddress.addr, 4);
  memcpy(good + 20, c.request, 64);
  // The checksum still belongs to the request after this change, and the reply is accepted all the
  // same: matching does not depend on it.
  good[20] = 0;  // echo reply
  EXPECT_EQ(c.IsEchoReply(good, 84, 0), 0);
  // 28 bytes is the shortest reply that can match, the IP header plus the 8-byte ICMP header; one
  // byte less is refused.
  EXPECT_EQ(c.IsEchoReply(good, 28, 0), 0);
  EXPECT_EQ(c.IsEchoReply(good, 27, 0), -1);
  EXPECT_EQ(c.IsEchoReply(good, 84, 1), -1);
  struct Change {
    int offset;
    uint8_t value;
  } changes[] = {{20, 8}, {15, 2}, {24, (uint8_t)(good[24] + 1)}, {27, (uint8_t)(good[27] + 1)}};
  for (const auto& ch : changes) {
    uint8_t bad[84];
    memcpy(bad, good, sizeof bad);
    bad[ch.offset] = ch.value;
    EXPECT_EQ(c.IsEchoReply(bad, 84, 0), -1) << "offset " << ch.offset;
  }
}

TEST_F(ICMPClientTest, SetTargetKinds) {
  ICMPClient c;
  EXPECT_EQ(c.SetTarget(""), -1);
  EXPECT_EQ(c.SetTarget(nullptr), -1);
  ASSERT_EQ(c.SetTarget("127.0.0.1"), 0);
  EXPECT_EQ(c.targetState, 2);
  EXPECT_STREQ(c.ip, "127.0.0.1");
  EXPECT_EQ(c.ipVersion, 1);
  // A name only reaches state 1, as it still has to be resolved. The scheme is stripped, and the
  // address of the previous target must not survive.
  ASSERT_EQ(c.SetTarget("https://localhost"), 0);
  EXPECT_EQ(c.targetState, 1);
  EXPECT_STREQ(c.host, "localhost");
  EXPECT_STREQ(c.ip, "");
  EXPECT_EQ(c.SetTarget(std::string(64, 'h').c_str()), -1);
  ICMPClient none;
  EXPECT_EQ(none.Ping(1, 1000, 0), -1);  // no target
}

TEST_F(ICMPClientTest, PingsLoopbackWithAnAverageRoundTime) {
  REQUIRE_ICMP();
  ICMPClient c;
  ASSERT_EQ(c.SetTarget("127.0.0.1"), 0);
  int rc = -3;
  for (int i = 0; i < 50000 && rc == -3; ++i) {
    rc = c.Ping(3, 1000, 1);
    if (rc == -3) usleep(100);
  }
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(c.pingsDone, 3);
  EXPECT_GE(c.GetAverageDelay(), 0);
  EXPECT_LT(c.GetAverageDelay(), 1000);  // answered, not timed out
  EXPECT_EQ(c.Ping(3, 1000, 1), 0);     // and stays done
  c.Close();
  EXPECT_EQ(c.pingsDone, 0);
  EXPECT_EQ(c.GetAverageDelay(), 0);
}

TEST_F(ICMPClientTest, CountZeroIsDoneOnceTheSocketIsOpen) {
  REQUIRE_ICMP();
  ICMPClient c;
  ASSERT_EQ(c.SetTarget("127.0.0.1"), 0);
  // The count is not looked at until the socket is open, so even zero pings take one pending step.
  EXPECT_EQ(c.Ping(0, 1000, 0), -3);
  EXPECT_EQ(c.Ping(0, 1000, 0), 0);
}

// The kernel answers the real request; the client must not take that
// answer once the request it waits for is another one.
TEST_F(ICMPClientTest, MismatchedReplyIsIgnoredAndTheRequestTimesOut) {
  REQUIRE_ICMP();
  struct Case {
    const char* what;
    int timeoutGiven;
    int waitMs;
  } cases[] = {
      {"sequence", 1000, 1001},
      {"identifier", 1000, 1001},
      {"sequence, no time-out given", 0, ICMPClient::kDefaultReplyTimeoutMs + 1},
  };
  for (const auto& k : cases) {
    // With the manual clock only PlatClockAdvanceMs moves time, so the sleeps below cannot bring
    // on the time-out.
    PlatClockSetManual(1);
    ICMPClient c;
    ASSERT_EQ(c.SetTarget("127.0.0.1"), 0);
    ASSERT_EQ(StepUntil(c, 2, 1, k.timeoutGiven), -3) << k.what;
    bool idCase = std::string(k.what) == "identifier";
    // A datagram socket's kernel matches the identifier itself.
    if (idCase && !c.rawSocket) continue;
    // The request has already been sent; what changes is the client's own record of it, so the
    // genuine answer no longer matches.
    if (idCase)
      c.identifier ^= 0x5555;
    else
      c.request[7] ^= 0xFF;
    for (int i = 0; i < 50; ++i) {  // let the real reply arrive and be refused
      EXPECT_EQ(c.Ping(1, k.timeoutGiven, 0), -3);
      usleep(1000);
    }
    EXPECT_EQ(c.pingState, 2) << k.what;
    EXPECT_EQ(c.pingsDone, 0) << k.what;
    // At exactly 1000 ms the client still waits, and at 1001 it gives up: the time-out must be
    // exceeded, not just reached.
    PlatClockAdvanceMs((uint64_t)k.waitMs - 1);
    EXPECT_EQ(c.Ping(1, k.timeoutGiven, 0), -3);
    EXPECT_EQ(c.pingState, 2) << k.what;
    PlatClockAdvanceMs(1);
    EXPECT_EQ(c.Ping(1, k.timeoutGiven, 0), -3);
    EXPECT_EQ(c.pingState, 3) << k.what;
    // A timed-out request counts as a finished ping, with the time waited as its delay.
    EXPECT_EQ(c.pingsDone, 1);
    EXPECT_EQ(c.GetAverageDelay(), k.waitMs) << k.what;  // just over the time-out
    PlatClockAdvanceMs(1);
    EXPECT_EQ(c.Ping(1, k.timeoutGiven, 0), -3);
    EXPECT_EQ(c.Ping(1, k.timeoutGiven, 0), 0);
    PlatClockSetManual(0);
  }
}

TEST_F(ICMPClientTest, AnsweredRequestIsCountedOnce) {
  REQUIRE_ICMP();
  PlatClockSetManual(1);
  ICMPClient c;
  ASSERT_EQ(c.SetTarget("127.0.0.1"), 0);
  ASSERT_EQ(StepUntil(c, 2, 1, 1000), -3);
  usleep(20000);  // the reply is waiting in the socket
  // Received after the time-out has passed: counted by its reply only.
  PlatClockAdvanceMs(1500);
  // If the time-out were handled as well as the reply, pingsDone would be 2. The delay is exactly
  // the 1500 ms the clock was advanced by.
  for (int i = 0; i < 100 && c.pingState == 2; ++i) {
    c.Ping(1, 1000, 0);
    usleep(1000);
  }
  EXPECT_EQ(c.pingsDone, 1);
  EXPECT_EQ(c.GetAverageDelay(), 1500);
}

TEST_F(ICMPClientTest, HostNameIsResolvedFirst) {
  REQUIRE_ICMP();
  ICMPClient c;
  ASSERT_EQ(c.SetTarget("localhost"), 0);
  int rc = -3;
  for (int i = 0; i < 50000 && rc == -3; ++i) {
    rc = c.Ping(1, 1000, 0);
    if (rc == -3) usleep(100);
  }
  // On some systems localhost resolves to an IPv6 address first, so the test is skipped before the
  // result is judged.
  if (std::string(c.ip) != "127.0.0.1") GTEST_SKIP() << "localhost is " << c.ip;
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(c.targetState, 2);
  EXPECT_EQ(c.pingsDone, 1);
  EXPECT_LT(c.GetAverageDelay(), 1000);
}

}  // namespace
