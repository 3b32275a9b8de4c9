// orvex-test-label: tsan
// A camera's onboarding end to end through the request functions against
// the stand-in onboarding camera: the login (a device login sub-task, the
// module document and the system record), the scan kept in strength order and
// bounded, the network sent with its reply time, and the connection
// status followed to success, to a refused key and to the end of the wait,
// each with its result and text and with what the onboarding context's
// accessors read back.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/comm/comm_value_check.h"
#include "engine/context/ipc_onboard_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_address.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/onboarding/ipc_onboard_executor_tasks.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/onboarding/onboard_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const char kOnbCameraPassword[] = "Onboard-pass-15";

class OnboardCameraEndToEnd : public onbkit::OnboardEndToEnd {
 protected:
  std::vector<std::pair<std::string, std::string>> Devices() const override {
    return {{"cam", "camera-onboard.json"},
            {"wrong", "camera-onboard-wrong-key.json"},
            {"nolink", "camera-onboard-no-link.json"},
            {"slow", "camera-onboard-slow.json"},
            {"crowd", "camera-onboard-crowded.json"}};
  }
  void Onboard(const char* device) { OnboardEndToEnd::Onboard(device, nullptr, kOnbCameraPassword); }
  int Asked(const char* device, const char* what) { return (int)Seen(device, what).size(); }
};

TEST_F(OnboardCameraEndToEnd, TheLoginReadsTheSystemRecordWithTheUsersPassword) {
  ASSERT_EQ(0, ctx->StartOnboard("127.0.0.1", peer.Port("cam"), 0));
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardLogin(&id, nullptr, kOnbCameraPassword, 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  // Kind 4: the payload is quickset_done of system.sys, the text "1" for
  // the user's password.
  EXPECT_EQ(0, m.llParam);
  EXPECT_STREQ("1", m.acText);
  // A wrong password: the device login's refusal, the text still "1".
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardLogin(&id, nullptr, "Not-the-password", 0));
  m = OneResult(id);
  EXPECT_NE(IPC_OK, m.iParam0);
  EXPECT_STREQ("1", m.acText);
}

TEST_F(OnboardCameraEndToEnd, TheFactoryPasswordIsADeploymentSettingNeverBuiltIn) {
  ASSERT_EQ(0, ctx->StartOnboard("127.0.0.1", peer.Port("cam"), 0));
  uint32_t id = 0;
  // Nothing set: the ask for the factory password is refused, no task.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqOnboardLogin(&id, nullptr, nullptr, 1));
  EXPECT_EQ(0, Asked("cam", "login"));
  ASSERT_EQ(0, ctx->SetOnboardDefaultPassword(kOnbCameraPassword));
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardLogin(&id, nullptr, nullptr, 1));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_STREQ("0", m.acText);
  // The password reaches neither the log nor the stash.
  for (const auto& d : log.All()) EXPECT_EQ(nullptr, strstr(d.message.acText, kOnbCameraPassword));
}

TEST_F(OnboardCameraEndToEnd, TheScanIsKeptByStrengthAndBoundedByTheListsCapacity) {
  struct Case {
    const char* device;
    int32_t count;
  } cases[] = {{"cam", 5}, {"crowd", IPC_ONBOARD_SCAN_CAPACITY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    Onboard(c.device);
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqOnboardScanWifi(&id));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
    EXPECT_EQ("Start Wi-Fi scanning.", TextOf(m));
    QZWOnboardWifiInfo list[IPC_ONBOARD_SCAN_CAPACITY + 16] = {};
    int32_t n = -1;
    ASSERT_EQ(0, ctx->GetOnboardWifiList(list, IPC_ONBOARD_SCAN_CAPACITY + 16, &n));
    ASSERT_EQ(c.count, n);
    for (int32_t i = 1; i < n; ++i) EXPECT_GE(list[i - 1].rssi, list[i].rssi) << i;
  }
  // The camera's five, by the scan list's rows: rssi 200 first, -200 last.
  QZWOnboardWifiInfo list[8] = {};
  int32_t n = 0;
  Onboard("cam");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardScanWifi(&id));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  ASSERT_EQ(0, ctx->GetOnboardWifiList(list, 8, &n));
  ASSERT_EQ(5, n);
  EXPECT_STREQ("x", list[0].ssid);
  EXPECT_EQ(200, list[0].rssi);
  EXPECT_STREQ("home-net", list[1].ssid);
  EXPECT_EQ(0x020A0B200001LL, list[1].bssid);
  EXPECT_EQ(3, list[1].auth);
  EXPECT_EQ(2, list[1].encryption);
  EXPECT_EQ(-200, list[4].rssi);
}

