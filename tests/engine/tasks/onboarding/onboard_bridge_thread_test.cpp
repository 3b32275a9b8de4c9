// orvex-test-label: tsan
// A wireless bridge's onboarding end to end against the stand-in bridge and
// its far unit: the login held to the bridge version, the antenna scan
// (motor list, then fresh lists at least 3 s apart until the scan's wait is
// over, or at once on an empty one), the link to a chosen access point
// with the partner search to success, to a search that never ends and to
// one that fails, and the handler requests (WAN status, scan stop, name,
// link distance), each with its result and what the bridge received.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/onboarding/onboard_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const char kOnbBridgePassword[] = "Bridge-pass-1";

#define ONB_FAR_SCAN_ROW(list, n, ssid, mac, rssi)                                                          \
  "{\"" list "_" #n "\": {\"ssid\": \"" ssid "\", \"bssid\": \"" mac "\", \"encryption\": \"1\"," \
  " \"rssi\": \"" rssi "\", \"snr\": \"20\", \"noise\": \"-95\", \"signal\": \"50\","             \
  " \"tdma_enable\": \"1\", \"device_name\": \"B-5\"}}"
const char kOnbFarHex[] =
    "{\"includes\": [\"bridge-far.json\"], \"modules\": {\"wireless\": {"
    "\"wlan_motor_scan_5g\": [" ONB_FAR_SCAN_ROW("wlan_motor_scan_5g", 1, "site-a-5G", "02-0A-0B-30-50-01", "-52") ", "
    ONB_FAR_SCAN_ROW("wlan_motor_scan_5g", 2, "site-b-5G", "02-0A-0B-30-50-02", "-77") ", "
    ONB_FAR_SCAN_ROW("wlan_motor_scan_5g", 3, "site-d-5G", "02-0A-0B-30-50-03", "-88") "],"
    "\"wlan_fresh_scanlist_5g\": [" ONB_FAR_SCAN_ROW("wlan_fresh_scanlist_5g", 1, "site-a-5G", "02-0A-0B-30-50-01", "-50") ", "
    ONB_FAR_SCAN_ROW("wlan_fresh_scanlist_5g", 2, "site-c-5G", "02-0A-0B-30-50-04", "-60") "]}}}";
#undef ONB_FAR_SCAN_ROW
const char kOnbFarHexEmpty[] =
    "{\"includes\": [\"test-far-hex.json\"], \"modules\": {\"wireless\": {\"wlan_fresh_scanlist_5g\": []}}}";
const char kOnbBridgeHex[] = "{\"includes\": [\"bridge-onboard.json\"], \"cpe\": \"test-far-hex.json\"}";
// The shared no-wait variant's answer over the hex far unit.
const char kOnbFarHexNoWait[] =
    "{\"includes\": [\"test-far-hex.json\"], \"actions\": {\"wireless\": {\"wlan_motor_start_scan_5g\":"
    " {\"error_code\": 0, \"wait_time\": 0}}}}";
const char kOnbBridgeHexNoWait[] = "{\"includes\": [\"bridge-onboard.json\"], \"cpe\": \"test-far-hex-no-wait.json\"}";
const char kOnbBridgeHexEmpty[] = "{\"includes\": [\"bridge-onboard.json\"], \"cpe\": \"test-far-hex-empty.json\"}";

