// orvex-test-label: tsan
// The Wi-Fi strength check end to end through the started app context
// against the stand-in cloud, whose service addresses name the stand-in
// Wi-Fi test server as the "wifi" host: the account's token sent once over
// verified TLS to a host of the deployment's trusted domains, the upload
// whose speed the server reports, progress once a second and one final
// result when the caller's duration is over; a host outside those domains
// refused before anything is sent, a refusing server, and a cancelled check
// that still says so once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite_records.h"
#include "engine/tasks/onboarding/ipc_wifi_strength_task.h"
#include "platform/plat_icmp.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/fake_resolver.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/wifi_peer.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"

namespace {

class WifiStrengthEndToEnd : public loginkit::CloudRoadTest {
 protected:
  void SetUp() override {}
  // trusted: the Wi-Fi host is one of the deployment's trust entries.
  void Begin(bool trusted, int status = 0) {
    wifi.SetStatus(status);
    wifi.SetIntervalMs(250);
    ASSERT_TRUE(wifi.Start()) << wifi.Error();
    SslContextRegistry::Instance()->ResetForTest();
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
    if (trusted) SslContextRegistry::Instance()->AddDomain(kit::WifiPeer::kHostName, wifi.CaPem().c_str());
    dns.Set(kit::WifiPeer::kHostName, {"127.0.0.1"});
    QZHostInfo::Instance().SetResolver(&kit::FakeResolver::Resolve, &dns);
    cloud.SetPeer("wifi", kit::WifiPeer::kHostName, wifi.Port());
    ASSERT_TRUE(cloud.Start()) << cloud.Error();
    StartEngine();
    ASSERT_EQ(0, Login().iParam0);
    // The "wifi" host comes from the cloud's service addresses, asked for
    // as the caller does after signing in.
    uint32_t urls = 0;
    ASSERT_EQ(IPC_OK, ctx->CloudReqGetServiceURLs(&urls));
    ASSERT_EQ(0, FinalOf(urls).iParam0);
    const ServiceUrlTable* table = ctx->GetServerUrlTable(nullptr);
    ASSERT_NE(nullptr, table);
    ASSERT_STREQ(kit::WifiPeer::kHostName, table->wifi.host);
    ASSERT_EQ(wifi.Port(), table->wifi.port);
  }
  void TearDown() override {
    CloudRoadTest::TearDown();
    PlatIcmpSetDropReplies(0);
    wifi.Stop();
    QZHostInfo::Instance().SetResolver(nullptr, nullptr);
  }
  std::vector<QZMESSAGE> WaitEnded(uint32_t id, int32_t code) {
    EXPECT_TRUE(kit::Eventually(
        [&] {
          for (const QZMESSAGE& m : MessagesOf(id))
            if (m.iParam0 == code) return true;
          return false;
        },
        30000));
    return MessagesOf(id);
  }

  kit::WifiPeer wifi;
  kit::FakeResolver dns;
};

TEST_F(WifiStrengthEndToEnd, AMeasurementSendsTheTokenOnceAndReportsProgressThenItsSpeed) {
  Begin(true);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqCheckWifiStrength(&id, 3));
  ASSERT_TRUE(wifi.WaitForEnded(1, 30000));
  // The measurement's end is the server's or the lifetime's: the final
  // message is the one carrying the average speed after the upload.
  ASSERT_TRUE(kit::Eventually(
      [&] {
        std::vector<QZMESSAGE> all = MessagesOf(id);
        return all.size() >= 2 && all.back().llParam > 0 && all.back().iParam1 != IPCCHECKWIFISTRENGTHTASK::kNoDelayProgress;
      },
      30000));
  std::vector<kit::WifiMeasurement> seen = wifi.Measurements();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(Token(ctx->GetDefaultCloudComm()).size(), (size_t)seen[0].tokenLength);
  EXPECT_EQ(kit::WifiPeer::Sha256Hex(Token(ctx->GetDefaultCloudComm())), seen[0].tokenSha256);
  EXPECT_EQ(std::string(kit::WifiPeer::kHostName), seen[0].sni);
  EXPECT_EQ(2, seen[0].mode);
  EXPECT_EQ(3 + 5, seen[0].seconds);
  EXPECT_GT(seen[0].bytes, 0);
  ASSERT_FALSE(seen[0].speeds.empty());
  // The upload is capped at one allowance a second: over three seconds
  // (the first allowance, one a second, one of slack for the tick).
  EXPECT_LE(seen[0].bytes, 5LL * IPCCHECKWIFISTRENGTHTASK::kAllowancePerSecond);
  std::vector<QZMESSAGE> all = MessagesOf(id);
  for (const QZMESSAGE& m : all) EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  // Progress at most once a second over three seconds, then the one final.
  EXPECT_GE(all.size(), 2u);
  EXPECT_LE(all.size(), 5u);
  const QZMESSAGE& last = all.back();
  EXPECT_TRUE(last.iParam1 >= 0) << last.iParam1;
  EXPECT_GT(last.llParam, 0);
}

