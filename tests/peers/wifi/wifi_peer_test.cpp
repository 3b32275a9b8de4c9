// The stand-in Wi-Fi test server against a plain TLS client: the request
// line and its status, an upload whose speed comes back line by line, the
// record (never the token), and a certificate a careful client refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/kit/peers/whole_file.h"
#include "tests/kit/peers/wifi_peer.h"
#include "tests/peers/wifi/wifi_client.h"

namespace {

using wifitest::Clock;
using wifitest::WifiClient;

constexpr char kToken[] = "tok-3f9a-account";

struct Refusal {
  const char* name;
  std::string line;
  int status;  // answered
};

TEST(WifiPeerTest, RequestLinesItRefuses) {
  kit::WifiPeer wifi;
  wifi.SetAcceptedTokens({kToken});
  ASSERT_TRUE(wifi.Start()) << wifi.Error();
  const std::vector<Refusal> cases = {
      {"unreadable line", "no separators\n", -1},
      {"seconds not a number", std::string(kToken) + ":2:soon\n", -1},
      {"token it does not take", "tok-other:2:7\n", -2},
      {"empty token", ":2:7\n", -2},
      {"mode other than the upload", std::string(kToken) + ":1:7\n", -3},
      {"line longer than its room", std::string(600, 'a') + ":2:7\n", -1},
  };
  size_t n = 0;
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    {
      WifiClient client(wifi.Port(), wifi.CaPem());
      ASSERT_TRUE(client.Connected());
      ASSERT_TRUE(client.Write(c.line));
      int status = 0;
      ASSERT_TRUE(client.Status(&status));
      EXPECT_EQ(c.status, status);
      EXPECT_FALSE(client.Pump(5000));  // then it closes
    }
    ASSERT_TRUE(wifi.WaitForEnded(++n));
    EXPECT_EQ("refused", wifi.Measurements().back().ended);
    EXPECT_EQ(c.status, wifi.Measurements().back().status);
  }
}

TEST(WifiPeerTest, ReportsTheUploadSpeedLineByLineForTheSecondsAsked) {
  kit::WifiPeer wifi;
  wifi.SetAcceptedTokens({kToken});
  wifi.SetIntervalMs(200);
  ASSERT_TRUE(wifi.Start()) << wifi.Error();
  WifiClient client(wifi.Port(), wifi.CaPem());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.Write(std::string(kToken) + ":2:2\n"));
  int status = -100;
  ASSERT_TRUE(client.Status(&status));
  EXPECT_EQ(0, status);
  const auto start = Clock::now();
  // 20000 bytes every 20 ms: about a million bytes a second.
  std::vector<long long> speeds = client.Upload(20000, 20, 10000);
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(ms, 1800);  // it measured for the two seconds asked, then closed
  EXPECT_LT(ms, 8000);
  ASSERT_TRUE(wifi.WaitForEnded(1));
  const kit::WifiMeasurement m = wifi.Measurements().at(0);
  EXPECT_EQ("duration", m.ended);
  EXPECT_EQ(2, m.mode);
  EXPECT_EQ(2, m.seconds);
  EXPECT_EQ(kit::WifiPeer::kHostName, m.sni);
  EXPECT_EQ(1, m.tokenKnown);
  EXPECT_EQ(static_cast<int>(sizeof(kToken) - 1), m.tokenLength);
  EXPECT_EQ(kit::WifiPeer::Sha256Hex(kToken), m.tokenSha256);
  EXPECT_EQ(m.speeds, speeds);  // what it sent is what it recorded
  ASSERT_GE(speeds.size(), 5u);
  long long most = 0;
  for (long long s : speeds) most = s > most ? s : most;
  // Bytes per second: a window of the upload reads far above its bytes per
  // window (at most 20000 * 10 in 200 ms) and no higher than all it got
  // in one second.
  EXPECT_GT(most, 200000);
  EXPECT_LE(most, m.bytes * 5 + 1);
  // The record never holds the token.
  std::string record;
  ASSERT_TRUE(kit::ReadWholeFile(wifi.Dir() + "/requests.jsonl", &record));
  EXPECT_EQ(std::string::npos, record.find(kToken));
}

TEST(WifiPeerTest, ASilentServerAndAClientThatLeavesEarly) {
  struct Case {
    const char* name;
    bool silent;
    bool stopEarly;
    const char* ended;
    bool lines;
  } cases[] = {
      {"silent server", true, false, "duration", false},
      {"client leaves after the first line", false, true, "client", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::WifiPeer wifi;
    wifi.SetIntervalMs(100);
    wifi.SetSilent(c.silent);
    ASSERT_TRUE(wifi.Start()) << wifi.Error();
    {
      WifiClient client(wifi.Port(), wifi.CaPem());
      ASSERT_TRUE(client.Connected());
      ASSERT_TRUE(client.Write(std::string(kToken) + ":2:1\n"));
      int status = -100;
      ASSERT_TRUE(client.Status(&status));
      EXPECT_EQ(0, status);  // no token list: any token is taken
      EXPECT_EQ(c.lines, !client.Upload(1000, 10, 5000, c.stopEarly).empty());
    }
    ASSERT_TRUE(wifi.WaitForEnded(1));
    EXPECT_EQ(c.ended, wifi.Measurements().at(0).ended);
    EXPECT_EQ(-1, wifi.Measurements().at(0).tokenKnown);
  }
}

TEST(WifiPeerTest, AServerThatRefusesAndACertificateOfAnotherAuthority) {
  kit::WifiPeer refusing;
  refusing.SetStatus(-7);
  ASSERT_TRUE(refusing.Start()) << refusing.Error();
  WifiClient client(refusing.Port(), refusing.CaPem());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.Write(std::string(kToken) + ":2:5\n"));
  int status = 0;
  ASSERT_TRUE(client.Status(&status));
  EXPECT_EQ(-7, status);

  kit::WifiPeer stranger;
  stranger.UseUnknownCa(true);
  ASSERT_TRUE(stranger.Start()) << stranger.Error();
  WifiClient careful(stranger.Port(), stranger.CaPem());
  EXPECT_FALSE(careful.Connected());  // so no token is ever written to it
}

}  // namespace
