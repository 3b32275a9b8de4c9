// orvex-test-label: tsan
// The bridge link watch end to end through the app context against the
// stand-in bridge and its far unit: a bridge found in the local list is
// watched with list type 3; each poll reads the far unit's WDS link and LAN
// side through the bridge and the near unit's WAN state, at most every 5 s
// of the engine's clock; the watch ends only with its lifetime, in one
// result with its text; a device error does not end it; a bridge gone from
// the watch list ends it at once, and one gone from the list its id names
// is refused.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/system_storage/ipc_system_cpe_info_task.h"
#include "platform/plat_clock.h"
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
  inline static kit::SuitePeer peer;
  IPCDEVICE* bridge = nullptr;
};


TEST_F(CpeInfoEndToEnd, EachWatchPollsUntilItsLifetimeEndsInOneResult) {
  struct Case {
    const char* name;
    const char* faults;
    size_t networkReads;  // the near unit's WAN reads seen in 3 polls
  } cases[] = {
      {"every read answered", "[]", 3},
      {"the WAN read refused by the device",
       R"([{"device": "br", "kind": "code", "code": -40101, "match": "wan_status"}])", 3},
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
      EXPECT_EQ(0, log.Count(id));
      PlatClockAdvanceMs(IPCAPPDEVGETCPEINFOTASK::kPollGapMs + 1);
    }
    EXPECT_EQ(k.networkReads, Seen("br", "wan_status") - wan);
    // Past its lifetime the watch ends, with its one result.
    PlatClockAdvanceMs(15000);
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
    EXPECT_EQ("Timeout", TextOf(m));
  }
  // Found in the local list but gone from its watch list: the watch ends at
  // once, unasked.
  OnWatchList(-1);
  const size_t wan = Seen("br", "wan_status");
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetCPEInfo(&id, &kBridge));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
  EXPECT_EQ("Canceled", TextOf(m));
  EXPECT_EQ(wan, Seen("br", "wan_status"));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetCPEInfo(&id, nullptr));
  // A bridge that left the list its id names is not watched.
  const DeviceRef gone{0x020A0B0002FFLL, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetCPEInfo(&id, &gone));
}

}  // namespace cpe_info_test
