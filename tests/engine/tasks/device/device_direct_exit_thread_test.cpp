// orvex-test-label: tsan
// Leaving Wi-Fi direct mode end to end through the started app context
// against the stand-in camera: the access point is switched off, and a
// camera that took the switch, or went off the network before it could
// answer (no answer on the engine's clock), leaves the direct list and
// dev.db keeps that; a camera that refuses stays. One result each, with
// its text; a device the list does not hold gets no task.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "engine/device/ipc_sqlite.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const int64_t kDirectCamId = 0x020A0B000001;
const IPCDeviceId kDirectCam{kDirectCamId, IPC_LIST_DIRECT, -1};
const char kApOff[] = "{\"method\":\"do\",\"wlan\":{\"set_ap_status\":{\"status\":\"off\"}}}";

class ExitWifiDirectEndToEnd : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    peer.AddDevice("cam", "camera.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
    cam = taskkit::ListServedDevice(ctx.get(), peer.Port("cam"), kDirectCam, 0, "Cam-pass-1");
    ASSERT_EQ(0, ctx->GetDeviceListContext()->Lock());
    EXPECT_EQ(0, ctx->GetDeviceListContext()->SaveDevice(cam));
    ctx->GetDeviceListContext()->Unlock();
  }
  void TearDown() override {
    PlatClockSetManual(0);
    if (cam != nullptr) IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
    peer.Stop();
  }
  int Switches() {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam")) n += r.body == kApOff ? 1 : 0;
    return n;
  }
  bool InDirectList() {
    return taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return d->IsInList(IPC_LIST_DIRECT) != 0; });
  }
  // Whether dev.db still lists the camera in the direct list.
  bool StoredInDirectList() {
    IPCDEVICELIST stored;
    EXPECT_EQ(0, ctx->GetSqlContext()->LoadDeviceList(&stored));
    return stored.FindByKey(nullptr, DeviceKey{kDirectCamId, IPC_LIST_DIRECT, -1}, false) != nullptr;
  }

  kit::DevicePeer peer;
  IPCDEVICE* cam = nullptr;
};

TEST_F(ExitWifiDirectEndToEnd, TheCameraSwitchesItsAccessPointOffAndLeavesTheDirectList) {
  ASSERT_TRUE(StoredInDirectList());
  uint32_t id = 0;
  // A session first: the switch then goes out once.
  ASSERT_EQ(IPC_OK, ctx->DevReqGetDeviceNetStatus(&id, &kDirectCam));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  ASSERT_EQ(IPC_OK, ctx->DevReqExitWifiDirectMode(&id, &kDirectCam));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_EQ(1, Switches());
  EXPECT_FALSE(InDirectList());
  EXPECT_FALSE(StoredInDirectList());
}

TEST_F(ExitWifiDirectEndToEnd, ACameraGoneBeforeItsAnswerLeavesTooOneThatRefusesStays) {
  uint32_t id = 0;
  // A session first, so the wait is the switch's own.
  ASSERT_EQ(IPC_OK, ctx->DevReqGetDeviceNetStatus(&id, &kDirectCam));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "code", "code": -40101, "match": "set_ap_status"}])"));
  ASSERT_EQ(IPC_OK, ctx->DevReqExitWifiDirectMode(&id, &kDirectCam));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_TRUE(InDirectList());
  EXPECT_TRUE(StoredInDirectList());

  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0, "match": "set_ap_status"}])"));
  PlatClockSetManual(1);
  const int before = Switches();
  ASSERT_EQ(IPC_OK, ctx->DevReqExitWifiDirectMode(&id, &kDirectCam));
  EXPECT_TRUE(kit::Eventually([&] { return Switches() > before; }, 10000));
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout", TextOf(m));
  EXPECT_FALSE(InDirectList());
  EXPECT_FALSE(StoredInDirectList());
}

TEST_F(ExitWifiDirectEndToEnd, ADeviceTheListDoesNotHoldGetsNoTask) {
  uint32_t id = 0;
  const IPCDeviceId gone{kDirectCamId + 1, IPC_LIST_DIRECT, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqExitWifiDirectMode(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqExitWifiDirectMode(&id, nullptr));
  EXPECT_EQ(0, Switches());
}

}  // namespace
