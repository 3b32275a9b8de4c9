// orvex-test-label: tsan
// The share knock end to end: the stand-in cloud relays the knock of a
// changed share to the stand-in device behind it. An owner's cancel reaches
// the camera as one "device_share" "update_share_info" naming the share and
// ends in success; a device that refuses a share it is told of (its check in
// the reply of a passthrough for a share) fails the knock with its code, in
// a log line and in the task's text, while the cloud's change stays.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "tests/engine/tasks/sharing/share_tasks_kit.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/device_peer.h"
#include "vms-libs/util/qzwlog.h"

namespace shareknocktest {

// The device numbers the stand-in devices answer the relay under.
const char kCameraNumber[] = "1001";
const char kRefusingNumber[] = "1003";
// The cloud numbers of the owner's camera and of the device shared in to
// the owner, as the share fixture gives them.
const char kOwnedMac[] = "11042563100161";
const char kSharedInMac[] = "11042563100169";
const char kKnockLog[] = "the device was not told of the share change";
const char kRefusedLog[] = "the device refused share is-2001: -20680";
const char kCancelled[] = "Cancel sharing information successfully.";

// The share fixture with the two devices numbered as the stand-in devices.
std::string Fixture() {
  std::string f = kit::CloudPeer::FixtureText("sharing");
  for (const auto& swap : {std::make_pair(kOwnedMac, kCameraNumber), std::make_pair(kSharedInMac, kRefusingNumber)}) {
    for (size_t at = f.find(swap.first); at != std::string::npos; at = f.find(swap.first, at))
      f.replace(at, strlen(swap.first), swap.second);
  }
  return f;
}

class ShareKnock : public sharekit::ShareTaskTest {
 protected:
  void SetUp() override {
    device.AddDevice("cam", "camera.json");
    device.AddDevice("gate", "camera-share-refused.json");
    ASSERT_TRUE(device.Start()) << device.Error();
    cloud.SetPeer("device", "127.0.0.1", device.Port("cam"));
    ASSERT_TRUE(cloud.Start(Fixture())) << cloud.Error();
    StartEngine();
    SignIn();
  }
  void TearDown() override {
    sharekit::ShareTaskTest::TearDown();
    device.Stop();
  }
  // The knocks a stand-in device took through the relay (the relay's own
  // request, recorded for the device it came in at, is not counted).
  std::vector<kit::DeviceRequestSeen> Knocks(const std::string& name) {
    std::vector<kit::DeviceRequestSeen> out;
    for (const kit::DeviceRequestSeen& r : device.RequestsOf(name))
      if (r.parent != 0 && r.body.find("update_share_info") != std::string::npos) out.push_back(r);
    return out;
  }
  // The shares of one side of the context (1 owner, 0 received) with id.
  std::vector<IPCShareInfo> Named(int32_t owner, const char* id) {
    std::vector<IPCShareInfo> out;
    for (const IPCShareInfo& s : List(owner))
      if (strcmp(s.shareId, id) == 0) out.push_back(s);
    return out;
  }
  static int32_t SubCodeOf(const QZMESSAGE& m) { return (int32_t)(uint32_t)(m.llParam & 0xffffffffu); }
  kit::DevicePeer device;
};

TEST_F(ShareKnock, AnOwnersCancelReachesTheCameraAndSucceeds) {
  ASSERT_EQ(0, LoadOwnerList().iParam0);
  std::vector<IPCShareInfo> shares = Named(1, "is-1001");
  ASSERT_EQ(1u, shares.size());
  kit::LogCapture engineLog("orvex-share-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(engineLog.Opened());
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqCancelShareList(id, 1, &shares, 0); });
  EXPECT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ(kCancelled, TextOf(m));
  EXPECT_FALSE(Holds(1, "is-1001"));
  EXPECT_EQ(std::string::npos, engineLog.Text().find(kKnockLog));
  // The camera was told once, by the relay, of exactly that share.
  std::vector<kit::DeviceRequestSeen> knocks = Knocks("cam");
  ASSERT_EQ(1u, knocks.size());
  EXPECT_EQ("passthrough", knocks[0].via);
  EXPECT_NE(std::string::npos, knocks[0].body.find("\"device_share\""));
  EXPECT_NE(std::string::npos, knocks[0].body.find("\"is-1001\""));
  EXPECT_NE(std::string::npos, knocks[0].body.find("\"korvatId\""));
  EXPECT_TRUE(Knocks("gate").empty());
}

TEST_F(ShareKnock, ADeviceThatRefusesTheShareFailsTheKnockVisibly) {
  ASSERT_EQ(0, Run([&](uint32_t* id) { return ctx->CloudReqGetShareListAsSharer(id, 0, 0, 0); }).iParam0);
  std::vector<IPCShareInfo> shares = Named(0, "is-2001");
  ASSERT_EQ(1u, shares.size());
  kit::LogCapture engineLog("orvex-share-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(engineLog.Opened());
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqCancelShareList(id, 0, &shares, 0); });
  // The share went to the device in the share form, which refused it.
  ASSERT_EQ(1u, Knocks("gate").size());
  EXPECT_TRUE(Knocks("cam").empty());
  const std::string log = engineLog.Text();
  EXPECT_NE(std::string::npos, log.find(kRefusedLog)) << log;
  EXPECT_NE(std::string::npos, log.find(kKnockLog)) << log;
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-20680, SubCodeOf(m));
  EXPECT_NE(kCancelled, TextOf(m));
  // The cloud took the cancel: the share is gone from the list.
  EXPECT_FALSE(Holds(0, "is-2001"));
}

TEST_F(ShareKnock, AOneSharerModifyKnocksEachShareFromTheLastAndSucceeds) {
  ASSERT_EQ(0, LoadOwnerList().iParam0);
  int32_t sub = 0;
  ASSERT_EQ(0, ctx->GetBizToken(&sub));
  std::vector<IPCShareInfo> shares(3, Named(1, "is-1001").at(0));
  strcpy(shares[1].shareId, "is-k1");
  strcpy(shares[2].shareId, "is-k2");
  kit::LogCapture engineLog("orvex-share-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(engineLog.Opened());
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqModifyDeviceShare(id, &shares, 1); });
  EXPECT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ("Edit sharing information successfully.", TextOf(m));
  EXPECT_EQ(std::string::npos, engineLog.Text().find(kKnockLog));
  // One knock a share, each naming its share alone, the last share first.
  std::vector<std::string> order;
  for (const kit::DeviceRequestSeen& k : Knocks("cam")) {
    for (const char* id : {"is-1001", "is-k1", "is-k2"}) {
      if (k.body.find(std::string("\"") + id + "\"") != std::string::npos) order.push_back(id);
    }
  }
  EXPECT_EQ((std::vector<std::string>{"is-k2", "is-k1", "is-1001"}), order);
}

}  // namespace shareknocktest