class OnboardBridgeEndToEnd : public onbkit::OnboardEndToEnd {
 protected:
  // These tests' own far unit lists the shared far unit's networks, and
  // variants of it for the empty and the no-wait scans.
  std::vector<std::pair<std::string, std::string>> LocalFixtures() const override {
    return {{"test-far-hex.json", kOnbFarHex},
            {"test-far-hex-empty.json", kOnbFarHexEmpty},
            {"test-bridge-hex.json", kOnbBridgeHex},
            {"test-bridge-hex-empty.json", kOnbBridgeHexEmpty},
            {"test-far-hex-no-wait.json", kOnbFarHexNoWait},
            {"test-bridge-hex-no-wait.json", kOnbBridgeHexNoWait}};
  }
  std::vector<std::pair<std::string, std::string>> Devices() const override {
    return {{"br", "bridge-onboard.json"},        {"v09", "bridge-v09.json"},
            {"v10", "bridge-v10.json"},           {"stuck", "bridge-search-stuck.json"},
            {"fails", "bridge-search-fails.json"}, {"hex", "test-bridge-hex.json"},
            {"hexempty", "test-bridge-hex-empty.json"}, {"nowait", "test-bridge-hex-no-wait.json"}};
  }
  void Onboard(const char* device) { OnboardEndToEnd::Onboard(device, "login", kOnbBridgePassword); }
  // The final result of id (the progress messages before it carry no
  // stashed text) and the progress payloads in order.
  QZMESSAGE FinalOf(uint32_t id, std::vector<int64_t>* progress, int ms = 40000) {
    QZMESSAGE final;
    QZMessageClear(&final);
    EXPECT_TRUE(kit::Eventually(
        [&] {
          for (const auto& d : log.All()) {
            if ((uint32_t)d.message.iID == id && d.message.iParam1 != -1) return true;
          }
          return false;
        },
        ms));
    for (const auto& d : log.All()) {
      if ((uint32_t)d.message.iID != id) continue;
      if (d.message.iParam1 == -1) {
        if (progress != nullptr) progress->push_back(d.message.llParam);
      } else {
        final = d.message;
      }
    }
    return final;
  }
  std::vector<kit::DeviceRequestSeen> FarAsked(const char* device, const char* what) {
    return Seen(std::string(device) + "/cpe", what);
  }
};

TEST_F(OnboardBridgeEndToEnd, TheLoginHoldsABridgeToVersionOnePointZero) {
  struct Case {
    const char* device;
    int32_t result;
    int64_t quicksetDone;
  } cases[] = {{"br", IPC_OK, 1}, {"v10", IPC_OK, 1}, {"v09", IPC_ERR_VERSION_LOW, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    ASSERT_EQ(0, ctx->StartOnboard("127.0.0.1", peer.Port(c.device), 0));
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqOnboardLogin(&id, "login", kOnbBridgePassword, 0));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(c.result, m.iParam0) << TextOf(m);
    if (c.result == IPC_OK) {
      EXPECT_EQ(c.quicksetDone, m.llParam);
    } else {
      EXPECT_EQ("Device version is too low.", TextOf(m));
    }
  }
}

TEST_F(OnboardBridgeEndToEnd, TheAntennaScanStoresTheListsUntilItsWaitIsOver) {
  Onboard("hex");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardCpeScanWifi(&id));
  std::vector<int64_t> progress;
  QZMESSAGE m = FinalOf(id, &progress);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(100, m.llParam);
  // The motor list, then fresh lists while the 4 s wait lasts.
  EXPECT_EQ(1u, FarAsked("hex", "wlan_motor_start_scan_5g").size());
  EXPECT_EQ(1u, FarAsked("hex", "wlan_motor_scan_5g").size());
  std::vector<kit::DeviceRequestSeen> fresh = FarAsked("hex", "wlan_fresh_scanlist_5g");
  ASSERT_GE(fresh.size(), 1u);
  EXPECT_LE(fresh.size(), 2u);
  ASSERT_GE(progress.size(), 2u);
  for (int64_t p : progress) {
    EXPECT_GE(p, 0);
    EXPECT_LE(p, 100);
  }
  // The last fresh list is what the context holds, strongest first.
  QZWOnboardWifiInfo list[8] = {};
  int32_t n = 0;
  ASSERT_EQ(0, ctx->GetOnboardWifiList(list, 8, &n));
  ASSERT_EQ(2, n);
  EXPECT_STREQ("site-a-5G", list[0].ssid);
  EXPECT_EQ(-50, list[0].rssi);
  EXPECT_STREQ("site-c-5G", list[1].ssid);
}

TEST_F(OnboardBridgeEndToEnd, AnEmptyFreshListEndsTheScanAtOnceWithTheMotorListKept) {
  Onboard("hexempty");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardCpeScanWifi(&id));
  QZMESSAGE m = FinalOf(id, nullptr);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(1u, FarAsked("hexempty", "wlan_fresh_scanlist_5g").size());
  QZWOnboardWifiInfo list[8] = {};
  int32_t n = 0;
  ASSERT_EQ(0, ctx->GetOnboardWifiList(list, 8, &n));
  ASSERT_EQ(3, n);
  EXPECT_STREQ("site-a-5G", list[0].ssid);
  EXPECT_EQ(-52, list[0].rssi);
}

