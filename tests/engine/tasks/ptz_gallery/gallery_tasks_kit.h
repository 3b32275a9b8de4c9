// The fixture of the gallery task tests: the started app context with the
// stand-in camera (one peer per suite, its injected failures cleared before
// each test) listed and logged in, and reads of the record under the
// device-list lock.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_gallery_records.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/device_peer.h"
namespace gallerykit {

const char kPassword[] = "Cam-pass-1";
const int64_t kCamId = 0x50C7BF000001;
const IPCDeviceId kCam{kCamId, IPC_LIST_LOCAL, -1};

class GalleryTasks : public taskkit::StartedEngine {
 protected:
  static void SetUpTestSuite() { StartPeer(false); }
  // The stand-in camera, and with recorder a recorder "nvr" beside it.
  static void StartPeer(bool recorder) {
    if (recorder) {
      peer.Start({{"cam", "camera.json"}, {"nvr", "recorder.json"}});
    } else {
      peer.Start({{"cam", "camera.json"}});
    }
  }
  static void TearDownTestSuite() { peer.Stop(); }
  void SetUp() override {
    ASSERT_TRUE(peer.Started()) << peer.Error();
    StartedEngine::SetUp();
    ASSERT_TRUE(peer->SetFaults("[]"));
    cam = ListLoggedIn("cam", kCam, 0, kPassword);
  }
  // The served device listed under key (kind 0 a camera, 1 a recorder)
  // and logged in.
  IPCDEVICE* ListLoggedIn(const char* served, const IPCDeviceId& key, int32_t kind, const char* password) {
    IPCDEVICE* d = taskkit::ListServedDevice(ctx.get(), peer->Port(served), key, kind, password);
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqLogin(&id, d, IPC_LIST_LOCAL, "admin", password, 0, 1, 0));
    EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
    return d;
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
  }
  template <typename Get>
  int32_t Word(Get get) {
    return taskkit::UnderListLock(ctx.get(), cam, get);
  }
  std::string LastBody() {
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
    return seen.empty() ? "" : seen.back().body;
  }
  size_t Seen() { return peer->RequestsOf("cam").size(); }
  // Posts with post, takes its one result; the body the camera last got.
  QZMESSAGE Run(const std::function<int32_t(uint32_t*)>& post) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, post(&id));
    lastId = id;
    return OneResult(id);
  }

  inline static kit::SuitePeer peer;
  IPCDEVICE* cam = nullptr;
  uint32_t lastId = 0;
};

}  // namespace gallerykit
