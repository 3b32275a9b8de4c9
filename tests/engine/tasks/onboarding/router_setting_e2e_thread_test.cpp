// orvex-test-label: tsan
// The router-settings fetch end to end through the started app context
// against the stand-in cloud and, through the cloud's device passthrough,
// the stand-in device's router of the maker: the router found by the
// camera's router MAC in the account's two pages of routers (or up to three
// above it), its function section (or the newer one), its host networks,
// and the network name and key the onboarding context then holds.
//
// Nothing names the router's request object by hand: the fetch names it by
// the router's cloud device id and, for the cloud's passthrough path, by its
// MAC read as a number with no organisation, as the account's device list
// names a device; the stand-in router answers by that number.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/kit/peers/test_pki.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

const char kRouterUser[] = "router@cloud.test";
const char kRouterPassword[] = "Router-pass-6";
// The maker's router of the account ("...0401").
const char kRouterMac[] = "02-0A-0B-20-00-00";
const char kRouterCloudId[] = "8000000000000000000000000000000000000401";
// 02-0A-0B-20-00-00 read as a number.
const char kRouterPassthroughPath[] = "/api/v1/app/vms//devices/2242159575040";

class RouterSettingEndToEnd : public loginkit::CloudRoadTest {
 protected:
  // The router variant served (a shared fixture file). Nothing names the
  // router's request object here: the fetch finds the router in the
  // account's list and names it itself.
  void Serve(const char* variant) {
    device.AddDevice("router", variant);
    ASSERT_TRUE(device.Start()) << device.Error();
    // The trust of this test alone, whatever an earlier suite's contexts
    // registered.
    SslContextRegistry::Instance()->ResetForTest();
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
    cloud.SetPeer("device", "127.0.0.1", device.Port("router"));
    ASSERT_TRUE(cloud.Start()) << cloud.Error();
    StartEngine();
    ASSERT_EQ(0, Login(kRouterUser, kRouterPassword, 0).iParam0);
    ASSERT_NE(nullptr, ctx->GetOnboardContext());
    ASSERT_EQ(nullptr, ctx->GetOnboardContext()->GetRouterComm());
  }
  void SetUp() override {}
  void TearDown() override {
    CloudRoadTest::TearDown();
    device.Stop();
  }
  // The fetch's one result, the onboarding context's texts after it.
  struct Fetched {
    int32_t result;
    std::string ssid;
    std::string key;
    size_t messages;
  };
  Fetched Fetch(const char* mac, const char* expected) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->AppReqFetchConnectedQzRouterSetting(&id, mac, expected));
    QZMESSAGE m = FinalOf(id);
    Fetched f{m.iParam0, "", "", 0};
    IPCONBOARDCONTEXT* onboard = ctx->GetOnboardContext();
    char ssid[IPC_ONBOARD_SSID_BYTES] = {};
    char key[IPC_ONBOARD_KEY_BYTES] = {};
    if (onboard != nullptr) onboard->GetWifiTexts(ssid, key);
    f.ssid = ssid;
    f.key = key;
    f.messages = MessagesOf(id).size();
    return f;
  }
  // The router's requests that the cloud carried to it holding what.
  size_t DeviceAsked(const char* what) {
    size_t n = 0;
    for (const kit::DeviceRequestSeen& r : device.RequestsOf("router")) {
      if (r.via == "passthrough" && r.body.find(what) != std::string::npos) ++n;
    }
    return n;
  }

  kit::DevicePeer device;
};

