// The stand-in cloud's service address "wifi" names the stand-in Wi-Fi test
// server a test started, and a measurement there carries the session token
// the cloud gave; without a server the row keeps the default host and port.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "tests/kit/peers/wifi_peer.h"
#include "tests/peers/cloud/cloud_curl.h"
#include "tests/peers/wifi/wifi_client.h"

namespace {

using namespace cloudtest;

class WifiCloudRowTest : public CloudPeerFixture {
 protected:
  // Asks the cloud for service addresses with a "requestUrl" call. The answer's shape depends on
  // the type: "all" holds the row under result.wifi, while a single type such as "wifi" holds it
  // under result.url.
  std::string WifiRow(const std::string& token, const std::string& type) {
    Answer a = Post(cloud_, cloud_.Url() + "/ipcservice/?token=" + token,
                    Classic("requestUrl", "{\"type\":\"" + type + "\"}"));
    EXPECT_EQ(Value(a.body, "error_code"), "0");
    return Value(a.body, type == "all" ? "result.wifi" : "result.url");
  }
};

TEST_F(WifiCloudRowTest, WithoutAServerTheRowKeepsTheDefaultHostAndPort) {
  const std::string token = SignIn();
  EXPECT_EQ(WifiRow(token, "wifi"), "ssl://wifi.cloud.test:8085");
  EXPECT_EQ(WifiRow(token, "all"), "ssl://wifi.cloud.test:8085");
}

TEST_F(WifiCloudRowTest, TheRowNamesTheServerThatMeasuresWithTheSessionToken) {
  kit::WifiPeer wifi;
  wifi.SetIntervalMs(100);
  ASSERT_TRUE(wifi.Start()) << wifi.Error();
  // The cloud is stopped while its peer is set and then started again. Signing in comes after the
  // restart, so the token belongs to the cloud that answers the rows below.
  cloud_.Stop();
  cloud_.SetPeer("wifi", kit::WifiPeer::kHostName, wifi.Port());
  ASSERT_TRUE(cloud_.Start()) << cloud_.Error();
  const std::string token = SignIn();
  const std::string row = WifiRow(token, "all");
  EXPECT_EQ(row, wifi.Address());
  EXPECT_EQ(WifiRow(token, "wifi"), row);

  // The port is whatever follows this prefix, so the prefix is asserted before atoi reads past it;
  // "8085" after the colon would give 8085.
  const std::string prefix = std::string("ssl://") + kit::WifiPeer::kHostName + ":";
  ASSERT_EQ(row.compare(0, prefix.size(), prefix), 0);
  {
    // The inner block destroys the client before the wait for the measurement's end.
    wifitest::WifiClient client(atoi(row.c_str() + prefix.size()), wifi.CaPem());
    ASSERT_TRUE(client.Connected());
    // Mode 2 is the upload and 1 is the seconds asked.
    ASSERT_TRUE(client.Write(token + ":2:1\n"));
    // Starts at a value other than the expected 0.
    int status = -100;
    ASSERT_TRUE(client.Status(&status));
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(client.Upload(4096, 10, 5000).empty());
  }
  ASSERT_TRUE(wifi.WaitForEnded(1));
  // The record holds a hash of the token, so the hashes are compared.
  EXPECT_EQ(wifi.Measurements().at(0).tokenSha256, kit::WifiPeer::Sha256Hex(token));
}

}  // namespace
