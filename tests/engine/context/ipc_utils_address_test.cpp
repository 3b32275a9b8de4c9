// IPv4, MAC and text helpers, channel names and the local port probe.
#include <gtest/gtest.h>

#include "engine/context/ipc_utils_address.h"

#include <limits.h>
#include <string.h>

#include <string>

#include "engine/device/ipc_channel.h"
#include "platform/plat_socket.h"

namespace {

TEST(Ipv4, TextToInt) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {{"192.168.1.10", 0xC0A8010Au}, {"255.255.255.255", 0xFFFFFFFFu}, {"01.2.3.4", 0x01020304u},
               {"0.0.0.0", 0},           {"256.1.1.1", 0},           {"1.2.3", 0},
               {"1.2.3.4.5", 0},         {"1.2.3.4x", 0},            {" 1.2.3.4", 0},
               {"1..2.3", 0},            {"1234.1.1.1", 0},          {"-1.2.3.4", 0},
               {"", 0},                  {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(IPCUtils::Ipv4TextToInt(c.text), c.value) << (c.text ? c.text : "null");
}

TEST(Ipv4, IntToTextAndBack) {
  char text[IPC_IPV4_TEXT_BYTES];
  // For 0 the way back proves little, since a refused text also gives 0; the exact text is checked
  // separately below.
  for (uint32_t v : {0xC0A8010Au, 0xFFFFFFFFu, 0x7F000001u, 0u}) {
    ASSERT_EQ(IPCUtils::Ipv4IntToText(v, text), 0);
    EXPECT_EQ(IPCUtils::Ipv4TextToInt(text), v) << text;
  }
  ASSERT_EQ(IPCUtils::Ipv4IntToText(0x0A000102u, text), 0);
  EXPECT_STREQ(text, "10.0.1.2");
  EXPECT_EQ(IPCUtils::Ipv4IntToText(1, nullptr), -1);
}

TEST(Mac, TextAndValue) {
  char text[IPC_MAC_TEXT_BYTES];
  // Only the six low bytes count.
  ASSERT_EQ(IPCUtils::MacToText(text, 0x7F0011AABBCCDDLL), 0);
  // The value has a seventh byte, 7F, on top, and it is dropped without an error.
  EXPECT_STREQ(text, "00-11-AA-BB-CC-DD");
  EXPECT_EQ(IPCUtils::MacTextToInt(text), 0x0011AABBCCDDLL);
  // Accepted are six pairs of hex digits in either case, parted by "-" or ":", which may be mixed.
  // Short groups, extra groups, trailing characters and other separators give 0.
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {{"00-11-aa-BB-cc-DD", 0x0011AABBCCDDLL},
               {"00:11-AA:bb-CC:dd", 0x0011AABBCCDDLL},
               {"FF:FF:FF:FF:FF:FF", 0xFFFFFFFFFFFFLL},
               {"00-11-22-33-44", 0},
               {"00-11-22-33-44-55-66", 0},
               {"0-11-22-33-44-55", 0},
               {"000-11-22-33-44-55", 0},
               {"00-11-22-33-44-5", 0},
               {"00-11-22-33-44-55x", 0},
               {"00.11.22.33.44.55", 0},
               {"GG-11-22-33-44-55", 0},
               {"", 0},
               {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(IPCUtils::MacTextToInt(c.text), c.value) << (c.text ? c.text : "null");
  EXPECT_EQ(IPCUtils::MacToText(nullptr, 1), -1);
}

// Looser than the address parsers: leading blanks and trailing characters are tolerated. A number
// too large for 32 bits gives 0 and is not clamped to INT_MAX.
TEST(Text, ToInt) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"42", 42},   {" -7x", -7}, {"2147483647", INT_MAX}, {"99999999999", 0},
               {"abc", 0},   {"", 0},      {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(IPCUtils::TextToInt(c.text), c.value) << (c.text ? c.text : "null");
}

TEST(Text, JoinPathAndMessageFileName) {
  char out[IPC_PATH_TEXT_BYTES];
  ASSERT_EQ(IPCUtils::JoinPath(out, "/data/cache", "a.jpg"), 0);
  EXPECT_STREQ(out, "/data/cache/a.jpg");
  // 509 characters of folder, the slash and one more make 511, which with the terminator fills the
  // 512 bytes exactly.
  std::string folder(IPC_PATH_TEXT_BYTES - 3, 'f');  // folder, "/", one character: 511
  ASSERT_EQ(IPCUtils::JoinPath(out, folder.c_str(), "x"), 0);
  EXPECT_EQ(strlen(out), 511u);
  // One more would be cut, and a cut path names another file.
  EXPECT_EQ(IPCUtils::JoinPath(out, folder.c_str(), "xy"), -1);
  // The path from the call before is gone, so a caller that ignores the result does not use an old
  // one.
  EXPECT_STREQ(out, "");
  EXPECT_EQ(IPCUtils::JoinPath(out, nullptr, "x"), -1);

  ASSERT_EQ(IPCUtils::MessageFileName(1234567890123LL, "clip.mp4", out), 0);
  EXPECT_STREQ(out, "message_1234567890123_clip.mp4");
  ASSERT_EQ(IPCUtils::MessageFileName(-3, "a", out), 0);
  EXPECT_STREQ(out, "message_-3_a");
  // A separator or ".." in the name could lead out of the folder the file is meant for, so such
  // names are refused and the output is emptied.
  for (const char* bad : {"../up.jpg", "a/b.jpg", "a\\b.jpg", "..", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(IPCUtils::MessageFileName(1, bad, out), -1) << (bad ? bad : "null");
    EXPECT_STREQ(out, "");
  }
  // 600 characters do not fit the 512 bytes, and the name is refused rather than cut.
  EXPECT_EQ(IPCUtils::MessageFileName(1, std::string(600, 'n').c_str(), out), -1);
}

TEST(Text, FormatChannelName) {
  char out[IPC_CHANNEL_DISPLAY_NAME_SIZE];
  // The channel index counts from 0 and the shown number from 1, so 15 becomes "Channel 16". The
  // last argument asks for the name; an empty or null name leaves out the dash as well.
  ASSERT_EQ(IPCUtils::FormatChannelName(out, 0, "Lobby", 1), 0);
  EXPECT_STREQ(out, "Channel 1-Lobby");
  ASSERT_EQ(IPCUtils::FormatChannelName(out, 15, "Lobby", 0), 0);
  EXPECT_STREQ(out, "Channel 16");
  ASSERT_EQ(IPCUtils::FormatChannelName(out, 2, "", 1), 0);
  EXPECT_STREQ(out, "Channel 3");
  ASSERT_EQ(IPCUtils::FormatChannelName(out, 2, nullptr, 1), 0);
  EXPECT_STREQ(out, "Channel 3");
  // A name that does not fit is cut before a character it would split.
  std::string name;
  for (int i = 0; i < 60; ++i) name += "\xC3\xA9";  // U+00E9, two bytes each
  ASSERT_EQ(IPCUtils::FormatChannelName(out, 0, name.c_str(), 1), 0);
  size_t n = strlen(out);
  EXPECT_LT(n, sizeof out);
  // 10 + 58 * 2 = 126. An odd length would mean that half a character was left at the end.
  EXPECT_EQ(n, 126u);  // "Channel 1-" is 10 bytes; 58 whole characters follow
  EXPECT_EQ(IPCUtils::FormatChannelName(nullptr, 0, "x", 1), -1);
}

TEST(Keys, AreTheirArguments) {
  EXPECT_EQ(IPCUtils::DeviceIdToKey(0x0011AABBCCDDLL), 0x0011AABBCCDDLL);
  EXPECT_EQ(IPCUtils::MacToKey(-1), -1);
}

// A listener on 127.0.0.1 at a port the system chose; -1 when none.
PlatSocket Listen(uint16_t* port) {
  PlatSocket s = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
  if (s == PLAT_INVALID_SOCKET) return s;
  // The port stays zero, which asks the system to choose one; it is read back from the bound
  // address.
  PlatSockAddr a = {};
  a.family = PLAT_AF_INET;
  const uint8_t loopback[4] = {127, 0, 0, 1};
  memcpy(a.addr, loopback, sizeof loopback);
  PlatSockAddr bound = {};
  // The steps run in this order and stop at the first failure, which closes the socket so that it
  // does not leak. The port is written on success only.
  if (PlatSocketBind(s, &a) != 0 || PlatSocketListen(s, 4) != 0 || PlatSocketGetLocalAddr(s, &bound) != 0) {
    PlatSocketClose(s);
    return PLAT_INVALID_SOCKET;
  }
  *port = bound.port;
  return s;
}

TEST(LocalPort, InUseWhileAListenerHoldsIt) {
  uint16_t port = 0;
  PlatSocket listener = Listen(&port);
  ASSERT_NE(listener, PLAT_INVALID_SOCKET);
  EXPECT_EQ(IPCUtils::IsLocalPortInUse(port), 1);
  EXPECT_EQ(IPCUtils::IsLocalPortInUse(port), 1);  // the probe leaves nothing behind
  PlatSocketClose(listener);
  EXPECT_EQ(IPCUtils::IsLocalPortInUse(port), 0);
  // 0 and values outside the 16-bit range are no ports and count as not in use.
  for (int32_t p : {0, -1, 65536}) EXPECT_EQ(IPCUtils::IsLocalPortInUse(p), 0) << p;
}

}  // namespace
