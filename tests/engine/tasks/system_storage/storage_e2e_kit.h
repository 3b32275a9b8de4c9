// The stand-in camera and recorder of the storage and channel-manager
// tests, served once per suite, and a started engine per test with both
// listed (local list) and logged in. The recorder has kNvrChannels channels.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace storagekit {

inline const int64_t kCamId = 0x50C7BF000101;
inline const int64_t kNvrId = 0x50C7BF000102;
inline const DeviceRef kCam{kCamId, IPC_LIST_LOCAL, -1};
inline const DeviceRef kNvr{kNvrId, IPC_LIST_LOCAL, -1};
inline const int kNvrChannels = 4;

class StorageEngine : public taskkit::StartedEngine {
 protected:
  static void SetUpTestSuite() { peer.Start({{"cam", "camera.json"}, {"nvr", "recorder.json"}}); }
  static void TearDownTestSuite() { peer.Stop(); }
  void SetUp() override {
    ASSERT_TRUE(peer.Started()) << peer.Error();
    StartedEngine::SetUp();
    // Faults set by an earlier test of the suite would otherwise still be there for the logins
    // below.
    ASSERT_TRUE(peer->SetFaults("[]"));
    cam = taskkit::ListServedDevice(ctx.get(), peer->Port("cam"), kCam, IPC_KIND_CAMERA, "Cam-pass-1");
    nvr = taskkit::ListServedDevice(ctx.get(), peer->Port("nvr"), kNvr, IPC_KIND_RECORDER, "Nvr-pass-1");
    // The channel count goes into the spec before the list is resized, under the lock and ahead of
    // the recorder's login.
    Locked([](IPCDEVICE* d) {
      d->GetOwnModuleSpec()->max_channels = kNvrChannels;
      d->ResizeChannelList();
      return 0;
    }, nvr);
    LogIn(cam, kCam);
    LogIn(nvr, kNvr);
  }
  void TearDown() override {
    // A test may end with the manual clock still on, so it is switched back before the engine is
    // torn down.
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    IPCDEVICE::Release(nvr);
    StartedEngine::TearDown();
  }
  void LogIn(IPCDEVICE* d, const DeviceRef& ref) {
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, d, ref.iListType, d->GetUsername(), d->GetPassword(), 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  }
  // The getter must return a value that fits int32_t. Wider or structured data is copied out
  // through a capture, with the lambda returning 0.
  template <typename Get>
  int32_t Locked(Get get, IPCDEVICE* d) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    int32_t v = get(d);
    list->Unlock();
    return v;
  }
  std::string Disk(IPCDEVICE* d, bool storage, int i) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    std::string name = storage ? d->GetStorage(i)->diskName : d->GetHardDisk(i)->diskName;
    list->Unlock();
    return name;
  }
  // Takes d off the device list (the list's reference; the test keeps its own).
  void Unlist(IPCDEVICE* d) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_EQ(0, list->Lock());
    QZArrayList<IPCDEVICE>* devices = list->GetDeviceList();
    for (int i = 0; i < devices->Count(); ++i) {
      if (devices->Get(i) == d) {
        devices->RemoveAt(i);
        break;
      }
    }
    list->Unlock();
  }
  // Gives an empty string when the device has seen no request.
  std::string LastBody(const char* device) {
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf(device);
    return seen.empty() ? "" : seen.back().body;
  }
  // Runs the request function, then takes the task's one result.
  template <typename Request>
  QZMESSAGE Run(Request request) {
    // Only for requests accepted at the call: a refusal there fails the IPC_OK check, so tests of
    // such refusals call the context directly.
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, request(&id));
    return OneResult(id);
  }

  static inline kit::SuitePeer peer;
  IPCDEVICE* cam = nullptr;
  IPCDEVICE* nvr = nullptr;
};

}  // namespace storagekit
