// orvex-test-label: tsan
// The bridge link watch end to end through the app context against the
// stand-in bridge and its far unit: a bridge found in the local list is
// watched with list type 3; each poll reads the far unit's WDS link and LAN
// side through the bridge and the near unit's WAN state, at most every 5 s
// of the engine's clock; each answered poll is stored in the bridge's status
// block of the device record and posts one progress message; the watch ends
// only with its lifetime, in one result with its text; a device error does
// not end it; a bridge gone from
// the watch list ends it at once, and one gone from the list its id names
// is refused.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_cpe_status.h"
#include "engine/tasks/system_storage/ipc_system_cpe_info_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/context/context_test_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace cpe_info_test {

const int64_t kBridgeId = 0x020A0B000201LL;
const DeviceRef kBridge{kBridgeId, IPC_LIST_LOCAL, -1};

class CpeInfoEndToEnd : public taskkit::StartedEngine {
 protected:
  static void SetUpTestSuite() { peer.Start({{"br", "bridge.json"}}); }
  static void TearDownTestSuite() { peer.Stop(); }
  void SetUp() override {
    ASSERT_TRUE(peer.Started()) << peer.Error();
    StartedEngine::SetUp();
    ASSERT_TRUE(peer->SetFaults("[]"));
    bridge = taskkit::ListServedDevice(ctx.get(), peer->Port("br"), kBridge, IPC_KIND_CAMERA, "Bridge-pass-1");
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, bridge, IPC_LIST_LOCAL, bridge->GetUsername(), bridge->GetPassword(), 0,
                                       1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
    // The watch runs on the bridge's onboarding list: it is listed there too.
    OnWatchList(1);
    PlatClockSetManual(1);
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(bridge);
    StartedEngine::TearDown();
  }
  void OnWatchList(int32_t state) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_EQ(0, list->Lock());
    bridge->SetListOnline(state, IPC_LIST_TRANSIENT_A);
    list->Unlock();
  }
  size_t Seen(const char* device, const char* part) {
    size_t n = 0;
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf(device)) n += r.body.find(part) != std::string::npos;
    return n;
  }
  // The watch's messages so far: progress ones (no stashed text) and finals.
  size_t ProgressOf(uint32_t id, bool final = false) {
    size_t n = 0;
    for (const auto& d : log.All()) {
      n += static_cast<uint32_t>(d.message.iID) == id && (d.message.iParam1 != -1) == final;
    }
    return n;
  }
  // The one final result of id, after its progress messages: a marker task
  // queued behind it arrives after any second final.
  QZMESSAGE FinalOf(uint32_t id) {
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_TRUE(kit::Eventually([&] { return ProgressOf(id, true) > 0; }, 20000));
    uint32_t marker = 0;
    EXPECT_EQ(0, ctx->PostTask(new ctxkit::ShapedTask(&marker, ctx.get(), {0, 0, -1, 0, 0, nullptr}), 0));
    EXPECT_TRUE(log.WaitFor(marker, nullptr));
    for (const auto& d : log.All()) {
      if (static_cast<uint32_t>(d.message.iID) == id && d.message.iParam1 != -1) m = d.message;
    }
    EXPECT_EQ(1u, ProgressOf(id, true));
    return m;
  }
  inline static kit::SuitePeer peer;
  IPCDEVICE* bridge = nullptr;
};