// The network sent, then the status followed: the reply's wait, the
// status and the result each case gives.
struct OnbStatusCase {
  const char* device;
  int32_t replyMs, waitSeconds;
  int32_t result, subCode, status;
  const char* text;
};

TEST_F(OnboardCameraEndToEnd, TheStatusIsFollowedToSuccessToARefusedKeyAndToTheEndOfTheWait) {
  const OnbStatusCase cases[] = {
      {"cam", 3, 1, IPC_OK, 0, 0, "Get Wi-Fi connection status successfully."},
      {"wrong", 3, 1, IPC_ERR, -1, -1, "Failed to get Wi-Fi connection status."},
      {"nolink", 3, 1, IPC_ERR_TIMEOUT, 0, 1, "Timeout: get Wi-Fi connection status."},
  };
  for (const OnbStatusCase& c : cases) {
    SCOPED_TRACE(c.device);
    Onboard(c.device);
    QZWOnboardWifiInfo ap{};
    strcpy(ap.ssid, "home-net");
    ap.bssid = 0x020A0B200001LL;
    ap.auth = 3;
    ap.encryption = 2;
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqOnboardSendWifiInfo(&id, &ap));
    QZMESSAGE m = OneResult(id);
    ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
    EXPECT_EQ("Send Wi-Fi settings successfully.", TextOf(m));
    int32_t word = -1, ms = -1;
    char mac[IPC_MAC_TEXT_BYTES] = {};
    ASSERT_EQ(0, ctx->GetOnboardReply(&word, &ms, mac));
    EXPECT_EQ(c.replyMs, ms);
    EXPECT_EQ(1, word);
    EXPECT_STREQ("02-0A-0B-00-03-01", mac);
    EXPECT_EQ(c.waitSeconds, ctx->GetOnboardContext()->GetWaitSeconds());

    ASSERT_EQ(IPC_OK, ctx->DevReqOnboardGetConnectStatus(&id));
    m = OneResult(id);
    EXPECT_EQ(c.result, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.subCode, (int32_t)m.llParam);
    EXPECT_EQ(c.text, TextOf(m));
    int32_t status = 99;
    ASSERT_EQ(0, ctx->GetOnboardConnectStatus(&status));
    EXPECT_EQ(c.status, status);
  }
}

TEST_F(OnboardCameraEndToEnd, ASlowReplyLengthensTheStatusWaitToItsWholeSeconds) {
  Onboard("slow");
  QZWOnboardWifiInfo ap{};
  strcpy(ap.ssid, "home-net");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardSendWifiInfo(&id, &ap));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  int32_t ms = 0;
  ctx->GetOnboardReply(nullptr, &ms, nullptr);
  EXPECT_EQ(20500, ms);
  // 20500 ms: 21 s; a reply asking for less keeps the default 15 s.
  EXPECT_EQ(21, ctx->GetOnboardContext()->GetWaitSeconds());
  EXPECT_EQ(21, IPCAPPONBOARDGETCONNECTSTATUSTASK::LifetimeFor(21));
  EXPECT_EQ(15, IPCAPPONBOARDGETCONNECTSTATUSTASK::LifetimeFor(1));
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardGetConnectStatus(&id));
  QZMESSAGE m = OneResult(id, 40000);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
}

