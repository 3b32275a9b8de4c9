// A started engine beside one stand-in device that serves a camera and a
// recorder with two added channels, both in the local list and logged in
// before each test, with the helpers the suites over them share. The
// stand-in lives for the suite: every test logs in again, and the rows that
// change a device's document read back what they set.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <utility>

#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace taskkit {

class ServedPairEngine : public StartedEngine {
 protected:
  ServedPairEngine(const IPCDeviceId& camera, const IPCDeviceId& recorder) : camRef(camera), nvrRef(recorder) {}

  static void SetUpTestSuite() { peer.Start({{"cam", "camera.json"}, {"nvr", "recorder.json"}}); }
  static void TearDownTestSuite() { peer.Stop(); }
  void SetUp() override {
    ASSERT_TRUE(peer.Started()) << peer.Error();
    StartedEngine::SetUp();
    ASSERT_TRUE(peer->SetFaults("[]"));
    cam = ListServedDevice(ctx.get(), peer->Port("cam"), camRef, 0, "Cam-pass-1");
    nvr = ListServedDevice(ctx.get(), peer->Port("nvr"), nvrRef, 1, "Nvr-pass-1");
    AddChannels(nvr, 2);
    LogIn(cam, "Cam-pass-1");
    LogIn(nvr, "Nvr-pass-1");
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    IPCDEVICE::Release(nvr);
    StartedEngine::TearDown();
  }
  void LogIn(IPCDEVICE* d, const char* password) {
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, d, IPC_LIST_LOCAL, "admin", password, 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  }
  void AddChannels(IPCDEVICE* d, int n) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_EQ(0, list->Lock());
    for (int i = 0; i < n; ++i) {
      IPCChannel* c = new IPCChannel();
      c->SetChannelId(i);
      c->SetAdded(1);
      EXPECT_EQ(0, d->GetChannelList()->Append(c));
    }
    list->Unlock();
  }
  // Reads or changes the model under the device-list lock.
  template <typename Get>
  auto Model(Get get) -> decltype(get()) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    auto v = get();
    list->Unlock();
    return v;
  }
  // The requests of a device whose body holds text.
  int Count(const char* device, const char* text) {
    int n = 0;
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf(device)) n += r.body.find(text) != std::string::npos;
    return n;
  }
  // Posts through post, waits for the one result: its code and text.
  std::pair<int32_t, std::string> Run(const std::function<int32_t(uint32_t*)>& post) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, post(&id));
    QZMESSAGE m = OneResult(id);
    return {m.iParam0, TextOf(m)};
  }

  inline static kit::SuitePeer peer;
  const IPCDeviceId camRef;
  const IPCDeviceId nvrRef;
  IPCDEVICE* cam = nullptr;
  IPCDEVICE* nvr = nullptr;
};

}  // namespace taskkit
