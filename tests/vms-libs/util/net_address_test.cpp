/*
 * Checks conversion between text and binary for IPv4, IPv6, port and MAC values, plus thin socket
 * helpers. Most checks run tables or fixed inputs through one function and compare exact output.
 * Return conventions differ: the text tests give 1 or 0, while the formatters and socket calls
 * give 0 on success and an error code on failure. InetPton has three results: 1 for parsed, 0 for
 * bad text and UTIL_ERR_FAILED for an unknown family.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/net_address.h"

#include <string.h>

#include <string>

#include "platform/plat_result.h"
#include "vms-libs/util/util_result.h"

namespace {

// Takes the eight groups as numbers and lays them out high byte first, as InetNtop expects. The
// size is passed on unchecked to test short buffers, so it must not exceed the 64 bytes of out.
std::string Ntop6(const unsigned (&g)[8], size_t size = 64) {
  uint8_t b[16];
  for (int i = 0; i < 8; ++i) {
    b[2 * i] = static_cast<uint8_t>(g[i] >> 8);
    b[2 * i + 1] = static_cast<uint8_t>(g[i]);
  }
  char out[64];
  const char* r = InetNtop(PLAT_AF_INET6, b, out, size);
  // A null result becomes "(null)", since building a std::string from a null pointer is not
  // allowed.
  return r ? std::string(r) : std::string("(null)");
}

}  // namespace

TEST(NetAddress, IPv4TextTests) {
  struct Case {
    const char* text;
    int ipv4;
    int valid;
    int mask;
  } cases[] = {
      {"1.2.3.255", 1, 1, 0},     {"1.2.3.0", 1, 0, 0},       {"1.2.3.4.5", 0, 0, 0},
      {"1234.1.1.1", 0, 0, 0},    {"1..2.3", 0, 1, 0},        {"255.255.254.0", 1, 0, 1},
      {"255.0.255.0", 1, 0, 0},   {"0.0.0.0", 1, 0, 1},       {"255.255.255.255", 1, 1, 1},
      {"256.1.1.1", 0, 0, 0},     {"1.2.3.4 ", 0, 0, 0},      {"1.2.3", 0, 0, 0},
      {"a.b.c.d", 0, 0, 0},       {"", 0, 0, 0},              {"10.0.0.1x", 0, 0, 0},
      {"-1.2.3.4", 0, 0, 0},      {"192.168.1.1", 1, 1, 0},   {"255.255.255.128", 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.ipv4, IsIPv4Text(c.text)) << c.text;
    EXPECT_EQ(c.valid, IsValidIPv4Address(c.text)) << c.text;
    EXPECT_EQ(c.mask, IsNetmaskText(c.text)) << c.text;
  }
  EXPECT_EQ(0, IsIPv4Text(nullptr));
  EXPECT_EQ(0, IsValidIPv4Address(nullptr));
  EXPECT_EQ(0, IsNetmaskText(nullptr));
}

TEST(NetAddress, PortTests) {
  EXPECT_EQ(1, IsPortText("0"));
  EXPECT_EQ(1, IsPortText("65535"));
  EXPECT_EQ(0, IsPortText("65536"));
  // Too large even for 64 bits, so a parser that let the number overflow could mistake it for a
  // small port.
  EXPECT_EQ(0, IsPortText("99999999999999999999"));
  EXPECT_EQ(0, IsPortText(""));
  EXPECT_EQ(0, IsPortText("80a"));
  EXPECT_EQ(0, IsPortText(nullptr));
  EXPECT_EQ(1, IsPortNumber(65535));
  EXPECT_EQ(0, IsPortNumber(65536));
}

TEST(NetAddress, FormatAndHostOrder) {
  char out[48] = "x";
  // The first part is the top byte: C0, A8, 01, 02 are 192, 168, 1, 2.
  EXPECT_EQ(0, FormatIPv4(0xC0A80102u, out));
  EXPECT_STREQ("192.168.1.2", out);
  // Address 0 is refused, and the text left by the previous call is cleared rather than kept.
  EXPECT_EQ(UTIL_ERR_FAILED, FormatIPv4(0, out));
  EXPECT_STREQ("", out);
  EXPECT_EQ(UTIL_ERR_FAILED, FormatIPv4(1, nullptr));
  EXPECT_EQ(0xC0A80102u, IpTextToHostOrder("192.168.1.2"));
  EXPECT_EQ(0xFFFFFFFFu, IpTextToHostOrder("not an address"));
}

TEST(NetAddress, InetNtopIPv6Forms) {
  // There are two runs of zeros, of 2 and 3 groups, and "::" replaces the longer. A single zero
  // group, as in the fourth case, is written out.
  EXPECT_EQ("1:0:0:1::1", Ntop6({1, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ("::1", Ntop6({0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ("::", Ntop6({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ("1:2:3:4:5:6:0:8", Ntop6({1, 2, 3, 4, 5, 6, 0, 8}));
  EXPECT_EQ("1::4:0:0:7:8", Ntop6({1, 0, 0, 4, 0, 0, 7, 8}));  // first run on a tie
  EXPECT_EQ("fe80::", Ntop6({0xfe80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ("::ffff:1.2.3.4", Ntop6({0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}));
  EXPECT_EQ("::1.2.3.4", Ntop6({0, 0, 0, 0, 0, 0, 0x0102, 0x0304}));
  EXPECT_EQ("(null)", Ntop6({0, 0, 0, 0, 0, 0, 0, 1}, 3));  // "::1" + NUL needs 4
  EXPECT_EQ("::1", Ntop6({0, 0, 0, 0, 0, 0, 0, 1}, 4));
  uint8_t v4[4] = {10, 0, 0, 254};
  char out[16];
  EXPECT_STREQ("10.0.0.254", InetNtop(PLAT_AF_INET, v4, out, sizeof(out)));
  EXPECT_EQ(nullptr, InetNtop(PLAT_AF_INET, v4, out, 10));
  // A family number that is neither of the two supported ones gives null, even with a buffer that
  // is large enough.
  EXPECT_EQ(nullptr, InetNtop(10, v4, out, sizeof(out)));
}

TEST(NetAddress, InetPtonTable) {
  // Expected groups are plain numbers; rows with result 0 leave them empty because the output is
  // not examined. "1::2:3:4:5:6:7:8" fails since its eight groups leave nothing for "::" to stand
  // for.
  struct Case {
    const char* text;
    int result;
    unsigned g[8];
  } cases[] = {
      {"::ffff:1.2.3.4", 1, {0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}},
      {"::1", 1, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"::", 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"1::", 1, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"1:2:3:4:5:6:7:8", 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"FE80::aB:1", 1, {0xfe80, 0, 0, 0, 0, 0, 0xab, 1}},
      {"1:2:3:4:5:6:1.2.3.4", 1, {1, 2, 3, 4, 5, 6, 0x0102, 0x0304}},
      {"1::2::3", 0, {}},
      {"1:2:3:4:5:6:7:8:9", 0, {}},
      {"1:2:3:4:5:6:7", 0, {}},
      {"1::2:3:4:5:6:7:8", 0, {}},
      {"12345::1", 0, {}},
      {"1:", 0, {}},
      {":1::2", 0, {}},
      {".1::", 0, {}},
      {"::1.2.3", 0, {}},
      {"::ffff1.2.3.4", 0, {}},
      {"g::1", 0, {}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    uint8_t b[16];
    ASSERT_EQ(c.result, InetPton(PLAT_AF_INET6, c.text, b)) << c.text;
    if (c.result != 1) continue;
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(c.g[i], (static_cast<unsigned>(b[2 * i]) << 8 | b[2 * i + 1])) << c.text;
  }
  uint8_t b4[4];
  EXPECT_EQ(1, InetPton(PLAT_AF_INET, "192.168.0.9", b4));
  EXPECT_EQ(192, b4[0]);
  EXPECT_EQ(9, b4[3]);
  EXPECT_EQ(0, InetPton(PLAT_AF_INET, "192.168.0.9.", b4));
  // An unsupported family is an error, distinct from the 0 that malformed text gives.
  EXPECT_EQ(UTIL_ERR_FAILED, InetPton(10, "::1", b4));
}

TEST(NetAddress, IpVersionAndIPv6Text) {
  int v = 0;
  EXPECT_EQ(1, GetIpVersion("10.1.1.1", &v));
  // The versions are numbered 1 for IPv4 and 2 for IPv6, not 4 and 6.
  EXPECT_EQ(1, v);
  EXPECT_EQ(1, GetIpVersion("fe80::1", &v));
  EXPECT_EQ(2, v);
  // A marker value shows that a host name leaves the output untouched.
  v = 9;
  EXPECT_EQ(0, GetIpVersion("camera.local", &v));
  EXPECT_EQ(9, v);
  EXPECT_EQ(1, IsIPv6Text("::ffff:1.2.3.4"));
  EXPECT_EQ(0, IsIPv6Text("1.2.3.4"));
}

TEST(NetAddress, MacText) {
  // Upper and lower case digits and both separators may be mixed. The first pair lands in the
  // highest of the six bytes.
  EXPECT_EQ(0x001A2B3C4D5EULL, ParseMac("00-1A-2b:3C-4d-5E"));
  EXPECT_EQ(0x001A2B3C4D5EULL, ParseMacText("00:1a:2b:3c:4d:5e"));
  const char* bad[] = {"00-1A-2B-3C-4D", "00-1A-2B-3C-4D-5E-", "0-1A-2B-3C-4D-5E",
                       "00-1A-2B-3C-4D-5G", "00.1A.2B.3C.4D.5E", "", nullptr};
  // Failure is reported as 0, which is also the number of an all-zero address.
  for (const char* t : bad) EXPECT_EQ(0u, ParseMac(t)) << (t ? t : "null");
  // Six pairs and five separators take 17 characters, plus the terminator.
  char out[18];
  EXPECT_EQ(0, FormatMac(0x001A2B3C4D5EULL, '-', out));
  EXPECT_STREQ("00-1A-2B-3C-4D-5E", out);
  EXPECT_EQ(0, FormatMac(0xFFEEDDCCBBAAULL, ':', out));
  EXPECT_STREQ("FF:EE:DD:CC:BB:AA", out);
}

TEST(NetAddress, SocketHelpers) {
  EXPECT_EQ(0, InitWinsock());
  // 10035 is Winsock's WSAEWOULDBLOCK and 10054 its WSAECONNRESET; 108 is accepted as would-block
  // too.
  EXPECT_EQ(1, IsSocketWouldBlock(10035));
  EXPECT_EQ(1, IsSocketWouldBlock(108));
  EXPECT_EQ(0, IsSocketWouldBlock(10054));

  PlatSocket pair[2];
  ASSERT_EQ(0, MakeSocketPair(PLAT_AF_INET, PLAT_SOCK_STREAM, 0, pair));
  ASSERT_EQ(3, PlatSocketSend(pair[0], "abc", 3));
  char buf[8];
  ASSERT_EQ(3, PlatSocketRecv(pair[1], buf, sizeof(buf)));
  EXPECT_EQ(0, memcmp(buf, "abc", 3));
  // This must succeed before the next receive: the pair is empty by now, and a blocking socket
  // would hang the test.
  ASSERT_EQ(0, SetSocketNonBlocking(pair[1], 1));
  EXPECT_EQ(PLAT_ERR_FAILED, PlatSocketRecv(pair[1], buf, sizeof(buf)));
  // The error is read straight after the failed receive, before another socket call can replace
  // it.
  EXPECT_EQ(1, IsSocketWouldBlock(GetSocketError()));
  EXPECT_EQ(0, CloseSocket(pair[0]));
  EXPECT_EQ(0, CloseSocket(pair[1]));

  // Refused arguments also set the socket error: an unsupported family or protocol gives
  // PLAT_WSAEAFNOSUPPORT, a null output array PLAT_WSAEINVAL.
  EXPECT_EQ(UTIL_ERR_FAILED, MakeSocketPair(PLAT_AF_INET6, PLAT_SOCK_STREAM, 0, pair));
  EXPECT_EQ(PLAT_WSAEAFNOSUPPORT, GetSocketError());
  EXPECT_EQ(UTIL_ERR_FAILED, MakeSocketPair(PLAT_AF_INET, PLAT_SOCK_STREAM, 6, pair));
  EXPECT_EQ(PLAT_WSAEAFNOSUPPORT, GetSocketError());
  EXPECT_EQ(UTIL_ERR_FAILED, MakeSocketPair(PLAT_AF_INET, PLAT_SOCK_STREAM, 0, nullptr));
  EXPECT_EQ(PLAT_WSAEINVAL, GetSocketError());
}

TEST(NetAddress, LocalAddressesSkipLoopback) {
  char ips[16][48];
  char names[16][64];
  int n = GetLocalIPv4Addresses(ips, names, 16);
  // Zero is allowed, since a machine may have no address besides loopback.
  ASSERT_GE(n, 0);
  ASSERT_LE(n, 16);
  for (int i = 0; i < n; ++i) {
    EXPECT_STRNE("127.0.0.1", ips[i]);
    EXPECT_EQ(1, IsIPv4Text(ips[i])) << ips[i];
    EXPECT_GT(strlen(names[i]), 0u);
  }
  // With room for no entries the count is 0 and the names array may be null.
  EXPECT_EQ(0, GetLocalIPv4Addresses(ips, nullptr, 0));
}