TEST_F(CpeInfoEndToEnd, EachWatchPollsUntilItsLifetimeEndsInOneResult) {
  struct Case {
    const char* name;
    const char* faults;
    size_t networkReads;  // the near unit's WAN reads seen in 3 polls (every one
                          // refused in the second)
    size_t progress;      // one per answered WAN read
  } cases[] = {
      {"every read answered", "[]", 3, 3},
      {"the WAN read refused by the device",
       R"([{"device": "br", "kind": "code", "code": -40101, "times": 0, "match": "wan_status"}])", 3, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(peer->SetFaults(k.faults));
    const size_t wds = Seen("br/cpe", "wlan_wds_5g_status"), wan = Seen("br", "wan_status");
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqGetCPEInfo(&id, &kBridge));
    // The first poll at once, then one every 5 s of the engine's clock.
    for (size_t poll = 1; poll <= 3; ++poll) {
      ASSERT_TRUE(kit::Eventually([&] { return Seen("br", "wan_status") - wan >= poll; }, 5000)) << poll;
      EXPECT_EQ(poll, Seen("br/cpe", "wlan_wds_5g_status") - wds);
      if (k.progress > 0) {
        ASSERT_TRUE(kit::Eventually([&] { return ProgressOf(id) >= poll; }, 5000)) << poll;
      }
      EXPECT_EQ(0u, ProgressOf(id, true));
      PlatClockAdvanceMs(IPCAPPDEVGETCPEINFOTASK::kPollGapMs + 1);
    }
    EXPECT_EQ(k.networkReads, Seen("br", "wan_status") - wan);
    // Past its lifetime the watch ends, with its one result.
    PlatClockAdvanceMs(15000);
    QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(k.progress, ProgressOf(id));
    for (const auto& d : log.All()) {
      if (static_cast<uint32_t>(d.message.iID) != id || d.message.iParam1 != -1) continue;
      EXPECT_EQ(IPC_OK, d.message.iParam0);
      EXPECT_EQ(0, d.message.llParam);
    }
    EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
    EXPECT_EQ("Timeout", TextOf(m));
  }
  // Found in the local list but gone from its watch list: the watch ends at
  // once, unasked.
  OnWatchList(-1);
  const size_t wan = Seen("br", "wan_status");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetCPEInfo(&id, &kBridge));
  QZMESSAGE m = FinalOf(id);
  EXPECT_EQ(0u, ProgressOf(id));
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
  EXPECT_EQ("Canceled", TextOf(m));
  EXPECT_EQ(wan, Seen("br", "wan_status"));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetCPEInfo(&id, nullptr));
  // A bridge that left the list its id names is not watched.
  const DeviceRef gone{0x020A0B0002FFLL, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetCPEInfo(&id, &gone));
}

// What one answered poll leaves in the bridge's status block, against the
// stand-in pair's own values: the far unit's 5 GHz link status (signal and
// noise less the bridge's offset of 120), its LAN MAC and its link settings
// read through the bridge, and the near unit's alias and WAN address and
// netmask.
TEST_F(CpeInfoEndToEnd, AnAnsweredPollIsStoredInTheBridgeStatusBlock) {
  IPCCpeWdsStatus block;
  memset(&block, 0x5A, sizeof(block));
  ASSERT_EQ(IPC_OK, ctx->GetCPEWdsStatus(&block, &kBridge));
  EXPECT_EQ(0, block.connectStatus);
  EXPECT_STREQ("", block.alias);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetCPEInfo(&id, &kBridge));
  ASSERT_TRUE(kit::Eventually([&] { return ProgressOf(id) >= 1; }, 10000));
  ASSERT_EQ(IPC_OK, ctx->GetCPEWdsStatus(&block, &kBridge));
  struct Word {
    const char* key;
    int32_t expected, read;
  } words[] = {
      {"connect_status", 1, block.connectStatus},
      {"signal", 68 - 120, block.signalDbm},
      {"noise", 25 - 120, block.noiseDbm},
      {"ccq", 98, block.ccq},
      {"tx_rate", 300, block.txRate},
      {"rx_rate", 270, block.rxRate},
      {"ack_number", 30, block.ackNumber},
  };
  for (const Word& w : words) EXPECT_EQ(w.expected, w.read) << w.key;
  struct Text {
    const char* key;
    const char* expected;
    const char* read;
  } texts[] = {
      {"conn_time", "3600", block.linkTime},
      {"lan macaddr", "02-0A-0B-00-02-02", block.peerLanMac},
      {"wlan_wds_5g ssid", "bridge-link", block.linkSsid},
      {"wlan_wds_5g bssid", "02-0A-0B-00-02-01", block.linkBssid},
      {"dev_alias", "Bridge near end", block.alias},
      {"wan_status ipaddr", "127.0.0.1", block.wanIp},
      {"wan_status netmask", "255.0.0.0", block.wanNetmask},
  };
  for (const Text& t : texts) EXPECT_STREQ(t.expected, t.read) << t.key;
  PlatClockAdvanceMs(30000);
  EXPECT_EQ(IPC_ERR_TIMEOUT, FinalOf(id).iParam0);
}

}  // namespace cpe_info_test