TEST_F(OnboardBridgeEndToEnd, AScanThatAsksForNoWaitReportsItsProgressWholeAndEnds) {
  Onboard("nowait");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardCpeScanWifi(&id));
  std::vector<int64_t> progress;
  QZMESSAGE m = FinalOf(id, &progress);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  // Nothing left to wait for is all of it: 100, never a division by 0.
  ASSERT_FALSE(progress.empty());
  for (int64_t p : progress) EXPECT_EQ(100, p);
  EXPECT_EQ(1u, FarAsked("nowait", "wlan_fresh_scanlist_5g").size());
  QZWOnboardWifiInfo list[8] = {};
  int32_t n = 0;
  ASSERT_EQ(0, ctx->GetOnboardWifiList(list, 8, &n));
  EXPECT_EQ(2, n);
}

struct OnbConnectCase {
  const char* device;
  const char* ssid;
  int32_t result, subCode;
  size_t links;
};

TEST_F(OnboardBridgeEndToEnd, TheLinkAndThePartnerSearchToSuccessToNoEndAndToAFailure) {
  const OnbConnectCase cases[] = {
      {"br", "site-a-5G", IPC_OK, 0, 1},
      {"br", "", IPC_OK, 0, 0},
      {"stuck", "site-a-5G", IPC_ERR_TIMEOUT, -50243, 1},
      {"fails", "site-a-5G", IPC_ERR_SERVER, -50240, 1},
  };
  for (const OnbConnectCase& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.ssid);
    Onboard(c.device);
    const size_t linksBefore = FarAsked(c.device, "wlan_wds_5g").size();
    QZWOnboardWifiInfo ap{};
    strcpy(ap.ssid, c.ssid);
    strcpy(ap.password, "Link-key-5g");
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqOnboardConnectWifi(&id, &ap));
    std::vector<int64_t> progress;
    QZMESSAGE m = FinalOf(id, &progress);
    EXPECT_EQ(c.result, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.subCode, (int32_t)m.llParam == 100 && c.result == IPC_OK ? 0 : (int32_t)m.llParam);
    EXPECT_EQ(c.links, FarAsked(c.device, "wlan_wds_5g").size() - linksBefore);
    EXPECT_FALSE(progress.empty());
  }
  // The link's settings as the Part's table names them: the key with
  // encryption 1, enabled, not locked, automatic distance.
  std::vector<kit::DeviceRequestSeen> links = FarAsked("br", "wlan_wds_5g");
  ASSERT_FALSE(links.empty());
  const std::string& body = links.front().body;
  for (const char* part : {"\"ssid\":\"site-a-5G\"", "\"key\":\"Link-key-5g\"", "\"encryption\":\"1\"",
                           "\"enable\":\"1\"", "\"locktoap\":\"0\"", "\"auto_distance\":\"1\""}) {
    EXPECT_TRUE(taskkit::Has(body, part)) << part << " in " << body;
  }
}

TEST_F(OnboardBridgeEndToEnd, TheHandlerRequestsReachTheBridge) {
  Onboard("br");
  struct Row {
    const char* name;
    int32_t (*post)(IPCAPPCONTEXT*, uint32_t*);
    const char* far;  // what the far unit receives; null: the near unit's own
  } rows[] = {
      {"WAN status", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqOnboardGetWanStatus(id); }, nullptr},
      {"scan stop", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqOnboardStopScan(id); },
       "\"wlan_motor_stop_scan_5g\":\"null\""},
      {"distance", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqOnboardModifyDistance(id, 0, 42); },
       "\"wlan_wds_5g\":{\"auto_distance\":\"0\",\"ack_number\":\"42\"}"},
      {"name", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqOnboardModifyDevName(id, "Yard bridge"); },
       nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, r.post(ctx.get(), &id));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
    EXPECT_EQ("Success", TextOf(m));
    if (r.far != nullptr) {
      EXPECT_EQ(1u, FarAsked("br", r.far).size());
    }
  }
  // Without an onboarding device there is none to ask.
  ASSERT_EQ(0, ctx->CleanupOnboardContext());
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardGetWanStatus(&id));
  EXPECT_EQ(IPC_ERR, OneResult(id).iParam0);
}

}  // namespace