TEST_F(RouterSettingEndToEnd, TheBandSteeringNetworkOfTheRouterFoundOverTwoPagesIsStored) {
  Serve("router.json");
  Fetched f = Fetch(kRouterMac, "home-net");
  EXPECT_EQ(IPC_OK, f.result);
  EXPECT_EQ("home-net", f.ssid);
  EXPECT_EQ("Home-key-2026", f.key);
  EXPECT_EQ(1u, f.messages);
  // 22 routers in pages of 20, of both router types.
  std::vector<kit::CloudRequest> pages = RequestsOf("getDeviceListByPage");
  ASSERT_EQ(2u, pages.size());
  EXPECT_NE(std::string::npos, pages[0].body.find("\"WIRELESSROUTER\"")) << pages[0].body;
  EXPECT_NE(std::string::npos, pages[0].body.find("\"SMARTROUTER\"")) << pages[0].body;
  EXPECT_EQ(std::string(kRouterCloudId), ctx->GetOnboardContext()->GetRouterDeviceId());
  // The cloud was asked to carry them to the router by its MAC read as a
  // number, with no organisation: the list gives none.
  size_t carried = 0;
  for (const kit::CloudRequest& r : cloud.Requests()) {
    if (r.path.find("/devices/") == std::string::npos) continue;
    EXPECT_EQ(std::string(kRouterPassthroughPath), r.path);
    ++carried;
  }
  EXPECT_EQ(2u, carried);
  EXPECT_EQ(0u, DeviceAsked("new_module_spec"));
  EXPECT_EQ(1u, DeviceAsked("wlan_host_2g"));
}

struct MacCase {
  const char* mac;
  int32_t result;
};

TEST_F(RouterSettingEndToEnd, ARouterMacUpToThreeAboveTheListedOneMatchesAndFourAboveDoesNot) {
  Serve("router.json");
  const MacCase cases[] = {
      {"02-0A-0B-20-00-01", IPC_OK},
      {"02-0A-0B-20-00-03", IPC_OK},
      {"02-0A-0B-20-00-04", IPC_ERR_NO_DEVICE},
      {"02-0A-0B-1F-FF-FF", IPC_ERR_NO_DEVICE},
  };
  for (const MacCase& c : cases) {
    Fetched f = Fetch(c.mac, "home-net");
    EXPECT_EQ(c.result, f.result) << c.mac;
    EXPECT_EQ(1u, f.messages) << c.mac;
  }
}

struct NetworkCase {
  const char* variant;
  const char* expected;
  int32_t result;
  const char* ssid;
  const char* key;
};

class RouterNetworkEndToEnd : public RouterSettingEndToEnd, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(RouterNetworkEndToEnd, TheNetworkTheRouterGivesIsWhatTheContextHolds) {
  const NetworkCase& c = GetParam();
  Serve(c.variant);
  Fetched f = Fetch(kRouterMac, c.expected);
  EXPECT_EQ(c.result, f.result);
  EXPECT_EQ(c.ssid, f.ssid);
  EXPECT_EQ(c.key, f.key);
  EXPECT_EQ(1u, f.messages);
}

const NetworkCase kNetworkCases[] = {
    // Band steering on, but another network than the expected one, while
    // its 2.4 GHz network is on.
    {"router.json", "other-net", IPC_ERR, "", ""},
    // An open 2.4 GHz network: its name, no key.
    {"router-open.json", "cafe-open", IPC_OK, "cafe-open", ""},
    // A router with no 5 GHz radio and no band steering.
    {"router-2g.json", "flat-2g", IPC_OK, "flat-2g", "Flat-key-24"},
    // No network on: nothing stored.
    {"router-off.json", "home-net", IPC_ERR, "", ""},
    // Only the newer capability section answers.
    {"router-newer-caps.json", "home-net", IPC_OK, "home-net", "Home-key-2026"},
};

INSTANTIATE_TEST_SUITE_P(Variants, RouterNetworkEndToEnd, ::testing::ValuesIn(kNetworkCases));

TEST_F(RouterSettingEndToEnd, ANetworkNameLongerThanThirtyTwoIsRefused) {
  Serve("router.json");
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT,
            ctx->AppReqFetchConnectedQzRouterSetting(&id, kRouterMac, "123456789012345678901234567890123"));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->AppReqFetchConnectedQzRouterSetting(&id, nullptr, "home-net"));
}

}  // namespace

