// The stand-in cloud carries a device request to the stand-in device: the
// maker's router answers its Wi-Fi settings through the cloud's passthrough
// for a signed-in session only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/peers/device_peer.h"
#include "tests/peers/cloud/cloud_curl.h"

namespace {

using namespace cloudtest;

class CloudPeerRelayTest : public CloudPeerFixture {
 protected:
  void SetUp() override {
    router_.AddDevice("router", "router.json");
    ASSERT_TRUE(router_.Start()) << router_.Error();
    cloud_.SetPeer("device", "127.0.0.1", router_.Port("router"));
    CloudPeerFixture::SetUp();
  }
  // The router as the account's device list names it: no organisation, its
  // MAC (02-0A-0B-20-00-00) read as a number.
  Answer Passthrough(const std::string& token, const std::string& inner) {
    return Post(cloud_, cloud_.Url() + std::string(kPath) + "?token=" + token,
                "{\"param\":" + Quoted(inner) + ",\"timeout\":15000}");
  }
  static std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out + "\"";
  }
  static constexpr const char* kPath = "/api/v1/app/vms//devices/2242159575040";
  kit::DevicePeer router_;
};

TEST_F(CloudPeerRelayTest, TheRouterAnswersItsWifiSettingsThroughTheCloud) {
  const std::string token = SignIn();
  Answer a = Passthrough(token, R"({"method":"get","wireless":{"name":["wlan_bs","wlan_host_2g"]}})");
  EXPECT_EQ(Value(a.body, "error_code"), "0") << a.body;
  const std::string inner = Value(a.body, "result");
  EXPECT_EQ(Value(inner, "wireless.wlan_host_2g.ssid"), "home-net");
  EXPECT_EQ(Value(inner, "wireless.wlan_bs.bs_enable"), "1");
  // The device saw it come by the passthrough (the outer request, then the
  // inner one it carried).
  const std::vector<kit::DeviceRequestSeen> seen = router_.RequestsOf("router");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, kPath);
  EXPECT_EQ(seen[1].via, "passthrough");
  EXPECT_EQ(seen[1].parent, seen[0].seq);
}

TEST_F(CloudPeerRelayTest, ASignedOutSessionOrAnUnreachableDeviceIsRefused) {
  EXPECT_EQ(Value(Passthrough("unknown", R"({"method":"get","wireless":{}})").body, "errorCode"), "-20651");
  const std::string token = SignIn();
  router_.Stop();
  EXPECT_EQ(Value(Passthrough(token, R"({"method":"get","wireless":{}})").body, "errorCode"), "-20507");
  EXPECT_TRUE(router_.RequestsOf("router").empty());
}

}  // namespace
