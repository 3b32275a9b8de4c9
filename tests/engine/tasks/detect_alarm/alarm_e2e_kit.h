// What the alarm task tests against the stand-in device share: one
// stand-in camera for the suite, listed locally under the suite's own id
// and logged in before each test, the device-list lock around a look at the
// model, and the bodies the camera received since a mark.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace alarmkit {

const char kCameraPassword[] = "Cam-pass-1";

class CameraSuite : public taskkit::StartedEngine {
 protected:
  static void SetUpTestSuite() {
    peer = new kit::DevicePeer();
    peer->AddDevice("cam", "camera.json");
    ASSERT_TRUE(peer->Start()) << peer->Error();
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  // The camera listed under id (a local-list key), logged in, no fault set.
  void StartCamera(const IPCDeviceId& id) {
    StartedEngine::SetUp();
    key = id;
    ASSERT_TRUE(peer->SetFaults("[]"));
    cam = taskkit::ListServedDevice(ctx.get(), peer->Port("cam"), key, 0, kCameraPassword);
    uint32_t login = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&login, cam, IPC_LIST_LOCAL, "admin", kCameraPassword, 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(login).iParam0);
    Mark();
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
  }
  void Locked(const std::function<void()>& f) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_EQ(0, list->Lock());
    f();
    list->Unlock();
  }
  // From now on, what BodiesWith sees.
  void Mark() { seenBefore = peer->RequestsOf("cam").size(); }
  std::vector<std::string> BodiesWith(const char* part) {
    std::vector<std::string> out;
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
    for (size_t i = seenBefore; i < seen.size(); ++i) {
      if (seen[i].body.find(part) != std::string::npos) out.push_back(seen[i].body);
    }
    return out;
  }
  std::string LastBody() {
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
    return seen.empty() ? "" : seen.back().body;
  }
  // The one result of an executor task on internal-appout.
  QZMESSAGE InternalResult(uint32_t id) {
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_EQ(0, IPCUtils::WaitForResult(id, 20000, &m, ctx->GetAppOutQueue(1)));
    QZMESSAGE again;
    EXPECT_NE(0, IPCUtils::WaitForResult(id, 100, &again, ctx->GetAppOutQueue(1))) << "a second result";
    return m;
  }
  // Moves the engine's clock a second at a time until id's result is in.
  void RunClockUntilResult(uint32_t id) {
    for (int i = 0; i < 40 && log.Count(id) == 0; ++i) {
      PlatClockAdvanceMs(1000);
      kit::Eventually([&] { return log.Count(id) > 0; }, 50);
    }
  }

  static inline kit::DevicePeer* peer = nullptr;
  IPCDEVICE* cam = nullptr;
  IPCDeviceId key{};
  size_t seenBefore = 0;
};

}  // namespace alarmkit