// No ping answered within the check: the delay is never measured, so any
// progress says so (0x80000000) and the final result does too (0x7fffffff),
// while the check itself ends as a measurement does. The check lasts one
// second, shorter than a ping's reply time-out, which would count the time
// waited as a delay.
TEST_F(WifiStrengthEndToEnd, NoPingAnsweredLeavesTheDelayUnmeasuredInProgressAndResult) {
  Begin(true);
  PlatIcmpSetDropReplies(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqCheckWifiStrength(&id, 1));
  ASSERT_TRUE(kit::Eventually(
      [&] {
        std::vector<QZMESSAGE> all = MessagesOf(id);
        return !all.empty() && all.back().iParam1 != IPCCHECKWIFISTRENGTHTASK::kNoDelayProgress;
      },
      30000));
  std::vector<QZMESSAGE> all = MessagesOf(id);
  for (size_t i = 0; i + 1 < all.size(); ++i) EXPECT_EQ(IPCCHECKWIFISTRENGTHTASK::kNoDelayProgress, all[i].iParam1);
  EXPECT_LE(all.size(), 2u);
  EXPECT_EQ(IPC_OK, all.back().iParam0) << TextOf(all.back());
  EXPECT_EQ(IPCCHECKWIFISTRENGTHTASK::kNoDelayFinal, all.back().iParam1);
}

TEST_F(WifiStrengthEndToEnd, AHostOutsideTheTrustedDomainsGetsNoTokenAndTheCheckFailsAtOnce) {
  Begin(false);
  kit::LogCapture log("orvex-wifi-log-", QZWLOG_MOD_ENGINE, QZWLOG_ERROR);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqCheckWifiStrength(&id, 3));
  std::vector<QZMESSAGE> all = WaitEnded(id, IPC_ERR);
  ASSERT_EQ(1u, all.size());
  EXPECT_EQ(IPC_ERR, all[0].iParam0);
  EXPECT_TRUE(wifi.Measurements().empty());
  // Refused by its name, before any connection is tried.
  EXPECT_NE(std::string::npos, log.Text().find("is not a trusted domain"));
}

TEST_F(WifiStrengthEndToEnd, ARefusingServerEndsTheCheckWithOneFailure) {
  Begin(true, -2);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqCheckWifiStrength(&id, 20));
  std::vector<QZMESSAGE> all = WaitEnded(id, IPC_ERR);
  size_t failures = 0;
  for (const QZMESSAGE& m : all) failures += m.iParam0 == IPC_ERR ? 1 : 0;
  EXPECT_EQ(1u, failures);
}

TEST_F(WifiStrengthEndToEnd, ACancelledCheckSaysSoOnce) {
  Begin(true);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->AppReqCheckWifiStrength(&id, 60));
  ASSERT_TRUE(kit::Eventually([&] { return !wifi.Measurements().empty(); }, 20000));
  ASSERT_EQ(0, ctx->CancelRequest(id));
  std::vector<QZMESSAGE> all = WaitEnded(id, IPC_ERR_CANCELLED);
  size_t cancelled = 0;
  for (const QZMESSAGE& m : all) cancelled += m.iParam0 == IPC_ERR_CANCELLED ? 1 : 0;
  EXPECT_EQ(1u, cancelled);
  EXPECT_TRUE(wifi.WaitForEnded(1, 20000));
}

TEST_F(WifiStrengthEndToEnd, ACheckWithoutDurationIsRefused) {
  Begin(true);
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->AppReqCheckWifiStrength(&id, 0));
}

}  // namespace