TEST_F(OnboardCameraEndToEnd, TheNewAddressIsTakenAndLoggedInAgainAfterItsWait) {
  Onboard("cam");
  // The device's port at its new address is a setting (80 on a real
  // network); here the stand-in's own port.
  ASSERT_EQ(IPC_ERR_ARGUMENT, IPCAPPONBOARDMODIFYIPTASK::SetDevicePort(0));
  ASSERT_EQ(0, IPCAPPONBOARDMODIFYIPTASK::SetDevicePort(peer.Port("cam")));
  // The stand-in's new address is a loopback one, which devices take only in tests.
  CommSetLoopbackHostsAllowed(1);
  const size_t before = peer.RequestsOf("cam").size();
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqOnboardModifyIp(&id, "127.0.0.5", "255.0.0.0", 0, nullptr));
  // The address is taken at once; the second login only after 15 s, which
  // the default lifetime of 15 s would not allow.
  ASSERT_TRUE(kit::Eventually([&] { return Asked("cam", "static") > 0; }, 10000));
  // Nothing is on its way while the task waits: the engine's clock moves on.
  PlatClockSetManual(1);
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  std::vector<kit::DeviceRequestSeen> seen = peer.RequestsOf("cam");
  ASSERT_GT(seen.size(), before + 1);
  EXPECT_TRUE(taskkit::Has(seen.back().body, "login")) << seen.back().body;
  EXPECT_EQ(IPCAPPONBOARDMODIFYIPTASK::kLifetimeSeconds > 15 + 15, true);
  IPCAPPONBOARDMODIFYIPTASK::SetDevicePort(80);
  CommSetLoopbackHostsAllowed(0);
  // With the device flag the device must be listed.
  const IPCDeviceId absent{0x020A0B0000FFLL, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqOnboardModifyIp(&id, "127.0.0.5", "255.0.0.0", 1, &absent));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqOnboardModifyIp(&id, "127.0.0.5", "255.0.0.0", 1, nullptr));
}

TEST_F(OnboardCameraEndToEnd, AWifiKeyGoesToACameraOrARecorderOnlyEncryptedUnderItsKindsKey) {
  const char kKey[] = "home-net-key-1";
  struct Case {
    const char* name;
    int32_t kind;
    int32_t keySlot;  // the device key set, -1 none
    int32_t result;
  } cases[] = {
      {"camera, no device key: not sent", 0, -1, IPC_ERR},
      {"camera, its key", 0, 0, IPC_OK},
      {"recorder, the second key", 1, 1, IPC_OK},
      {"recorder, only the camera's key: not sent", 1, 0, IPC_ERR},
  };
  Onboard("cam");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IPCUtils::SetDevicePublicKey(0, nullptr);
    IPCUtils::SetDevicePublicKey(1, nullptr);
    if (c.keySlot >= 0) {
      ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(c.keySlot, peer.PublicKeyBase64("cam").c_str()));
    }
    ctx->GetOnboardContext()->GetOnboardDevice()->SetDeviceType(c.kind);
    const size_t before = Seen("cam", "\"connect\"").size();
    QZWOnboardWifiInfo ap{};
    strcpy(ap.ssid, "home-net");
    strcpy(ap.password, kKey);
    ap.auth = 3;
    ap.encryption = 2;
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqOnboardSendWifiInfo(&id, &ap));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(c.result, m.iParam0) << TextOf(m);
    std::vector<kit::DeviceRequestSeen> sent = Seen("cam", "\"connect\"");
    EXPECT_EQ(c.result == IPC_OK ? before + 1 : before, sent.size());
    for (const auto& r : sent) EXPECT_FALSE(taskkit::Has(r.body, kKey)) << r.body;
  }
  IPCUtils::SetDevicePublicKey(0, nullptr);
  IPCUtils::SetDevicePublicKey(1, nullptr);
  // The key reaches no message either.
  for (const auto& d : log.All()) EXPECT_EQ(nullptr, strstr(d.message.acText, kKey));
}

}  // namespace
